#include "glyphs.hpp"

#include <algorithm>
#include <cstdio>

namespace demotest {

namespace {

constexpr unsigned kEntry16 = 3 + 32, kEntry24 = 3 + 72;
constexpr unsigned kScanBound = 100;  // hz16_num, hz24_num

std::vector<uint8_t> table(const vkit::Harness& h, const char* name, size_t bytes) {
  return h.read_bytes(h.address_of(name), bytes);
}

}  // namespace

GlyphTables GlyphTables::load(const vkit::Harness& h) {
  GlyphTables g;
  g.asc16 = table(h, "asc16", 1521);
  g.sz32 = table(h, "sz32", 1921);
  const auto n16 = static_cast<unsigned>(h.value_of("hz16_entries"));
  const auto n24 = static_cast<unsigned>(h.value_of("hz24_entries"));
  g.hz16 = table(h, "hz16", size_t{n16} * kEntry16);
  g.hz24 = table(h, "hz24", size_t{n24} * kEntry24);
  g.hz16_scanned = std::min(n16, kScanBound);
  g.hz24_scanned = std::min(n24, kScanBound);
  return g;
}

Canvas::Canvas(const GlyphTables& glyphs, uint16_t background)
    : glyphs_(glyphs), frame_(static_cast<size_t>(kWidth) * kHeight, background) {}

void Canvas::set(int x, int y, uint16_t c) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) frame_[static_cast<size_t>(y) * kWidth + x] = c;
}

void Canvas::cell(int x, int y, int w, int h, const uint8_t* bits, uint16_t fc, uint16_t bc) {
  const int row_bytes = w / 8;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const bool ink = (bits[r * row_bytes + c / 8] >> (7 - c % 8)) & 1;
      set(x + c, y + r, ink ? fc : bc);
    }
}

const uint8_t* Canvas::find(const std::vector<uint8_t>& t, unsigned entry_size, unsigned scanned, uint8_t lead,
                            uint8_t trail) const {
  const uint8_t* last = nullptr;
  for (unsigned e = 0; e < scanned; ++e) {
    const uint8_t* entry = &t[size_t{e} * entry_size];
    if (entry[0] == lead && entry[1] == trail) last = entry + 3;
  }
  return last;
}

static const uint8_t* ascii(const GlyphTables& g, uint8_t v) {
  return &g.asc16[v > 0x20 && v < 0x7F ? 16u * (v - 0x20u) : 0u];
}

void Canvas::text(int x, int y, uint16_t fc, uint16_t bc, const std::string& s, int size) {
  const bool big = size == 24;
  const std::vector<uint8_t>& table = big ? glyphs_.hz24 : glyphs_.hz16;
  const unsigned entry = big ? kEntry24 : kEntry16;
  const unsigned scanned = big ? glyphs_.hz24_scanned : glyphs_.hz16_scanned;
  for (size_t i = 0; i < s.size();) {
    const auto v = static_cast<uint8_t>(s[i]);
    if (v < 0x80) {
      cell(x, y, 8, 16, ascii(glyphs_, v), fc, bc);
      x += 8;
      ++i;
    } else {
      const auto trail = static_cast<uint8_t>(s[i + 1]);
      if (const uint8_t* bits = find(table, entry, scanned, v, trail)) cell(x, y, size, size, bits, fc, bc);
      x += size;
      i += 2;
    }
  }
}

void Canvas::text16(int x, int y, uint16_t fc, uint16_t bc, const std::string& s) {
  text(x, y, fc, bc, s, 16);
}

void Canvas::text24(int x, int y, uint16_t fc, uint16_t bc, const std::string& s) {
  text(x, y, fc, bc, s, 24);
}

void Canvas::num32(int x, int y, uint16_t fc, uint16_t bc, unsigned num) {
  cell(x, y, 32, 32, &glyphs_.sz32[128u * num], fc, bc);
}

void Canvas::hline(int x0, int x1, int y, uint16_t c) {
  for (int x = x0; x <= x1; ++x) set(x, y, c);
}

void Canvas::vline(int x, int y0, int y1, uint16_t c) {
  for (int y = y0; y <= y1; ++y) set(x, y, c);
}

void Canvas::button_up(int x1, int y1, int x2, int y2) {
  hline(x1, x2, y1, WHITE);
  vline(x1, y1, y2, WHITE);
  hline(x1 + 1, x2, y2 - 1, GRAY_MID);
  hline(x1, x2, y2, GRAY_DARK);
  vline(x2 - 1, y1 + 1, y2, GRAY_MID);
  vline(x2, y1, y2, GRAY_DARK);
}

std::string difference(const Frame& actual, const Frame& expected) {
  size_t count = 0, first = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] != expected[i] && count++ == 0) first = i;
  }
  if (count == 0) return "";
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ; first at (%zu, %zu): %04X, expected %04X", count, first % kWidth,
                first / kWidth, actual[first], expected[first]);
  return text;
}

}  // namespace demotest
