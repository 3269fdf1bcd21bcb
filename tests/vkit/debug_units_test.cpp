// The debug units and the device's own registers as firmware and debuggers read them: the core's
// debug registers, the DWT's cycle counter against the cycle model, text through the ITM, the
// DBGMCU's IDCODE and the device signature.
#include <gtest/gtest.h>

#include <string>

#include "board/board.hpp"
#include "debug/board_debug_target.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kDemcr = 0xE000EDFCu, kDhcsr = 0xE000EDF0u, kDwtCtrl = 0xE0001000u, kCyccnt = 0xE0001004u;
constexpr uint32_t kItmTcr = 0xE0000E80u, kItmLsr = 0xE0000FB4u;

class DebugUnitsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_CHIP_ACCESS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness make(vkit::Options o = {}) {
    vkit::Harness h(VKIT_CHIP_ACCESS_ELF, o);
    h.prepare_memory();
    return h;
  }
};

// The same value whether the firmware reads it (any width) or a debugger does, and reading
// changes nothing.
TEST_F(DebugUnitsTest, IdentityRegistersReadTheSameFromFirmwareAndDebugger) {
  const struct {
    uint32_t address;
    const char* reader;
    uint32_t value;
  } cases[] = {
      {0xE0042000u, "read32", 0x10036414u},  // DBGMCU_IDCODE: high-density, revision Y
      {0x1FFFF7E0u, "read16", 256u},         // F_SIZE: 256 KiB of flash
      {0x1FFFF7E8u, "read32", 0x0A1B2C3Du},  // the unique ID, lowest word
      {0x1FFFF7EAu, "read16", 0x0A1Bu},
      {0x1FFFF7ECu, "read32", 0x56544B31u},
      {0x1FFFF7F0u, "read32", 0x00000001u},
      {0xE0001000u, "read32", 0x40000000u},  // DWT_CTRL at reset: four comparators
      {kDemcr, "read32", 0u},
      {kItmLsr, "read32", 0x3u},  // the lock is there and locked
  };
  for (const auto& c : cases) {
    auto h = make();
    vkit::BoardDebugTarget debugger(h.board(), 0);
    uint8_t bytes[4] = {};
    const size_t n = std::string(c.reader) == "read16" ? 2 : 4;
    ASSERT_EQ(debugger.read_memory(c.address, bytes, n), n) << std::hex << c.address;
    uint32_t seen = 0;
    for (size_t i = 0; i < n; ++i) seen |= uint32_t{bytes[i]} << (8 * i);
    EXPECT_EQ(seen, c.value) << std::hex << c.address;
    EXPECT_EQ(h.call(c.reader, {c.address}), c.value) << std::hex << c.address;
    EXPECT_EQ(h.call(c.reader, {c.address}), c.value) << std::hex << c.address;
  }
}

TEST_F(DebugUnitsTest, TheFirmwareCannotHaltItselfAndDemcrKeepsItsBits) {
  auto h = make();
  h.call("write32", {kDhcsr, 0xA05F0003u});  // the key, C_DEBUGEN and C_HALT: the debug port's only
  EXPECT_EQ(h.peek(kDhcsr), 0u);
  h.call("write32", {kDemcr, 0xFFFFFFFFu});
  EXPECT_EQ(h.call("read32", {kDemcr}), 0x010F07F1u);
  EXPECT_EQ(h.peek(kDemcr), 0x010F07F1u);
}

// CYCCNT counts the cycles the kit's clock counts: a loop's turns cost in CYCCNT what they cost
// the call as a whole, to the cycle, under both core models.
TEST_F(DebugUnitsTest, CycleCounterCountsTheCycleModelsCycles) {
  for (vkit::CoreTiming timing : {vkit::CoreTiming::CortexM3, vkit::CoreTiming::OneCyclePerInstruction}) {
    vkit::Options o;
    o.core_timing = timing;
    auto h = make(o);
    h.call("cycle_counter_on");
    auto measure = [&](uint32_t n, uint64_t* call_cycles) {
      const uint64_t before = h.cycles();
      const uint32_t counted = h.call("cycles_of_loop", {n});
      *call_cycles = h.cycles() - before;
      return counted;
    };
    uint64_t t0, t1, t2;
    const uint32_t c0 = measure(0, &t0), c1 = measure(100, &t1), c2 = measure(1000, &t2);
    EXPECT_GT(c1, c0 + 100);
    EXPECT_EQ(c1 - c0, t1 - t0);
    EXPECT_EQ(c2 - c0, t2 - t0);
    // Between two calls the count goes on with the clock.
    const uint32_t a = h.peek(kCyccnt);
    const uint64_t at = h.cycles();
    h.call("cycles_of_loop", {10});
    EXPECT_EQ(h.peek(kCyccnt) - a, h.cycles() - at);
  }
}

TEST_F(DebugUnitsTest, CycleCounterNeedsTrcenaAndCyccntenaAndKeepsItsCountWhenStopped) {
  auto h = make();
  h.call("write32", {kDwtCtrl, 1u});  // CYCCNTENA without TRCENA: the unit is off
  h.call("cycles_of_loop", {50});
  EXPECT_EQ(h.peek(kCyccnt), 0u);
  h.call("write32", {kDemcr, 1u << 24});
  h.call("cycles_of_loop", {50});
  const uint32_t running = h.peek(kCyccnt);
  EXPECT_GT(running, 50u);
  h.call("write32", {kDwtCtrl, 0u});
  const uint32_t stopped = h.peek(kCyccnt);
  EXPECT_GE(stopped, running);
  h.call("cycles_of_loop", {50});
  EXPECT_EQ(h.peek(kCyccnt), stopped);
  h.call("write32", {kCyccnt, 0xFFFFFFF0u});  // it wraps at 32 bits
  h.call("write32", {kDwtCtrl, 1u});
  h.call("cycles_of_loop", {50});
  EXPECT_LT(h.peek(kCyccnt), 0x1000u);
}

TEST_F(DebugUnitsTest, AnEventCounterTheKitDoesNotCountStopsTheRun) {
  auto h = make();
  const vkit::StopReport rep = h.try_call("write32", {kDwtCtrl, 1u << 17}, 10'000'000);  // CPIEVTENA
  EXPECT_EQ(rep.reason, vkit::StopReason::UnmodelledRegister) << rep.message;
  EXPECT_NE(rep.message.find("DWT offset 0x00000000 (0xE0001000): not modelled"), std::string::npos) << rep.message;
}

// Text on stimulus port 0 as a probe captures it: only once the port is on, byte by byte, a
// word as its four bytes.
TEST_F(DebugUnitsTest, StimulusPortZeroIsTextOnceThePortIsOn) {
  struct Case {
    const char* name;
    bool capture;     // the probe sets up the trace
    int enable = -1;  // the firmware's own set-up: -1 none, 0 without the key, 1 with it
    const char* text;
  };
  const Case cases[] = {
      {"no capture", false, -1, ""},
      {"probe", true, -1, "hi\nabcd"},
      {"firmware without the key", false, 0, ""},
      {"firmware with the key", false, 1, "hi\nabcd"},
  };
  for (const Case& c : cases) {
    vkit::Options o;
    o.itm_capture = c.capture;
    auto h = make(o);
    std::string text;
    h.board().itm().on_text = [&](std::string_view t) { text += t; };
    if (c.enable >= 0) h.call("itm_enable", {static_cast<uint32_t>(c.enable)});
    h.write_bytes(0x20002000u, {'h', 'i', '\n', 0});
    h.call("itm_puts", {0x20002000u});
    h.call("itm_word", {0x64636261u});
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(h.peek(kItmTcr) & 1u, c.text[0] ? 1u : 0u) << c.name;
  }
}

}  // namespace
