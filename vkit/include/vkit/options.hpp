// Settings of one emulated board.
#pragma once

#include <cstdint>

namespace vkit {

// How instructions are turned into core cycles.
enum class CoreTiming {
  OneCyclePerInstruction,  // the kit's first model, kept to compare against
  CortexM3,                // the technical reference manual's timings, flash wait states, APB accesses
};

struct Options {
  // The board's crystal is missing or dead: HSERDY never sets.
  bool no_crystal = false;
  // The crystal's frequency: 4 to 16 MHz as the chip takes (boards ship 8, 12 and 16 MHz).
  uint32_t hse_hz = 8'000'000;
  // Time from HSEON to HSERDY: the data sheet's typical crystal start-up is 2 ms; cheap boards
  // take several ms.
  uint64_t hse_startup_ns = 2'000'000;
  // Time from PLLON (with its source running) to PLLRDY: the data sheet's maximum lock time.
  uint64_t pll_lock_ns = 200'000;
  CoreTiming core_timing = CoreTiming::CortexM3;
  // Peripheral clocks one APB register access takes (see cortex_m3_timing.hpp).
  uint32_t apb_access_pclks = 2;
  // Jump over busy waits (a poll of a running SysTick, of SPI status during a transfer).
  // Off only to check that it changes nothing.
  bool fast_forward = true;
  // With fast_forward: the hot register loops of plain Thumb code run by the kit itself instead
  // of the CPU emulator (the same cycles and accesses). Off only to compare.
  bool native_loops = true;
  // Stop with a report on any data read of flash outside the image's loaded bytes.
  bool flag_flash_reads_outside_image = false;
  // Keep every panel byte in memory (BusTrace) and every panel command (Ili9341::commands).
  bool record_trace = true;
  bool record_commands = true;
  // A trace probe captures ITM stimulus port 0: it sets DEMCR.TRCENA, ITM TCR.ITMENA and TER
  // bit 0 at power-on, as a debugger's trace set-up does (Board::itm().on_text gets the text).
  bool itm_capture = false;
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
