#include "vkit/stop.hpp"

namespace vkit {

const char* to_string(StopReason reason) {
  switch (reason) {
    case StopReason::None: return "running";
    case StopReason::TimeLimit: return "time limit reached";
    case StopReason::Returned: return "call returned";
    case StopReason::ReachedSymbol: return "reached the requested address";
    case StopReason::CycleBudget: return "cycle budget spent";
    case StopReason::UnmappedMemory: return "unmapped memory";
    case StopReason::UnmodelledRegister: return "unmodelled register";
    case StopReason::FlashWrite: return "store into flash";
    case StopReason::FlashReadOutsideImage: return "flash read outside the image";
    case StopReason::Fault: return "fault";
    case StopReason::Interrupt: return "interrupt";
    case StopReason::EndlessLoop: return "endless loop";
    case StopReason::NoCrystal: return "no crystal";
    case StopReason::FlashWaitStates: return "too few flash wait states";
    case StopReason::SystemReset: return "system reset requested";
    case StopReason::EmulatorError: return "emulator error";
    case StopReason::HostError: return "host error";
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Watchpoint: return "watchpoint";
    case StopReason::Stepped: return "stepped";
  }
  return "?";
}

}  // namespace vkit
