// A reset of the board by one of its watchdogs, as the kit reports it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vkit {

struct WatchdogReset {
  std::string watchdog;  // "IWDG" or "WWDG"
  std::string why;       // "not refreshed within its time-out of 409.6 ms (...)"
  uint64_t ns = 0;       // virtual time of the reset
  uint32_t pc = 0;       // where the core was
  std::string function;  // the firmware function there, when known
};

// "IWDG reset at 0.409600 s (PC 0x08000120 in main_loop): not refreshed within ..."
inline std::string describe(const WatchdogReset& r) {
  char head[96];
  std::snprintf(head, sizeof head, " reset at %.6f s (PC 0x%08X", static_cast<double>(r.ns) * 1e-9, r.pc);
  std::string s = r.watchdog;
  s += head;
  if (!r.function.empty()) {
    s += " in ";
    s += r.function;
  }
  s += "): ";
  s += r.why;
  return s;
}

}  // namespace vkit
