// Placeholder tables until the generated ones are committed (scripts/assets).
#include "font.h"

const unsigned char asc16[1521] = {};
const unsigned char sz32[1921] = {};
const typFNT_GB162 hz16[] = {{{0, 0, 0}, {}}};
const unsigned int hz16_entries = sizeof(hz16) / sizeof(hz16[0]);
const typFNT_GB242 hz24[] = {{{0, 0, 0}, {}}};
const unsigned int hz24_entries = sizeof(hz24) / sizeof(hz24[0]);
