// SPI2 and the control lines: set-up, the byte writers, the speed switch, the bit-banged link.
#include <string>

#include <board/board.hpp>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

constexpr unsigned kLed = kLcdLed, kRs = kLcdRs, kCs = kLcdCs, kRst = kLcdRst, kScl = kLcdScl, kSdo = kLcdSdo,
                   kSda = kLcdSda;

class PanelLinkTest : public BoardTest {
 protected:
  void SetUp() override {
    boot();
    h.call("SPI2_Init");
  }
};

TEST_F(PanelLinkTest, Spi2IsMasterMode3At18MHz) {
  EXPECT_EQ(h.peek(kSpi2Cr1), 0x0347u);
  EXPECT_EQ(h.peek(kSpi2Crcpr), 7u);
}

TEST_F(PanelLinkTest, PinsAreSetUpAndTheOutputsStayLow) {
  using vkit::PinMode;
  for (unsigned pin : {kScl, kSda}) {
    EXPECT_EQ(h.pin(pin).mode, PinMode::AltPushPull) << "PB" << pin;
    EXPECT_EQ(h.pin(pin).speed_mhz, 50u) << "PB" << pin;
  }
  EXPECT_EQ(h.pin(kSdo).mode, PinMode::InputPullUp);
  for (unsigned pin : {kLed, kRs, kCs, kRst}) {
    EXPECT_EQ(h.pin(pin).mode, PinMode::OutputPushPull) << "PB" << pin;
    EXPECT_EQ(h.pin(pin).speed_mhz, 50u) << "PB" << pin;
  }
  for (unsigned pin : {kCs, kRst, kLed}) EXPECT_FALSE(h.pin(pin).level) << "PB" << pin;
}

TEST_F(PanelLinkTest, SecondInitKeepsTheLineLevelsAndTheEnable) {
  h.call("GPIO_SetBits", {kGpioB, (1u << kLed) | (1u << kRst)});
  h.call("SPI2_Init");
  EXPECT_TRUE(h.pin(kLed).level);
  EXPECT_TRUE(h.pin(kRst).level);
  EXPECT_FALSE(h.pin(kCs).level);
  EXPECT_EQ(h.peek(kSpi2Cr1), 0x0347u);
}

TEST_F(PanelLinkTest, CommandThenDataSetsRegisterSelectForEveryByte) {
  h.call("Lcd_WriteIndex", {0x2A});
  for (uint32_t b : {0x01u, 0x02u, 0x03u}) h.call("Lcd_WriteData", {b});
  h.call("Lcd_WriteData16Bit", {0x12, 0x34});
  h.call("Lcd_WriteIndex16Bit", {0x56, 0x78});
  const std::vector<BusByte> expected = {cmd(0x2A), dat(0x01), dat(0x02), dat(0x03),
                                         dat(0x12), dat(0x34), cmd(0x56), cmd(0x78)};
  EXPECT_EQ(bus_bytes(h.trace()), expected);
  for (const auto& e : h.trace()) EXPECT_TRUE(e.selected) << "chip select must stay low";
}

TEST_F(PanelLinkTest, ByteTakesEightSerialClocksAt18MHz) {
  h.call("Lcd_WriteData", {0x55});
  h.call("Lcd_WriteData", {0xAA});
  ASSERT_EQ(h.trace().size(), 2u);
  // 18 MHz: 8 bits are 32 core cycles at 72 MHz; the writer's own overhead comes on top (about
  // 40 cycles with the core's instruction timings and the APB bridge).
  const uint64_t gap = h.trace()[1].cycle - h.trace()[0].cycle;
  EXPECT_GE(gap, 32u);
  EXPECT_LT(gap, 96u);
}

TEST_F(PanelLinkTest, WriteByteReturnsTheReceivedByte) {
  // The panel never drives its data-out line; here the data-in line is made to read 0xC3.
  h.board().spi2().miso_value = 0xC3;
  EXPECT_EQ(h.call("SPI_WriteByte", {kSpi2, 0x5A}), 0xC3u);
  ASSERT_EQ(h.trace().size(), 1u);
  EXPECT_EQ(h.trace()[0].byte, 0x5A);
}

struct SpeedCase {
  uint32_t speed_set;
  uint32_t baud_field;  // CR1 bits 5-3
};

class SpeedTest : public BoardTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTest, SelectsTheDividerAndStaysEnabled) {
  boot();
  h.call("SPI2_Init");
  h.call("SPI_SetSpeed", {kSpi2Cr1, GetParam().speed_set});
  const uint32_t cr1 = h.peek(kSpi2Cr1);
  EXPECT_EQ((cr1 >> 3) & 7u, GetParam().baud_field);
  EXPECT_NE(cr1 & 0x40u, 0u);
  EXPECT_EQ(cr1 & ~0x38u, 0x0347u & ~0x38u) << "other settings untouched";
}

INSTANTIATE_TEST_SUITE_P(Speeds, SpeedTest, ::testing::Values(SpeedCase{1, 0}, SpeedCase{0, 4}, SpeedCase{2, 4}),
                         [](const auto& info) { return "set_" + std::to_string(info.param.speed_set); });

class BitBangTest : public BoardTest {};

TEST_F(BitBangTest, InitSetsThePinsAndLeavesTheBacklightAndSpi2Alone) {
  boot();
  h.call("SPIv_Init");
  using vkit::PinMode;
  EXPECT_EQ(h.pin(kSdo).mode, PinMode::InputPullDown);
  for (unsigned pin : {kRs, kCs, kRst, kScl, kSda}) EXPECT_EQ(h.pin(pin).mode, PinMode::OutputPushPull) << "PB" << pin;
  EXPECT_EQ(h.pin(kLed).mode, PinMode::InputFloating);
  EXPECT_EQ(h.peek(kSpi2Cr1), 0u);
}

TEST_F(BitBangTest, WriteByteLeavesTheClockHighAndTheLastBitOnTheDataLine) {
  boot();
  h.call("SPIv_Init");
  for (uint32_t byte : {0xA5u, 0x5Au}) {
    h.call("SPIv_WriteByte", {byte});
    EXPECT_TRUE(h.pin(kScl).level);
    EXPECT_EQ(h.pin(kSda).level, (byte & 1u) != 0) << "byte " << byte;
  }
  EXPECT_EQ(h.bytes_sent(), 0u) << "SPI2 is not involved";
}

}  // namespace
}  // namespace fwtest
