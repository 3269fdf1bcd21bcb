#include <cstdio>

#include <QFontDatabase>

#include "fontcore/char_run.hpp"
#include "fontcore/controls.hpp"
#include "fontcore/glyph_scan.hpp"
#include "fontcore/input_file.hpp"
#include "fontcore/output_target.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"
#include "fontcore/settings.hpp"

#include "commands.hpp"
#include "size_text.hpp"
#include "text_encoding.hpp"

namespace fontcli {

namespace {

/// Collects the scan's lines; the buffer grows geometrically, so the text is built in one pass.
class LineCollector : public fontcore::Host {
 public:
  void append_output(const QString& line) override { text += line; }
  QString text;
};

/// The run of a character file: a regular file of at most max_run_file_bytes, read in pieces.
QString read_chars_file(const QString& path) {
  QByteArray bytes;
  if (fontcore::Status s = fontcore::read_regular_file(path, fontcore::max_run_file_bytes, bytes); !s)
    fail(s.message() + (s.message().startsWith(path)
                            ? QStringLiteral("; a run takes at most %1 characters").arg(fontcore::max_run_length)
                            : QString()));
  QString run;
  if (fontcore::Status s = fontcore::run_from_utf8(bytes, run); !s)
    fail(QStringLiteral("%1 is not UTF-8 text: %2").arg(path, s.message()));
  return run;
}

bool family_installed(const QString& family) {
  const QStringList families = QFontDatabase::families();
  const auto known = [&](const QString& name) { return families.contains(name, Qt::CaseInsensitive); };
  if (known(family)) return true;
  for (const QString& substitute : QFont::substitutes(family))
    if (known(substitute)) return true;
  return false;
}

}  // namespace

CLI::App* add_glyphs_command(CLI::App& app, GlyphsOptions& o) {
  CLI::App* cmd = app.add_subcommand("glyphs",
                                     "Draw characters as the text-mode preview does and print one glyph line each "
                                     "(CR LF line ends), exactly as the window's Scan writes them");
  cmd->add_option("--font", o.font, "Font family (default 宋体, drawn with AR PL UMing)");
  cmd->add_option("--points", o.points, "Font size in points; 12 points are 16 pixels (default 12)");
  cmd->add_flag("--bold", o.bold, "Bold face");
  cmd->add_flag("--italic", o.italic, "Italic face");
  cmd->add_option("--hinting", o.hinting, "Font hinting: default, none, vertical or full")
      ->check(CLI::IsMember({"default", "none", "vertical", "full"}));
  cmd->add_option("--cell", o.cell, "Cell size WxH (default 16x16, or 8x16 with --english)");
  cmd->add_option("--offset", o.offset, "Offset X,Y of each character in its cell (default 0,0)");
  cmd->add_flag("--english", o.english,
                "English layout (bytes first, character in a trailing comment); without "
                "--chars the run is the 95 characters from space to ~");
  auto* chars = cmd->add_option("--chars", o.chars, "The character run (UTF-8)");
  auto* file =
      cmd->add_option("--chars-file", o.chars_file, "File holding the run as UTF-8 text; line ends are dropped");
  chars->excludes(file);
  cmd->add_option("--out", o.out, "Write the lines to this file instead of standard output");
  cmd->add_option("--bpp", o.bpp,
                  "Bits a pixel: 1 (default, no anti-aliasing) or 2, 4, 8 (anti-aliased coverage levels, "
                  "each row packed from the most significant bit, leftmost pixel first)")
      ->check(CLI::IsMember({1, 2, 4, 8}));
  cmd->add_option("--encoding", o.encoding, "Encoding of the output: utf-8 (default) or gbk")
      ->check(CLI::IsMember({"utf-8", "utf8", "gbk"}));
  return cmd;
}

void run_glyphs(const GlyphsOptions& o) {
  fontcore::FixedControls controls;
  controls.text_mode_ = true;
  controls.english_ = o.english;

  fontcore::FontChoice& font = controls.font_;
  font.family = utf8_option(o.font, "--font");
  const QString points = read_number_option(o.points, "--points", "12");
  font.points = fontcore::read_number(points);
  font.bold = o.bold;
  font.italic = o.italic;
  font.bits = o.bpp;
  if (!fontcore::parse_hinting(QString::fromStdString(o.hinting), font.hinting))
    fail_usage(QStringLiteral("unknown hinting %1").arg(QString::fromStdString(o.hinting)));
  if (!(font.points > 0 && font.points <= fontcore::max_points))
    fail(QStringLiteral("--points %1 is out of range (above 0, at most %2)").arg(points).arg(fontcore::max_points));
  fontcore::register_font_substitutions();
  if (!family_installed(font.family)) fail(QStringLiteral("the font family \"%1\" is not installed").arg(font.family));

  const std::string cell = o.cell.empty() ? (o.english ? "8x16" : "16x16") : o.cell;
  read_pair(cell, "--cell", u'x', "WxH", "16x16", controls.cell_width_, controls.cell_height_);
  read_pair(o.offset, "--offset", u',', "X,Y", "0,-1", controls.x_offset_, controls.y_offset_);

  if (!o.chars_file.empty()) {
    controls.run_ = read_chars_file(QString::fromStdString(o.chars_file));
  } else if (o.chars_given) {
    controls.run_ = utf8_option(o.chars, "--chars");
  } else if (o.english) {
    controls.run_ = fontcore::english_preset_run();
  } else {
    fail_usage(QStringLiteral("give the characters with --chars or --chars-file"));
  }

  Encoding out_encoding;
  if (!parse_encoding(QString::fromStdString(o.encoding), out_encoding))
    fail_usage(QStringLiteral("unknown encoding %1").arg(QString::fromStdString(o.encoding)));

  // Each UTF-16 code unit takes a cell, as in the window: a character beyond 16 bits becomes
  // two cells whose halves cannot be written and come out as "?".
  for (QChar ch : std::as_const(controls.run_)) {
    if (ch.isSurrogate()) {
      std::fprintf(stderr,
                   "font: warning: the run holds characters beyond U+FFFF; each "
                   "takes two cells written as \"?\"\n");
      break;
    }
  }

  // The output is checked before anything is drawn; it must not be the character file.
  if (!o.out.empty())
    if (fontcore::Status s =
            fontcore::check_output(QString::fromStdString(o.out), {QString::fromStdString(o.chars_file)});
        !s)
      fail(s.message());

  // The limits of the scan are checked before anything is drawn.
  const double width = fontcore::read_whole(controls.cell_width_);
  const double height = fontcore::read_whole(controls.cell_height_);
  if (fontcore::Status s = fontcore::GlyphScan::check(width, height, controls.run_.size()); !s) fail(s.message());
  if (fontcore::Status s = fontcore::GlyphScan::check_run(controls.run_); !s) fail(s.message());

  fontcore::PreviewImage preview;
  fontcore::Palette palette;
  LineCollector host;
  if (fontcore::Status s = fontcore::rushpic_batch(preview, controls); !s) fail(s.message());
  if (fontcore::Status s = fontcore::scanpic(preview, palette, controls, host, QString()); !s) fail(s.message());

  QByteArray bytes;
  QString error;
  if (!encode_text(host.text, out_encoding, bytes, error)) fail(error);
  if (!write_output(QString::fromStdString(o.out), bytes, error)) fail(error);
}

}  // namespace fontcli
