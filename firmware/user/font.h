// Glyph tables of the firmware, all in on-chip flash and read in place.
// Bitmaps: rows from the top, each row ceil(width / 8) bytes from the left, the most
// significant bit the leftmost pixel, a set bit ink.
#pragma once

#define USE_ONCHIP_FLASH_FONT 1

// Number of entries the text drawers scan at most in hz16 / hz24.
#define hz16_num 100
#define hz24_num 100

struct typFNT_GB162 {
  unsigned char Index[3];  // GBK lead byte, trail byte, 0
  unsigned char Msk[32];   // 16 rows of 2 bytes
};

struct typFNT_GB242 {
  unsigned char Index[3];  // GBK lead byte, trail byte, 0
  unsigned char Msk[72];   // 24 rows of 3 bytes
};

// 95 glyphs of 8x16 for 0x20..0x7E, 16 bytes each, then one zero byte.
extern const unsigned char asc16[1521];
// 15 glyphs of 32x32 (digits 0-9, '.', ':', '%', degree-Celsius, '-'), 128 bytes each, then one zero byte.
extern const unsigned char sz32[1921];

// Double-byte glyphs in no particular order; the last entry is blank (all zero).
extern const typFNT_GB162 hz16[];
extern const unsigned int hz16_entries;  // entries of hz16, the blank one included
extern const typFNT_GB242 hz24[];
extern const unsigned int hz24_entries;  // entries of hz24, the blank one included
