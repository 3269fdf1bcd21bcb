#include "interface_font.hpp"

namespace fontgui {

QFont interfaceFont() {
  QFont font(QStringLiteral("WenQuanYi Zen Hei"));
  font.setPixelSize(12);
  return font;
}

}  // namespace fontgui
