// The emulated board: a Cortex-M3 running the image from its flash, the chip's peripheral models
// on their pages of the memory map, and the parts a board description puts around the chip (the
// kit's own board by default: the panel module on GPIOB and SPI2, its touch controller, keys, LED).
//
// The board composes parts that each own their state, and wires them to each other:
//   Chip          chip/chip.hpp         memories, virtual time, the models and the memory-map table
//   Bus           chip/bus.hpp          register accesses: dispatch, clock gates, busy-wait jumps
//   BoardParts    parts/board_parts.hpp  the panel modules (wiring, bus trace), touch, keys, LEDs
//   RunState      run/run_state.hpp     the run's stop request and where the core is
//   RunLoop       run/run_loop.hpp      runs, calls, deadlines, the block hook and block costs
//   ExceptionEngine cpu/exception_engine.hpp  exceptions taken, returned and slept through
//   FaultReporter cpu/faults.hpp        the core's faults as the emulator reports them
//   UsageFaults   cpu/usage_faults.hpp  the usage faults the emulator does not raise
//   DebugUnit     debug/debug_unit.hpp  breakpoints, watchpoints and a debugger's view
//   TimingChecker vkit/timing_checker.hpp  the data-sheet timing rules
// The timing model is described once, in vkit/README.md ("Timing model"). Too few flash wait
// states for the core clock stop the run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "chip/bit_band.hpp"
#include "chip/bus.hpp"
#include "chip/chip.hpp"
#include "cpu/cpu.hpp"
#include "cpu/exception_engine.hpp"
#include "cpu/faults.hpp"
#include "cpu/usage_faults.hpp"
#include "debug/debug_unit.hpp"
#include "parts/board_parts.hpp"
#include "run/run_loop.hpp"
#include "run/run_state.hpp"
#include "vkit/board_description.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/options.hpp"
#include "vkit/stop.hpp"
#include "vkit/timing_checker.hpp"
#include "vkit/watchdog_reset.hpp"

namespace vkit {

class Board {
 public:
  Board(ElfImage image, Options options, const BoardDescription& description = kit_board());
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Power-on reset of everything; the CPU starts at the reset vector.
  void power_on();
  // Copies .data from flash and zeroes .bss, as the start-up does.
  void prepare_memory() { chip_.memory.prepare(image_); }

  // Runs from the current PC for `ns` nanoseconds of virtual time.
  StopReport run_for_ns(uint64_t ns) { return loop_.run_for_ns(ns); }
  // Runs until the PC reaches `address` (even), at most `max_ns`.
  StopReport run_until(uint32_t address, uint64_t max_ns) { return loop_.run_until(address, max_ns); }
  // Calls the function at `address` (Thumb bit ignored) with `args`; *r0 receives the result.
  StopReport call(uint32_t address, const std::vector<uint32_t>& args, uint64_t budget_cycles, uint32_t* r0,
                  bool keep_stack = false) {
    return loop_.call(address, args, budget_cycles, r0, keep_stack);
  }

  // True after a stop the board cannot continue from (fault, unmodelled access, ...).
  bool halted() const { return loop_.halted(); }
  const StopReport& last_stop() const { return loop_.last_stop(); }

  // Memory as the core sees it (flash, alias, SRAM); false outside those.
  bool read_memory(uint32_t address, void* out, size_t n) const { return chip_.memory.read(address, out, n); }
  bool write_sram(uint32_t address, const void* in, size_t n) { return chip_.memory.write_sram(address, in, n); }
  // A peripheral register's value without side effects.
  std::optional<uint32_t> peek(uint32_t address) const;
  uint32_t reg(unsigned n) const;  // r0..r15
  uint32_t stack_top() const { return loop_.stack_top(); }

  const ElfImage& image() const { return image_; }
  const Options& options() const { return options_; }
  Chip& chip() { return chip_; }
  const Chip& chip() const { return chip_; }
  VirtualClock& clock() { return chip_.clock; }
  const VirtualClock& clock() const { return chip_.clock; }
  Rcc& rcc() { return chip_.rcc; }
  const Rcc& rcc() const { return chip_.rcc; }
  GpioPort& gpio(char port) { return chip_.gpio(port); }
  const GpioPort& gpio(char port) const { return chip_.gpio(port); }
  Spi& spi1() { return chip_.spi1; }
  Spi& spi3() { return chip_.spi3; }
  // USART1-3 and UART4-5 by number (1..5), and what is at the other end of their lines.
  Usart& usart(unsigned n) { return chip_.usart(n); }
  void connect_serial(unsigned n, SerialLine* line, uint32_t baud = 0) { chip_.connect_serial(n, line, baud); }
  Spi& spi2() { return chip_.spi2; }
  const Spi& spi2() const { return chip_.spi2; }
  Dma& dma1() { return chip_.dma1; }
  const Dma& dma1() const { return chip_.dma1; }
  SysTick& systick() { return chip_.systick; }
  const SysTick& systick() const { return chip_.systick; }
  Scb& scb() { return chip_.scb; }
  Nvic& nvic() { return chip_.nvic; }
  CoreDebug& core_debug() { return chip_.core_debug; }
  Dwt& dwt() { return chip_.dwt; }
  Itm& itm() { return chip_.itm; }
  ExceptionState& exceptions() { return chip_.exceptions; }
  const ExceptionState& exceptions() const { return chip_.exceptions; }
  // The core's special registers (MSP, PSP, CONTROL, PRIMASK, FAULTMASK, BASEPRI, IPSR), for a
  // debugger and for tests.
  using SpecialRegisters = ExceptionEngine::SpecialRegisters;
  SpecialRegisters special_registers() const { return engine_.special_registers(); }
  // The core sleeps (WFI, WFE or SLEEPONEXIT) until an interrupt or event.
  bool asleep() const { return engine_.asleep(); }
  // The board's panel (the description's first ili9341), its wiring, its bus trace and its block.
  Ili9341& panel() { return parts_.primary().panel; }
  const Ili9341& panel() const { return parts_.primary().panel; }
  PanelWiring& wiring() { return parts_.primary().wiring; }
  BusTrace& trace() { return parts_.primary().trace; }
  const BusTrace& trace() const { return parts_.primary().trace; }
  const Spi& panel_spi() const {
    const Spi* s = parts_.primary().spi();
    return s ? *s : chip_.spi2;
  }
  // Every part of the board description, by id.
  BoardParts& parts() { return parts_; }
  const BoardParts& parts() const { return parts_; }
  // Accesses to peripherals whose clock was off (ignored, as on the chip), one line each.
  const std::vector<std::string>& notes() const { return chip_.notes; }
  // The data-sheet timing rules the firmware broke, one note per rule.
  const std::vector<TimingNote>& timing_notes() const { return checker_.notes(); }
  // The watchdog resets since power-on, oldest first; on_watchdog_reset hears of each as it
  // happens.
  const std::vector<WatchdogReset>& watchdog_resets() const { return watchdog_resets_; }
  std::function<void(const WatchdogReset&)> on_watchdog_reset;
  // A debugger held the core for `ns` of real time: virtual time stood still, but a watchdog
  // whose DBGMCU freeze bit is clear counted on (and may reset the board when the core runs).
  void debugger_held(uint64_t ns);
  // Register accesses, block starts and waits jumped over since power-on.
  PollForwarder::Counts run_counts() const { return bus_.waits().counts(); }
  // Blocks the CPU emulator translated since the last reset (all but the first of each of its runs):
  // what a debugger's step or breakpoint costs beyond the instructions themselves.
  uint64_t translations() const { return translations_; }

  // A SysTick count started; hold_ns is how long it is programmed to last.
  std::function<void(const SysTickWait&, uint64_t hold_ns)> on_wait;

  // ---- debugging (debug_unit.hpp) ----
  void add_breakpoint(uint32_t address) { debug_.add_breakpoint(address); }
  void remove_breakpoint(uint32_t address) { debug_.remove_breakpoint(address); }
  bool has_breakpoint(uint32_t address) const { return debug_.has_breakpoint(address); }
  void add_watchpoint(WatchKind kind, uint32_t address, uint32_t length) {
    debug_.add_watchpoint(kind, address, length);
  }
  void remove_watchpoint(WatchKind kind, uint32_t address, uint32_t length) {
    debug_.remove_watchpoint(kind, address, length);
  }
  using WatchHit = DebugUnit::WatchHit;
  const WatchHit& watch_hit() const { return debug_.hit(); }
  // One instruction (StopReason::Stepped).
  StopReport step() { return loop_.step(); }
  // Registers as a debugger numbers them: r0-r15, then xPSR, MSP, PSP, PRIMASK, BASEPRI,
  // FAULTMASK, CONTROL (DebugTarget).
  uint32_t debug_register(unsigned n) const { return debug_.read_register(n); }
  void set_debug_register(unsigned n, uint32_t value) { debug_.write_register(n, value); }
  // A debugger's write: flash or SRAM (the code translated, costed and decoded from the old
  // bytes forgotten), or peripheral registers as bus writes. False where nothing answers.
  bool debug_write(uint32_t address, const uint8_t* in, size_t n);

 private:
  void build_cpu();
  // AIRCR.SYSRESETREQ or a watchdog: the chip and the core reset, virtual time, SRAM and the
  // panel go on; RCC_CSR gets the flag of the reset's source.
  void system_reset();
  void watchdog_ran_out(const char* watchdog, uint32_t csr_flag, const std::string& why);
  void flash_changed();
  void check_wait_states();

  ElfImage image_;
  Options options_;
  Cpu cpu_;
  RunState run_;
  TimingChecker checker_;
  Chip chip_;
  Bus bus_;
  BoardParts parts_;
  ExceptionEngine engine_;
  FaultReporter faults_;
  BitBand bit_band_;
  UsageFaults usage_;
  DebugUnit debug_;
  RunLoop loop_;
  uint64_t translations_ = 0;
  uint32_t reset_flag_ = 0;  // the source of the reset requested (0: the firmware's SYSRESETREQ)
  std::vector<WatchdogReset> watchdog_resets_;

 public:
  // Every panel byte as it is shifted (for streaming traces): the wiring's observer.
  std::function<void(const TraceEntry&)>& on_byte = parts_.primary().wiring.on_byte;
};

}  // namespace vkit
