// Stopping for good: an endless loop that does nothing else and that the compiler keeps.
#pragma once

[[noreturn]] inline void halt_forever() {
  for (;;) {
    __asm volatile("");
  }
}
