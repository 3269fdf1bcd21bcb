// Settings of one emulated board.
#pragma once

#include <cstdint>

namespace vkit {

struct Options {
  // The board's 8 MHz crystal is missing or dead: HSERDY never sets.
  bool no_crystal = false;
  // Jump over busy waits (a poll of a running SysTick, of SPI status during a transfer).
  // Off only to check that it changes nothing.
  bool fast_forward = true;
  // Stop with a report on any data read of flash outside the image's loaded bytes.
  bool flag_flash_reads_outside_image = false;
  // Keep every panel byte in memory (BusTrace) and every panel command (Ili9341::commands).
  bool record_trace = true;
  bool record_commands = true;
  // Byte SRAM holds at power-on.
  uint8_t sram_fill = 0x00;
};

// One SysTick count from the CTRL write that enabled it.
struct SysTickWait {
  uint64_t start_cycle = 0;      // core cycle of the enabling CTRL write
  uint32_t load = 0;             // LOAD at that moment
  uint32_t cycles_per_tick = 8;  // 8 with the HCLK/8 reference, 1 with the core clock
  uint64_t expected_ticks = 0;   // ticks to the first COUNTFLAG as programmed (0: never)
  uint64_t ticks_to_flag = 0;    // ticks from enable to the first COUNTFLAG (0: not yet)
  uint64_t enabled_ticks = 0;    // ticks from enable to disable (0: still running)
  bool finished = false;         // the counter was switched off again
};

}  // namespace vkit
