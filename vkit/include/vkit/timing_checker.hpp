// The data-sheet timing rules the kit watches while the firmware runs, one note per rule with
// the time it was first broken and how often.
//
// Panel (ILI9341 data sheet, reset and command descriptions): RESX low for at least 10 us;
// 5 ms from a reset's release to the first command, and 120 ms to Sleep Out when the reset was
// taken while out of sleep; 5 ms from Sleep Out to the next command and 120 ms to a Sleep In;
// 120 ms from Sleep In to a Sleep Out; 5 ms from a software reset to the next command (and
// 120 ms to Sleep Out when it came out of sleep); no column or page window with its start
// above its end; a serial clock within the 10 MHz write rating.
// Chip (reference manual): no byte written to SPI DR while TXE is low (lost on silicon); the
// PLL selected as system clock only once it is ready (the chip waits: a note, never a stop);
// a USART's baud rate within the receiver's tolerance of the other end's (a terminal shows
// garbage otherwise);
// enough flash wait states for SYSCLK (too few fetch wrong instructions on silicon: the board
// stops the run); SYSCLK, HCLK and the APB2 clock at most 72 MHz, the APB1 clock at most 36 MHz
// (beyond the data sheet: notes).
//
// The checker only records: the board feeds it what reaches the panel and the chip.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vkit {

enum class TimingRule {
  ResetPulseTooShort,
  CommandTooSoonAfterReset,
  SleepOutTooSoonAfterReset,
  CommandTooSoonAfterSleepOut,
  SleepInTooSoonAfterSleepOut,
  SleepOutTooSoonAfterSleepIn,
  CommandTooSoonAfterSoftwareReset,
  SleepOutTooSoonAfterSoftwareReset,
  WindowStartAboveEnd,
  SerialClockAboveWriteRating,
  SpiWriteWhileTxeLow,
  PllSelectedBeforeReady,
  UsartBaudRateOff,
  TooFewFlashWaitStates,
  ClockAboveMaximum,
  Apb1ClockAboveMaximum,
};

// The rule in words, as the notes print it.
const char* to_string(TimingRule rule);

struct TimingNote {
  TimingRule rule;
  uint64_t first_ns = 0;  // virtual time of the first breach
  uint64_t count = 0;     // breaches since power-on
  std::string detail;     // what the first breach looked like
};

// "at 150.112 ms: Sleep Out less than 120 ms after a reset taken while awake (after 50.004 ms), 1 time"
std::string describe(const TimingNote& note);

class TimingChecker {
 public:
  // ILI9341 serial interface write cycle: 100 ns (10 MHz).
  static constexpr uint64_t kPanelWriteRatingHz = 10'000'000;
  static constexpr uint64_t kMinResetPulseNs = 10'000;
  static constexpr uint64_t kCommandGapNs = 5'000'000;
  static constexpr uint64_t kSleepGapNs = 120'000'000;

  TimingChecker() { reset(); }
  // Power-on: no notes, the panel asleep with its default window.
  void reset();

  // ---- the panel's inputs ----
  void reset_line(bool high, uint64_t ns);
  // A byte the controller takes (chip select low, link wired), with its D/CX level.
  void panel_byte(bool is_data, uint8_t value, uint64_t ns);
  // A run of data bytes, each as panel_byte() takes it (only a window's parameters matter).
  void panel_data(const uint8_t* bytes, size_t count) {
    if (in_reset_ || window_command_ < 0) return;
    for (size_t i = 0; i < count; ++i) panel_byte(true, bytes[i], 0);
  }
  // A frame shifted to the panel at this serial clock.
  // Every frame above the rating calls this: a breach noted before is only counted.
  void serial_clock(uint64_t hz, uint64_t ns) {
    if (hz <= kPanelWriteRatingHz) return;
    const int i = index_[static_cast<size_t>(TimingRule::SerialClockAboveWriteRating)];
    if (i >= 0)
      ++notes_[static_cast<size_t>(i)].count;
    else
      first_serial_clock_breach(hz, ns);
  }

  // ---- the chip ----
  void spi_write_while_txe_low(uint64_t ns);
  void pll_selected_before_ready(uint64_t ns);
  // A USART frame at a baud rate the other end would not understand (detail: the rates).
  void usart_baud_rate_off(uint64_t ns, const std::string& detail);
  // SYSCLK runs at sysclk_hz with `latency` flash wait states; true (and a note) when too few.
  bool flash_wait_states(uint32_t sysclk_hz, unsigned latency, uint64_t ns);
  // The clock tree as it is now set.
  void clock_tree(uint32_t sysclk_hz, uint32_t hclk_hz, uint32_t pclk1_hz, uint32_t pclk2_hz, uint64_t ns);
  static constexpr uint32_t kMaxClockHz = 72'000'000, kMaxApb1Hz = 36'000'000;

  // In the order the rules were first broken.
  const std::vector<TimingNote>& notes() const { return notes_; }
  bool noted(TimingRule rule) const { return index_[static_cast<size_t>(rule)] >= 0; }

 private:
  enum class Gate { None, Reset, SleepOut, SleepIn, SoftwareReset };
  void breach(TimingRule rule, uint64_t ns, const std::string& detail);
  void first_serial_clock_breach(uint64_t hz, uint64_t ns);
  void command(uint8_t code, uint64_t ns);
  void end_of_window_command();
  void restore_defaults();
  static std::string ms(uint64_t ns);

  static constexpr size_t kRules = static_cast<size_t>(TimingRule::Apb1ClockAboveMaximum) + 1;
  std::vector<TimingNote> notes_;
  std::array<int, kRules> index_;  // of each rule's note in notes_, -1 while unbroken
  bool in_reset_ = false, asleep_ = true;
  uint64_t reset_low_ns_ = 0;
  bool reset_while_awake_ = false;
  uint64_t command_not_before_ = 0, sleep_out_not_before_ = 0, sleep_in_not_before_ = 0;
  uint64_t command_gate_ns_ = 0, sleep_out_gate_ns_ = 0;  // when the gate was set
  Gate command_gate_ = Gate::None, sleep_out_gate_ = Gate::None;
  // The window as the controller holds it, and the address command taking parameters.
  uint16_t column_[2] = {}, page_[2] = {};
  int window_command_ = -1;  // 0x2A or 0x2B while its parameters arrive
  uint64_t window_command_ns_ = 0;
  unsigned window_bytes_ = 0;
  uint16_t window_word_ = 0;
};

}  // namespace vkit
