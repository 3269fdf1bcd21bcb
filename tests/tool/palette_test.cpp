#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "fontcore/palette.hpp"

using namespace fontcore;

TEST(Palette, MatchWithinToleranceIsStrict) {
  Palette p;
  p.reset(3);
  p.addcolor(31, 0, 0);  // the first colour after a reset is always appended
  EXPECT_EQ(p.colorcount(), 1);
  p.addcolor(29, 0, 0);
  EXPECT_EQ(p.colorcount(), 1);
  EXPECT_EQ(p.curcolor(), platform_from_rgb(qRgb(248, 0, 0)));  // the entry's colour
  p.addcolor(28, 0, 0);                                         // a difference of exactly 3 does not match
  EXPECT_EQ(p.colorcount(), 2);
  EXPECT_EQ(p.color565(1), 28 * 2048);
  EXPECT_EQ(p.colortable(1), (Channels{28, 0, 0}));
  EXPECT_EQ(p.findcolor(29, 0, 0), 0);
  EXPECT_EQ(p.findcolor(27, 1, 2), 1);
  EXPECT_EQ(p.findcolor(0, 63, 31), 0);  // no match reads as 0
}

TEST(Palette, LowerIndexWinsWhenTwoEntriesMatch) {
  Palette p;
  p.reset(3);
  p.addcolor(0, 0, 0);
  p.addcolor(4, 0, 0);
  EXPECT_EQ(p.findcolor(2, 0, 0), 0);
  p.addcolor(2, 1, 1);
  EXPECT_EQ(p.colorcount(), 2);
  EXPECT_EQ(p.curcolor(), 0);
}

TEST(Palette, OverflowAtThe255thColour) {
  Palette p;
  std::vector<bool> flags;
  p.on_overflow_changed = [&](bool red) { flags.push_back(red); };
  p.reset(1);
  for (int i = 0; i < 254; ++i) p.addcolor(i % 32, i / 32, 0);
  EXPECT_EQ(p.colorcount(), 254);
  EXPECT_FALSE(p.overflowed());
  EXPECT_EQ(p.color565(253), (253 % 32) * 2048 + (253 / 32) * 32);
  p.addcolor(5, 60, 31);  // no room
  EXPECT_TRUE(p.overflowed());
  EXPECT_EQ(p.colorcount(), 254);
  EXPECT_EQ(p.curcolor(), platform_from_rgb(qRgb(40, 240, 248)));
  EXPECT_EQ(p.findcolor(5, 60, 31), 0);
  p.addcolor(1, 0, 0);  // colours already in the table still match
  EXPECT_EQ(p.findcolor(1, 0, 0), 1);
  p.addcolor(6, 60, 31);
  EXPECT_EQ(flags, (std::vector<bool>{false, true}));
  p.reset(3);
  EXPECT_FALSE(p.overflowed());
  EXPECT_EQ(p.colorcount(), 0);
  EXPECT_EQ(flags.back(), false);
}

TEST(Palette, ToleranceZeroOrBelowMatchesNothing) {
  for (int tolerance : {0, -5}) {
    Palette p;
    p.reset(tolerance);
    for (int i = 0; i < 300; ++i) p.addcolor(7, 7, 7);  // duplicates appended until full
    EXPECT_EQ(p.colorcount(), 254);
    EXPECT_TRUE(p.overflowed());
    EXPECT_EQ(p.findcolor(7, 7, 7), 0);
    EXPECT_EQ(p.findcolor(0, 0, 0), 0);
  }
}

namespace {

/// The table of first matches must give what a plain search in index order gives.
struct Reference {
  std::vector<Channels> entries;
  int tolerance = 0;
  int find(int r, int g, int b) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (std::abs(g - entries[i].green) < tolerance && std::abs(r - entries[i].red) < tolerance &&
          std::abs(b - entries[i].blue) < tolerance)
        return int(i);
    return -1;
  }
};

}  // namespace

TEST(Palette, SameResultsAsASearchInIndexOrder) {
  std::mt19937 rng(7);
  for (int tolerance : {1, 2, 3, 5, 9, 40, 32767}) {
    Palette p;
    p.reset(tolerance);
    Reference ref;
    ref.tolerance = tolerance;
    for (int i = 0; i < 5000; ++i) {
      const int r = int(rng() % 32), g = int(rng() % 64), b = int(rng() % 32);
      const int expected = ref.find(r, g, b);
      p.addcolor(r, g, b);
      if (expected < 0 && ref.entries.size() < 254) ref.entries.push_back({r, g, b});
      ASSERT_EQ(p.colorcount(), int(ref.entries.size()));
      const int found = ref.find(r, g, b);
      ASSERT_EQ(p.findcolor(r, g, b), found < 0 ? 0 : found) << tolerance << " " << i;
    }
    for (int probe = 0; probe < 65536; probe += 97) {
      const int r = probe >> 11, g = (probe >> 5) & 63, b = probe & 31;
      const int found = ref.find(r, g, b);
      ASSERT_EQ(p.findcolor(r, g, b), found < 0 ? 0 : found);
    }
  }
}
