// The panel module on other buses and pins than the kit's, through a board description: a
// fixture firmware of our own draws on SPI1 (plain and remapped) with the lines a board file
// gives, two modules share one bus with their own chip selects, and a module whose SPI block's
// pins are not routed (SPI1's remap off) takes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kSpi1 = 0x40013000u, kSpi2 = 0x40003800u;
constexpr uint32_t kPortA = 0, kPortB = 1;
constexpr uint32_t pin(uint32_t port, uint32_t n) {
  return port << 4 | n;
}

std::unique_ptr<vkit::Harness> on_board(const std::string& yaml) {
  auto h = std::make_unique<vkit::Harness>(VKIT_BOARD_PARTS_ELF, vkit::parse_board(yaml, "test.yaml"));
  h->prepare_memory();
  h->call("clocks_on");
  return h;
}

const vkit::PanelPart& panel_part(vkit::Harness& h, const char* id) {
  return dynamic_cast<const vkit::PanelPart&>(h.part(id));
}

class PanelOnAnyBus : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_BOARD_PARTS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
};

TEST_F(PanelOnAnyBus, Spi1WithTheLinesTheBoardFileGives) {
  struct Case {
    const char* what;
    const char* yaml;
    uint32_t sck_port, sck, mosi_port, mosi, remap;
    bool drawn;
  };
  const Case cases[] = {
      {"SPI1 on PA5/PA7", "parts:\n  - { id: lcd, type: ili9341, spi: SPI1, cs: PA4, dc: PA3, rst: PA2, led: PA0 }\n",
       kPortA, 5, kPortA, 7, 0, true},
      {"SPI1 remapped to PB3/PB5",
       "parts:\n  - { id: lcd, type: ili9341, spi: SPI1, sck: PB3, mosi: PB5, cs: PA4, dc: PA3 }\n", kPortB, 3, kPortB,
       5, 1, true},
      {"the remapped pins with the remap off",
       "parts:\n  - { id: lcd, type: ili9341, spi: SPI1, sck: PB3, mosi: PB5, cs: PA4, dc: PA3 }\n", kPortB, 3, kPortB,
       5, 0, false},
      {"the plain pins with the remap on", "parts:\n  - { id: lcd, type: ili9341, spi: SPI1, cs: PA4, dc: PA3 }\n",
       kPortA, 5, kPortA, 7, 1, false},
  };
  for (const Case& c : cases) {
    auto h = on_board(c.yaml);
    h->call("spi_on", {kSpi1, 1, c.sck_port, c.sck, c.mosi_port, c.mosi, c.remap});
    h->call("lcd_pins", {kSpi1, pin(kPortA, 4), pin(kPortA, 3)});
    h->call("lcd_pixels", {10, 20, 4, 8, 0xF81F});
    if (c.drawn) {
      EXPECT_EQ(h->panel().pixel(10, 20), 0xF81F) << c.what;
      EXPECT_EQ(h->panel().pixel(13, 21), 0xF81F) << c.what;
      EXPECT_NE(h->panel().pixel(14, 20), 0xF81F) << c.what << ": only the window's pixels";
    } else {
      EXPECT_NE(h->panel().pixel(10, 20), 0xF81F) << c.what;
    }
    EXPECT_EQ(&panel_part(*h, "lcd").panel(), &h->panel()) << c.what << ": the first panel is the board's";
  }
}

TEST_F(PanelOnAnyBus, TheBacklightAndResetLinesAreTheBoardFiles) {
  auto h = on_board("parts:\n  - { id: lcd, type: ili9341, spi: SPI1, cs: PA4, dc: PA3, rst: PA2, led: PA0 }\n");
  EXPECT_FALSE(h->panel().backlight());
  h->call("pin_mode", {kPortA, 0, 0x3, 1});
  EXPECT_TRUE(h->panel().backlight());
  h->call("pin_write", {kPortA, 0, 0});
  EXPECT_FALSE(h->panel().backlight());
  // Without a backlight line the module is lit from power-on.
  auto lit = on_board("parts:\n  - { id: lcd, type: ili9341, spi: SPI1, cs: PA4, dc: PA3 }\n");
  EXPECT_TRUE(lit->panel().backlight());
}

TEST_F(PanelOnAnyBus, TwoModulesShareABusWithTheirOwnChipSelects) {
  auto h = on_board(
      "parts:\n"
      "  - { id: left, type: ili9341, spi: SPI1, cs: PA4, dc: PA3 }\n"
      "  - { id: right, type: ili9341, spi: SPI1, cs: PA8, dc: PA1 }\n");
  h->call("spi_on", {kSpi1, 1, kPortA, 5, kPortA, 7, 0});
  h->call("pin_mode", {kPortA, 8, 0x3, 1});
  h->call("lcd_pins", {kSpi1, pin(kPortA, 4), pin(kPortA, 3)});
  h->call("lcd_pixels", {0, 0, 1, 1, 0x07E0});
  h->call("lcd_pins", {kSpi1, pin(kPortA, 8), pin(kPortA, 1)});
  h->call("lcd_pixels", {5, 5, 1, 1, 0x001F});
  const vkit::Ili9341& left = panel_part(*h, "left").panel();
  const vkit::Ili9341& right = panel_part(*h, "right").panel();
  EXPECT_EQ(left.pixel(0, 0), 0x07E0);
  EXPECT_NE(left.pixel(5, 5), 0x001F);
  EXPECT_EQ(right.pixel(5, 5), 0x001F);
  EXPECT_NE(right.pixel(0, 0), 0x07E0);
}

TEST_F(PanelOnAnyBus, TheKitsBoardHasNoPanelOnSpi1) {
  vkit::Harness h(VKIT_BOARD_PARTS_ELF);
  h.prepare_memory();
  h.call("clocks_on");
  h.call("spi_on", {kSpi1, 1, kPortA, 5, kPortA, 7, 0});
  h.call("lcd_pins", {kSpi1, pin(kPortA, 4), pin(kPortA, 3)});
  h.call("lcd_pixels", {10, 20, 4, 8, 0xF81F});
  EXPECT_EQ(h.trace().size(), 0u);
  // and the kit's panel is where it always was: SPI2 with CS PB11 and RS PB10.
  h.call("spi_on", {kSpi2, 1, kPortB, 13, kPortB, 15, 0});
  h.call("lcd_pins", {kSpi2, pin(kPortB, 11), pin(kPortB, 10)});
  h.call("lcd_pixels", {10, 20, 4, 8, 0xF81F});
  EXPECT_EQ(h.panel().pixel(10, 20), 0xF81F);
}

}  // namespace
