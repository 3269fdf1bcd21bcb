// What the example screen draws, where and in which colours; its test reads the same values.
#pragma once

#include "GUI_Smooth.h"

#define SMOOTH_BACKGROUND 0xFFFF  // white
#define SMOOTH_INK16 0x2945       // dark grey
#define SMOOTH_INK24 0xA800       // dark red
// UTF-8 here; the image holds them in GBK (compiled with -fexec-charset=GBK).
#define SMOOTH_TEXT16 "Smooth text 16px 平滑字体"
#define SMOOTH_TEXT24 "24px 平滑字体"
// The characters of both lines beyond ASCII: the double-byte glyphs the tables carry.
#define SMOOTH_HANZI "平滑字体"
#define SMOOTH_LINE16_X 8
#define SMOOTH_LINE16_Y 12
#define SMOOTH_LINE24_X 8
#define SMOOTH_LINE24_Y 40
#define SMOOTH_PHOTO_X 20
#define SMOOTH_PHOTO_Y 100

#ifdef __cplusplus
extern "C" {
#endif
extern const SmoothFont smooth16;
extern const SmoothFont smooth24;
extern const unsigned char smooth_photo[];
extern const unsigned int smooth_photo_bytes;
#ifdef __cplusplus
}
#endif
