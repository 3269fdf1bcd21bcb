// The picture drawers: plain RGB565 and compressed pictures streamed into a window at (x, y).
#include <fstream>
#include <sstream>
#include <string>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

constexpr uint32_t kPicture = kScratch + 0x1000;

// The values of a .pic file's C array, in order.
std::vector<uint32_t> array_values(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  std::vector<uint32_t> out;
  const size_t open = s.find('{');
  const size_t close = s.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return out;
  for (size_t i = s.find("0x", open); i != std::string::npos && i < close; i = s.find("0x", i)) {
    size_t used = 0;
    out.push_back(static_cast<uint32_t>(std::stoul(s.substr(i + 2, 6), &used, 16)));
    i += 2 + used;
  }
  return out;
}

std::vector<uint8_t> little_endian(const std::vector<uint16_t>& pixels) {
  std::vector<uint8_t> out;
  for (uint16_t p : pixels) out.insert(out.end(), {uint8_t(p & 0xFF), uint8_t(p >> 8)});
  return out;
}

class PictureTest : public DrawingTest {
 protected:
  // What a w x h picture leaves at (x, y) on a panel showing kBackground.
  static PixelMap placed(const std::vector<uint16_t>& pixels, int w, int x, int y, size_t count = SIZE_MAX) {
    PixelMap out;
    for (size_t i = 0; i < std::min(count, pixels.size()); ++i) {
      const int px = x + int(i % w), py = y + int(i / w);
      if (px < kWidth && py < kHeight && pixels[i] != kBackground) out[{px, py}] = pixels[i];
    }
    return out;
  }
  // The point write relies on the full-panel window: after a picture it must land again.
  void expect_point_write_lands() {
    h.call("Gui_DrawPoint", {239, 319, GREEN});
    h.call("Gui_DrawPoint", {0, 0, GREEN});
    EXPECT_EQ(h.panel().pixel(239, 319), GREEN);
    EXPECT_EQ(h.panel().pixel(0, 0), GREEN);
    EXPECT_EQ(h.panel().window(), (vkit::PanelWindow{0, 239, 0, 319}));
  }
};

TEST_F(PictureTest, PlainPictureFillsItsWindowRowByRow) {
  constexpr int w = 7, hgt = 5;
  std::vector<uint16_t> pixels;
  for (int i = 0; i < w * hgt; ++i) pixels.push_back(static_cast<uint16_t>(0x0841 * i + 0x2000));
  h.write_bytes(kPicture, little_endian(pixels));
  h.call("Gui_DrawPic565", {30, 40, w, hgt, kPicture});
  EXPECT_EQ(drawn(), placed(pixels, w, 30, 40));
  // Window, then 2 bytes per pixel, then the full-panel window again.
  EXPECT_EQ(h.trace().size(), 11u + 2 * w * hgt + 11u);
  expect_point_write_lands();
}

TEST_F(PictureTest, EmptyPlainPictureSendsNothing) {
  h.call("Gui_DrawPic565", {30, 40, 0, 5, kPicture});
  h.call("Gui_DrawPic565", {30, 40, 5, 0, kPicture});
  EXPECT_TRUE(h.trace().empty());
}

// The worked example of the compressed format: 3 x 2, red row, then red and two blue.
const std::vector<uint8_t> kSmall = {0x00, 0x03, 0x00, 0x02, 0x02,  // W, H, N
                                     0xF8, 0x00, 0x00, 0x1F,        // palette
                                     0xFF, 0x00, 0x03,              // row 0: run of 3
                                     0x00, 0xFF, 0x01, 0x02};       // row 1
const std::vector<uint16_t> kSmallPixels = {RED, RED, RED, RED, BLUE, BLUE};

struct MalformedCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t length;      // the length passed to the drawer
  size_t pixels_drawn;  // pixels of kSmallPixels drawn before the fault
  bool window_opened;
};

std::vector<uint8_t> with(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
  bytes[at] = value;
  return bytes;
}

class CompressedTest : public PictureTest, public ::testing::WithParamInterface<MalformedCase> {};

// Each array is placed so that it ends at the end of SRAM: a read past it stops the run.
TEST_P(CompressedTest, DrawsUpToTheFirstFaultAndNeverReadsPastTheArray) {
  const auto& c = GetParam();
  const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + c.length);
  const uint32_t address = kSramEnd - std::max<uint32_t>(c.length, 1);
  if (!bytes.empty()) h.write_bytes(address, bytes);
  h.call("Gui_DrawPicRLE", {50, 60, address, c.length});
  EXPECT_EQ(drawn(), placed(kSmallPixels, 3, 50, 60, c.pixels_drawn));
  EXPECT_EQ(h.trace().size(), c.window_opened ? 11u + 2 * c.pixels_drawn + 11u : 0u);
  if (c.window_opened) expect_point_write_lands();
}

INSTANTIATE_TEST_SUITE_P(Arrays, CompressedTest,
                         ::testing::Values(MalformedCase{"complete", kSmall, 16, 6, true},
                                           MalformedCase{"cut_in_header", kSmall, 4, 0, false},
                                           MalformedCase{"empty", kSmall, 0, 0, false},
                                           MalformedCase{"cut_in_palette", kSmall, 8, 0, false},
                                           MalformedCase{"cut_in_first_run", kSmall, 11, 0, true},
                                           MalformedCase{"cut_after_first_row", kSmall, 12, 3, true},
                                           MalformedCase{"cut_in_last_run", kSmall, 15, 4, true},
                                           MalformedCase{"single_beyond_palette", with(kSmall, 12, 0x02), 16, 3, true},
                                           MalformedCase{"run_beyond_palette", with(kSmall, 10, 0x05), 16, 0, true},
                                           MalformedCase{"run_crossing_its_row", with(kSmall, 11, 0x04), 16, 0, true},
                                           MalformedCase{"run_of_one", with(kSmall, 11, 0x01), 16, 0, true},
                                           MalformedCase{"run_of_255", with(kSmall, 15, 0xFF), 16, 4, true},
                                           MalformedCase{"no_palette", with(kSmall, 4, 0x00), 16, 0, false},
                                           MalformedCase{"palette_of_255", with(kSmall, 4, 0xFF), 16, 0, false},
                                           MalformedCase{"zero_width", with(kSmall, 1, 0x00), 16, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureTest, BytesAfterTheLastRowAreIgnored) {
  std::vector<uint8_t> bytes = kSmall;
  bytes.insert(bytes.end(), {0xFF, 0x07, 0x09});
  h.write_bytes(kPicture, bytes);
  h.call("Gui_DrawPicRLE", {50, 60, kPicture, uint32_t(bytes.size())});
  EXPECT_EQ(drawn(), placed(kSmallPixels, 3, 50, 60));
}

// Pictures converted by the generator tool (`font picture`, plain and compressed at depth 1,
// so that every colour is kept): both drawers show exactly the plain array at (x, y).
struct ToolPictureCase {
  const char* name;
  int width, height;
  uint32_t x, y;
};

class ToolPictureTest : public PictureTest, public ::testing::WithParamInterface<ToolPictureCase> {
 protected:
  std::string pic(const char* suffix) const {
    return std::string(KIT_PICTURE_DIR) + "/" + GetParam().name + suffix + ".pic";
  }
};

TEST_P(ToolPictureTest, PlainAndCompressedShowThePlainArray) {
  const auto& c = GetParam();
  const auto plain_values = array_values(pic("_plain"));
  const auto rle_values = array_values(pic("_rle"));
  if (plain_values.empty() || rle_values.empty())
    GTEST_SKIP() << "no pictures from the generator tool in " << KIT_PICTURE_DIR;
  const std::vector<uint16_t> plain(plain_values.begin(), plain_values.end());
  ASSERT_EQ(plain.size(), size_t(c.width) * c.height);
  const std::vector<uint8_t> rle(rle_values.begin(), rle_values.end());
  ASSERT_EQ((rle[0] << 8) | rle[1], c.width);
  ASSERT_EQ((rle[2] << 8) | rle[3], c.height);
  const auto expected = placed(plain, c.width, int(c.x), int(c.y));

  h.write_bytes(kPicture, little_endian(plain));
  h.call("Gui_DrawPic565", {c.x, c.y, uint32_t(c.width), uint32_t(c.height), kPicture});
  EXPECT_EQ(drawn(), expected) << "plain";

  h.call("Lcd_Clear", {kBackground});
  h.write_bytes(kPicture, rle);
  h.call("Gui_DrawPicRLE", {c.x, c.y, kPicture, uint32_t(rle.size())});
  EXPECT_EQ(drawn(), expected) << "compressed";
  expect_point_write_lands();
}

INSTANTIATE_TEST_SUITE_P(Pictures, ToolPictureTest,
                         ::testing::Values(ToolPictureCase{"card", 48, 32, 100, 200},
                                           ToolPictureCase{"wide", 300, 4, 0, 316}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fwtest
