// What the core does per panel byte, counted, not timed: register reads and block starts (the
// block hook's calls) for a full-panel clear through the byte writers, the streamed clear (16-bit
// frames through DMA1) and the demo's first 3 virtual seconds, each against its limit; the
// bench fails when a count grows past it, or when the share of block starts the run loop runs
// itself falls below its floor. Each load also runs without the native loops and
// without fast-forwarding at all, and the three runs' traces and screens must be the same.
//
// Usage: vkit_count_bench [FIRMWARE.elf]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

struct Load {
  const char* name;
  std::function<void(vkit::Harness&)> prepare;  // not counted
  std::function<void(vkit::Harness&)> run;      // counted
  double max_reads, max_blocks;                 // per panel byte
  double min_native;                            // share of the block starts run natively
};

void boot(vkit::Harness& h) {
  h.prepare_memory();
  h.call("SystemInit");
  h.call("delay_init", {72});
  h.call("Lcd_Init");
}

struct Seen {
  vkit::PollForwarder::Counts counts;
  uint64_t bytes = 0;
  std::vector<vkit::TraceEntry> trace;
  vkit::Image screen;
  uint64_t cycles = 0;
};

Seen observe(const std::string& elf, const Load& load, bool fast, bool native) {
  vkit::Options o;
  o.fast_forward = fast;
  o.native_loops = native;
  vkit::Harness h(elf, o);
  if (load.prepare) load.prepare(h);
  const auto c0 = h.board().run_counts();
  const uint64_t b0 = h.bytes_sent();
  load.run(h);
  const auto c1 = h.board().run_counts();
  Seen s;
  s.counts.register_reads = c1.register_reads - c0.register_reads;
  s.counts.register_writes = c1.register_writes - c0.register_writes;
  s.counts.block_starts = c1.block_starts - c0.block_starts;
  s.counts.jumps = c1.jumps - c0.jumps;
  s.counts.native_blocks = c1.native_blocks - c0.native_blocks;
  s.bytes = h.bytes_sent() - b0;
  s.trace = h.trace();
  s.screen = h.screen();
  s.cycles = h.cycles();
  return s;
}

bool same(const Seen& a, const Seen& b) {
  if (a.cycles != b.cycles || a.trace.size() != b.trace.size() || !(a.screen == b.screen)) return false;
  for (size_t i = 0; i < a.trace.size(); ++i)
    if (a.trace[i].cycle != b.trace[i].cycle || a.trace[i].byte != b.trace[i].byte ||
        a.trace[i].is_data != b.trace[i].is_data)
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string elf = argc > 1 ? argv[1] : KIT_FIRMWARE_ELF;
  if (!std::filesystem::exists(elf)) {
    std::fprintf(stderr, "vkit_count_bench: no firmware image at %s; build the firmware first\n", elf.c_str());
    return 2;
  }
  // The limits: the counts measured when they were set, with a little room.
  const std::vector<Load> loads = {
      {"Lcd_Clear x2", boot,
       [](vkit::Harness& h) {
         h.call("Lcd_Clear", {0x1234});
         h.call("Lcd_Clear", {0xFFFF});
       },
       3.01, 2.51, 0.99},
      {"Lcd_Clear_Fast x2", boot,
       [](vkit::Harness& h) {
         h.call("Lcd_Clear_Fast", {0x1234});
         h.call("Lcd_Clear_Fast", {0xFFFF});
       },
       0.51, 0.51, 0.0},
      {"demo, 3 s", nullptr, [](vkit::Harness& h) { h.run_for(3.0); }, 3.02, 2.56, 0.75},
  };
  bool ok = true;
  std::printf("%-20s %12s %12s %12s %10s %8s %8s  %s\n", "load", "panel bytes", "reads/byte", "blocks/byte", "jumps",
              "native", "limit", "without native loops, without fast-forward");
  for (const Load& l : loads) {
    const Seen fast = observe(elf, l, true, true);
    const Seen emulated = observe(elf, l, true, false);
    const Seen plain = observe(elf, l, false, false);
    const double bytes = fast.bytes ? static_cast<double>(fast.bytes) : 1.0;
    const double reads = static_cast<double>(fast.counts.register_reads) / bytes;
    const double blocks = static_cast<double>(fast.counts.block_starts) / bytes;
    const bool identical = same(fast, emulated) && same(fast, plain);
    // The share of block starts the run loop ran itself.
    const double native = fast.counts.block_starts ? static_cast<double>(fast.counts.native_blocks) /
                                                         static_cast<double>(fast.counts.block_starts)
                                                   : 0.0;
    const bool within = reads <= l.max_reads && blocks <= l.max_blocks && native >= l.min_native;
    std::printf("%-20s %12llu %12.3f %12.3f %10llu %7.1f%% %8s  %s (%.3f reads/byte)\n", l.name,
                static_cast<unsigned long long>(fast.bytes), reads, blocks,
                static_cast<unsigned long long>(fast.counts.jumps), 100.0 * native, within ? "ok" : "MISSED",
                identical ? "identical trace, cycles and screen" : "DIFFERENT",
                static_cast<double>(plain.counts.register_reads) / bytes);
    if (!within)
      std::fprintf(stderr,
                   "vkit_count_bench: %s: %.3f reads and %.3f block starts a byte, limits %.2f and %.2f; %.1f%% of "
                   "the block starts native, floor %.0f%%\n",
                   l.name, reads, blocks, l.max_reads, l.max_blocks, 100.0 * native, 100.0 * l.min_native);
    ok = ok && within && identical;
  }
  return ok ? 0 : 1;
}
