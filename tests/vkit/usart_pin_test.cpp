// USART1's TX pin on the board, driven by the serial test image (fixtures/serial.c) at 72 MHz
// and 115200 baud: PA9 in its alternate function idles high and carries each frame, the
// waveform's USART1_TX wire decodes back to what was printed, and with the transmitter off the
// pin is the port's again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "board/board.hpp"
#include "chip/memory_map.hpp"
#include "record/vcd_recorder.hpp"
#include "vcd_changes.hpp"
#include "vkit/harness.hpp"

namespace {

namespace fs = std::filesystem;
namespace mm = vkit::memory_map;

struct Line : vkit::SerialLine {
  std::string text;
  void sent(uint16_t data, uint64_t) override { text += static_cast<char>(data); }
  size_t take(uint8_t*, size_t) override { return 0; }
  bool more() const override { return false; }
};

// What a UART receiver makes of a wire: each falling edge from idle starts a frame, the eight
// data bits are sampled in their middles, least significant first.
std::string decode_8n1(const std::vector<vkit_test::Change>& wire, double bit_ns) {
  auto level_at = [&wire](double t) {
    bool level = true;  // idle before the first change
    for (const auto& c : wire) {
      if (static_cast<double>(c.ns) > t) break;
      level = c.level;
    }
    return level;
  };
  std::string out;
  double busy_until = 0;
  for (const auto& c : wire) {
    if (c.level || static_cast<double>(c.ns) < busy_until) continue;
    const double start = static_cast<double>(c.ns);
    unsigned byte = 0;
    for (unsigned k = 0; k < 8; ++k)
      if (level_at(start + (k + 1.5) * bit_ns)) byte |= 1u << k;
    EXPECT_TRUE(level_at(start + 9.5 * bit_ns)) << "stop bit of frame " << out.size();
    out += static_cast<char>(byte);
    busy_until = start + 9.5 * bit_ns;
  }
  return out;
}

class UsartPin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_SERIAL_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    h_ = std::make_unique<vkit::Harness>(VKIT_SERIAL_ELF);
    h_->connect_serial(1, &line_, 115200);
    h_->prepare_memory();
    h_->call("clock_72mhz");
  }
  void TearDown() override {
    if (h_) h_->connect_serial(1, nullptr);
  }
  bool pa9() const { return h_->pin('A', 9).level; }
  Line line_;
  std::unique_ptr<vkit::Harness> h_;
};

TEST_F(UsartPin, TxIdlesHighAndIsLowThroughAFramesZeros) {
  h_->call("usart1_init", {0x271});
  EXPECT_EQ(h_->pin('A', 9).mode, vkit::PinMode::AltPushPull);
  EXPECT_EQ(h_->peek(mm::kGpioA + 0x0C) & (1u << 9), 0u) << "the latch is low";
  EXPECT_TRUE(pa9()) << "the transmitter holds its line high";
  EXPECT_NE(h_->peek(mm::kGpioA + 0x08) & (1u << 9), 0u) << "IDR reads the line";
  h_->call("put", {'!'});  // after the idle frame TE sent
  h_->call("flush");
  EXPECT_TRUE(pa9()) << "idle between frames";
  h_->call("put", {'@'});  // a start bit and six zeros: 7 bits of 625 cycles low
  EXPECT_FALSE(pa9()) << "the frame has begun";
  h_->call("flush");
  EXPECT_TRUE(pa9()) << "idle again";
  EXPECT_EQ(line_.text, "!@");
}

TEST_F(UsartPin, WithTheTransmitterOffThePinIsThePortsAgain) {
  h_->call("usart1_init", {0x271});
  h_->call("write_register", {mm::kUsart1 + 0x0C, 1u << 13});  // UE without TE
  EXPECT_FALSE(pa9()) << "the latch, low";
  h_->call("write_register", {mm::kGpioA + 0x10, 1u << 9});  // BSRR: latch high
  EXPECT_TRUE(pa9());
  h_->call("write_register", {mm::kGpioA + 0x14, 1u << 9});  // BRR: latch low
  h_->call("write_register", {mm::kUsart1 + 0x0C, (1u << 13) | (1u << 3)});
  EXPECT_TRUE(pa9()) << "the transmitter's line again";
}

TEST_F(UsartPin, TheWaveformsTxWireDecodesToWhatWasPrinted) {
  const fs::path dir = fs::path(testing::TempDir()) / ("usart_pin_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "tx.vcd";
  {
    vkit::VcdRecorder vcd(h_->board(), file.string(), 0, vkit::VcdWriter::kForever);
    vcd.attach();
    h_->call("usart1_init", {0x271});
    h_->call("hello");
    vcd.finish();
  }
  const auto wires = vkit_test::changes_by_wire(file);
  ASSERT_TRUE(wires.count("USART1_TX"));
  const auto& tx = wires.at("USART1_TX");
  const double bit_ns = 625 / 72e6 * 1e9;
  const std::string printed = "Hello from USART1, 40 + 2 = 42 (0x2a)\r\n";
  EXPECT_EQ(decode_8n1(tx, bit_ns), printed);
  EXPECT_EQ(line_.text, printed);
  ASSERT_FALSE(tx.empty());
  EXPECT_TRUE(tx.back().level) << "the wire ends idle";
  for (size_t i = 1; i < tx.size(); ++i) {
    ASSERT_GE(tx[i].ns, tx[i - 1].ns) << "changes in time order";
    ASSERT_NE(tx[i].level, tx[i - 1].level) << "one change an edge";
  }
  for (const char* other : {"USART2_TX", "USART3_TX", "UART4_TX", "UART5_TX"})
    EXPECT_FALSE(wires.count(other)) << other << " changed too";
  fs::remove_all(dir);
}

}  // namespace
