#include "interface_font.hpp"

namespace fontgui {

QFont interfaceFont() {
  QFont font(QStringLiteral("WenQuanYi Zen Hei"));
  font.setPixelSize(12);
  return font;
}

QFont codeFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(10);
  return font;
}

}  // namespace fontgui
