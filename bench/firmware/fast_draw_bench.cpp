// The streamed drawers against the wire and against the point-write drawers, run on the
// virtual kit. Counters, per drawn item:
//   virtual_us    virtual time of the drawing
//   bus_bytes     bytes on the panel bus
//   bytes_per_px  bus bytes per pixel drawn
//   wire_ratio    virtual time / wire time of those bytes at 18 MHz (8 serial clocks a byte):
//                 1.00 is the physical limit of the link
// and for the demo's text screen, the drawing time of the default image against the image
// built with TARNWICK_FAST_DRAW. The wall time Google Benchmark prints is the simulator's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <board/board.hpp>
#include <vkit/harness.hpp>

#include "compressed_pictures.hpp"
#include "drawing_bench.hpp"

namespace {

using bench::kScratch;
using bench::measure;
using bench::ready_board;
constexpr double kClearWireUs = 153600 * bench::kByteWireNs / 1e3;  // the 68.27 ms of a full clear's pixels

void BM_ClearDma(benchmark::State& state) {
  auto h = ready_board();
  measure(state, h, [&] { h.call("Lcd_Clear_Fast", {0x07E0}); }, 1, {"bytes_per_px", 76800});
  state.counters["vs_68.27ms"] = state.counters["virtual_us"] / kClearWireUs;
}
BENCHMARK(BM_ClearDma)->Iterations(3)->Unit(benchmark::kMillisecond);

// 240 x 320 plain picture: the image's picture, read as 16-bit values (byte-swapped colours,
// the same cost), and the demo's own byte stream of it.
void BM_Pic565FullPanelFast(benchmark::State& state) {
  auto h = ready_board();
  const uint32_t pic = h.address_of("gImage_123");
  measure(state, h, [&] { h.call("Gui_DrawPic565_Fast", {0, 0, 240, 320, pic}); }, 1, {"bytes_per_px", 76800});
  state.counters["vs_68.27ms"] = state.counters["virtual_us"] / kClearWireUs;
}
BENCHMARK(BM_Pic565FullPanelFast)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PictureBytesDma(benchmark::State& state) {
  auto h = ready_board();
  const uint32_t pic = h.address_of("gImage_123");
  measure(state, h, [&] { h.call("Lcd_WriteBytes", {pic, 153600}); }, 1, {"bytes_per_px", 76800});
  state.counters["vs_68.27ms"] = state.counters["virtual_us"] / kClearWireUs;
}
BENCHMARK(BM_PictureBytesDma)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PicRLEFullPanelFast(benchmark::State& state) {
  auto h = ready_board();
  const auto pic = bench::compressed_picture(state.range(0) != 0);
  h.write_bytes(kScratch, pic);
  measure(state, h,
          [&] {
            h.call("Gui_DrawPicRLE_Fast", {0, 0, kScratch, uint32_t(pic.size())});
          },
          1, {"bytes_per_px", 76800});
  state.counters["vs_68.27ms"] = state.counters["virtual_us"] / kClearWireUs;
  state.SetLabel(state.range(0) ? "busy: singles and short runs" : "colour bars");
}
BENCHMARK(BM_PicRLEFullPanelFast)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Ten opaque 16 x 16 glyphs of hz16 in one string, per glyph; Arg 1 the point-write drawer.
void BM_Gbk16x16Opaque(benchmark::State& state) {
  auto h = ready_board();
  std::string text;
  const uint32_t a = h.address_of("hz16");
  for (int i = 0; i < 10; ++i) text += {char(h.read8(a)), char(h.read8(a + 1))};
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  h.write_bytes(kScratch, bytes);
  const char* drawer = state.range(0) ? "Gui_DrawFont_GBK16" : "Gui_DrawFont_GBK16_Fast";
  measure(state, h, [&] { h.call(drawer, {0, 0, 0xF800, 0x001F, kScratch}); }, 10, {"bytes_per_px", 256});
  state.SetLabel(drawer);
}
BENCHMARK(BM_Gbk16x16Opaque)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

// The demo's text screen (its clear and its eight lines), from the end of the hold before it
// to the start of its own hold, in the default image and in the TARNWICK_FAST_DRAW one.
double text_screen_ms(const char* elf, double* texts_ms) {
  vkit::Options options;
  options.record_trace = false;
  options.record_commands = true;
  vkit::Harness h(elf, options);
  constexpr uint32_t kTextHoldLoad = 1500 * 9000;  // the text screen's first 1500 ms wait
  uint64_t previous_end = 0, drawing = 0, start = 0;
  bool found = false;
  h.board().on_wait = [&](const vkit::SysTickWait& w, uint64_t) {
    if (found) return;
    if (w.load == kTextHoldLoad) {
      found = true;
      drawing = w.start_cycle - previous_end;
      start = previous_end;
      return;
    }
    previous_end = w.start_cycle + w.expected_ticks * w.cycles_per_tick;
  };
  while (!found && h.run_for(0.5).ok()) {
  }
  h.board().on_wait = nullptr;
  // The texts alone: from the first command after the clear's memory write on.
  uint64_t clear_end = start;
  const auto& commands = h.panel().commands();
  for (size_t i = 0; i + 1 < commands.size(); ++i)
    if (commands[i].cycle >= start && commands[i].code == 0x2C && commands[i].param_count >= 153600) {
      clear_end = commands[i + 1].cycle;
      break;
    }
  *texts_ms = double(start + drawing - clear_end) * 1e3 / h.hclk_hz();
  return double(drawing) * 1e3 / h.hclk_hz();
}

void BM_DemoTextScreen(benchmark::State& state) {
  double plain = 0, fast = 0, plain_texts = 0, fast_texts = 0;
  for (auto _ : state) {
    plain = text_screen_ms(KIT_FIRMWARE_ELF, &plain_texts);
    fast = text_screen_ms(KIT_FAST_FIRMWARE_ELF, &fast_texts);
  }
  state.counters["default_ms"] = plain;
  state.counters["fast_ms"] = fast;
  state.counters["speedup"] = plain / fast;
  state.counters["texts_default_ms"] = plain_texts;
  state.counters["texts_fast_ms"] = fast_texts;
  state.counters["texts_speedup"] = plain_texts / fast_texts;
}
BENCHMARK(BM_DemoTextScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
