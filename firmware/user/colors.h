// Named RGB565 colours (red bits 15-11, green 10-5, blue 4-0).
#pragma once

#include "types.h"

inline constexpr u16 WHITE = 0xFFFF;
inline constexpr u16 BLACK = 0x0000;
inline constexpr u16 RED = 0xF800;
inline constexpr u16 GREEN = 0x07E0;
inline constexpr u16 BLUE = 0x001F;
inline constexpr u16 YELLOW = 0xFFE0;
inline constexpr u16 GRAY_LIGHT = 0xEF7D;
inline constexpr u16 GRAY_MID = 0x8410;
inline constexpr u16 GRAY_DARK = 0x4208;
inline constexpr u16 GRAY_SHADOW = 0x2965;
