// The waveform file: frames come out as edges a logic analyser decodes back to the same bytes
// in every SPI mode, the window bounds what is written, late changes are put in time order,
// and a failed or abandoned file leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run/clock.hpp"
#include "vkit/error.hpp"
#include "parts/panel_wires.hpp"
#include "record/vcd_writer.hpp"
#include "vcd_changes.hpp"

namespace fs = std::filesystem;

namespace {

using vkit_test::Dump;
const auto parse = vkit_test::read_vcd;

// Samples MOSI on the sampling edge of SCK: rising when CPOL == CPHA, falling otherwise.
std::vector<uint8_t> decode(const Dump& d, bool cpol, bool cpha) {
  std::vector<uint8_t> bytes;
  bool sck = d.initial.at("SCK"), mosi = d.initial.at("MOSI");
  unsigned bits = 0, value = 0;
  const bool sample_on_rising = cpol == cpha;
  for (size_t i = 0; i < d.changes.size(); ++i) {
    const auto& c = d.changes[i];
    // All changes of one time stamp take effect together, data before the clock edge matters
    // only across time stamps.
    if (c.wire == "MOSI") mosi = c.level;
    if (c.wire != "SCK") continue;
    const bool rising = !sck && c.level;
    sck = c.level;
    if (rising != sample_on_rising) continue;
    value = (value << 1) | (mosi ? 1u : 0u);
    if (++bits == 8) {
      bytes.push_back(static_cast<uint8_t>(value));
      bits = value = 0;
    }
  }
  return bytes;
}

class VcdTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vkit_vcd_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

struct Mode {
  bool cpol, cpha;
};
class VcdModeTest : public VcdTest, public testing::WithParamInterface<Mode> {};

TEST_P(VcdModeTest, FramesDecodeBackToTheirBytes) {
  const Mode m = GetParam();
  vkit::VirtualClock clock(72'000'000);
  const fs::path file = dir_ / "w.vcd";
  {
    vkit::VcdWriter vcd(file.string());
    // Idle levels as the SPI block holds them between frames.
    vcd.set(vkit::VcdWriter::Sck, m.cpol, 0);
    vkit::PanelWires wires(vcd, clock);
    const uint8_t bytes[] = {0xA5, 0x00, 0xFF, 0x3C};
    uint64_t t = 100;
    for (uint8_t b : bytes) {
      wires.frame(b, 8, t, t + 32, m.cpol, m.cpha);
      t += 50;
    }
    vcd.commit(clock.ns_at(t));
  }
  const Dump d = parse(file);
  EXPECT_EQ(decode(d, m.cpol, m.cpha), (std::vector<uint8_t>{0xA5, 0x00, 0xFF, 0x3C}));
  EXPECT_EQ(d.names.size(), 7u + 24u + 5u) << "the panel's wires, the timers' 24 channels and 5 serial lines";
  EXPECT_EQ(d.names.at('!'), "SCK");
  EXPECT_TRUE(std::is_sorted(d.stamps.begin(), d.stamps.end()));
}

INSTANTIATE_TEST_SUITE_P(Modes, VcdModeTest,
                         testing::Values(Mode{true, true}, Mode{false, false}, Mode{true, false}, Mode{false, true}));

TEST_F(VcdTest, EdgesFallOnTheCyclesTheFrameShiftedIn) {
  // 72 MHz core, 4 cycles a bit: SCK falls every 55.6 ns and rises half-way.
  vkit::VirtualClock clock(72'000'000);
  const fs::path file = dir_ / "w.vcd";
  {
    vkit::VcdWriter vcd(file.string());
    vkit::PanelWires(vcd, clock).frame(0x80, 8, 72, 104, true, true);
    vcd.commit(2000);
  }
  const Dump d = parse(file);
  ASSERT_GE(d.changes.size(), 4u);
  EXPECT_EQ(d.changes[0].wire, "SCK");
  EXPECT_EQ(d.changes[0].ns, 1000u);  // cycle 72
  EXPECT_FALSE(d.changes[0].level);
  EXPECT_EQ(d.changes[1].ns, 1027u);  // cycle 74: rises
  EXPECT_EQ(d.changes[2].ns, 1055u);  // cycle 76: falls, MOSI goes low for bit 6
  EXPECT_EQ(d.changes[3].wire, "MOSI");
  EXPECT_EQ(d.stamps.back(), 2000u);
}

TEST_F(VcdTest, TheWindowBoundsWhatIsWrittenAndOpensWithTheLevelsThen) {
  const fs::path file = dir_ / "w.vcd";
  {
    vkit::VcdWriter vcd(file.string(), 1000, 2000);
    vcd.set(vkit::VcdWriter::Led, true, 500);  // before the window: its level opens the dump
    vcd.set(vkit::VcdWriter::Rs, false, 1500);
    vcd.set(vkit::VcdWriter::Rs, true, 2000);  // at the end: not written
    vcd.set(vkit::VcdWriter::Cs, false, 2500);
    vcd.commit(3000);
  }
  const Dump d = parse(file);
  EXPECT_TRUE(d.initial.at("LED"));
  EXPECT_TRUE(d.initial.at("RS"));
  EXPECT_TRUE(d.initial.at("MISO"));
  ASSERT_EQ(d.changes.size(), 1u);
  EXPECT_EQ(d.changes[0].ns, 1500u);
  EXPECT_EQ(d.stamps.front(), 1000u);
  EXPECT_EQ(d.stamps.back(), 2000u);
}

TEST_F(VcdTest, FramesBeforeTheWindowLeaveTheirLastLevelsAndThoseAfterItNothing) {
  vkit::VirtualClock clock(72'000'000);
  const fs::path file = dir_ / "w.vcd";
  {
    vkit::VcdWriter vcd(file.string(), 10'000, 20'000);
    vkit::PanelWires wires(vcd, clock);
    wires.frame(0xFE, 8, 0, 32, true, true);                  // ends with a 0 on MOSI, long before the window
    wires.frame(0x01, 8, 72 * 30, 72 * 30 + 32, true, true);  // at 30 us: after it
    vcd.commit(40'000);
  }
  const Dump d = parse(file);
  EXPECT_FALSE(d.initial.at("MOSI"));
  EXPECT_TRUE(d.initial.at("SCK"));
  EXPECT_TRUE(d.changes.empty());
}

TEST_F(VcdTest, ALateChangeIsPutInTimeOrder) {
  const fs::path file = dir_ / "w.vcd";
  {
    vkit::VcdWriter vcd(file.string());
    vcd.set(vkit::VcdWriter::Sck, false, 3000);
    vcd.set(vkit::VcdWriter::Rs, false, 2000);  // known later, happened earlier
    vcd.set(vkit::VcdWriter::Sck, true, 3000 + 2 * vkit::VcdWriter::kReorderNs);
    vcd.commit(10'000'000);
  }
  const Dump d = parse(file);
  ASSERT_EQ(d.changes.size(), 3u);
  EXPECT_EQ(d.changes[0].wire, "RS");
  EXPECT_TRUE(std::is_sorted(d.stamps.begin(), d.stamps.end()));
}

// A slow serial frame's bits are all told as it starts, up to tens of milliseconds ahead; the
// changes that happen meanwhile on other wires still come out in time order.
TEST_F(VcdTest, ChangesToldAheadWaitForThePresentToPassThem) {
  const fs::path file = dir_ / "w.vcd";
  constexpr uint64_t kBit = 3 * vkit::VcdWriter::kReorderNs;
  const unsigned tx = vkit::VcdWriter::usart_wire(2);
  {
    vkit::VcdWriter vcd(file.string());
    for (uint64_t k = 0; k < 4; ++k) vcd.set(tx, k % 2 == 1, 1000 + k * kBit, 1000);
    for (uint64_t t = 2000; t < 1000 + 4 * kBit; t += kBit / 2) vcd.set(vkit::VcdWriter::Rs, (t / (kBit / 2)) % 2, t);
    vcd.commit(1000 + 5 * kBit);
  }
  const Dump d = parse(file);
  EXPECT_TRUE(d.initial.at("USART2_TX")) << "a serial line idles high";
  unsigned tx_changes = 0;
  for (const auto& c : d.changes) tx_changes += c.wire == "USART2_TX";
  EXPECT_EQ(tx_changes, 4u);
  EXPECT_TRUE(std::is_sorted(d.stamps.begin(), d.stamps.end()));
  EXPECT_TRUE(std::adjacent_find(d.stamps.begin(), d.stamps.end()) == d.stamps.end()) << "one stamp a time";
}

TEST_F(VcdTest, NothingIsLeftBehindWithoutCommitOrOnAnUnwritablePath) {
  const fs::path file = dir_ / "w.vcd";
  { vkit::VcdWriter vcd(file.string()); }
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_THROW(vkit::VcdWriter((dir_ / "no" / "such" / "w.vcd").string()), vkit::OutputError);
}

}  // namespace
