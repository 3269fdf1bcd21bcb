#include "cpu/exception_engine.hpp"

#include <algorithm>
#include <type_traits>

#include "chip/memory_map.hpp"
#include "cpu/core_registers.hpp"
#include "cpu/cortex_m3_timing.hpp"
#include "cpu/usage_checks.hpp"
#include "debug/hex.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
using X = ExceptionState;
constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1u, kExcReturnMsp = 0xFFFFFFF9u, kExcReturnPsp = 0xFFFFFFFDu;
constexpr uint32_t kXpsrAligned = 1u << 9, kXpsrThumb = 1u << 24, kXpsrFlags = 0xF8000000u;
constexpr int kFrameRegs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                               UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
constexpr uint16_t kWfi = 0xBF30, kWfe = 0xBF20;

std::string decode_cfsr(uint32_t cfsr) {
  static const struct {
    uint32_t bit;
    const char* name;
  } kBits[] = {{scb::cfsr::IACCVIOL, "IACCVIOL"},   {scb::cfsr::DACCVIOL, "DACCVIOL"},
               {scb::cfsr::MUNSTKERR, "MUNSTKERR"}, {scb::cfsr::MSTKERR, "MSTKERR"},
               {scb::cfsr::MMARVALID, "MMARVALID"}, {scb::cfsr::IBUSERR, "IBUSERR"},
               {scb::cfsr::PRECISERR, "PRECISERR"}, {scb::cfsr::IMPRECISERR, "IMPRECISERR"},
               {scb::cfsr::UNSTKERR, "UNSTKERR"},   {scb::cfsr::STKERR, "STKERR"},
               {scb::cfsr::BFARVALID, "BFARVALID"}, {scb::cfsr::UNDEFINSTR, "UNDEFINSTR"},
               {scb::cfsr::INVSTATE, "INVSTATE"},   {scb::cfsr::INVPC, "INVPC"},
               {scb::cfsr::NOCP, "NOCP"},           {scb::cfsr::UNALIGNED, "UNALIGNED"},
               {scb::cfsr::DIVBYZERO, "DIVBYZERO"}};
  std::string s;
  for (const auto& b : kBits)
    if (cfsr & b.bit) {
      // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a string.
      if (!s.empty()) s += ' ';
      s += b.name;
    }
  return "CFSR " + hex(cfsr) + " (" + s + ")";
}
}  // namespace

ExceptionEngine::SpecialRegisters ExceptionEngine::special_registers() const {
  const CoreRegisters r = read_core_registers(cpu_);
  return {r.msp, r.psp, r.control, r.primask, r.faultmask, r.basepri, r.ipsr};
}

std::string ExceptionEngine::handler_name(unsigned exception) const {
  const std::string vector_name = "the " + X::name(exception) + " handler";
  uint32_t vector = 0;
  if (!chip_.memory.read(chip_.scb.vtor() + 4 * exception, &vector, 4) || (vector & ~1u) == 0)
    return vector_name + " (vector " + std::to_string(exception) + " is empty)";
  const uint32_t at = vector & ~1u;
  const auto& fns = image_.functions();
  const auto range = std::equal_range(fns.begin(), fns.end(), at, [](const auto& a, const auto& b) {
    if constexpr (std::is_same_v<std::decay_t<decltype(a)>, uint32_t>)
      return a < b.address();
    else
      return a.address() < b;
  });
  const auto named = range.second - range.first;
  if (named == 1) return vector_name + " " + range.first->name;
  if (named == 0 && image_.function_at(at).empty()) return vector_name + " at " + hex(at);
  return vector_name;  // several symbols share the address: the vector says which
}

bool ExceptionEngine::due() {
  recheck_each_block_ = false;
  const unsigned n = chip_.exceptions.highest_pending();
  if (n == 0) return false;
  const int priority = chip_.exceptions.group(chip_.exceptions.priority(n));
  if (priority >= chip_.exceptions.active_priority()) return false;  // waits for a return
  const CoreRegisters r = read_masks(cpu_);
  if (priority >= chip_.exceptions.execution_priority(r.primask, r.faultmask, r.basepri)) {
    recheck_each_block_ = true;  // CPSIE or MSR BASEPRI can let it in at any block
    return false;
  }
  take_now_ = true;
  uc_emu_stop(cpu_.uc());
  return true;
}

bool ExceptionEngine::interrupt_can_come() const {
  const CoreRegisters r = read_masks(cpu_);
  const int now = chip_.exceptions.execution_priority(r.primask, r.faultmask, r.basepri);
  auto preempts = [&](unsigned n) { return chip_.exceptions.group(chip_.exceptions.priority(n)) < now; };
  if (const unsigned n = chip_.exceptions.highest_pending(); n && preempts(n)) return true;
  if (chip_.systick.enabled() && chip_.systick.interrupt_enabled() && preempts(X::kSysTick)) return true;
  for (unsigned n = X::kFirstIrq; n < X::kCount; ++n)
    if (chip_.exceptions.enabled(n) && preempts(n)) return true;  // a model may raise its line
  return false;
}

bool ExceptionEngine::enter(unsigned n, uint32_t return_pc, uint32_t tail_exc_return, uint32_t& begin) {
  uint32_t vector = 0;
  if (!chip_.memory.read(chip_.scb.vtor() + 4 * n, &vector, 4) || (vector & ~1u) == 0 || !(vector & 1u)) {
    const std::string why = "the vector table at " + hex(chip_.scb.vtor()) + " has no handler for " + X::name(n) +
                            " (vector " + std::to_string(n) + ": " + hex(vector) + ")";
    if (diagnosis_.set)
      stop_diagnosed("then " + why);
    else
      run_.stop(StopReason::Fault, why + "; the chip would lock up " + run_.where(return_pc), return_pc);
    return false;
  }
  CoreRegisters r = read_core_registers(cpu_);
  const uint32_t xpsr = cpu_.reg(UC_ARM_REG_XPSR);
  uint32_t exc_return = tail_exc_return;
  if (!tail_exc_return) {
    uint32_t& sp = r.sp();
    const bool align = (chip_.scb.ccr() & scb::ccr::STKALIGN) && (sp & 4u);
    const uint32_t frame = (sp - 32) & ~(align ? 4u : 0u);
    uint32_t words[8];
    for (unsigned i = 0; i < 6; ++i) words[i] = cpu_.reg(kFrameRegs[i]);
    words[6] = return_pc & ~1u;
    words[7] = (xpsr & ~kXpsrAligned) | (align ? kXpsrAligned : 0u);
    if (!chip_.memory.write_sram(frame, words, sizeof words)) {
      const std::string why = "stacking for " + X::name(n) + " failed: the stack pointer " + hex(sp) +
                              " leaves SRAM (STKERR), the chip would lock up";
      if (diagnosis_.set)
        stop_diagnosed("then " + why);
      else
        run_.stop(StopReason::Fault, why + " " + run_.where(return_pc), return_pc);
      return false;
    }
    exc_return = r.thread() ? (r.on_psp() ? kExcReturnPsp : kExcReturnMsp) : kExcReturnHandler;
    sp = frame;
    taken_.push_back({n, return_pc & ~1u});
  } else {
    taken_.push_back({n, taken_.empty() ? return_pc : taken_.back().pc});
  }
  chip_.exceptions.set_pending(n, false);
  chip_.exceptions.set_active(n, true);
  r.ipsr = n;
  r.control &= ~2u;
  write_core_registers(cpu_, r);
  cpu_.set_reg(UC_ARM_REG_XPSR, (xpsr & kXpsrFlags) | kXpsrThumb | n);
  cpu_.set_reg(UC_ARM_REG_LR, exc_return);
  chip_.clock.cycles += tail_exc_return ? cortex_m3::kTailChainCycles : cortex_m3::kExceptionEntryCycles;
  event_ = true;
  begin = vector & ~1u;
  cpu_.set_reg(UC_ARM_REG_PC, begin | 1u);
  return true;
}

ExceptionEngine::Next ExceptionEngine::do_return(uint32_t exc_return, uint32_t& begin) {
  CoreRegisters r = read_core_registers(cpu_);
  const unsigned n = r.ipsr;
  const bool known = exc_return == kExcReturnHandler || exc_return == kExcReturnMsp || exc_return == kExcReturnPsp;
  if (n == 0 || !chip_.exceptions.active(n) || !known) {
    fault("exception return to " + hex(exc_return) + (n == 0 ? " in Thread mode" : " with no such return"),
          X::kUsageFault, run_.block_pc, StopReason::Fault, scb::cfsr::INVPC, 0, 0);
    return enter_fault(begin) ? Next::Go : Next::Stop;
  }
  chip_.exceptions.set_active(n, false);
  // A peripheral's output still high (its flag not cleared): the line is pending again.
  if (n >= X::kFirstIrq && chip_.nvic.asserted(n - X::kFirstIrq)) chip_.exceptions.set_pending(n, true);
  for (auto it = taken_.rbegin(); it != taken_.rend(); ++it)
    if (it->exception == n) {
      taken_.erase(std::next(it).base());
      break;
    }
  if (n != X::kNmi) r.faultmask = false;
  if (diagnosis_.set && diagnosis_.exception == n) diagnosis_ = {};  // its handler returned
  event_ = true;
  // Tail-chaining: a pending exception that preempts what the return goes back to.
  const unsigned next = chip_.exceptions.highest_pending();
  if (next && chip_.exceptions.group(chip_.exceptions.priority(next)) <
                  chip_.exceptions.execution_priority(r.primask, r.faultmask, r.basepri)) {
    write_core_registers(cpu_, r);
    return enter(next, 0, exc_return, begin) ? Next::Go : Next::Stop;
  }
  const bool to_thread = exc_return & 8u, on_psp = (exc_return & 4u) != 0;
  uint32_t& sp = on_psp ? r.psp : r.msp;
  uint32_t words[8];
  if (!chip_.memory.read(sp, words, sizeof words) || !mm::in_sram(sp, 32)) {
    const std::string why = "unstacking from " + hex(sp) + " failed (UNSTKERR)";
    if (diagnosis_.set)
      stop_diagnosed("then " + why);
    else
      run_.stop(StopReason::Fault, why + " " + run_.where(run_.block_pc), run_.block_pc);
    return Next::Stop;
  }
  sp = (sp + 32) | ((words[7] & kXpsrAligned) ? 4u : 0u);
  r.ipsr = to_thread ? 0 : (words[7] & 0x1FFu);
  r.control = (r.control & ~2u) | (to_thread && on_psp ? 2u : 0u);
  write_core_registers(cpu_, r);
  for (unsigned i = 0; i < 6; ++i) cpu_.set_reg(kFrameRegs[i], words[i]);
  cpu_.set_reg(UC_ARM_REG_XPSR, (words[7] & ~(kXpsrAligned | 0x1FFu)) | kXpsrThumb | r.ipsr);
  chip_.clock.cycles += cortex_m3::kExceptionReturnCycles;
  begin = words[6] & ~1u;
  cpu_.set_reg(UC_ARM_REG_PC, begin | 1u);
  if (to_thread && (chip_.scb.scr() & scb::scr::SLEEPONEXIT)) {
    asleep_wfe_ = false;  // sleeps at the return address, as after a WFI there
    sleep_pc_ = begin;
    return Next::Sleep;
  }
  return Next::Go;
}

bool ExceptionEngine::enter_fault(uint32_t& begin) {
  const PendingFault f = fault_;
  fault_ = {};
  const CoreRegisters r = read_core_registers(cpu_);
  const int now = chip_.exceptions.execution_priority(r.primask, r.faultmask, r.basepri);
  unsigned taken = f.exception;
  const bool configurable = taken != X::kHardFault;
  const bool escalated = configurable && (!chip_.exceptions.enabled(taken) ||
                                          chip_.exceptions.group(chip_.exceptions.priority(taken)) >= now);
  if (escalated) taken = X::kHardFault;
  std::string msg = f.what + " " + run_.where(f.pc);
  if (f.cfsr) msg += "; " + decode_cfsr(f.cfsr);
  if (taken == X::kHardFault && now <= -1) {
    // HardFault cannot preempt: inside HardFault or NMI, or with FAULTMASK set.
    const std::string lockup = "the core locks up: " + msg +
                               (r.ipsr == X::kHardFault ? ", inside the HardFault handler"
                                : r.ipsr == X::kNmi     ? ", inside the NMI handler"
                                                        : ", with FAULTMASK set");
    if (diagnosis_.set)
      stop_diagnosed("then " + lockup);
    else
      run_.stop(f.reason, lockup, f.pc);
    return false;
  }
  chip_.scb.record_fault(f.cfsr, f.address);
  if (escalated) chip_.scb.record_hard_fault(scb::hfsr::FORCED);
  if (f.exception != X::kSvCall || escalated) {
    static const char* const kKind[] = {"", "", "", "", "memory management", "bus", "usage"};
    msg += "; the chip entered " + handler_name(taken);
    if (escalated)
      msg += std::string(" (") + (f.exception == X::kSvCall ? "SVC" : kKind[f.exception]) + " fault escalated)";
    if (!diagnosis_.set) diagnosis_ = {true, f.reason, msg, f.pc, taken};
  }
  return enter(taken, f.return_pc ? f.return_pc : f.pc, 0, begin);
}

void ExceptionEngine::stop_diagnosed(const std::string& how) {
  const Diagnosis d = diagnosis_;
  run_.stop(d.reason, d.message + ", " + how, d.pc);
}

void ExceptionEngine::handler_stuck(uint32_t pc, const std::string& how) {
  if (diagnosis_.set) {
    stop_diagnosed("which never returns: " + how);
    return;
  }
  const unsigned n = chip_.exceptions.active_count() ? cpu_.reg(UC_ARM_REG_IPSR) & 0x1FFu : 0;
  std::string msg = X::name(n) + " taken";
  if (!taken_.empty()) {
    msg += ' ';
    msg += run_.where(taken_.back().pc);
  }
  run_.stop(StopReason::Interrupt, msg + "; " + handler_name(n) + " never returns: " + how, pc);
}

uint64_t ExceptionEngine::next_event_cycle() {
  uint64_t next = Peripheral::kNever;
  if (chip_.systick.enabled() && chip_.systick.interrupt_enabled())
    next = std::min(next, chip_.systick.next_flag_cycle());
  next = std::min(next, chip_.spi2.next_change(Spi::SR));
  const uint64_t rcc_ns = chip_.rcc.next_event_ns();
  if (rcc_ns != Rcc::kNever) next = std::min(next, chip_.clock.cycle_at_ns(rcc_ns));
  if (chip_.timed.any()) next = std::min(next, chip_.timed.next_event());  // a timer's interrupt, ...
  if (chip_.serial_live) next = std::min(next, chip_.serial_deadline());   // a USART's interrupt
  return next;
}

ExceptionEngine::Wake ExceptionEngine::sleep(uint32_t pc, uint64_t limit_cycle) {
  const bool wfe = asleep_wfe_;
  if (wfe && chip_.exceptions.take_pend_event()) event_ = true;
  if (wfe && event_) {
    event_ = false;  // WFE with the event register set goes on at once
    asleep_ = false;
    return Wake::Woken;
  }
  asleep_ = true;
  sleep_pc_ = pc;
  for (;;) {
    chip_.sync_lazy_models(chip_.clock.now());
    if (reset_request_) {  // a watchdog ran out: the reset wakes the core
      asleep_ = false;
      run_.deadline = 0;
      return Wake::Woken;
    }
    chip_.rcc.update();
    if (chip_.systick.take_interrupt()) chip_.exceptions.set_pending(X::kSysTick, true);
    // Woken by an exception that would preempt were PRIMASK clear (then taken if it is), and
    // in WFE by one becoming pending with SCR.SEVONPEND.
    const bool pend_event = wfe && chip_.exceptions.take_pend_event();
    if (const unsigned n = chip_.exceptions.highest_pending(); n || pend_event) {
      const CoreRegisters r = read_masks(cpu_);
      if (pend_event || chip_.exceptions.group(chip_.exceptions.priority(n)) <
                            chip_.exceptions.execution_priority(false, r.faultmask, r.basepri)) {
        asleep_ = false;
        if (wfe) event_ = false;
        run_.deadline = 0;
        return Wake::Woken;
      }
    }
    const uint64_t next = next_event_cycle();
    if (next == Peripheral::kNever) {
      sleep_never(pc);
      return Wake::Stopped;
    }
    if (next >= limit_cycle) {
      chip_.clock.cycles = std::max(chip_.clock.cycles, limit_cycle);
      chip_.sync_lazy_models(chip_.clock.now());
      return Wake::Limit;  // the run ends asleep and the next one sleeps on
    }
    chip_.clock.cycles = std::max(chip_.clock.cycles, next);
  }
}

void ExceptionEngine::sleep_never(uint32_t pc) {
  const std::string waits = std::string("waits for an interrupt (") + (asleep_wfe_ ? "WFE" : "WFI") + ") " +
                            run_.where(pc) + " and none can come";
  if (diagnosis_.set)
    stop_diagnosed("which never returns: it " + waits);
  else if (!taken_.empty())
    handler_stuck(pc, "it " + waits);
  else
    run_.stop(StopReason::EndlessLoop, "the firmware " + waits, pc);
}

void ExceptionEngine::reset() {
  fault_ = {};
  diagnosis_ = {};
  taken_.clear();
  take_now_ = recheck_each_block_ = returning_ = asleep_ = asleep_wfe_ = event_ = reset_request_ = false;
  exc_return_ = sleep_pc_ = wfe_pc_ = 0;
}

void ExceptionEngine::fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason, uint32_t cfsr,
                            uint32_t address, uint32_t return_pc) {
  if (fault_.pending || run_.stopping()) return;  // the first one wins
  fault_ = {true, exception, cfsr, address, pc, return_pc, what, reason};
  uc_emu_stop(cpu_.uc());
}

void ExceptionEngine::exception_return(uint32_t exc_return) {
  returning_ = true;
  exc_return_ = exc_return;
  uc_emu_stop(cpu_.uc());
}

void ExceptionEngine::request_reset() {
  reset_request_ = true;  // done where the emulator stops
  uc_emu_stop(cpu_.uc());
}

bool ExceptionEngine::endless_loop(uint32_t address) {
  if (chip_.watchdog_coming()) return false;  // its reset (or early wake-up) ends the loop, as on the chip
  if (diagnosis_.set) {
    stop_diagnosed("which never returns: an endless loop " + run_.where(address));
    return true;
  }
  if (interrupt_can_come()) return false;
  if (!taken_.empty()) {
    handler_stuck(address, "an endless loop " + run_.where(address));
    return true;
  }
  return false;  // Thread mode: the run loop says why (an endless loop, no crystal)
}

ExceptionEngine::Next ExceptionEngine::step(int err, bool plain_end, uint32_t& begin) {
  if (run_.stopping()) return Next::Stop;
  if (reset_request_) {
    if (on_reset) on_reset();
    begin = cpu_.pc();
    return Next::Go;
  }
  const uint32_t pc = cpu_.pc();
  if (!fault_.pending && err != UC_ERR_OK) {
    uint16_t prev[2] = {0, 0};
    chip_.memory.read(pc - 2, &prev[1], 2);
    chip_.memory.read(pc - 4, &prev[0], 2);
    const bool after_wfe = prev[1] == kWfe || (prev[0] == 0xF3AF && prev[1] == 0x8002);  // WFE or WFE.W
    if (err == UC_ERR_INSN_INVALID && after_wfe && wfe_pc_ != pc) {
      wfe_pc_ = pc;  // the emulator refuses WFE, with the PC after it
      begin = pc;
      asleep_wfe_ = true;
      sleep_pc_ = pc;
      return Next::Sleep;
    }
    wfe_pc_ = 0;
    switch (err) {
      case UC_ERR_INSN_INVALID:
        fault("undefined instruction", X::kUsageFault, pc, StopReason::Fault, scb::cfsr::UNDEFINSTR, 0, 0);
        break;
      case UC_ERR_READ_UNALIGNED:
      case UC_ERR_WRITE_UNALIGNED:
      case UC_ERR_FETCH_UNALIGNED:
        fault("unaligned access", X::kUsageFault, pc, StopReason::Fault, scb::cfsr::UNALIGNED, 0, 0);
        break;
      case UC_ERR_FETCH_PROT:
        fault("instruction fetch from a non-executable region", X::kMemManage, pc, StopReason::Fault,
              scb::cfsr::IACCVIOL, 0, 0);
        break;
      default: return Next::Stop;
    }
  }
  if (fault_.pending) return enter_fault(begin) ? Next::Go : Next::Stop;
  if (returning_) {
    returning_ = false;
    return do_return(exc_return_, begin);
  }
  if (take_now_) {
    take_now_ = false;
    begin = pc;
    const unsigned n = chip_.exceptions.highest_pending();
    if (n == 0) return Next::Go;
    return enter(n, pc, 0, begin) ? Next::Go : Next::Stop;
  }
  if (plain_end) {
    uint16_t prev[2] = {0, 0};
    chip_.memory.read(pc - 4, prev, 4);
    if (prev[1] == kWfi || (prev[0] == 0xF3AF && prev[1] == 0x8003)) {
      begin = pc;
      asleep_wfe_ = false;
      sleep_pc_ = pc;
      return Next::Sleep;
    }
  }
  return Next::Stop;
}

}  // namespace vkit
