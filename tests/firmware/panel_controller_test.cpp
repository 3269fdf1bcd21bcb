// The controller layer: power-on sequence, windows, point write, full fill.
#include <string>

#include <functional>

#include <board/board.hpp>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

constexpr unsigned kRst = kLcdRst;

class LcdInitTest : public BoardTest {};

TEST_F(LcdInitTest, SendsTheDataSheetSequenceAfterAHardwareReset) {
  boot();
  h.clear_waits();
  h.call("Lcd_Init");

  const std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sequence = {
      {0xCB, {0x39, 0x2C, 0x00, 0x34, 0x02}},  // power control A
      {0xCF, {0x00, 0xC1, 0x30}},              // power control B
      {0xE8, {0x85, 0x00, 0x78}},              // driver timing control A
      {0xEA, {0x00, 0x00}},                    // driver timing control B
      {0xED, {0x64, 0x03, 0x12, 0x81}},        // power on sequence control
      {0xF7, {0x20}},                          // pump ratio control
      {0xC0, {0x23}},                          // power control 1
      {0xC1, {0x10}},                          // power control 2
      {0xC5, {0x3E, 0x28}},                    // VCOM control 1
      {0xC7, {0x86}},                          // VCOM control 2
      {0x36, {0x48}},                          // memory access control
      {0x3A, {0x55}},                          // pixel format set
      {0xB1, {0x00, 0x18}},                    // frame rate control
      {0xB6, {0x08, 0x82, 0x27}},              // display function control
      {0xF2, {0x00}},                          // enable 3 gamma
      {0x26, {0x01}},                          // gamma set
      {0xE0, {0x0F, 0x31, 0x2B, 0x0C, 0x0E, 0x08, 0x4E, 0xF1, 0x37, 0x07, 0x10, 0x03, 0x0E, 0x09, 0x00}},
      {0xE1, {0x00, 0x0E, 0x14, 0x03, 0x11, 0x07, 0x31, 0xC1, 0x48, 0x08, 0x0F, 0x0C, 0x31, 0x36, 0x0F}},
      {0x11, {}},  // sleep out
      {0x29, {}},  // display on
      {0x2C, {}},  // memory write
  };
  std::vector<BusByte> expected;
  for (const auto& [code, params] : sequence) {
    const auto bytes = command(code, params);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(bus_bytes(h.trace()), expected);

  // Reset low 100 ms, high 50 ms before the first command; 120 ms after Sleep Out.
  ASSERT_EQ(h.waits().size(), 3u);
  EXPECT_EQ(h.waits()[0].load, 900'000u);
  EXPECT_EQ(h.waits()[1].load, 450'000u);
  EXPECT_EQ(h.waits()[2].load, 1'080'000u);
  EXPECT_LT(h.trace().front().cycle, h.waits()[2].start_cycle);
  EXPECT_TRUE(h.pin(kRst).level);

  const auto& panel = h.panel();
  EXPECT_FALSE(panel.sleeping());
  EXPECT_TRUE(panel.display_on());
  EXPECT_EQ(panel.madctl(), 0x48);
  EXPECT_EQ(panel.colmod(), 0x55);
  EXPECT_TRUE(panel.memory_write_open());
  for (const auto& c : panel.commands()) EXPECT_FALSE(c.too_early) << "command " << int(c.code);
}

class PanelTest : public BoardTest {
 protected:
  void SetUp() override { boot_panel(); }
  // Counts the firmware's writes into GPIOB's registers (the control lines) from here on.
  void count_line_writes() {
    auto& port = h.board().gpio('B');
    port.on_change = [this, model = port.on_change] {
      ++line_writes;
      if (model) model();
    };
  }
  uint64_t line_writes = 0;
};

TEST_F(PanelTest, PointWriteIsNineBytesAndSetsThePixel) {
  count_line_writes();
  h.call("Gui_DrawPoint", {0, 0, RED});
  EXPECT_EQ(line_writes, 9u) << "register select written before every byte";
  const std::vector<BusByte> expected = {cmd(0x2A), dat(0x00), dat(0x00), cmd(0x2B), dat(0x00),
                                         dat(0x00), cmd(0x2C), dat(0xF8), dat(0x00)};
  EXPECT_EQ(bus_bytes(h.trace()), expected);
  EXPECT_EQ(h.panel().pixel(0, 0), RED);
  // What the viewer sees with the backlight on: true red at the top-left.
  h.call("GPIO_SetBits", {kGpioB, pin_mask(kLcdLed)});
  EXPECT_EQ(h.screen().at(0, 0), vkit::rgb565_to_rgb888(RED));
}

struct PointCase {
  uint32_t x, y;
  bool lands;
};

class PointTest : public PanelTest, public ::testing::WithParamInterface<PointCase> {};

TEST_P(PointTest, LandsOnThePanelOrIsDropped) {
  const auto before = frame(h);
  const auto& c = GetParam();
  h.call("Gui_DrawPoint", {c.x, c.y, GREEN});
  const auto changed = changes(before, frame(h));
  if (c.lands) {
    EXPECT_EQ(changed, (PixelMap{{{int(c.x), int(c.y)}, GREEN}}));
  } else {
    EXPECT_TRUE(changed.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Points, PointTest,
    ::testing::Values(PointCase{239, 319, true}, PointCase{120, 7, true}, PointCase{240, 0, false},
                      PointCase{0, 320, false}, PointCase{0xFFFF, 0xFFFF, false}),
    [](const auto& info) {
      return std::string("x").append(std::to_string(info.param.x)).append("_y").append(std::to_string(info.param.y));
    });

TEST_F(PanelTest, ClearSendsTheFullWindowThenTheColourForEveryPixel) {
  count_line_writes();
  h.call("Lcd_Clear", {GRAY_LIGHT});
  // One write per window byte, then register select once for all the pixel data.
  EXPECT_EQ(line_writes, 11u + 1u);
  const auto& trace = h.trace();
  const std::vector<BusByte> header = {cmd(0x2A), dat(0x00), dat(0x00), dat(0x00), dat(0xEF), cmd(0x2B),
                                       dat(0x00), dat(0x00), dat(0x01), dat(0x3F), cmd(0x2C)};
  ASSERT_EQ(trace.size(), header.size() + 153'600);
  const auto bytes = bus_bytes(trace);
  EXPECT_EQ(std::vector<BusByte>(bytes.begin(), bytes.begin() + header.size()), header);
  size_t wrong = 0;
  for (size_t i = header.size(); i < bytes.size(); ++i) {
    const BusByte want = dat((i - header.size()) % 2 == 0 ? 0xEF : 0x7D);
    if (bytes[i] != want) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  for (uint16_t p : frame(h)) ASSERT_EQ(p, GRAY_LIGHT);
  const auto& panel = h.panel();
  EXPECT_EQ(panel.window(), (vkit::PanelWindow{0, 239, 0, 319}));
  EXPECT_EQ(panel.write_position(), (vkit::PanelPosition{0, 0}));
  EXPECT_TRUE(panel.memory_write_open());
}

TEST_F(PanelTest, DataAfterAClearLandsAgainFromTheTopLeft) {
  h.call("Lcd_Clear", {BLACK});
  h.call("Lcd_WriteData", {0xF8});
  h.call("Lcd_WriteData", {0x00});
  EXPECT_EQ(h.panel().pixel(0, 0), RED);
  EXPECT_EQ(h.panel().pixel(1, 0), BLACK);
}

TEST_F(PanelTest, WindowFillsRowByRowAndWrapsToItsStart) {
  h.call("Lcd_SetRegion", {10, 20, 19, 29});
  for (uint32_t i = 0; i < 100; ++i) {
    h.call("Lcd_WriteData", {0x80});
    h.call("Lcd_WriteData", {i});
  }
  for (int y = 20; y <= 29; ++y)
    for (int x = 10; x <= 19; ++x) ASSERT_EQ(h.panel().pixel(x, y), 0x8000 + (y - 20) * 10 + (x - 10)) << x << "," << y;
  EXPECT_EQ(h.panel().pixel(20, 20), kBackground);
  EXPECT_EQ(h.panel().pixel(10, 30), kBackground);
  // The 101st pixel goes back to the window's first.
  h.call("Lcd_WriteData16Bit", {0x07, 0xE0});
  EXPECT_EQ(h.panel().pixel(10, 20), GREEN);
}

TEST_F(PanelTest, ReadPointPositionsAndChangesNothing) {
  const auto before = frame(h);
  EXPECT_EQ(h.call("Lcd_ReadPoint", {0x0102, 0x0304}), 0u);
  const std::vector<BusByte> expected = {cmd(0x2A), dat(0x01), dat(0x02), cmd(0x2B), dat(0x03), dat(0x04), cmd(0x2C)};
  EXPECT_EQ(bus_bytes(h.trace()), expected);
  EXPECT_TRUE(changes(before, frame(h)).empty());
}

class FreshPanelTest : public BoardTest {};

TEST_F(FreshPanelTest, PointWriteRightAfterInitLandsOnItsPixel) {
  boot();
  h.call("Lcd_Init");
  h.call("Gui_DrawPoint", {100, 200, BLUE});
  EXPECT_EQ(h.panel().pixel(100, 200), BLUE);
  EXPECT_EQ(h.panel().pixels_written(), 1u);
}

}  // namespace
}  // namespace fwtest
