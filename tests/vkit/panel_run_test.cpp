// A run of data bytes handed to the panel at once (Ili9341::data, the streamed path's entry)
// leaves the panel as the same bytes one by one do: frame memory, write position, counters,
// the command log and its notes, for pixels in each format, parameters, too many of them, a
// pixel cut in two by the run's edge and a controller held in reset.

// GCC 12 at -O3 warns falsely (-Wnonnull) where a case's empty parameter list is copied: the
// library's copy of no bytes from an empty vector's null pointer is a memmove of size 0.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wnonnull"
#endif

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vkit/ili9341_commands.hpp"
#include "vkit/panel.hpp"

namespace {

using vkit::Ili9341;
using C = vkit::Ili9341Command;

constexpr uint64_t kMs = 1'000'000;

struct RunCase {
  const char* name;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> setup;  // commands and their parameters
  size_t bytes;                                                 // data bytes after the set-up
  size_t first_run;                                             // bytes of the first run, the rest in a second
  bool record = true;
  bool reset = false;  // held in reset before the data
};

// The set-up, then `bytes` data bytes: one by one, or as two runs.
Ili9341 drive(const RunCase& c, bool runs) {
  Ili9341 p;
  p.record_commands = c.record;
  p.set_reset_line(false, 1000);
  p.set_reset_line(true, 20'000);
  uint64_t t = 200 * kMs;
  p.byte(false, static_cast<uint8_t>(C::SleepOut), 0, t);
  t += 130 * kMs;
  for (const auto& [code, params] : c.setup) {
    p.byte(false, code, 0, t);
    for (uint8_t b : params) p.byte(true, b, 0, t);
    t += 1000;
  }
  if (c.reset) p.set_reset_line(false, t);
  std::vector<uint8_t> data(c.bytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  if (runs) {
    p.data(data.data(), c.first_run);
    p.data(data.data() + c.first_run, data.size() - c.first_run);
  } else {
    for (uint8_t b : data) p.byte(true, b, 0, 0);
  }
  p.byte(false, static_cast<uint8_t>(C::Nop), 0, t + 1000);  // ends the last list
  return p;
}

class PanelRun : public testing::TestWithParam<RunCase> {};

TEST_P(PanelRun, SameAsTheBytesOneByOne) {
  const Ili9341 runs = drive(GetParam(), true), single = drive(GetParam(), false);
  for (unsigned row = 0; row < Ili9341::kRows; ++row)
    for (unsigned col = 0; col < Ili9341::kColumns; ++col)
      ASSERT_EQ(runs.native_pixel(col, row), single.native_pixel(col, row)) << col << "," << row;
  EXPECT_EQ(runs.write_position(), single.write_position());
  EXPECT_EQ(runs.window(), single.window());
  EXPECT_EQ(runs.bytes_received(), single.bytes_received());
  EXPECT_EQ(runs.pixels_written(), single.pixels_written());
  EXPECT_EQ(runs.pixels_dropped(), single.pixels_dropped());
  EXPECT_EQ(runs.generation(), single.generation());
  EXPECT_EQ(runs.command_notes(), single.command_notes());
  ASSERT_EQ(runs.commands().size(), single.commands().size());
  for (size_t i = 0; i < runs.commands().size(); ++i) {
    EXPECT_EQ(runs.commands()[i].param_count, single.commands()[i].param_count) << i;
    EXPECT_EQ(runs.commands()[i].params, single.commands()[i].params) << i;
  }
}

const std::vector<uint8_t> kWindow = {0x00, 0x05, 0x00, 0x0C};  // columns 5-12 (and pages 5-12)
const auto kCol = static_cast<uint8_t>(C::ColumnAddressSet), kPage = static_cast<uint8_t>(C::PageAddressSet);
const auto kWrite = static_cast<uint8_t>(C::MemoryWrite), kFormat = static_cast<uint8_t>(C::PixelFormatSet);

INSTANTIATE_TEST_SUITE_P(
    Runs, PanelRun,
    testing::Values(
        RunCase{"pixels_16_bit", {{kFormat, {0x55}}, {kCol, kWindow}, {kPage, kWindow}, {kWrite, {}}}, 300, 100},
        RunCase{"write_continued",
                {{kFormat, {0x55}}, {kCol, kWindow}, {kWrite, {}}, {static_cast<uint8_t>(C::WriteMemoryContinue), {}}},
                99,
                33},
        RunCase{"a_pixel_cut_in_two", {{kFormat, {0x55}}, {kWrite, {}}}, 301, 7},
        RunCase{"the_first_bytes_kept", {{kFormat, {0x55}}, {kWrite, {}}}, 40, 3},
        RunCase{"not_recorded", {{kFormat, {0x55}}, {kCol, kWindow}, {kWrite, {}}}, 200, 1, false},
        RunCase{"pixels_18_bit", {{kFormat, {0x66}}, {kCol, kWindow}, {kWrite, {}}}, 301, 150},
        RunCase{"no_pixel_format", {{kFormat, {0x11}}, {kWrite, {}}}, 20, 9},
        RunCase{"too_many_parameters", {{kCol, {}}}, 9, 2}, RunCase{"parameters_of_no_command", {{0xEE, {}}}, 5, 2},
        RunCase{"in_reset", {{kFormat, {0x55}}, {kWrite, {}}}, 30, 10, true, true}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
