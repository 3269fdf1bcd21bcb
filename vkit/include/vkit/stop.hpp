// Why a run of the emulated board ended.
#pragma once

#include <cstdint>
#include <string>

namespace vkit {

enum class StopReason {
  None,                   // still running (internal)
  TimeLimit,              // the virtual time bound was reached; the firmware was still healthy
  Returned,               // a harness call returned to its trampoline
  ReachedSymbol,          // run_until reached its address
  CycleBudget,            // a harness call used up its cycle budget without returning
  UnmappedMemory,         // a load, store or fetch outside every mapped region
  UnmodelledRegister,     // an address inside a peripheral page that no model implements
  FlashWrite,             // a store into flash
  FlashReadOutsideImage,  // optional check: a data read of flash outside the loaded image
  Fault,                  // a fault exception the real core would take
  Interrupt,              // an exception or interrupt the real core would take
  EndlessLoop,            // a branch to itself: the firmware stopped for good
  NoCrystal,              // the HSE failure loop of the clock set-up
  FlashWaitStates,        // the core clock ran faster than the flash wait states allow
  SystemReset,            // the firmware asked for a system reset (AIRCR.SYSRESETREQ)
  EmulatorError,          // the CPU emulator reported something not covered above
  HostError,              // the kit's own side failed during the run (an output that cannot be written)
  Breakpoint,             // a debugger's breakpoint: the instruction there has not run yet
  Watchpoint,             // a debugger's watchpoint: the accessing instruction has run
  Stepped,                // a debugger's single step ran its one instruction
};

const char* to_string(StopReason reason);

struct StopReport {
  StopReason reason = StopReason::None;
  std::string message;   // one line for people, names addresses, handler and function
  uint32_t pc = 0;       // PC of the instruction (or of the start of its block) that stopped the run
  uint64_t cycle = 0;    // core cycle at the stop
  std::string function;  // firmware function containing pc, when known

  // True for the ends a healthy firmware reaches: time limit, returned call, reached symbol,
  // and the stops a debugger asks for.
  bool ok() const {
    return reason == StopReason::TimeLimit || reason == StopReason::Returned || reason == StopReason::ReachedSymbol ||
           reason == StopReason::Breakpoint || reason == StopReason::Watchpoint || reason == StopReason::Stepped;
  }
};

}  // namespace vkit
