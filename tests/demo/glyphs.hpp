// What a screen of the demo should look like: a 240 x 320 RGB565 canvas cleared to one
// colour, with opaque text cells drawn from the glyph tables of the firmware image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vkit/harness.hpp>

#include "support/colours.hpp"
#include "support/panel.hpp"

namespace demotest {

using namespace testkit;  // colours, panel size

using Frame = std::vector<uint16_t>;  // kWidth * kHeight RGB565 values, rows from the top

// asc16, sz32, hz16 and hz24 as the image holds them.
struct GlyphTables {
  static GlyphTables load(const vkit::Harness& h);
  std::vector<uint8_t> asc16, sz32, hz16, hz24;  // hz16 / hz24: whole entries
  unsigned hz16_scanned = 0, hz24_scanned = 0;   // entries the drawers scan
};

class Canvas {
 public:
  Canvas(const GlyphTables& glyphs, uint16_t background);

  // Text as the drawers lay it out: ASCII 8 x 16 (0x20 and below, and 0x7F, blank), GBK
  // 16 x 16 or 24 x 24 (the last matching entry shows, a missing one leaves its cell), ASCII
  // cells at the top of a 24-pixel line. Pixels beyond the panel are dropped.
  void text16(int x, int y, uint16_t fc, uint16_t bc, const std::string& s);
  void text24(int x, int y, uint16_t fc, uint16_t bc, const std::string& s);
  void num32(int x, int y, uint16_t fc, uint16_t bc, unsigned num);
  void hline(int x0, int x1, int y, uint16_t c);
  void vline(int x, int y0, int y1, uint16_t c);
  // The raised button frame, strokes in the GUI module's order.
  void button_up(int x1, int y1, int x2, int y2);

  const Frame& frame() const { return frame_; }

 private:
  void cell(int x, int y, int w, int h, const uint8_t* bits, uint16_t fc, uint16_t bc);
  void set(int x, int y, uint16_t c);
  void text(int x, int y, uint16_t fc, uint16_t bc, const std::string& s, int size);
  const uint8_t* find(const std::vector<uint8_t>& table, unsigned entry_size, unsigned scanned, uint8_t lead,
                      uint8_t trail) const;

  const GlyphTables& glyphs_;
  Frame frame_;
};

// "" when the frames are equal, else the number of differing pixels and the first of them.
std::string difference(const Frame& actual, const Frame& expected);

}  // namespace demotest
