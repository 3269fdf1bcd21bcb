#pragma once

#include <QString>

namespace fontgui {

// The window's own messages, Chinese first (the window's language) and then English. The texts
// the scans show as they stand (the picture report, the colour-loss warning) are not here.

// What went wrong, in Chinese, and what to do about it, in both languages.
struct Advice {
  QString whatZh;
  QString doZh;
  QString doEn;
};

const Advice& redrawAdvice();
const Advice& textScanAdvice();
const Advice& pictureScanAdvice();
const Advice& pictureAdvice();
const Advice& arrayAdvice();
const Advice& nameAdvice();

// The message box text for a problem: the Chinese lines with the reason (`problemZh`, or the
// engine's English words when it has none), a blank line, then the problem and the English advice.
QString complaint(const Advice& advice, const QString& problem, const QString& problemZh = QString());

// Asked when a plain array's values do not make a picture as wide as the first size box says.
QString arrayWidthQuestion(qint64 count, const QString& width);

// Said before the save chooser is offered, when the tool's folder cannot take the picture file.
QString unwritableFolderNotice(const QString& folder);
// Caption of that save chooser.
QString saveCaption(const QString& file);

}  // namespace fontgui
