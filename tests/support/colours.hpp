// The firmware's named RGB565 colours, as the tests expect them on the panel.
#pragma once

#include <cstdint>

namespace testkit {

inline constexpr uint16_t WHITE = 0xFFFF, BLACK = 0x0000, RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F, YELLOW = 0xFFE0,
                          GRAY_LIGHT = 0xEF7D, GRAY_MID = 0x8410, GRAY_DARK = 0x4208, GRAY_SHADOW = 0x2965;

}  // namespace testkit
