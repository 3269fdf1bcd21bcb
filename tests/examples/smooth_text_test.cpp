// The smooth_text example on the virtual kit: the panel must show exactly what the generator's
// own output gives for the same text, colours and picture: its glyph lines (4 bits a pixel)
// blended with the engine's formula, and its picture decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vkit/harness.hpp>

#include "fontcore/pic_reader.hpp"
#include "fontcore/smooth_blend.hpp"
#include "smooth_assets.h"
#include "support/panel.hpp"

namespace {

using Frame = std::vector<uint16_t>;
constexpr int kW = testkit::kWidth, kH = testkit::kHeight;

std::string read(const std::string& name) {
  std::ifstream in(std::string(SMOOTH_TEXT_GENERATED) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bytes of each glyph line of a generated file, in order ("0xHH," items; the character of
// a double-byte line and the comment of an ASCII one are skipped).
std::vector<std::vector<uint8_t>> glyphs(const std::string& name) {
  std::vector<std::vector<uint8_t>> out;
  std::istringstream lines(read(name));
  for (std::string line; std::getline(lines, line);) {
    std::vector<uint8_t> bytes;
    const size_t comment = line.find("//");
    for (size_t at = line.find("0x"); at != std::string::npos && at < comment; at = line.find("0x", at + 2))
      bytes.push_back(uint8_t(std::stoul(line.substr(at + 2, 2), nullptr, 16)));
    out.push_back(bytes);
  }
  return out;
}

struct Font {
  std::vector<std::vector<uint8_t>> ascii, hanzi;
  int size;
};

// One cell of w x h levels at (x, y), blended as the engine blends, cut at the panel's edges.
void cell(Frame& f, int x, int y, const std::vector<uint8_t>& bytes, int w, int h, uint16_t fc, uint16_t bc) {
  const int stride = (w * 4 + 7) / 8;
  ASSERT_EQ(int(bytes.size()), stride * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const unsigned level = (bytes[size_t(r * stride + c / 2)] >> (c % 2 ? 0 : 4)) & 0xF;
      if (x + c < kW && y + r < kH) f[size_t((y + r) * kW + x + c)] = fontcore::blend565(fc, bc, level, 4);
    }
}

// The text as the engine renders it: ASCII cells size/2 wide, double-byte cells in the order
// of SMOOTH_HANZI (the order of the generated lines).
void text(Frame& f, int x, int y, const char* s, const Font& font, uint16_t fc) {
  const std::string hanzi = SMOOTH_HANZI;
  for (size_t i = 0; s[i] != 0;) {
    const auto c = uint8_t(s[i]);
    if (c < 0x80) {
      const size_t g = c > 0x20 && c < 0x7F ? c - 0x20u : 0;
      cell(f, x, y, font.ascii.at(g), font.size / 2, font.size, fc, SMOOTH_BACKGROUND);
      x += font.size / 2;
      i += 1;
      continue;
    }
    const size_t at = hanzi.find(std::string(s + i, 2));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(at % 2, 0u);
    cell(f, x, y, font.hanzi.at(at / 2), font.size, font.size, fc, SMOOTH_BACKGROUND);
    x += font.size;
    i += 2;
  }
}

Frame expected_screen() {
  Frame f(size_t(kW) * kH, SMOOTH_BACKGROUND);
  text(f, SMOOTH_LINE16_X, SMOOTH_LINE16_Y, SMOOTH_TEXT16, Font{glyphs("ascii16.txt"), glyphs("hz16.txt"), 16},
       SMOOTH_INK16);
  text(f, SMOOTH_LINE24_X, SMOOTH_LINE24_Y, SMOOTH_TEXT24, Font{glyphs("ascii24.txt"), glyphs("hz24.txt"), 24},
       SMOOTH_INK24);
  const std::string pic = read("smooth_photo.pic");
  const fontcore::DecodeResult d = fontcore::decode_pic(QByteArrayView(pic.data(), qsizetype(pic.size())));
  EXPECT_TRUE(d.picture) << d.error.text().toStdString();
  if (!d.picture) return f;
  const auto& p = *d.picture;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (SMOOTH_PHOTO_X + x < kW && SMOOTH_PHOTO_Y + y < kH)
        f[size_t((SMOOTH_PHOTO_Y + y) * kW + SMOOTH_PHOTO_X + x)] = p.pixels[size_t(y * p.width + x)];
  return f;
}

TEST(SmoothTextExample, PanelShowsTheEnginesRenderingPixelForPixel) {
  vkit::Harness h(SMOOTH_TEXT_ELF);
  const vkit::StopReport stop = h.run_until("smooth_text_done", 5.0);
  ASSERT_EQ(stop.reason, vkit::StopReason::ReachedSymbol) << stop.message;
  const Frame expected = expected_screen();
  int differ = 0, levels = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint16_t want = expected[size_t(y * kW + x)], got = h.panel().pixel(unsigned(x), unsigned(y));
      if (want != got && differ++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": panel " << std::hex << got << ", engine " << want;
      levels += y < SMOOTH_PHOTO_Y && want != SMOOTH_BACKGROUND && want != SMOOTH_INK16 && want != SMOOTH_INK24;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(levels, 200);  // the text really is anti-aliased: many blended pixels
}

}  // namespace
