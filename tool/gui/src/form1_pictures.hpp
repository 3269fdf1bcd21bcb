#pragma once

#include <QString>

namespace fontgui {

// The picture chooser's one filter: the pictures the scan takes, and the .pic files it writes,
// which the window shows again.
inline QString pictureFilter() {
  return QStringLiteral("*.jpg;*.bmp;*.gif;*.png;*.pic");
}

// A path naming a .pic file, which is decoded as an array rather than as a picture.
inline bool isArrayFile(const QString& path) {
  return path.endsWith(QLatin1String(".pic"), Qt::CaseInsensitive);
}

}  // namespace fontgui
