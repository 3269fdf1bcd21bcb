#pragma once

#include <QFont>
#include <QString>

namespace fontcore {

/// Hinting asked of the font engine. Default leaves it to the platform.
enum class Hinting { Default, None, Vertical, Full };

/// The preview font: name, size in points, bold, italic (the four values the font chooser
/// gives and takes), plus a hinting preference for scripted use.
struct FontChoice {
  QString family = QStringLiteral("宋体");
  double points = 12.0;
  bool bold = false;
  bool italic = false;
  Hinting hinting = Hinting::Default;
  /// Bits a glyph pixel: 1 draws without anti-aliasing (every pixel ink or not); 2, 4 or 8 draw
  /// anti-aliased, and the glyph scan gives each pixel one of 2^bits coverage levels.
  int bits = 1;

  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

/// Registers the font substitutions of the tool once (idempotent): "宋体" is drawn with
/// "AR PL UMing CN", the Song face shipped by Debian. Called by make_font; a window may call
/// it early so that its font dialog shows the substitute too.
void register_font_substitutions();

/// The QFont for drawing glyphs: NoAntialias style strategy (PreferAntialias when more than one
/// bit a pixel is wanted), the wanted size in points (the preview image is 96 dpi, so 12 points
/// are 16 pixels), bold, italic and hinting applied.
QFont make_font(const FontChoice& wanted);

/// Largest point size accepted (a bound that keeps glyph images reasonable).
inline constexpr double max_points = 2000.0;

/// Whether `bits` is a glyph depth the scan writes: 1, 2, 4 or 8.
constexpr bool valid_glyph_bits(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

/// Parses "default", "none", "vertical" or "full"; returns false for anything else.
bool parse_hinting(const QString& text, Hinting& out);

}  // namespace fontcore
