// Two cycles of the demo run once from power-on on the virtual kit, recorded for the tests:
// every SysTick wait with the screen at its start, every full-panel fill, and the cycle
// boundaries (each cycle begins where main calls Lcd_Init).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vkit/harness.hpp>

#include "glyphs.hpp"

namespace demotest {

inline constexpr uint32_t kTicksPerMs = 9000;  // SysTick on HCLK / 8 at 72 MHz

// One screen: SysTick waits that follow each other with no panel byte in between.
struct Hold {
  uint64_t start_cycle = 0;     // the first wait's enabling write
  uint64_t end_cycle = 0;       // the last wait's end
  std::vector<uint32_t> loads;  // LOAD of each wait
  std::vector<uint64_t> ticks;  // ticks from enable to COUNTFLAG
  Frame frame;                  // the controller's memory at the start, as the firmware addresses it
  vkit::Image visible;          // what the viewer sees at the start
  bool backlight = false;       // the panel module's backlight input
  vkit::PinState led;           // the LCD_LED pin (PB9)
  uint64_t dropped = 0;         // pixels the controller had dropped (beyond its range) so far

  uint32_t ms() const;       // the waits' programmed total
  std::string text() const;  // "hold 1000+1000"
};

// A memory write of a whole panel or more (Lcd_Clear, and the picture that continues one).
struct Fill {
  uint64_t cycle = 0;
  uint16_t colour = 0;       // its first pixel
  uint32_t bytes = 0;        // data bytes of the memory write
  std::string text() const;  // "fill EF7D", "fill FFFF + 153600 bytes"
};

struct PointWrite {
  uint64_t cycle;
  uint16_t x, y, colour;
};

struct Cycle {
  uint64_t begin = 0, end = 0;  // core cycles: main's calls of Lcd_Init
  std::vector<Hold> holds;
  std::vector<Fill> fills;
  std::vector<std::string> events;  // fills and holds in order
};

// The holds of one cycle, in order.
enum Screen : size_t {
  kPanelReset,
  kPanelWake,
  kMenu,
  kColorTitle,
  kNumTitle,
  kFirstDigit,
  kLastDigit = kFirstDigit + 9,
  kFontTitle,
  kTextScreen,
  kPicture,
  kClosing,
  kScreens
};

class DemoRun {
 public:
  // Runs `cycles` cycles of the image at `elf` (the default build's unless told otherwise).
  explicit DemoRun(unsigned cycles, const std::string& elf = KIT_FIRMWARE_ELF);

  vkit::Harness h;
  std::vector<Cycle> cycles;
  GlyphTables glyphs;

  double ms(uint64_t core_cycles) const { return static_cast<double>(core_cycles) * 1e3 / hclk; }
  // The point writes (2A x, 2B y, 2C colour) sent between two core cycles.
  std::vector<PointWrite> point_writes(uint64_t from, uint64_t to) const;

 private:
  double hclk = 72e6;
};

// Every test of the binary shares one recorded run.
class DemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static const DemoRun& run() { return *run_; }
  static const Cycle& cycle(size_t n) { return run().cycles.at(n); }
  static const Hold& hold(Screen s, size_t cycle_index = 0);

 private:
  static std::unique_ptr<DemoRun> run_;
};

}  // namespace demotest
