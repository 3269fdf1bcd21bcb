#include "scenario/scenario_runner.hpp"

#include <cstdio>
#include <deque>

#include "board/board.hpp"
#include "record/png_writer.hpp"
#include "scenario/screenshot.hpp"

namespace vkit::scenario {

// The other end of a USART the scenario uses: it keeps what the firmware sent and hands over
// what write-serial steps give, back to back at the firmware's frame.
class SerialTap final : public SerialLine {
 public:
  explicit SerialTap(bool writes) : writes_(writes) {}
  void sent(uint16_t data, uint64_t) override { output += static_cast<char>(data & 0xFF); }
  size_t take(uint8_t* out, size_t max) override {
    size_t n = 0;
    for (; n < max && !pending.empty(); ++n) {
      out[n] = pending.front();
      pending.pop_front();
    }
    return n;
  }
  // A scenario that writes to this USART keeps it asking for input; one that only reads never
  // has it ask.
  bool more() const override { return writes_; }

  std::string output;  // everything the firmware sent
  size_t matched = 0;  // where the next wait-serial starts looking
  std::deque<uint8_t> pending;

 private:
  bool writes_;
};

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// A text as a report shows it: escapes for what is not printable, the end kept when long.
std::string shown(const std::string& text, size_t keep = 160) {
  std::string s = text.size() > keep ? text.substr(text.size() - keep) : text;
  std::string out = text.size() > keep ? "..." : "";
  for (unsigned char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '"' || c == '\\')
      (out += '\\') += static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return "\"" + out + "\"";
}

std::string colour(uint32_t rgb) {
  char t[16];
  std::snprintf(t, sizeof t, "#%06X", rgb & 0xFFFFFFu);
  return t;
}

std::string seconds(uint64_t ns) {
  char t[32];
  std::snprintf(t, sizeof t, "%.6f s", static_cast<double>(ns) * 1e-9);
  return t;
}

}  // namespace

bool ScenarioResult::passed() const {
  for (const auto& s : steps)
    if (s.outcome != StepResult::Outcome::Passed) return false;
  return true;
}

int ScenarioResult::failed_step() const {
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i].outcome == StepResult::Outcome::Failed) return static_cast<int>(i);
  return -1;
}

ScenarioRunner::ScenarioRunner(Board& board, const Scenario& scenario, PartControls* parts)
    : board_(board), scenario_(scenario), parts_(parts) {
  std::array<int, 5> use{};  // 1: read, 2: written to
  for (const Step& s : scenario.steps) {
    if (const auto* w = std::get_if<WriteSerial>(&s.action)) use[w->usart - 1] |= 2;
    if (const auto* w = std::get_if<WaitSerial>(&s.action)) use[w->usart - 1] |= 1;
  }
  for (unsigned n = 1; n <= 5; ++n) {
    if (!use[n - 1]) continue;
    taps_[n - 1] = std::make_unique<SerialTap>((use[n - 1] & 2) != 0);
    board_.connect_serial(n, taps_[n - 1].get());
  }
}

ScenarioRunner::~ScenarioRunner() {
  for (unsigned n = 1; n <= 5; ++n)
    if (taps_[n - 1]) board_.connect_serial(n, nullptr);
}

std::string ScenarioRunner::serial_output(unsigned n) const {
  return n >= 1 && n <= 5 && taps_[n - 1] ? taps_[n - 1]->output : std::string();
}

bool ScenarioRunner::advance(uint64_t ns, const std::function<bool()>& done, std::string& why) {
  if (board_.halted()) {
    why = "the firmware had stopped before: " + board_.last_stop().message;
    return false;
  }
  const uint64_t end = board_.clock().now_ns() + ns;
  while (board_.clock().now_ns() < end) {
    if (done && done()) return true;
    const uint64_t now = board_.clock().now_ns();
    const uint64_t slice = done ? std::min(kLookNs, end - now) : end - now;
    const StopReport rep = board_.run_for_ns(slice);
    if (rep.reason != StopReason::TimeLimit) {
      why = "the firmware stopped at " + seconds(board_.clock().now_ns()) + ": " + rep.message;
      return false;
    }
  }
  return true;
}

bool ScenarioRunner::run_step(const Step& step, std::string& why) {
  auto level_text = [this](const PinName& p) {
    const PinState s = board_.gpio(p.port).pin(p.pin);
    return std::string(s.level ? "1" : "0") + " (" + to_string(s.mode) + ")";
  };
  return std::visit(
      Overload{
          [&](const Delay& d) { return advance(d.ns, nullptr, why); },
          [&](const SetControl& s) {
            if (!parts_) return why = "the board has no parts to control", false;
            parts_->set_pressed(s.part, s.value != 0);
            return true;
          },
          [&](const SetAdc& a) {
            board_.chip().sync_lazy_models(board_.clock().now());  // what was sampled before keeps its value
            board_.chip().analog.set_from(a.pin.port, a.pin.pin, board_.clock().now_ns(), a.volts);
            return true;
          },
          [&](const Touch& t) {
            if (!parts_) return why = "the board has no touch controller", false;
            switch (t.action) {
              case Touch::Action::Tap:
                parts_->touch(t.part, t.x, t.y);
                if (!advance(t.ns, nullptr, why)) return false;
                parts_->release(t.part);
                return true;
              case Touch::Action::Press:
              case Touch::Action::Move: parts_->touch(t.part, t.x, t.y); return true;
              case Touch::Action::Release: parts_->release(t.part); return true;
            }
            return true;
          },
          [&](const WriteSerial& w) {
            for (char c : w.bytes) taps_[w.usart - 1]->pending.push_back(static_cast<uint8_t>(c));
            return true;
          },
          [&](const WaitSerial& w) {
            SerialTap& tap = *taps_[w.usart - 1];
            size_t found = std::string::npos;
            const auto seen = [&] { return (found = tap.output.find(w.text, tap.matched)) != std::string::npos; };
            if (!advance(w.timeout_ns, seen, why)) return false;
            if (found == std::string::npos && !seen()) {
              const std::string since = tap.output.substr(tap.matched);
              why = "not seen within " + format_duration(w.timeout_ns) + "; " +
                    (since.empty() ? std::string("nothing was sent") : "sent since the last match: " + shown(since));
              return false;
            }
            tap.matched = found + w.text.size();
            return true;
          },
          [&](const ExpectPin& e) {
            if (board_.gpio(e.pin.port).pin(e.pin.pin).level == e.value) return true;
            why = e.pin.text() + " is " + level_text(e.pin) + ", expected " + (e.value ? "1" : "0");
            return false;
          },
          [&](const WaitPin& w) {
            const auto reached = [&] { return board_.gpio(w.pin.port).pin(w.pin.pin).level == w.value; };
            if (!advance(w.timeout_ns, reached, why)) return false;
            if (reached()) return true;
            why = w.pin.text() + " stayed " + level_text(w.pin) + " for " + format_duration(w.timeout_ns);
            return false;
          },
          [&](const TakeScreenshot& s) {
            const Image screen = crop(parts_ ? parts_->screen(s.part) : board_.panel().visible(), s.region);
            if (!s.save_to.empty()) write_png(screen, s.save_to);
            if (!s.reference) return true;
            const Difference d = compare(screen, *s.reference, s.tolerance);
            if (d.pixels == 0) return true;
            const int ox = s.region ? s.region->x : 0, oy = s.region ? s.region->y : 0;
            why = std::to_string(d.pixels) + " pixel" + (d.pixels == 1 ? "" : "s") + " of " +
                  std::to_string(screen.width * screen.height) + " differ from " + s.compare_path +
                  " by more than the tolerance (" + std::to_string(s.tolerance[0]) + ", " +
                  std::to_string(s.tolerance[1]) + ", " + std::to_string(s.tolerance[2]) + "); the first at (" +
                  std::to_string(ox + d.x) + ", " + std::to_string(oy + d.y) + "): " + colour(d.seen) +
                  " on the panel, " + colour(d.expected) + " expected; the largest channel difference is " +
                  std::to_string(d.largest);
            return false;
          },
          [&](const ExpectNoNotes& e) {
            std::vector<std::string> notes;
            for (const std::string& n : board_.notes()) notes.push_back("note: " + n);
            for (const TimingNote& n : board_.timing_notes()) {
              bool allowed = false;
              for (TimingRule r : e.allowed) allowed = allowed || r == n.rule;
              if (!allowed) notes.push_back("timing (" + std::string(rule_id(n.rule)) + "): " + describe(n));
            }
            for (const std::string& n : board_.panel().command_notes()) notes.push_back("panel: " + n);
            if (notes.empty()) return true;
            why = std::to_string(notes.size()) + (notes.size() == 1 ? " note" : " notes") + " so far: " + notes[0];
            for (size_t i = 1; i < notes.size() && i < 3; ++i) why += "; " + notes[i];
            if (notes.size() > 3) why += "; ...";
            return false;
          },
      },
      step.action);
}

ScenarioResult ScenarioRunner::run() {
  ScenarioResult result;
  result.steps.resize(scenario_.steps.size());
  for (size_t i = 0; i < scenario_.steps.size(); ++i) {
    StepResult& r = result.steps[i];
    r.start_ns = board_.clock().now_ns();
    std::string why;
    const bool ok = run_step(scenario_.steps[i], why);
    r.end_ns = board_.clock().now_ns();
    r.outcome = ok ? StepResult::Outcome::Passed : StepResult::Outcome::Failed;
    r.message = why;
    if (!ok) break;
  }
  return result;
}

}  // namespace vkit::scenario
