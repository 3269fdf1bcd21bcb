// Bitmap text on the real image: cells are checked against the glyph tables read from the
// image itself (asc16, hz16, hz24, sz32), so the tests hold for any tables compiled in.
// Rules about repeated codes and the scan bound are checked with small tables written into
// SRAM and drawn through the table-taking drawers, which the string drawers are built on.
#include <optional>
#include <string>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

constexpr uint16_t kInk = RED;
constexpr uint16_t kPaper = BLUE;

struct Cell {
  int x, y;
  std::vector<uint8_t> bitmap;  // rows from the top, row_bytes each, MSB leftmost
  int row_bytes, rows;
};

// What a run of cells leaves on a panel showing kBackground. Opaque: every pixel of a cell;
// transparent: its ink only. Later cells overwrite earlier ones; pixels off the panel drop.
PixelMap expected_cells(const std::vector<Cell>& cells, bool opaque) {
  PixelMap out;
  for (const auto& c : cells)
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < 8 * c.row_bytes; ++col) {
        const int x = c.x + col, y = c.y + r;
        if (x >= kWidth || y >= kHeight) continue;
        const bool ink = c.bitmap[r * c.row_bytes + col / 8] & (0x80 >> (col % 8));
        if (ink)
          out[{x, y}] = kInk;
        else if (opaque)
          out[{x, y}] = kPaper;
      }
  return out;
}

// Entries of a double-byte table in the image: code and bitmap.
struct Entry {
  uint8_t lead, trail;
  std::vector<uint8_t> bitmap;
};

class TextTest : public DrawingTest {
 protected:
  std::vector<uint8_t> ascii(uint8_t c) const {
    const unsigned glyph = (c > 0x20 && c < 0x7F) ? c - 0x20u : 0u;
    return h.read_bytes(h.address_of("asc16") + 16 * glyph, 16);
  }
  Cell ascii_cell(int x, int y, uint8_t c) const { return {x, y, ascii(c), 1, 16}; }
  Cell blank_cell(int x, int y) const { return ascii_cell(x, y, ' '); }

  // The entries the drawer scans: the first min(100, entries) of the table.
  std::vector<Entry> table(const char* name, const char* count, int size) const {
    const unsigned entry_bytes = 3 + size * size / 8;
    const auto entries = static_cast<unsigned>(h.value_of(count, 4));
    std::vector<Entry> out;
    for (unsigned i = 0; i < std::min(entries, 100u); ++i) {
      const auto bytes = h.read_bytes(h.address_of(name) + i * entry_bytes, entry_bytes);
      out.push_back({bytes[0], bytes[1], {bytes.begin() + 3, bytes.end()}});
    }
    return out;
  }

  // A double-byte code with no entry in the scanned part of the table.
  static std::string missing_code(const std::vector<Entry>& entries) {
    for (int lead = 0xB0; lead <= 0xF7; ++lead)
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        bool found = false;
        for (const auto& e : entries) found |= (e.lead == lead && e.trail == trail);
        if (!found) return {char(lead), char(trail)};
      }
    return {};
  }

  void draw16(uint32_t x, uint32_t y, std::string_view s, bool opaque = true) {
    h.call("Gui_DrawFont_GBK16", {x, y, kInk, opaque ? kPaper : kInk, put_string(s)});
  }
  void draw24(uint32_t x, uint32_t y, std::string_view s, bool opaque = true) {
    h.call("Gui_DrawFont_GBK24", {x, y, kInk, opaque ? kPaper : kInk, put_string(s)});
  }
};

TEST_F(TextTest, AsciiCellsAdvanceEightPixels) {
  draw16(16, 0, "AB");
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(16, 0, 'A'), ascii_cell(24, 0, 'B')}, true));
  EXPECT_EQ(point_writes(h.trace()).size(), 2u * 128);
}

TEST_F(TextTest, TwentyFourPixelDrawerUsesTheSameAsciiCells) {
  draw24(16, 0, "AB");
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(16, 0, 'A'), ascii_cell(24, 0, 'B')}, true));
}

TEST_F(TextTest, CarriageReturnStartsANewLineIn16PixelText) {
  draw16(16, 0, "A\rB");
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(16, 0, 'A'), ascii_cell(16, 16, 'B')}, true));
}

TEST_F(TextTest, CarriageReturnIsABlankCellIn24PixelText) {
  draw24(16, 0, "A\rB");
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(16, 0, 'A'), blank_cell(24, 0), ascii_cell(32, 0, 'B')}, true));
}

TEST_F(TextTest, CarriageReturnLineFeedIndentsTheNextLineByOneCell) {
  draw16(16, 0, "A\r\nB");
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(16, 0, 'A'), blank_cell(16, 16), ascii_cell(24, 16, 'B')}, true));
}

TEST_F(TextTest, ControlCodesAndDeleteDrawTheBlankCell) {
  draw16(0, 0, std::string("\x01") + "\x7F" + "\x1F" + "A");
  EXPECT_EQ(drawn(),
            expected_cells({blank_cell(0, 0), blank_cell(8, 0), blank_cell(16, 0), ascii_cell(24, 0, 'A')}, true));
}

TEST_F(TextTest, SpacesPaintTheBackgroundOnlyWhenOpaque) {
  draw16(40, 40, "   ", false);
  EXPECT_TRUE(h.trace().empty());
  EXPECT_TRUE(drawn().empty());
  draw16(40, 40, "   ", true);
  PixelMap rect;
  for (int y = 40; y < 56; ++y)
    for (int x = 40; x < 64; ++x) rect[{x, y}] = kPaper;
  EXPECT_EQ(drawn(), rect);
}

TEST_F(TextTest, TransparentTextWritesInkOnly) {
  draw16(0, 0, "AB", false);
  const auto expected = expected_cells({ascii_cell(0, 0, 'A'), ascii_cell(8, 0, 'B')}, false);
  EXPECT_EQ(drawn(), expected);
  EXPECT_EQ(point_writes(h.trace()).size(), expected.size());
}

TEST_F(TextTest, LineWiderThanThePanelIsNeitherWrappedNorClipped) {
  const std::string line = "0123456789012345678901234567890";  // 31 cells, the last at 240
  draw16(0, 0, line);
  std::vector<Cell> cells;
  for (size_t i = 0; i < line.size(); ++i) cells.push_back(ascii_cell(8 * int(i), 0, line[i]));
  EXPECT_EQ(drawn(), expected_cells(cells, true));
  size_t beyond = 0;
  for (const auto& p : point_writes(h.trace())) {
    EXPECT_LT(p.y, 16);
    if (p.x >= kWidth) {
      EXPECT_LE(p.x, 247);
      ++beyond;
    }
  }
  EXPECT_EQ(beyond, 128u) << "the 31st cell is sent and dropped by the controller";
}

TEST_F(TextTest, MissingDoubleByteCharacterLeavesItsCellAndAdvances) {
  const auto code16 = missing_code(table("hz16", "hz16_entries", 16));
  draw16(0, 0, "A" + code16 + "B");
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(0, 0, 'A'), ascii_cell(24, 0, 'B')}, true));

  h.clear_trace();
  before = frame(h);
  const auto code24 = missing_code(table("hz24", "hz24_entries", 24));
  draw24(0, 100, "A" + code24 + "B");
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(0, 100, 'A'), ascii_cell(32, 100, 'B')}, true));
}

TEST_F(TextTest, LeadByteBeforeTheTerminatorEndsTheString) {
  // Right after the terminator stands a "B": a walk that stepped over the terminator draws it.
  put_string("B", kScratch + 3);
  h.call("Gui_DrawFont_GBK16", {0, 0, kInk, kPaper, put_string("A\xB0")});
  EXPECT_EQ(drawn(), expected_cells({ascii_cell(0, 0, 'A')}, true));
  EXPECT_EQ(point_writes(h.trace()).size(), 128u);
  h.clear_trace();
  put_string("B", kScratch + 2);
  h.call("Gui_DrawFont_GBK24", {0, 50, kInk, kPaper, put_string("\xC4")});
  EXPECT_TRUE(h.trace().empty());
}

// The drawers scan min(hz16_num, entries) entries: what lies in flash after a table that is
// shorter than 100 entries must never be taken for an entry, even where its bytes look like
// a double-byte code.
TEST_F(TextTest, BytesAfterTheTableAreNeverTakenForEntries) {
  struct Table {
    const char *name, *count;
    int size;
  };
  int phantoms = 0;
  for (const Table& t : {Table{"hz16", "hz16_entries", 16}, Table{"hz24", "hz24_entries", 24}}) {
    const auto real = table(t.name, t.count, t.size);
    const unsigned entry_bytes = 3 + t.size * t.size / 8;
    for (unsigned i = unsigned(real.size()); i < 100; ++i) {
      const auto code = h.read_bytes(h.address_of(t.name) + i * entry_bytes, 2);
      bool in_table = false;
      for (const auto& e : real) in_table |= (e.lead == code[0] && e.trail == code[1]);
      if (code[0] < 0x80 || code[1] == 0 || in_table) continue;
      ++phantoms;
      h.clear_trace();
      const std::string text{char(code[0]), char(code[1])};
      if (t.size == 16)
        draw16(0, 0, text);
      else
        draw24(0, 0, text);
      EXPECT_TRUE(h.trace().empty()) << t.name << " entry " << i << " beyond the table matched";
    }
  }
  if (phantoms == 0) GTEST_SKIP() << "no code-like bytes after the tables in this image";
}

// Every double-byte entry the drawer scans draws as its table says; for a code present more
// than once the last entry shows in opaque text.
class TableGlyphTest : public TextTest, public ::testing::WithParamInterface<int> {};

TEST_P(TableGlyphTest, EveryScannedCodeDrawsItsLastEntry) {
  const int size = GetParam();
  const auto entries = size == 16 ? table("hz16", "hz16_entries", 16) : table("hz24", "hz24_entries", 24);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> codes;  // code -> last bitmap
  for (const auto& e : entries) {
    if (e.lead < 0x80) continue;  // the blank last entry
    const std::string code{char(e.lead), char(e.trail)};
    bool known = false;
    for (auto& [c, bitmap] : codes)
      if (c == code) bitmap = e.bitmap, known = true;
    if (!known) codes.push_back({code, e.bitmap});
  }
  if (codes.empty()) GTEST_SKIP() << "the image's hz" << size << " has no glyph entries yet";
  // Codes side by side over the panel; each cell is compared with the panel where it lies.
  int x = 0, y = 0;
  for (const auto& [code, bitmap] : codes) {
    const std::string text = "A" + code;  // ASCII first: the glyph follows at x + 8
    if (size == 16)
      draw16(x, y, text);
    else
      draw24(x, y, text);
    for (const auto& [p, colour] : expected_cells({ascii_cell(x, y, 'A'), {x + 8, y, bitmap, size / 8, size}}, true))
      ASSERT_EQ(h.panel().pixel(p.first, p.second), colour)
          << "code " << std::hex << (0xFF & code[0]) << (0xFF & code[1]) << " at " << std::dec << p.first << ","
          << p.second;
    x += 8 + size;
    if (x + 8 + size > kWidth) x = 0, y = (y + size) % (kHeight - size);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TableGlyphTest, ::testing::Values(16, 24),
                         [](const auto& info) { return "hz" + std::to_string(info.param); });

// Small tables in SRAM with one code present twice with different bitmaps.
class RepeatedCodeTest : public TextTest, public ::testing::WithParamInterface<int> {
 protected:
  static constexpr uint32_t kTable = kScratch + 0x100;
  int size() const { return GetParam(); }
  int bitmap_bytes() const { return size() * size() / 8; }
  std::vector<uint8_t> pattern(uint8_t seed) const {
    std::vector<uint8_t> out(bitmap_bytes());
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(seed * (i + 1) ^ (i << 3));
    return out;
  }
  // Entries: [B0 A1: first], [B0 A2: other], [B0 A1: second], [blank].
  void write_table() {
    std::vector<uint8_t> t;
    auto add = [&](uint8_t lead, uint8_t trail, const std::vector<uint8_t>& bitmap) {
      t.insert(t.end(), {lead, trail, 0});
      t.insert(t.end(), bitmap.begin(), bitmap.end());
    };
    add(0xB0, 0xA1, first());
    add(0xB0, 0xA2, pattern(0x77));
    add(0xB0, 0xA1, second());
    add(0, 0, std::vector<uint8_t>(bitmap_bytes(), 0));
    h.write_bytes(kTable, t);
  }
  std::vector<uint8_t> first() const { return pattern(0x35); }
  std::vector<uint8_t> second() const { return pattern(0xC9); }
  void draw(uint32_t entries, bool opaque) {
    const char* fn = size() == 16 ? "Gui_DrawFont_GBK16_Table" : "Gui_DrawFont_GBK24_Table";
    h.call(fn, std::vector<uint32_t>{10, 20, kInk, opaque ? kPaper : kInk, put_string("\xB0\xA1"), kTable, entries});
  }
  Cell cell(const std::vector<uint8_t>& bitmap) const { return {10, 20, bitmap, size() / 8, size()}; }
};

TEST_P(RepeatedCodeTest, OpaqueTextShowsTheLaterEntry) {
  write_table();
  draw(4, true);
  EXPECT_EQ(drawn(), expected_cells({cell(second())}, true));
  // Both entries were drawn, in table order.
  EXPECT_EQ(point_writes(h.trace()).size(), 2u * size() * size());
}

TEST_P(RepeatedCodeTest, TransparentTextOverlaysBothEntries) {
  write_table();
  draw(4, false);
  std::vector<uint8_t> both = first();
  for (size_t i = 0; i < both.size(); ++i) both[i] |= second()[i];
  EXPECT_EQ(drawn(), expected_cells({cell(both)}, false));
}

TEST_P(RepeatedCodeTest, ScanStopsAtTheGivenNumberOfEntries) {
  write_table();
  draw(2, true);  // the second entry for the code lies beyond the bound
  EXPECT_EQ(drawn(), expected_cells({cell(first())}, true));
  h.clear_trace();
  draw(0, true);
  EXPECT_TRUE(h.trace().empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, RepeatedCodeTest, ::testing::Values(16, 24),
                         [](const auto& info) { return "size" + std::to_string(info.param); });

TEST_F(TextTest, AsciiNextTo24PixelCharacterIsTopAligned) {
  // Whatever glyph the code has (or none): the ASCII cell is 16 rows, the rows under it stay.
  const auto entries = table("hz24", "hz24_entries", 24);
  std::string code = missing_code(entries);
  std::optional<Cell> wide;
  for (const auto& e : entries)
    if (e.lead >= 0x80) {
      code = {char(e.lead), char(e.trail)};
      wide = Cell{8, 0, e.bitmap, 3, 24};
    }
  draw24(0, 0, "A" + code);
  std::vector<Cell> cells{ascii_cell(0, 0, 'A')};
  if (wide) cells.push_back(*wide);
  EXPECT_EQ(drawn(), expected_cells(cells, true));
  for (int y = 16; y < 24; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(h.panel().pixel(x, y), kBackground);
}

class Num32Test : public TextTest {
 protected:
  Cell glyph(int x, int y, unsigned num) const {
    return {x, y, h.read_bytes(h.address_of("sz32") + 128 * num, 128), 4, 32};
  }
};

TEST_F(Num32Test, DrawsTheIndexedGlyph) {
  for (unsigned num : {0u, 7u, 10u, 14u}) {
    before = frame(h);
    h.call("Gui_DrawFont_Num32", {40, 30, kInk, kPaper, num});
    // Against a fresh background: compare the whole cell, not only what changed.
    for (const auto& [p, colour] : expected_cells({glyph(40, 30, num)}, true))
      ASSERT_EQ(h.panel().pixel(p.first, p.second), colour) << "num " << num;
  }
  EXPECT_EQ(point_writes(h.trace()).size(), 4u * 1024);
}

TEST_F(Num32Test, SecondGlyphAtTheSamePlaceReplacesTheFirst) {
  h.call("Gui_DrawFont_Num32", {0, 126, kInk, kPaper, 8});
  h.call("Gui_DrawFont_Num32", {0, 126, kInk, kPaper, 1});
  EXPECT_EQ(drawn(), expected_cells({glyph(0, 126, 1)}, true));
}

TEST_F(Num32Test, IndexBeyondTheTableDrawsNothing) {
  for (uint32_t num : {15u, 16u, 255u, 0xFFFFu}) h.call("Gui_DrawFont_Num32", {0, 0, kInk, kPaper, num});
  EXPECT_TRUE(h.trace().empty());
}

}  // namespace
}  // namespace fwtest
