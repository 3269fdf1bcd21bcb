#include <cstdio>

#include <QDir>
#include <QFileInfo>

#include "fontcore/controls.hpp"
#include "fontcore/file_write.hpp"
#include "fontcore/output_target.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/pic_format.hpp"
#include "fontcore/picture_file.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"
#include "fontcore/settings.hpp"

#include "commands.hpp"
#include "size_text.hpp"

namespace fontcli {

namespace {

/// Prints the report on stdout and the colour-loss warning on stderr; a report that cannot be
/// printed is kept for the command to end with.
class ConsoleHost : public fontcore::Host {
 public:
  void warn(const QString& text, const QString& english) override {
    QString line = text + u' ' + english;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    std::fprintf(stderr, "font: warning: %s\n", line.toUtf8().constData());
  }
  void report(const QString& text, const QString&) override {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    printed = fontcore::write_standard_output((shown + u'\n').toUtf8());
  }
  fontcore::Status printed = fontcore::Status::success();
};

/// The folder NAME.pic goes into, absolute (the report shows the path of the file written):
/// --out-dir, created when it does not exist yet, or the current folder, as every command-line
/// tool writes where it is run unless told otherwise.
QString output_folder(const std::string& out_dir) {
  const QString folder =
      QDir::cleanPath(QDir(out_dir.empty() ? QDir::currentPath() : QString::fromStdString(out_dir)).absolutePath());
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
  cmd->add_flag("--dither", o.dither,
                "Error diffusion before the colour table: towards RGB565, or with --compress towards a table of "
                "254 colours chosen from the picture (its depth is then 1 unless --depth is given)");
  cmd->add_option("--resize", o.resize, "Scale smoothly to WxH (with --fit, the default, or --fill)");
  auto* fit = cmd->add_flag("--fit", o.fit, "With --resize: the whole picture inside WxH, centred on black");
  auto* fill = cmd->add_flag("--fill", o.fill, "With --resize: cover WxH, the overhang cut evenly from both sides");
  fit->excludes(fill);
  cmd->add_option("--rotate", o.rotate, "Turn clockwise by 90, 180 or 270 degrees (before scaling)")
      ->check(CLI::IsMember({0, 90, 180, 270}));
  cmd->add_flag("--swap-bytes", o.swap_bytes,
                "Plain array: each value's two bytes exchanged, so that memory holds them high byte first, as a "
                "byte-wide DMA sends them");
  cmd->add_option("--format", o.format,
                  "c (default): NAME.pic, a C array; bin: NAME.bin, the array's bytes raw, "
                  "plain values low byte first")
      ->check(CLI::IsMember({"c", "bin"}));
  cmd->add_option("--out-dir", o.out_dir,
                  "Folder for NAME.pic, created when missing (default: the "
                  "current folder)");
  return cmd;
}

void run_picture(const PictureOptions& o) {
  fontcore::FixedControls controls;
  controls.text_mode_ = false;
  controls.compress_ = o.compress;
  controls.depth_ = read_number_option(o.depth, "--depth", "3");
  controls.picture_path_ = QString::fromStdString(o.image);

  if (o.out_dir_given && o.out_dir.empty())
    fail_usage(QStringLiteral("--out-dir is empty; give a folder (\".\" for the current one)"));
  if (!o.name.empty() || o.name_given) {
    controls.output_name_ = utf8_option(o.name, "--name");
    if (fontcore::Status s = fontcore::check_output_name(controls.output_name_); !s) fail_usage(s.message());
  } else if (auto derived = fontcore::output_name_from_path(QFileInfo(controls.picture_path_).absoluteFilePath())) {
    controls.output_name_ = fontcore::identifier_from(*derived);
    if (fontcore::Status s = fontcore::check_output_name(controls.output_name_); !s)
      fail_usage(s.message() + QStringLiteral("; it comes from the picture's file name, so give one with --name"));
  }

  if (!o.size.empty()) read_pair(o.size, "--size", u'x', "WxH", "240x320", controls.cell_width_, controls.cell_height_);

  fontcore::PictureOutput output;
  output.shaping.rotate = o.rotate;
  output.shaping.dither = o.dither;
  output.shaping.fill = o.fill;
  output.swap_bytes = o.swap_bytes;
  output.binary = o.format == "bin";
  if ((o.fit || o.fill) && o.resize.empty()) fail_usage(QStringLiteral("--fit and --fill go with --resize WxH"));
  if (!o.resize.empty()) {
    if (!o.size.empty()) fail_usage(QStringLiteral("--size crops and --resize scales; give one of them"));
    QString w, h;
    read_pair(o.resize, "--resize", u'x', "WxH", "240x320", w, h);
    const double width = fontcore::read_whole(w), height = fontcore::read_whole(h);
    if (!(width >= 1 && height >= 1 && width <= fontcore::pic::max_side && height <= fontcore::pic::max_side))
      fail(QStringLiteral("--resize %1 is out of range: each side from 1 to %2")
               .arg(utf8_option(o.resize, "--resize"))
               .arg(fontcore::pic::max_side));
    output.shaping.resize = QSize(int(width), int(height));
  }
  if (o.swap_bytes && o.compress)
    fail_usage(QStringLiteral("--swap-bytes is for the plain array; a compressed one holds bytes"));
  // A dithered table is chosen to the last colour: a depth above 1 would merge its colours again.
  if (o.dither && o.compress && !o.depth_given) controls.depth_ = QStringLiteral("1");

  fontcore::PreviewImage preview;
  if (fontcore::Status s = fontcore::choose_picture(preview, controls.picture_path_); !s) fail(s.message());
  fontcore::Host quiet;
  if (!o.size.empty())
    if (fontcore::Status s = fontcore::rushpic(preview, controls, quiet); !s) fail(s.message());

  const QString folder = output_folder(o.out_dir);
  // NAME.pic is checked before the scan; it must not be the picture itself.
  if (fontcore::Status s =
          fontcore::check_output(fontcore::pic_path(folder, controls.output_name_), {controls.picture_path_});
      !s)
    fail(s.message());
  fontcore::Palette palette;
  ConsoleHost host;
  fontcore::PictureSummary summary;
  if (fontcore::Status s = fontcore::scanpic(preview, palette, controls, host, folder, &summary, output); !s)
    fail(s.message());
  if (!host.printed)
    fail(QStringLiteral("%1 is written, but its report is not: %2").arg(summary.path, host.printed.message()));
}

}  // namespace fontcli
