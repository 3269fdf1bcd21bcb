#include "fontcore/color.hpp"

namespace fontcore {

PlatformColor platform_from_qcolor(const QColor& color) {
  return platform_from_rgb(color.rgb());
}

QString color_code(PlatformColor col) {
  return QStringLiteral("0x") + QString::number(rgb565(col), 16).toUpper();
}

}  // namespace fontcore
