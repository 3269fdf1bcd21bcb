// The full-panel compressed pictures both firmware benchmarks draw, built in host memory.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// 240 x 320 in eight colours: colour bars (8 runs of 30 a row), or a busy picture (a row of 20
// times three single pixels and a run of 9).
inline std::vector<uint8_t> compressed_picture(bool busy) {
  std::vector<uint8_t> p = {0x00, 240, 0x01, 0x40, 8};
  const uint16_t palette[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
  for (uint16_t c : palette) p.insert(p.end(), {uint8_t(c >> 8), uint8_t(c)});
  for (int row = 0; row < 320; ++row) {
    if (!busy) {
      for (uint8_t k = 0; k < 8; ++k) p.insert(p.end(), {0xFF, k, 30});
    } else {
      for (int i = 0; i < 20; ++i) {
        for (int s = 0; s < 3; ++s) p.push_back(uint8_t((i + s) % 8));
        p.insert(p.end(), {0xFF, uint8_t((i + 3) % 8), 9});
      }
    }
  }
  return p;
}

}  // namespace bench
