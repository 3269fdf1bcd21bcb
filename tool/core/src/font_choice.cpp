#include "fontcore/font_choice.hpp"

#include <mutex>

namespace fontcore {

void register_font_substitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    // No Linux font is called "宋体"; the Song (Ming) face Debian ships is AR PL UMing.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
  });
}

QFont make_font(const FontChoice& wanted) {
  register_font_substitutions();
  QFont font(wanted.family);
  font.setPointSizeF(wanted.points > 0 ? wanted.points : 12.0);
  font.setBold(wanted.bold);
  font.setItalic(wanted.italic);
  font.setStyleStrategy(wanted.bits > 1 ? QFont::PreferAntialias : QFont::NoAntialias);
  switch (wanted.hinting) {
    case Hinting::Default: font.setHintingPreference(QFont::PreferDefaultHinting); break;
    case Hinting::None: font.setHintingPreference(QFont::PreferNoHinting); break;
    case Hinting::Vertical: font.setHintingPreference(QFont::PreferVerticalHinting); break;
    case Hinting::Full: font.setHintingPreference(QFont::PreferFullHinting); break;
  }
  return font;
}

bool parse_hinting(const QString& text, Hinting& out) {
  if (text == QLatin1String("default"))
    out = Hinting::Default;
  else if (text == QLatin1String("none"))
    out = Hinting::None;
  else if (text == QLatin1String("vertical"))
    out = Hinting::Vertical;
  else if (text == QLatin1String("full"))
    out = Hinting::Full;
  else
    return false;
  return true;
}

}  // namespace fontcore
