// The panel's wires as a Value Change Dump for logic-analyser tools: SCK, MOSI, MISO, CS, RS,
// RST and LED (the backlight), one-bit wires in a "panel" scope, and the timers' channel
// outputs TIM1_CH1 ... TIM8_CH4 (TIM1-TIM5 and TIM8; the level the channel's pin carries in its
// alternate function) in a "timers" scope, and the USARTs' TX lines USART1_TX ... UART5_TX in a
// "serial" scope; time in nanoseconds of virtual time.
//
// Streamed: changes are written as they come, through a buffer of a few kilobytes, so a whole
// demo cycle of SCK edges never sits in memory. Changes may arrive slightly out of order (a
// frame's edges are known when it ends, a pin change inside it when it happens): the writer
// holds back the last kReorderNs of changes and writes them sorted; a change known ahead (a
// serial frame's bits, all known as it starts) is held until the present passes it. Only
// changes within
// (from_ns, to_ns) are written; the levels at from_ns open the dump.
//
// Written through a temporary name (OutputFile); commit() puts the file in place, and a writer
// destroyed without commit() removes it. A failed write (a full disk) is thrown at once, so the
// run stops there, and kept: later changes are dropped and commit() throws it again.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "record/output_file.hpp"

namespace vkit {

class VcdWriter {
 public:
  enum Wire : unsigned { Sck, Mosi, Miso, Cs, Rs, Rst, Led, kPanelWires };
  static constexpr unsigned kTimers = 6;  // TIM1-TIM5 and TIM8 have channels
  static constexpr unsigned kUsarts = 5;  // USART1-3, UART4-5
  static constexpr unsigned kWires = kPanelWires + 4 * kTimers + kUsarts;
  static constexpr uint64_t kReorderNs = 2'000'000;
  static constexpr uint64_t kForever = ~uint64_t{0};

  // Levels before the first change: as the module's pull-ups hold the lines, backlight off;
  // the timers' outputs low; the serial lines idle high.
  static constexpr std::array<bool, kWires> kInitial = [] {
    std::array<bool, kWires> a{true, true, true, true, true, true, false};
    for (unsigned i = 0; i < kUsarts; ++i) a[kPanelWires + 4 * kTimers + i] = true;
    return a;
  }();
  // Timer n's (1-5, 8) channel ch (0-3); kWires for a timer without channels.
  static unsigned timer_wire(unsigned n, unsigned ch) {
    const unsigned t = n == 8 ? 5 : n - 1;
    return n >= 1 && t < kTimers && ch < 4 ? kPanelWires + 4 * t + ch : kWires;
  }

  // USART n's (1-5) TX line; kWires for another n.
  static unsigned usart_wire(unsigned n) { return n >= 1 && n <= kUsarts ? kPanelWires + 4 * kTimers + n - 1 : kWires; }

  // Throws OutputError when the file cannot be created.
  explicit VcdWriter(const std::string& path, uint64_t from_ns = 0, uint64_t to_ns = kForever);

  void set(unsigned w, bool level, uint64_t time_ns) { set(w, level, time_ns, time_ns); }
  // A change at `time_ns` told at `present_ns` (earlier for a change known ahead).
  void set(unsigned w, bool level, uint64_t time_ns, uint64_t present_ns);
  // Writes everything held back and the closing time stamp (the run's end, within the window).
  void commit(uint64_t end_ns);  // throws OutputError on a write failure (and removes the file)

  static const char* name(unsigned w);
  // The window: changes before from() only set the levels the dump opens with.
  uint64_t from() const { return from_; }
  uint64_t to() const { return to_; }

 private:
  struct Change {
    uint64_t ns;
    unsigned wire;
    bool level;
  };
  void write_out(const Change& c);
  void open_dump();
  void put(const char* s, size_t n);
  void drain();

  OutputFile file_;
  uint64_t from_, to_;
  std::deque<Change> held_;
  uint64_t present_ = 0;                       // the latest time a change was told at
  std::array<bool, kWires> level_ = kInitial;  // as written (or as before the window)
  bool opened_ = false;
  uint64_t stamp_ = 0;  // time of the last "#t" written
  bool stamped_ = false;
  std::vector<char> buf_;
  std::exception_ptr error_;
};

}  // namespace vkit
