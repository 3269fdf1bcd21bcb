// A scenario: the steps a test of a firmware takes on the virtual board, as its YAML file lists
// them (scenario_reader.hpp reads it, scenario_runner.hpp runs it). Every step keeps the line it
// was written on, so a failure names it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vkit/image.hpp"
#include "vkit/timing_checker.hpp"

namespace vkit::scenario {

// A pin as a step names it: a chip pin ("PA8") or a part's pin ({part-id: led1, pin: pin}),
// resolved to the chip pin it is wired to when the file is read.
struct PinName {
  char port = 'A';  // 'A'..'G'
  unsigned pin = 0;
  std::string part;          // the part whose pin it is, or empty
  std::string part_pin;      // that part's name for it
  std::string text() const;  // "PA8", or "led1.pin (PB0)"
};

// Runs the firmware for a time.
struct Delay {
  uint64_t ns = 0;
};
// A part's control set: a button's `pressed` 1 or 0.
struct SetControl {
  std::string part, control;
  int value = 0;
};
// A pin's voltage, for the ADCs, from now on.
struct SetAdc {
  PinName pin;
  double volts = 0;
};
// The touch pen on a touch controller: a tap of `ns` at (x, y), or one of press, move, release.
struct Touch {
  enum class Action { Tap, Press, Move, Release };
  std::string part;
  Action action = Action::Tap;
  int x = 0, y = 0;  // panel pixels
  uint64_t ns = 0;   // a tap's duration
};
// Bytes sent to a USART's receiver, back to back at the firmware's frame.
struct WriteSerial {
  unsigned usart = 1;
  std::string bytes;
};
// Waits until a USART has sent `text` (after what the last wait on it matched).
struct WaitSerial {
  unsigned usart = 1;
  std::string text;
  uint64_t timeout_ns = 0;
};
// A pin's level now, or the first moment it has it.
struct ExpectPin {
  PinName pin;
  bool value = false;
};
struct WaitPin {
  PinName pin;
  bool value = false;
  uint64_t timeout_ns = 0;
};
// What the panel shows: saved, compared with a reference picture, or both.
struct Region {
  int x = 0, y = 0, width = 0, height = 0;
};
struct TakeScreenshot {
  std::string part;
  std::string save_to;       // as the scenario gives it (relative to the current folder)
  std::string compare_with;  // as the scenario gives it
  std::string compare_path;  // where it was read from (relative to the scenario's folder)
  std::optional<Image> reference;
  std::array<int, 3> tolerance{};  // largest difference of red, green and blue (0..255)
  std::optional<Region> region;    // the part of the panel compared and saved
};
// No data-sheet timing note, no access to an unclocked block, no panel command note so far;
// `allowed` lists timing rules the firmware is known to break on purpose.
struct ExpectNoNotes {
  std::vector<TimingRule> allowed;
};

using Action = std::variant<Delay, SetControl, Touch, WriteSerial, WaitSerial, ExpectPin, WaitPin, TakeScreenshot,
                            ExpectNoNotes, SetAdc>;

struct Step {
  int line = 0;      // 1-based, in the scenario's file
  std::string name;  // the step's own `name`, or empty
  Action action;
  // "wait-serial 'ready'", "delay 500 ms", ...: how reports name the step.
  std::string describe() const;
};

struct Scenario {
  std::string file;  // as given
  std::string name;  // its `name`, or the file's name
  std::vector<Step> steps;
};

// The step's keyword as the file writes it ("wait-serial").
const char* keyword(const Action& action);
// "500 ms", "1.5 s", "250 us" (at most 3 decimals of the largest unit that keeps it 1 or more).
std::string format_duration(uint64_t ns);
// The names `expect-no-notes` takes in `allow` for the timing rules ("panel-serial-clock").
const char* rule_id(TimingRule rule);
std::optional<TimingRule> rule_from_id(const std::string& id);
std::vector<std::string> rule_ids();

}  // namespace vkit::scenario
