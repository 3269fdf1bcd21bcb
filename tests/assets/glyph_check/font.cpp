// Small tables for the glyph check's own test: 测 first, 试 the 100th and last entry the
// drawers scan, 群 the 101st; 欢 only in hz24. UTF-8, compiled with -fexec-charset=GBK.
#include "font.h"

#define FILL \
  {          \
    "　", {  \
      0      \
    }        \
  }
#define FILL10 FILL, FILL, FILL, FILL, FILL, FILL, FILL, FILL, FILL, FILL

const typFNT_GB162 hz16[] = {
    {"测", {0}}, FILL10, FILL10, FILL10, FILL10, FILL10, FILL10, FILL10,      FILL10,      FILL10,           FILL,
    FILL,        FILL,   FILL,   FILL,   FILL,   FILL,   FILL,   {"试", {0}}, {"群", {0}}, {{0, 0, 0}, {0}},
};
const unsigned int hz16_entries = sizeof(hz16) / sizeof(hz16[0]);

const typFNT_GB242 hz24[] = {
    {"欢", {0}},
    {{0, 0, 0}, {0}},
};
const unsigned int hz24_entries = sizeof(hz24) / sizeof(hz24[0]);
