// The firmware's integer vocabulary and the on/off switch taken by the clock and enable calls.
#pragma once

#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;

typedef enum { DISABLE = 0, ENABLE = 1 } FunctionalState;

// A register of a peripheral block: always reached through a volatile access.
typedef volatile uint32_t reg32;
