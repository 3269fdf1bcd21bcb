// Virtual time and bus bytes of the firmware's drawing paths, run on the virtual kit.
//
// Counters (per drawn item): virtual_us, bus_bytes, and wire_ratio = virtual time / the wire
// time of the item's bytes at 18 MHz (8 serial clocks per byte). For text, point_write_ratio
// compares the bytes with the point-write cost of the cell (9 bytes per pixel). The wall time
// Google Benchmark prints is the simulator's, not the firmware's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vkit/harness.hpp>

#include "compressed_pictures.hpp"
#include "drawing_bench.hpp"

namespace {

using bench::kScratch;
using bench::measure;
using bench::ready_board;

void BM_LcdClear(benchmark::State& state) {
  auto h = ready_board();
  measure(
      state, h, [&] { h.call("Lcd_Clear", {0x07E0}); }, 1);
  // Against the 153 600 pixel bytes alone (68.27 ms), the window commands left out.
  state.counters["vs_68.27ms"] = state.counters["virtual_us"] / 68266.67;
}
BENCHMARK(BM_LcdClear)->Iterations(5)->Unit(benchmark::kMillisecond);

// A double-byte code of the table (the first glyph entry), or a code without an entry.
std::string first_code(vkit::Harness& h, const char* table) {
  const uint32_t a = h.address_of(table);
  if (h.read8(a) >= 0x80) return {char(h.read8(a)), char(h.read8(a + 1))};
  return "\xB0\xA1";
}

void draw_text(vkit::Harness& h, const char* drawer, const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  h.write_bytes(kScratch, bytes);
  h.call(drawer, {0, 0, 0xF800, 0x001F, kScratch});
}

void BM_Ascii8x16(benchmark::State& state) {
  auto h = ready_board();
  const std::string text(10, 'W');
  measure(state, h, [&] { draw_text(h, "Gui_DrawFont_GBK16", text); }, 10, {"point_write_ratio", 128 * 9});
}
BENCHMARK(BM_Ascii8x16)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Gbk16x16(benchmark::State& state) {
  auto h = ready_board();
  std::string text;
  for (int i = 0; i < 10; ++i) text += first_code(h, "hz16");
  measure(state, h, [&] { draw_text(h, "Gui_DrawFont_GBK16", text); }, 10, {"point_write_ratio", 256 * 9});
  state.SetLabel(h.read8(h.address_of("hz16")) >= 0x80 ? "glyph of hz16" : "no glyph in hz16");
}
BENCHMARK(BM_Gbk16x16)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Gbk24x24(benchmark::State& state) {
  auto h = ready_board();
  std::string text;
  for (int i = 0; i < 9; ++i) text += first_code(h, "hz24");
  measure(state, h, [&] { draw_text(h, "Gui_DrawFont_GBK24", text); }, 9, {"point_write_ratio", 576 * 9});
  state.SetLabel(h.read8(h.address_of("hz24")) >= 0x80 ? "glyph of hz24" : "no glyph in hz24");
}
BENCHMARK(BM_Gbk24x24)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Num32(benchmark::State& state) {
  auto h = ready_board();
  measure(state, h,
          [&] {
            for (uint32_t n = 0; n < 10; ++n)
              h.call("Gui_DrawFont_Num32", {40 * (n % 3), 32 * (n / 3), 0xF800, 0xEF7D, n});
          },
          10, {"point_write_ratio", 1024 * 9});
}
BENCHMARK(BM_Num32)->Iterations(5)->Unit(benchmark::kMillisecond);

// 240 x 320 plain picture: the image's own picture, read as 16-bit values (the colours come
// out byte-swapped, the cost is the same).
void BM_Pic565FullPanel(benchmark::State& state) {
  auto h = ready_board();
  const uint32_t pic = h.address_of("gImage_123");
  measure(
      state, h,
      [&] {
        h.call("Gui_DrawPic565", {0, 0, 240, 320, pic});
      },
      1);
  state.counters["vs_68.27ms"] = state.counters["virtual_us"] / 68266.67;
}
BENCHMARK(BM_Pic565FullPanel)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PicRLEFullPanel(benchmark::State& state) {
  auto h = ready_board();
  const auto pic = bench::compressed_picture(state.range(0) != 0);
  h.write_bytes(kScratch, pic);
  measure(
      state, h,
      [&] {
        h.call("Gui_DrawPicRLE", {0, 0, kScratch, uint32_t(pic.size())});
      },
      1);
  state.counters["vs_68.27ms"] = state.counters["virtual_us"] / 68266.67;
  state.counters["array_bytes"] = double(pic.size());
  state.SetLabel(state.range(0) ? "busy: singles and short runs" : "colour bars");
}
BENCHMARK(BM_PicRLEFullPanel)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
