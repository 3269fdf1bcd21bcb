// The full-screen picture: 240 x 320 RGB565 pixels, rows from the top, pixels from the
// left, two bytes each with the high byte first. No header, no palette.
#pragma once

extern const unsigned char gImage_123[153600];
