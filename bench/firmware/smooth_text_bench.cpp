// The anti-aliased streamed text drawer on the virtual kit, per 16 x 16 glyph at 4 bits a
// pixel, against the wire time of its bytes (wire_ratio; 1.00 is the link's limit):
//   Arg 0  ten glyphs of the smooth_text example's own tables (ink, background and their edge)
//   Arg 1  ten glyphs whose every pixel has another level than its neighbour (a blend each)
#include <string>
#include <vector>

#include "drawing_bench.hpp"

namespace {

using namespace bench;

constexpr uint32_t kFont = kScratch, kString = kScratch + 0x40, kTable = kScratch + 0x80;

void BM_Smooth16x16(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  auto h = ready_board(SMOOTH_TEXT_ELF);
  uint32_t font = h.address_of("smooth16");
  if (busy) {
    // One entry B0 A1: rows of 8 bytes, levels 0, 1, 2, ... 15 repeating along each row.
    std::vector<uint8_t> entry = {0xB0, 0xA1, 0};
    for (int i = 0; i < 16 * 8; ++i) entry.push_back(uint8_t(((2 * i) % 16) << 4 | ((2 * i + 1) % 16)));
    h.write_bytes(kTable, entry);
    h.write32(kFont, h.read32(font));
    h.write32(kFont + 4, kTable);
    h.write32(kFont + 8, 1);
    h.write_bytes(kFont + 12, {16, 4, 0, 0});
    font = kFont;
  }
  // 平滑字体 in GBK, the example's glyphs; or B0 A1 ten times.
  const std::string glyphs = busy ? "\xB0\xA1" : "\xC6\xBD\xBB\xAC\xD7\xD6\xCC\xE5";
  std::string text;
  while (text.size() < 20) text += glyphs;
  text.resize(20);
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  h.write_bytes(kString, bytes);
  measure(state, h,
          [&] {
            h.call("Gui_DrawFont_Smooth_Fast", {0, 0, 0x2945, 0xFFFF, kString, font});
          },
          10, {"bytes_per_px", 256});
  state.SetLabel(busy ? "a new level every pixel" : "the example's glyphs");
}
BENCHMARK(BM_Smooth16x16)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
