// The test harness: one firmware image on one emulated board, driven from C++ tests.
//
//   vkit::Harness h(KIT_FIRMWARE_ELF);          // loads the image, power-on reset
//   h.run_until("main");                        // the reset path up to main's first instruction
//   h.call("delay_init", {72});
//   EXPECT_EQ(h.value_of("fac_ms"), 9000u);
//   h.prepare_memory();                         // or: skip the reset path, copy .data, zero .bss
//   h.call("Lcd_Init");
//   h.call("Gui_DrawPoint", {0, 0, 0xF800});
//   EXPECT_EQ(h.panel().pixel(0, 0), 0xF800);
//   for (auto& e : h.trace()) ...               // {cycle, is_data, byte, selected}
//
// Errors: every call that cannot complete (fault, unmapped memory, unmodelled register, the
// cycle budget spent, unknown symbol) throws vkit::RunError with a one-line message naming
// what happened, the PC and the function. After such a stop the board stays stopped until
// reset(). run_for/run_until return the StopReport instead of throwing.
//
// Time: everything counts core cycles (HCLK); the timing model is described once, in
// vkit/README.md ("Timing model").
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vkit/analog_inputs.hpp"
#include "vkit/board_description.hpp"
#include "vkit/bus_trace.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/error.hpp"
#include "vkit/gpio.hpp"
#include "vkit/image.hpp"
#include "vkit/options.hpp"
#include "vkit/panel.hpp"
#include "vkit/parts.hpp"
#include "vkit/serial_line.hpp"
#include "vkit/stop.hpp"
#include "vkit/timing_checker.hpp"
#include "vkit/watchdog_reset.hpp"

namespace vkit {

class Board;

class Harness {
 public:
  // Enough for any single call of the firmware (about 28 s at 72 MHz).
  static constexpr uint64_t kDefaultCallBudget = 2'000'000'000ull;

  // Loads the image (throws LoadError) and applies a power-on reset, on the kit's own board.
  explicit Harness(const std::string& elf_path, Options options = {});
  // The same on the board a description gives (read_board_file); its crystal, when it names
  // one, replaces options.hse_hz.
  Harness(const std::string& elf_path, const BoardDescription& board, Options options = {});
  ~Harness();
  Harness(Harness&&) noexcept;
  Harness& operator=(Harness&&) noexcept;

  // ---- power-on and memory set-up ----
  // Power-on reset: peripherals to reset values, SRAM filled, panel powered on, trace and
  // waits cleared, CPU at the reset vector (SP from word 0, PC from word 1).
  void reset();
  // Copies .data from flash and zeroes .bss, as the start-up would, for calls made without
  // running the reset path.
  void prepare_memory();

  // ---- running the reset path (or continuing from where the last run stopped) ----
  // Runs for `seconds` of virtual time. Returns why it stopped (TimeLimit when healthy).
  StopReport run_for(double seconds);
  // Runs until the PC reaches `symbol` (a function or a label), at most `max_seconds`.
  // Returns ReachedSymbol when it got there.
  StopReport run_until(std::string_view symbol, double max_seconds = 30.0);

  // ---- calling firmware functions ----
  // Calls `function` with up to any number of 32-bit arguments (r0-r3, then the stack,
  // 8-byte aligned) and LR at a return trampoline; returns r0. Throws RunError when the call
  // faults or does not return within `cycle_budget` core cycles. Runs on the firmware's stack
  // region (top of the highest SRAM section) unless the reset path has set SP into SRAM and
  // `keep_stack` is true.
  uint32_t call(std::string_view function, std::initializer_list<uint32_t> args = {},
                uint64_t cycle_budget = kDefaultCallBudget);
  uint32_t call(std::string_view function, const std::vector<uint32_t>& args,
                uint64_t cycle_budget = kDefaultCallBudget);
  // The same without throwing: returns the stop report (reason Returned on success) and puts
  // r0 into *result.
  StopReport try_call(std::string_view function, const std::vector<uint32_t>& args,
                      uint64_t cycle_budget = kDefaultCallBudget, uint32_t* result = nullptr);
  bool keep_stack = false;

  // ---- symbols and memory ----
  bool has_symbol(std::string_view name) const;
  Symbol symbol(std::string_view name) const;        // throws RunError when missing
  uint32_t address_of(std::string_view name) const;  // bit 0 cleared for functions
  // The symbol's value read from memory with its ELF size (1, 2, 4 or 8), or an explicit size.
  uint64_t value_of(std::string_view name) const;
  uint64_t value_of(std::string_view name, unsigned size) const;
  void set_value(std::string_view name, uint64_t value);
  void set_value(std::string_view name, unsigned size, uint64_t value);
  // Flash (and its alias at 0) and SRAM; peripheral addresses read as peek().
  uint8_t read8(uint32_t address) const;
  uint16_t read16(uint32_t address) const;
  uint32_t read32(uint32_t address) const;
  std::vector<uint8_t> read_bytes(uint32_t address, size_t count) const;
  // SRAM only (flash is read-only to the firmware and to tests alike).
  void write8(uint32_t address, uint8_t value);
  void write16(uint32_t address, uint16_t value);
  void write32(uint32_t address, uint32_t value);
  void write_bytes(uint32_t address, const std::vector<uint8_t>& bytes);
  // Core registers: r(0..15), sp(), pc().
  uint32_t r(unsigned n) const;
  uint32_t sp() const;
  uint32_t pc() const;

  // ---- peripherals and pins ----
  // A peripheral register's value without side effects (no COUNTFLAG or RXNE clearing).
  // Throws RunError for an address no model implements.
  uint32_t peek(uint32_t address) const;
  PinState pin(unsigned n) const;             // GPIOB pin n
  PinState pin(char port, unsigned n) const;  // any port 'A'..'G'
  // Drives pin n of a port from outside the chip from now on (a key, a signal): an input reads
  // `level`, and the EXTI lines and timer inputs watching the pin see its edge now.
  void drive_pin(char port, unsigned n, bool level);
  // Stops driving it: an input follows its pull-up or pull-down again.
  void release_pin(char port, unsigned n);

  // ---- analog inputs: what the ADCs convert (analog_inputs.hpp) ----
  // Pin n of a port at `volts` from now on, or at the values of a list in time (ns since
  // power-on); every pin not set reads the default (0 V unless set); the chip's temperature
  // (25 degC unless set) for its sensor. Throws RunError for a bad pin or value.
  void set_voltage(char port, unsigned n, double volts);
  void set_voltages(char port, unsigned n, std::vector<VoltagePoint> points);
  void set_default_voltage(double volts);
  void set_chip_temperature(double celsius);
  const AnalogInputs& analog_inputs() const;

  // ---- the board's parts, by their ids in the board description ----
  // Null when the board has no part of that id.
  Part* find_part(std::string_view id) const;
  // The part of that id and kind; throws RunError naming the parts there are otherwise.
  Part& part(std::string_view id) const;
  Button& button(std::string_view id) const;
  TouchScreen& touch_screen(std::string_view id) const;
  Led& led(std::string_view id) const;
  const BoardDescription& board_description() const;

  // ---- serial lines ----
  // What is at the other end of USART n (1..5, UART4-5 as 4 and 5): it receives every frame the
  // firmware sends and sends what it has to the receiver at the configured frame. `baud`: what
  // it listens at, for the baud-rate note (0: the standard rate nearest the firmware's). The
  // line must outlive the harness or be disconnected (null) first.
  void connect_serial(unsigned n, SerialLine* line, uint32_t baud = 0);

  // ---- panel bus and panel ----
  const std::vector<TraceEntry>& trace() const;
  void clear_trace();
  uint64_t bytes_sent() const;  // bytes shifted by SPI2 since power-on
  const Ili9341& panel() const;
  Ili9341& panel();
  Image screen() const { return panel().visible(); }

  // ---- time ----
  uint64_t cycles() const;   // core cycles since power-on
  uint64_t time_ns() const;  // virtual time since power-on
  double seconds() const { return static_cast<double>(time_ns()) * 1e-9; }
  uint32_t hclk_hz() const;  // core clock as RCC is set now
  uint32_t pclk1_hz() const;
  uint32_t pclk2_hz() const;
  // SysTick ticks counted while the counter was enabled, since power-on.
  uint64_t systick_ticks() const;
  // Every SysTick count since power-on, oldest first (delay_ms(1000) at 72 MHz shows
  // load 9000000 and ticks_to_flag 9000001).
  const std::vector<SysTickWait>& waits() const;
  void clear_waits();

  // The data-sheet timing rules broken since power-on, one note per rule with its first time
  // and count (timing_checker.hpp).
  const std::vector<TimingNote>& timing_notes() const;

  // The resets by the independent and window watchdogs since power-on, oldest first.
  const std::vector<WatchdogReset>& watchdog_resets() const;

  const StopReport& last_stop() const;
  const ElfImage& image() const;
  Board& board();
  const Board& board() const;

 private:
  std::unique_ptr<Board> board_;
};

}  // namespace vkit
