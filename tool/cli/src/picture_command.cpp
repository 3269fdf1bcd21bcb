#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "fontcore/controls.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"
#include "fontcore/settings.hpp"

#include "commands.hpp"
#include "size_text.hpp"

namespace fontcli {

namespace {

/// Prints the report on stdout and the colour-loss warning on stderr.
class ConsoleHost : public fontcore::Host {
 public:
  void warn(const QString& text) override { std::fprintf(stderr, "font: warning: %s\n", text.toUtf8().constData()); }
  void report(const QString& text) override {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::printf("%s\n", shown.toUtf8().constData());
    std::fflush(stdout);
  }
};

/// The folder NAME.pic goes into, absolute (the report shows the path of the file written):
/// --out-dir, created when it does not exist yet, or the folder of this executable.
QString output_folder(const std::string& out_dir) {
  if (out_dir.empty()) return QCoreApplication::applicationDirPath();
  const QString folder = QDir::cleanPath(QDir(QString::fromStdString(out_dir)).absolutePath());
  if (!QDir().mkpath(folder))
    fail(QStringLiteral("cannot create the folder %1; give --out-dir a folder you can write").arg(folder));
  return folder;
}

}  // namespace

CLI::App* add_picture_command(CLI::App& app, PictureOptions& o) {
  CLI::App* cmd = app.add_subcommand("picture",
                                     "Scan a picture as the window does after choosing it with \"...\": write "
                                     "NAME.pic (plain RGB565 or compressed) and print the report");
  cmd->add_option("IMAGE", o.image, "Picture file (JPEG, BMP, GIF, PNG, ...)")->required();
  cmd->add_option("--name", o.name,
                  "Output name: array name and file name (default: the "
                  "picture's file name up to its first \".\")");
  cmd->add_flag("--compress", o.compress, "Compressed output: colour table and runs");
  cmd->add_option("--depth", o.depth, "Colour tolerance of the compressed output (default 3)");
  cmd->add_option("--size", o.size,
                  "Scan size WxH: crops or extends the picture with black, "
                  "as the size boxes do (default: the picture's own)");
  cmd->add_option("--out-dir", o.out_dir,
                  "Folder for NAME.pic, created when missing (default: the "
                  "folder of this executable, as the window does)");
  return cmd;
}

void run_picture(const PictureOptions& o) {
  fontcore::FixedControls controls;
  controls.text_mode_ = false;
  controls.compress_ = o.compress;
  controls.depth_ = QString::fromStdString(o.depth);
  controls.picture_path_ = QString::fromStdString(o.image);

  fontcore::PreviewImage preview;
  if (fontcore::Status s = fontcore::choose_picture(preview, controls.picture_path_); !s) fail(s.message());
  if (!o.name.empty() || o.name_given) {
    controls.output_name_ = QString::fromStdString(o.name);
  } else if (auto derived = fontcore::output_name_from_path(QFileInfo(controls.picture_path_).absoluteFilePath())) {
    controls.output_name_ = *derived;
  }

  fontcore::Host quiet;
  if (!o.size.empty()) {
    if (!split_pair(o.size, u'x', controls.cell_width_, controls.cell_height_))
      fail(QStringLiteral("--size takes WxH, for example 240x320"));
    if (fontcore::Status s = fontcore::rushpic(preview, controls, quiet); !s) fail(s.message());
  }

  const QString folder = output_folder(o.out_dir);
  fontcore::Palette palette;
  ConsoleHost host;
  if (fontcore::Status s = fontcore::scanpic(preview, palette, controls, host, folder); !s) fail(s.message());
}

}  // namespace fontcli
