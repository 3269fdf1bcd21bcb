#include "panel_fixture.hpp"

namespace fwtest {

std::vector<uint16_t> frame(const vkit::Harness& h) {
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) out[static_cast<size_t>(y) * kWidth + x] = h.panel().pixel(x, y);
  return out;
}

PixelMap changes(const std::vector<uint16_t>& before, const std::vector<uint16_t>& after) {
  PixelMap out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      if (before[i] != after[i]) out[{x, y}] = after[i];
    }
  return out;
}

void BoardTest::boot() {
  h.prepare_memory();
  h.call("SystemInit");
  h.call("delay_init", {72});
}

void BoardTest::boot_panel() {
  boot();
  h.call("Lcd_Init");
  h.call("Lcd_Clear", {kBackground});
  h.clear_trace();
  h.panel().clear_commands();
}

uint32_t BoardTest::put_string(std::string_view bytes, uint32_t address) {
  std::vector<uint8_t> data(bytes.begin(), bytes.end());
  data.push_back(0);
  h.write_bytes(address, data);
  return address;
}

}  // namespace fwtest
