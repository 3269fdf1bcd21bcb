#include "scenario/scenario.hpp"

#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace vkit::scenario {

namespace {

struct RuleName {
  TimingRule rule;
  const char* id;
};
constexpr RuleName kRuleNames[] = {
    {TimingRule::ResetPulseTooShort, "panel-reset-pulse"},
    {TimingRule::CommandTooSoonAfterReset, "panel-command-after-reset"},
    {TimingRule::SleepOutTooSoonAfterReset, "panel-sleep-out-after-reset"},
    {TimingRule::CommandTooSoonAfterSleepOut, "panel-command-after-sleep-out"},
    {TimingRule::SleepInTooSoonAfterSleepOut, "panel-sleep-in-after-sleep-out"},
    {TimingRule::SleepOutTooSoonAfterSleepIn, "panel-sleep-out-after-sleep-in"},
    {TimingRule::CommandTooSoonAfterSoftwareReset, "panel-command-after-software-reset"},
    {TimingRule::SleepOutTooSoonAfterSoftwareReset, "panel-sleep-out-after-software-reset"},
    {TimingRule::WindowStartAboveEnd, "panel-window-start-above-end"},
    {TimingRule::SerialClockAboveWriteRating, "panel-serial-clock"},
    {TimingRule::SpiWriteWhileTxeLow, "spi-write-while-busy"},
    {TimingRule::PllSelectedBeforeReady, "pll-selected-before-ready"},
    {TimingRule::UsartBaudRateOff, "usart-baud-rate"},
    {TimingRule::TooFewFlashWaitStates, "flash-wait-states"},
    {TimingRule::ClockAboveMaximum, "clock-above-maximum"},
    {TimingRule::Apb1ClockAboveMaximum, "apb1-clock-above-maximum"},
};

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (unsigned char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\'' || c == '\\')
      (out += '\\') += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

std::string usart_name(unsigned n) {
  return (n <= 3 ? "USART" : "UART") + std::to_string(n);
}

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

std::string PinName::text() const {
  std::string chip = std::string("P") + port + std::to_string(pin);
  if (part.empty()) return chip;
  return part + "." + part_pin + " (" + chip + ")";
}

const char* keyword(const Action& action) {
  static constexpr const char* kWords[] = {"delay",           "set-control", "touch",    "write-serial",
                                           "wait-serial",     "expect-pin",  "wait-pin", "take-screenshot",
                                           "expect-no-notes", "set-adc"};
  return kWords[action.index()];
}

std::string format_duration(uint64_t ns) {
  struct Unit {
    uint64_t ns;
    const char* name;
  };
  static constexpr Unit kUnits[] = {{1'000'000'000ull, "s"}, {1'000'000ull, "ms"}, {1'000ull, "us"}, {1, "ns"}};
  for (const Unit& u : kUnits) {
    if (ns < u.ns && u.ns != 1) continue;
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ns) / static_cast<double>(u.ns));
    std::string t = text;
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    t += " ";
    t += u.name;
    return t;
  }
  return "0 ns";
}

namespace {

// Joined piece by piece: GCC 12 at -O3 warns falsely about a literal plus a string.
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view p : pieces) out += p;
  return out;
}

}  // namespace

std::string Step::describe() const {
  std::string what = keyword(action);
  what += std::visit(
      Overload{
          [](const Delay& d) {
            return join({" ", format_duration(d.ns)});
          },
          [](const SetControl& s) {
            return join({" ", s.part, ".", s.control, " = ", std::to_string(s.value)});
          },
          [](const Touch& t) {
            const std::string at = join({"(", std::to_string(t.x), ", ", std::to_string(t.y), ")"});
            switch (t.action) {
              case Touch::Action::Tap: return join({" ", at, " for ", format_duration(t.ns), " on ", t.part});
              case Touch::Action::Press: return join({" press ", at, " on ", t.part});
              case Touch::Action::Move: return join({" move to ", at, " on ", t.part});
              case Touch::Action::Release: return join({" release on ", t.part});
            }
            return std::string();
          },
          [](const WriteSerial& w) {
            return join({" ", quoted(w.bytes), " to ", usart_name(w.usart)});
          },
          [](const WaitSerial& w) {
            return join({" ", quoted(w.text), " on ", usart_name(w.usart), " within ", format_duration(w.timeout_ns)});
          },
          [](const ExpectPin& e) {
            return join({" ", e.pin.text(), " = ", e.value ? "1" : "0"});
          },
          [](const WaitPin& w) {
            return join({" ", w.pin.text(), " = ", w.value ? "1" : "0", " within ", format_duration(w.timeout_ns)});
          },
          [](const TakeScreenshot& s) {
            std::string t = join({" of ", s.part});
            if (!s.compare_with.empty()) t += join({" against ", s.compare_with});
            if (!s.save_to.empty()) t += join({" to ", s.save_to});
            return t;
          },
          [](const ExpectNoNotes&) { return std::string(); },
          [](const SetAdc& a) {
            char volts[32];
            std::snprintf(volts, sizeof volts, "%g", a.volts);
            return join({" ", a.pin.text(), " = ", volts, " V"});
          },
      },
      action);
  return name.empty() ? what : join({name, " (", what, ")"});
}

const char* rule_id(TimingRule rule) {
  for (const RuleName& r : kRuleNames)
    if (r.rule == rule) return r.id;
  return "?";
}

std::optional<TimingRule> rule_from_id(const std::string& id) {
  for (const RuleName& r : kRuleNames)
    if (id == r.id) return r.rule;
  return std::nullopt;
}

std::vector<std::string> rule_ids() {
  std::vector<std::string> ids;
  for (const RuleName& r : kRuleNames) ids.emplace_back(r.id);
  return ids;
}

}  // namespace vkit::scenario
