#include "demo_run.hpp"

#include <cstdio>
#include <stdexcept>

#include <board/board.hpp>

namespace demotest {

namespace {

constexpr uint32_t kPanelBytes = kPanelPixels * 2;
constexpr uint8_t kColumnSet = code(Ili9341Command::ColumnAddressSet), kPageSet = code(Ili9341Command::PageAddressSet),
                  kMemoryWrite = code(Ili9341Command::MemoryWrite);

// What the module showed when a wait started.
struct Capture {
  uint64_t start_cycle;
  uint64_t bytes_sent;
  Frame frame;
  vkit::Image visible;
  bool backlight;
  vkit::PinState led;
  uint64_t dropped;
};

Frame frame_of(const vkit::Harness& h) {
  Frame f(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      f[static_cast<size_t>(y) * kWidth + x] = h.panel().pixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
  return f;
}

vkit::Options options() {
  vkit::Options o;
  o.record_trace = false;  // the panel's command record is enough, and much smaller
  o.record_commands = true;
  return o;
}

void expect_stop(const vkit::StopReport& stop, vkit::StopReason reason) {
  if (stop.reason != reason) throw std::runtime_error("demo run stopped early: " + stop.message);
}

}  // namespace

uint32_t Hold::ms() const {
  uint32_t total = 0;
  for (uint32_t load : loads) total += load / kTicksPerMs;
  return total;
}

std::string Hold::text() const {
  std::string s = "hold ";
  for (size_t i = 0; i < loads.size(); ++i) {
    if (i) s += "+";
    s += loads[i] % kTicksPerMs == 0 ? std::to_string(loads[i] / kTicksPerMs) : std::to_string(loads[i]) + " ticks";
  }
  return s;
}

std::string Fill::text() const {
  char s[64];
  std::snprintf(s, sizeof s, "fill %04X", colour);
  std::string t = s;
  if (bytes != kPanelBytes) t += " + " + std::to_string(bytes - kPanelBytes) + " bytes";
  return t;
}

DemoRun::DemoRun(unsigned count, const std::string& elf) : h(elf, options()) {
  std::vector<Capture> captures;
  h.board().on_wait = [&](const vkit::SysTickWait& w, uint64_t) {
    captures.push_back({w.start_cycle, h.bytes_sent(), frame_of(h), h.screen(), h.panel().backlight(), h.pin(9),
                        h.panel().pixels_dropped()});
  };

  std::vector<uint64_t> starts;
  expect_stop(h.run_until("Lcd_Init", 1.0), vkit::StopReason::ReachedSymbol);
  starts.push_back(h.cycles());
  for (unsigned n = 0; n < count; ++n) {
    expect_stop(h.run_for(1e-6), vkit::StopReason::TimeLimit);  // off the entry
    expect_stop(h.run_until("Lcd_Init", 30.0), vkit::StopReason::ReachedSymbol);
    starts.push_back(h.cycles());
  }
  h.board().on_wait = nullptr;
  hclk = h.hclk_hz();
  glyphs = GlyphTables::load(h);

  const auto& waits = h.waits();
  if (waits.size() != captures.size()) throw std::runtime_error("waits and captures disagree");

  cycles.resize(count);
  for (unsigned n = 0; n < count; ++n) {
    cycles[n].begin = starts[n];
    cycles[n].end = starts[n + 1];
  }
  auto cycle_of = [&](uint64_t at) -> Cycle* {
    for (auto& c : cycles)
      if (at >= c.begin && at < c.end) return &c;
    return nullptr;
  };

  for (size_t i = 0; i < captures.size(); ++i) {
    Cycle* c = cycle_of(captures[i].start_cycle);
    if (!c) continue;
    const auto& w = waits[i];
    const uint64_t end = w.start_cycle + w.enabled_ticks * w.cycles_per_tick;
    const bool joins = i > 0 && !c->holds.empty() && captures[i - 1].bytes_sent == captures[i].bytes_sent &&
                       cycle_of(captures[i - 1].start_cycle) == c;
    if (!joins) {
      Hold hold;
      hold.start_cycle = w.start_cycle;
      hold.frame = std::move(captures[i].frame);
      hold.visible = std::move(captures[i].visible);
      hold.backlight = captures[i].backlight;
      hold.led = captures[i].led;
      hold.dropped = captures[i].dropped;
      c->holds.push_back(std::move(hold));
    }
    Hold& hold = c->holds.back();
    hold.loads.push_back(w.load);
    hold.ticks.push_back(w.ticks_to_flag);
    hold.end_cycle = end;
  }

  for (const auto& cmd : h.panel().commands()) {
    if (cmd.code != kMemoryWrite || cmd.param_count < kPanelBytes) continue;
    if (Cycle* c = cycle_of(cmd.cycle)) {
      c->fills.push_back({cmd.cycle, static_cast<uint16_t>(cmd.params[0] << 8 | cmd.params[1]), cmd.param_count});
    }
  }

  for (auto& c : cycles) {
    size_t f = 0, k = 0;
    while (f < c.fills.size() || k < c.holds.size()) {
      if (k == c.holds.size() || (f < c.fills.size() && c.fills[f].cycle < c.holds[k].start_cycle))
        c.events.push_back(c.fills[f++].text());
      else
        c.events.push_back(c.holds[k++].text());
    }
  }
}

std::vector<PointWrite> DemoRun::point_writes(uint64_t from, uint64_t to) const {
  std::vector<PointWrite> out;
  uint16_t x = 0, y = 0;
  for (const auto& cmd : h.panel().commands()) {
    if (cmd.cycle < from || cmd.cycle >= to) continue;
    const auto value = static_cast<uint16_t>(cmd.params[0] << 8 | cmd.params[1]);
    if (cmd.code == kColumnSet) x = value;
    if (cmd.code == kPageSet) y = value;
    if (cmd.code == kMemoryWrite && cmd.param_count == 2) out.push_back({cmd.cycle, x, y, value});
  }
  return out;
}

std::unique_ptr<DemoRun> DemoTest::run_;

void DemoTest::SetUpTestSuite() {
  if (!run_) run_ = std::make_unique<DemoRun>(2);
}

const Hold& DemoTest::hold(Screen s, size_t cycle_index) {
  const auto& holds = cycle(cycle_index).holds;
  if (holds.size() != kScreens) throw std::runtime_error("the cycle has " + std::to_string(holds.size()) + " screens");
  return holds[s];
}

}  // namespace demotest
