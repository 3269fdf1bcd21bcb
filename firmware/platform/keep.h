// Globals that must stay in the image although no code reads them (section garbage
// collection would drop them). The linker script keeps these sections.
#pragma once

#define KEEP_DATA [[gnu::used, gnu::section(".data.kept")]]
#define KEEP_BSS [[gnu::used, gnu::section(".bss.kept")]]
