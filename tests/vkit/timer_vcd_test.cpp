// The timers' channel outputs in the waveform (the recorder `vkit run --vcd` uses) on the
// timers test image at 8 MHz: each PWM wire's high and low times are the configured duty, in
// nanoseconds of virtual time, beside the panel's wires.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "chip/memory_map.hpp"
#include "record/vcd_recorder.hpp"
#include "vkit/harness.hpp"
#include "vcd_changes.hpp"

namespace {

namespace fs = std::filesystem;
namespace mm = vkit::memory_map;
using vkit_test::changes_by_wire;

struct VcdCase {
  const char* name;
  uint32_t base;
  uint32_t ch, mode, ccr, mapr;
  char port;
  unsigned pin;
  const char* wire;
  uint64_t high_ns, low_ns;  // each period of 1 ms (PSC 7, ARR 999 at 8 MHz)
};

class TimerVcd : public testing::TestWithParam<VcdCase> {};

TEST_P(TimerVcd, PwmWireHasTheConfiguredDuty) {
  if (std::string(VKIT_TIMERS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const VcdCase& c = GetParam();
  const fs::path dir = fs::path(testing::TempDir()) / ("timer_vcd_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / (std::string(c.wire) + ".vcd");
  vkit::Harness h(VKIT_TIMERS_ELF);
  h.prepare_memory();
  {
    vkit::VcdRecorder vcd(h.board(), file.string(), 0, vkit::VcdWriter::kForever);
    vcd.attach();
    h.call("clocks_on", {1});
    h.call("write32", {0x40010004u, c.mapr});
    h.call("pin_mode", {static_cast<uint32_t>(c.port - 'A'), c.pin, 0xB, 0});
    h.call("channel_output", {c.base, c.ch, c.mode, c.ccr});
    if (c.base == mm::kTim1 || c.base == mm::kTim8) h.call("main_output_on", {c.base});
    h.call("timer_start", {c.base, 7, 999, 0});
    h.call("spin", {60'000});
    vcd.finish();
  }
  const auto wires = changes_by_wire(file);
  ASSERT_TRUE(wires.count(c.wire)) << c.name << ": no change on " << c.wire;
  const auto& w = wires.at(c.wire);
  ASSERT_GE(w.size(), 10u) << c.name;
  // From the third change on, whole periods: high and low times alternate.
  for (size_t i = 2; i + 1 < w.size(); ++i) {
    ASSERT_NE(w[i].level, w[i + 1].level) << c.name << " change " << i;
    EXPECT_EQ(w[i + 1].ns - w[i].ns, w[i].level ? c.high_ns : c.low_ns) << c.name << " change " << i;
  }
  EXPECT_EQ(h.pin(c.port, c.pin).level, w.back().level) << "the wire ends at the pin's level";
  for (const auto& [name, list] : wires)
    if (name != c.wire && name.rfind("TIM", 0) == 0) ADD_FAILURE() << name << " changed too";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Wires, TimerVcd,
    testing::Values(
        VcdCase{"TIM3 CH1 PWM 1 at 25 %", mm::kTim2 + 0x400, 0, 6, 250, 0, 'A', 6, "TIM3_CH1", 250'000, 750'000},
        VcdCase{"TIM2 CH3 remapped to PB10, 50 %", mm::kTim2, 2, 6, 500, 2u << 8, 'B', 10, "TIM2_CH3", 500'000,
                500'000},
        VcdCase{"TIM4 CH4 PWM 2 at 25 %", mm::kTim2 + 0x800, 3, 7, 250, 0, 'B', 9, "TIM4_CH4", 750'000, 250'000},
        VcdCase{"TIM1 CH1 with MOE, 10 %", mm::kTim1, 0, 6, 100, 0, 'A', 8, "TIM1_CH1", 100'000, 900'000},
        VcdCase{"TIM8 CH2, 90 %", mm::kTim8, 1, 6, 900, 0, 'C', 7, "TIM8_CH2", 900'000, 100'000},
        VcdCase{"TIM5 CH2, 1 %", mm::kTim2 + 0xC00, 1, 6, 10, 0, 'A', 1, "TIM5_CH2", 10'000, 990'000}),
    [](const testing::TestParamInfo<VcdCase>& i) { return std::string(i.param.wire); });

}  // namespace
