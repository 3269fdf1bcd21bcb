// The models that keep time on their own, from the moment the firmware starts them (a timer's
// counter enabled, a watchdog started): each is brought up to date before every register access
// and when its next event is due, and the earliest next event is part of the run's deadline.
// The list is empty until a model starts, so a run that uses none pays one test per access.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "vkit/peripheral.hpp"

namespace vkit {

class TimedModels {
 public:
  // `m` keeps time from now on (listed once, however often it starts); the deadline is looked at again.
  void start(Peripheral& m) {
    if (std::find(live_.begin(), live_.end(), &m) == live_.end()) live_.push_back(&m);
    changed();
  }
  // A listed model's next event moved (a register write): the deadline is looked at again.
  void changed() {
    if (on_change) on_change();
  }
  bool any() const { return !live_.empty(); }
  void sync(uint64_t now) {
    for (Peripheral* m : live_) m->advance_to(now);
  }
  uint64_t next_event() const {
    uint64_t first = Peripheral::kNever;
    for (const Peripheral* m : live_) first = std::min(first, m->next_event());
    return first;
  }
  void reset() { live_.clear(); }

  // Set by the board: the run loop's deadline follows the models.
  std::function<void()> on_change;

 private:
  std::vector<Peripheral*> live_;
};

}  // namespace vkit
