// The exception engine: the CPU emulator neither stacks nor vectors M-profile exceptions, so the
// board does, between the emulator's runs (the run loop calls step()).
//
// - Interrupts are taken where a translated block starts: the block hook looks at the pending
//   state from its deadline on (a pending, enable or priority change sets the deadline to now)
//   and stops the emulator before the block; the entry is done here and the run goes on at the
//   vector. An interrupt is therefore taken up to one block (a few instructions) later than on
//   the chip, never in the middle of one.
// - Entry stacks r0-r3, r12, lr, the return address and xPSR on the stack in use (8-byte aligned
//   with CCR.STKALIGN, xPSR bit 9 telling), sets LR to EXC_RETURN, IPSR, SPSEL 0, clears the IT
//   bits and starts at the vector read at VTOR: 12 cycles (TRM).
// - A handler's branch to EXC_RETURN reaches the emulator as a fetch abort at 0xFFFFFFFx; the
//   return unstacks (10 cycles) or tail-chains to a pending exception that preempts what it
//   returns to (6 cycles), and sleeps on exit with SCR.SLEEPONEXIT.
// - Faults are entered as the chip enters them (faults.cpp names them): escalated to HardFault
//   when their SHCSR enable is off or their priority does not preempt; a fault where HardFault
//   cannot be taken is a lockup. The first fault is kept as the diagnosis: when its handler never
//   returns (an endless loop, WFI for ever, lockup) the run stops with it.
// - WFI, WFE and SLEEPONEXIT sleep: virtual time jumps to the next event of a model (SysTick,
//   SPI2's frame end with DMA1 behind it, RCC's ready flags) until an interrupt wakes the core.
//   WFE goes on at once when the event register is set (and clears it): SEV sets it (the block
//   hook, for a block holding one), so do exception entry and return, and with SCR.SEVONPEND an
//   exception becoming pending, enabled or not.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chip/chip.hpp"
#include "cpu/cpu.hpp"
#include "run/run_state.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/stop.hpp"

namespace vkit {

class ExceptionEngine {
 public:
  ExceptionEngine(Cpu& cpu, Chip& chip, RunState& run, const ElfImage& image)
      : cpu_(cpu), chip_(chip), run_(run), image_(image) {}

  void reset();  // power-on and system reset: nothing active, awake

  // ---- from the CPU emulator's hooks ----
  // A fault the core takes at `pc` (the faulting instruction), entered once the emulator has
  // stopped; `return_pc` 0 means `pc`.
  void fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason, uint32_t cfsr,
             uint32_t address, uint32_t return_pc);
  void exception_return(uint32_t exc_return);  // a branch to EXC_RETURN
  void request_reset();                        // AIRCR.SYSRESETREQ or a watchdog
  bool reset_requested() const { return reset_request_; }
  // ---- from the block hook ----
  // True when a pending exception is to be taken before the block about to run.
  bool due();
  bool taking() const { return take_now_; }
  // One is pending but masked by PRIMASK, BASEPRI or FAULTMASK: look again at every block.
  bool recheck_each_block() const { return recheck_each_block_; }
  void new_block(uint32_t address) {
    if (address != wfe_pc_) wfe_pc_ = 0;
  }
  void send_event() { event_ = true; }  // a block holding a SEV runs
  // A branch to itself: true when it stopped the run (a handler that never returns, nothing
  // that could ever interrupt it); `where` says where.
  bool endless_loop(uint32_t address);
  bool handler_active() const { return !taken_.empty(); }
  bool interrupt_can_come() const;

  // ---- between the emulator's runs ----
  enum class Next { Stop, Go, Sleep };
  // What the emulator's end means: an exception to take or return from, a fault, a reset (the
  // board's on_reset does it), a WFI or WFE. Go: run on from `begin`; Sleep: sleep() first.
  Next step(int err, bool plain_end, uint32_t& begin);
  enum class Wake { Woken, Limit, Stopped };
  // Sleeps until an exception wakes the core, virtual time jumping from event to event; Limit
  // when the next event lies at or beyond `limit_cycle` (the clock is left there).
  Wake sleep(uint32_t pc, uint64_t limit_cycle);
  bool asleep() const { return asleep_; }
  uint32_t sleep_pc() const { return sleep_pc_; }

  struct SpecialRegisters {
    uint32_t msp, psp, control, primask, faultmask, basepri;
    unsigned ipsr;
  };
  SpecialRegisters special_registers() const;
  // "the HardFault handler HardFault_Handler": by its vector, then by its symbol when one alone
  // names the address.
  std::string handler_name(unsigned exception) const;

  std::function<void()> on_reset;  // a system reset of the board, the CPU at the reset vector

 private:
  bool enter(unsigned n, uint32_t return_pc, uint32_t tail_exc_return, uint32_t& begin);
  Next do_return(uint32_t exc_return, uint32_t& begin);
  bool enter_fault(uint32_t& begin);
  void stop_diagnosed(const std::string& how);
  void handler_stuck(uint32_t pc, const std::string& how);
  void sleep_never(uint32_t pc);
  uint64_t next_event_cycle();

  Cpu& cpu_;
  Chip& chip_;
  RunState& run_;
  const ElfImage& image_;

  struct PendingFault {
    bool pending = false;
    unsigned exception = 0;
    uint32_t cfsr = 0, address = 0, pc = 0, return_pc = 0;
    std::string what;
    StopReason reason = StopReason::Fault;
  };
  PendingFault fault_;  // raised by a hook, entered when the emulator has stopped
  // The fault whose handler runs: reported if that handler never returns.
  struct Diagnosis {
    bool set = false;
    StopReason reason = StopReason::Fault;
    std::string message;
    uint32_t pc = 0;
    unsigned exception = 0;
  };
  Diagnosis diagnosis_;
  struct Taken {
    unsigned exception;
    uint32_t pc;  // where it was taken
  };
  std::vector<Taken> taken_;  // the active exceptions, in the order they were entered
  bool take_now_ = false;     // the block hook stopped before a block to take an exception
  bool recheck_each_block_ = false;
  bool returning_ = false;  // an exception return is to be done
  uint32_t exc_return_ = 0;
  bool asleep_ = false, asleep_wfe_ = false;
  uint32_t sleep_pc_ = 0;
  bool event_ = false;          // the event register WFE looks at
  bool reset_request_ = false;  // AIRCR.SYSRESETREQ
  uint32_t wfe_pc_ = 0;         // the last WFE slept through (an undefined instruction after it is not one)
};

}  // namespace vkit
