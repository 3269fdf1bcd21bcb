// Globals kept in the image whether or not any code reads them: the compiler keeps them
// (used), and the linker script keeps their sections, even under section garbage collection,
// and places them at the start of .data and .bss.
#pragma once

#define KEEP_DATA [[gnu::used, gnu::section(".data.kept")]]
#define KEEP_BSS [[gnu::used, gnu::section(".bss.kept")]]
