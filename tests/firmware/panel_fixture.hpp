// One board running the real firmware image, with helpers for the panel's pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <vkit/harness.hpp>

#include "bus.hpp"
#include "support/board.hpp"
#include "support/colours.hpp"
#include "support/panel.hpp"

namespace fwtest {

using namespace testkit;  // colours, pins, registers, panel size

// A colour no figure of the firmware uses: what the panel shows before a drawing test draws.
inline constexpr uint16_t kBackground = 0x1234;

// SRAM above everything the firmware and the harness's call stack use: test data goes here.
inline constexpr uint32_t kScratch = 0x20001000;

using Pixel = std::pair<int, int>;  // (x, y)
using PixelMap = std::map<Pixel, uint16_t>;

// The panel's frame as the firmware addresses it: kWidth * kHeight RGB565 values.
std::vector<uint16_t> frame(const vkit::Harness& h);
// Pixels whose colour differs between two frames, with their new colour.
PixelMap changes(const std::vector<uint16_t>& before, const std::vector<uint16_t>& after);

class BoardTest : public ::testing::Test {
 protected:
  explicit BoardTest(vkit::Options options = {}) : h(KIT_FIRMWARE_ELF, options) {}

  // Globals in place, 72 MHz, delays set up: what main has done before the demo loop.
  void boot();
  // boot(), the panel initialised and cleared to kBackground, trace and commands cleared.
  void boot_panel();

  // Writes bytes (a terminating zero is added) into scratch SRAM and returns their address.
  uint32_t put_string(std::string_view bytes, uint32_t address = kScratch);

  vkit::Harness h;
};

// A board whose drawing tests also stop on any read of flash outside the image.
class DrawingTest : public BoardTest {
 protected:
  DrawingTest() : BoardTest(strict()) {}
  void SetUp() override {
    boot_panel();
    before = frame(h);
  }
  PixelMap drawn() const { return changes(before, frame(h)); }
  static vkit::Options strict() {
    vkit::Options o;
    o.flag_flash_reads_outside_image = true;
    return o;
  }
  std::vector<uint16_t> before;
};

}  // namespace fwtest
