#pragma once

#include <QString>

namespace fontgui {

// The picture chooser's filter: the pictures the scan takes, and the .pic files it writes,
// which the window shows again. (The chooser adds "All files" beside it.)
inline QString pictureFilter() {
  return QStringLiteral("*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.pic");
}

// A path naming a .pic file, which is decoded as an array rather than as a picture.
inline bool isArrayFile(const QString& path) {
  return path.endsWith(QLatin1String(".pic"), Qt::CaseInsensitive);
}

}  // namespace fontgui
