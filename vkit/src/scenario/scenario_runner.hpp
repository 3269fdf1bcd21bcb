// Runs a scenario's steps in order on a board, in virtual time: a step that waits runs the
// firmware and looks at what it waits for every kLookNs of virtual time, so a scenario gives the
// same result, to the cycle, on any machine. The first step that fails ends the scenario; the
// steps after it are not run.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scenario/scenario.hpp"
#include "vkit/image.hpp"

namespace vkit {
class Board;
}

namespace vkit::scenario {

// What steps do to the board's parts (buttons, touch controllers, panels), by part id.
class PartControls {
 public:
  virtual ~PartControls() = default;
  virtual void set_pressed(const std::string& id, bool pressed) = 0;
  // The pen down at (x, y) in panel pixels, or moved there while down.
  virtual void touch(const std::string& id, int x, int y) = 0;
  virtual void release(const std::string& id) = 0;
  // What the panel shows.
  virtual Image screen(const std::string& id) const = 0;
};

struct StepResult {
  enum class Outcome { Passed, Failed, NotRun };
  Outcome outcome = Outcome::NotRun;
  std::string message;                // what was seen, for a failure
  uint64_t start_ns = 0, end_ns = 0;  // virtual time
};

struct ScenarioResult {
  std::vector<StepResult> steps;  // one per step of the scenario
  bool passed() const;
  // The failing step's index, or -1.
  int failed_step() const;
};

class SerialTap;

class ScenarioRunner {
 public:
  // How often a waiting step looks at what it waits for (virtual time).
  static constexpr uint64_t kLookNs = 100'000;

  // `parts` may be null when the scenario names none. The board must outlive the runner, which
  // connects itself to the USARTs the scenario uses.
  ScenarioRunner(Board& board, const Scenario& scenario, PartControls* parts);
  ~ScenarioRunner();
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  // Runs every step (throws OutputError when a screenshot cannot be written).
  ScenarioResult run();
  // Runs one step; false with `why` set when it failed.
  bool run_step(const Step& step, std::string& why);
  // What USART n sent so far (1..5; empty for one the scenario does not use).
  std::string serial_output(unsigned n) const;

 private:
  // Runs the firmware for `ns` or until `done` holds (looked at every kLookNs); false with `why`
  // set when the firmware stopped.
  bool advance(uint64_t ns, const std::function<bool()>& done, std::string& why);
  Board& board_;
  const Scenario& scenario_;
  PartControls* parts_;
  std::array<std::unique_ptr<SerialTap>, 5> taps_;
};

}  // namespace vkit::scenario
