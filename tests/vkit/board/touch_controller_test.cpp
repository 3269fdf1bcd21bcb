// The XPT2046 on a bus: the conversions a firmware reads (12- and 8-bit, the four touch
// channels) against the data sheet's formulas and the board file's calibration, the 16-clock
// overlapped read, PENIRQ low while touched and held high during a conversion, and a chip
// select raised in the middle of one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kSpi2 = 0x40003800u;
constexpr uint32_t kPortA = 0, kPortB = 1;
constexpr uint32_t kTouchCs = 1u << 4 | 12;  // PB12
constexpr uint8_t kX = 0xD0, kY = 0x90, kZ1 = 0xB0, kZ2 = 0xC0;

class TouchController : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_BOARD_PARTS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    start("");
  }
  void start(const std::string& keys) {
    h = std::make_unique<vkit::Harness>(
        VKIT_BOARD_PARTS_ELF,
        vkit::parse_board("parts:\n  - { id: touch, type: xpt2046, spi: SPI2, cs: PB12, irq: PA8" + keys + " }\n",
                          "test.yaml"));
    h->prepare_memory();
    h->call("clocks_on");
    h->call("spi_on", {kSpi2, 3, kPortB, 13, kPortB, 15, 0});
    h->call("pin_mode", {kPortB, 12, 0x3, 1});
    h->call("pin_mode", {kPortA, 8, 0x4, 0});  // PENIRQ: a floating input
  }
  // The bytes sent out, what came back.
  std::vector<uint8_t> transfer(const std::vector<uint8_t>& out, bool hold = false) {
    h->write_bytes(h->address_of("tx"), out);
    h->call("touch_transfer", {kSpi2, kTouchCs, static_cast<uint32_t>(out.size()), hold ? 1u : 0u});
    return h->read_bytes(h->address_of("rx"), out.size());
  }
  // The usual driver's 24-clock read: control byte, two bytes, ((b1 << 8) | b2) >> 3.
  unsigned read12(uint8_t control) {
    const auto in = transfer({control, 0, 0});
    return ((in[1] << 8) | in[2]) >> 3;
  }
  unsigned read8(uint8_t control) {
    const auto in = transfer({static_cast<uint8_t>(control | 0x08), 0, 0});
    return ((in[1] << 8) | in[2]) >> 7;
  }
  bool penirq() const { return h->pin('A', 8).level; }
  vkit::TouchScreen& touch() { return h->touch_screen("touch"); }
  std::unique_ptr<vkit::Harness> h;
};

TEST_F(TouchController, PositionsThroughTheCalibration) {
  struct Case {
    const char* keys;
    int x, y;
    unsigned raw_x, raw_y;
  };
  // The documented default: column 0 reads 200 and column 239 3900, row 0 200 and row 319 3900.
  const Case cases[] = {
      {"", 0, 0, 200, 200},
      {"", 239, 319, 3900, 3900},
      {"", 120, 160, static_cast<unsigned>(200 + std::lround(3700.0 * 120 / 239)),
       static_cast<unsigned>(200 + std::lround(3700.0 * 160 / 319))},
      {", x-min: 3800, x-max: 300", 0, 0, 3800, 200},
      {", x-min: 3800, x-max: 300", 239, 0, 300, 200},
      {", swap-xy: true, x-min: 0, x-max: 3190, y-min: 0, y-max: 2390", 10, 20, 200, 100},
  };
  for (const Case& c : cases) {
    start(c.keys);
    touch().touch(c.x, c.y);
    EXPECT_EQ(read12(kX), c.raw_x) << c.keys << " at " << c.x << "," << c.y;
    EXPECT_EQ(read12(kY), c.raw_y) << c.keys << " at " << c.x << "," << c.y;
    EXPECT_EQ(read8(kX), c.raw_x >> 4) << c.keys << ": the 8-bit mode's top bits";
    EXPECT_EQ(read8(kY), c.raw_y >> 4) << c.keys;
  }
}

TEST_F(TouchController, PressureFollowsTheDataSheetsFormulas) {
  struct Case {
    int x, y;
    double plate_x, plate_y, pen;
  };
  const Case cases[] = {{120, 160, 400, 400, 500}, {5, 300, 300, 450, 1200}, {230, 10, 700, 250, 150}};
  for (const Case& c : cases) {
    std::string keys = ", x-plate-ohms: " + std::to_string(c.plate_x) + ", y-plate-ohms: " + std::to_string(c.plate_y) +
                       ", touch-ohms: " + std::to_string(c.pen);
    start(keys);
    touch().touch(c.x, c.y);
    const double x = read12(kX), y = read12(kY), z1 = read12(kZ1), z2 = read12(kZ2);
    ASSERT_GT(z1, 0);
    // R_touch = R_x-plate * X/4096 * (Z2/Z1 - 1), and the second form with the Y plate.
    const double first = c.plate_x * x / 4096 * (z2 / z1 - 1);
    const double second = c.plate_x * x / 4096 * (4096 / z1 - 1) - c.plate_y * (1 - y / 4096);
    EXPECT_NEAR(first, c.pen, c.pen * 0.03 + 5) << keys;
    EXPECT_NEAR(second, c.pen, c.pen * 0.03 + 5) << keys;
    const auto r = touch().readings();
    EXPECT_EQ(r.z1, z1);
    EXPECT_EQ(r.z2, z2);
  }
}

TEST_F(TouchController, UntouchedReadings) {
  EXPECT_EQ(read12(kX), 0u);
  EXPECT_EQ(read12(kY), 0u);
  EXPECT_EQ(read12(kZ1), 0u);
  EXPECT_EQ(read12(kZ2), 4095u);
  EXPECT_EQ(read12(0xA0), 0u) << "an auxiliary input";
}

TEST_F(TouchController, SixteenClockConversionsOverlapTheNextControlByte) {
  touch().touch(30, 40);
  const unsigned x = read12(kX), y = read12(kY);
  // control X, 0, control Y (while X's low bits come out), 0, 0
  const auto in = transfer({kX, 0, kY, 0, 0});
  EXPECT_EQ(((in[1] << 8) | in[2]) >> 3, x);
  EXPECT_EQ(((in[3] << 8) | in[4]) >> 3, y);
}

TEST_F(TouchController, PenirqLowWhileTouchedHeldHighDuringAConversion) {
  EXPECT_TRUE(penirq()) << "the module's pull-up, untouched";
  touch().touch(100, 100);
  EXPECT_FALSE(penirq());
  // The control byte sent with the chip select kept low: a conversion is under way.
  transfer({kX}, true);
  EXPECT_TRUE(penirq()) << "held off while converting";
  transfer({0, 0});  // the result shifted out, the chip select raised
  EXPECT_FALSE(penirq());
  touch().lift();
  EXPECT_TRUE(penirq());
  // PD0 = 1 switches PENIRQ off after that conversion; PD = 00 again switches it back on.
  touch().touch(100, 100);
  read12(kX | 0x01);
  EXPECT_TRUE(penirq());
  read12(kX);
  EXPECT_FALSE(penirq());
}

// A driver that clocks ones while it reads (0xFF dummy bytes): they start no control byte
// before the 15-clock conversion's start bit could come, so the result arrives whole, and the
// control byte begun later is cut short by CS before its conversion is finished.
TEST_F(TouchController, OnesClockedWhileReadingLeaveTheResultAndPenirqAlone) {
  touch().touch(30, 40);
  const unsigned x = read12(kX);
  const auto in = transfer({kX, 0xFF, 0xFF});
  EXPECT_EQ(((in[1] << 8) | in[2]) >> 3, x);
  EXPECT_FALSE(penirq()) << "PD = 00 still: PENIRQ low while touched";
  EXPECT_EQ(read12(kY), read12(kY)) << "the next reads as usual";
}

TEST_F(TouchController, PowerDownBitsTakeEffectWhenTheirConversionIsFinished) {
  touch().touch(100, 100);
  transfer({kX | 0x01});  // PD0 = 1, the chip select raised before the result
  EXPECT_FALSE(penirq()) << "a conversion cut short leaves PD = 00";
  read12(kX | 0x01);
  EXPECT_TRUE(penirq()) << "finished: PENIRQ off";
  transfer({kX});
  EXPECT_TRUE(penirq()) << "still off: PD = 00's conversion was cut short";
  read12(kX);
  EXPECT_FALSE(penirq());
}

TEST_F(TouchController, ChipSelectRaisedInAConversionEndsIt) {
  touch().touch(100, 100);
  transfer({kX}, true);
  h->call("pin_write", {kPortB, 12, 1});
  EXPECT_FALSE(penirq()) << "the conversion was dropped";
  const auto in = transfer({0, 0});
  EXPECT_EQ(in[0], 0u);
  EXPECT_EQ(in[1], 0u);
}

TEST_F(TouchController, ADeselectedControllerLeavesMisoToTheBus) {
  touch().touch(100, 100);
  h->call("pin_write", {kPortB, 12, 1});
  EXPECT_EQ(h->call("spi_byte", {kSpi2, kX}), 0xFFu) << "MISO idles high";
}

}  // namespace
