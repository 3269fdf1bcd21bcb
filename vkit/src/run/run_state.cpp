#include "run/run_state.hpp"

#include "debug/hex.hpp"

namespace vkit {

void RunState::stop(StopReason reason, const std::string& message, uint32_t pc) {
  if (report.reason != StopReason::None) return;  // the first reason wins
  report.reason = reason;
  report.message = message;
  report.pc = pc;
  report.function = image_.function_at(pc);
  uc_emu_stop(cpu_.uc());
}

std::string RunState::where(uint32_t pc) const {
  std::string fn = image_.function_at(pc);
  return "at PC " + hex(pc) + (fn.empty() ? std::string(" (no function)") : " in " + fn);
}

void RunState::hook_failed(std::exception_ptr error) noexcept {
  if (!host_error) host_error = error;
  try {
    std::string what = "a callback of the kit failed";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    stop(StopReason::HostError, what, pc());
  } catch (...) {
    uc_emu_stop(cpu_.uc());  // no memory even for the message: stop all the same
  }
}

}  // namespace vkit
