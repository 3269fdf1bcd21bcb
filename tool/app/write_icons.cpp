// Writes the window's icon as PNG files for the desktop's icon theme:
//   font_icons DIR NAME   ->  DIR/SxS/apps/NAME.png for every size the icon is drawn at
#include "app_icon.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: font_icons DIR NAME\n", stderr);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QDir root(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]);
  const QIcon icon = fontgui::appIcon();
  for (const QSize& size : icon.availableSizes()) {
    const QString folder = root.filePath(QStringLiteral("%1x%2/apps").arg(size.width()).arg(size.height()));
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!QDir().mkpath(folder) || !icon.pixmap(size).save(file, "PNG")) {
      std::fprintf(stderr, "font_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
