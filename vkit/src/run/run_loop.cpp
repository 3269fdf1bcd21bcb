#include "run/run_loop.hpp"

#include <algorithm>
#include <cstdio>

#include "chip/memory_map.hpp"
#include "cpu/cpu_hooks.hpp"
#include "debug/hex.hpp"

namespace vkit {

namespace mm = memory_map;

void cpu_hooks::block(uc_engine*, uint64_t address, uint32_t size, void* user) {
  auto* loop = static_cast<RunLoop*>(user);
  guarded(loop->state(), [&] { loop->hook_block(static_cast<uint32_t>(address), size); });
}

RunLoop::RunLoop(Cpu& cpu, const ElfImage& image, const Options& options, Chip& chip, RunState& run,
                 ExceptionEngine& engine, FaultReporter& faults, UsageFaults& usage, DebugUnit& debug,
                 PollForwarder& waits)
    : cpu_(cpu),
      image_(image),
      chip_(chip),
      run_(run),
      engine_(engine),
      faults_(faults),
      usage_(usage),
      debug_(debug),
      waits_(waits),
      costs_(chip.memory, options.flag_flash_reads_outside_image, options.core_timing),
      native_enabled_(options.fast_forward && options.native_loops),
      native_(costs_, [this](uint32_t address, uint32_t size) { return chip_.memory.at(address, size); }) {
  // Calls run on the top of the highest SRAM section (the stack region), else the SRAM top.
  stack_top_ = 0;
  for (const auto& s : image_.sections())
    if (mm::in_sram(s.address) && s.address + s.size <= mm::kSramBase + mm::kSramSize)
      stack_top_ = std::max(stack_top_, s.address + s.size);
  if (stack_top_ < mm::kSramBase + 256) stack_top_ = mm::kSramBase + mm::kSramSize;
  stack_top_ &= ~7u;
}

void RunLoop::reset() {
  fallthrough_ = taken_extra_ = stopped_at_ = last_block_ = 0;
  halted_ = false;
  run_.report = {};
  last_stop_ = {};
  run_.host_error = nullptr;
  resume_ = retranslate_all_ = false;
  continue_at_ = 0;
  native_page_ = nullptr;
  native_.clear();
}

StopReport RunLoop::run_for_ns(uint64_t ns) {
  const uint64_t target = chip_.clock.now_ns() + ns;
  return run(cpu_.pc(), mm::kTrampoline, chip_.clock.cycle_at_ns(target), true, target, StopReason::TimeLimit);
}

StopReport RunLoop::run_until(uint32_t address, uint64_t max_ns) {
  const uint64_t target = chip_.clock.now_ns() + max_ns;
  return run(cpu_.pc(), address & ~1u, chip_.clock.cycle_at_ns(target), true, target, StopReason::TimeLimit);
}

StopReport RunLoop::call(uint32_t address, const std::vector<uint32_t>& args, uint64_t budget_cycles, uint32_t* r0,
                         bool keep_stack) {
  if (halted_) throw RunError("the board has stopped (" + last_stop_.message + "); reset it first");
  uint32_t sp = cpu_.reg(UC_ARM_REG_SP);
  if (!keep_stack || !mm::in_sram(sp - 4, 4)) sp = stack_top_;
  sp &= ~7u;
  if (args.size() > 4) {
    const uint32_t extra = static_cast<uint32_t>(args.size() - 4);
    sp = (sp - 4 * extra) & ~7u;
    for (uint32_t i = 0; i < extra; ++i)
      if (!chip_.memory.write_sram(sp + 4 * i, &args[4 + i], 4))
        throw RunError("stack outside SRAM for the call's arguments");
  }
  static constexpr int kArgRegs[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (size_t i = 0; i < 4; ++i) cpu_.set_reg(kArgRegs[i], i < args.size() ? args[i] : 0u);
  cpu_.set_reg(UC_ARM_REG_SP, sp);
  cpu_.set_reg(UC_ARM_REG_LR, mm::kTrampoline | 1u);
  StopReport rep =
      run(address & ~1u, mm::kTrampoline, chip_.clock.now() + budget_cycles, false, 0, StopReason::CycleBudget);
  if (r0) *r0 = cpu_.reg(UC_ARM_REG_R0);
  return rep;
}

StopReport RunLoop::step() {
  return run(cpu_.pc(), mm::kTrampoline, ~uint64_t{0}, false, 0, StopReason::CycleBudget, 1);
}

StopReport RunLoop::run(uint32_t begin, uint32_t until, uint64_t limit_cycle, bool limit_in_ns, uint64_t limit_ns,
                        StopReason limit_reason, uint64_t count) {
  if (halted_) throw RunError("the board has stopped (" + last_stop_.message + "); reset it first");
  run_.report = {};
  run_.stuck.clear();
  until_ = until;
  limit_cycle_ = limit_cycle;
  limit_in_ns_ = limit_in_ns;
  limit_ns_ = limit_ns;
  limit_reason_ = limit_reason;
  // A run that resumes where the last one stopped still owes the refill of the branch that got
  // there; a call starts afresh.
  if (begin != stopped_at_) taken_extra_ = 0;
  step_count_ = count;
  waits_.run_starts(count == 0 && !debug_.armed(), until);
  update_deadline();
  // Pended between runs (a driven pin's EXTI line, the models brought up to date at the last
  // run's end, a debugger's write): looked at before the first block.
  if (chip_.exceptions.highest_pending()) run_.deadline = 0;
  debug_.run_starts(begin);
  uc_err err = UC_ERR_OK;
  // A core asleep when the last run ended sleeps on first.
  bool go = !engine_.asleep() || sleep(begin);
  while (go) {
    // Woken from sleep: the block hook's look at the run is done here first. When it stops the
    // run or takes the exception that woke the core (as it mostly does), the emulator is not
    // started for a block it would stop before.
    const bool woken = std::exchange(woken_, false);
    if (woken && !block_prologue(begin)) {
      stopped_before_ = begin;
      err = UC_ERR_OK;
    } else {
      prologue_done_ = woken;
      // The emulator is never asked to count instructions itself: its counting drops every
      // translation at the next run that does not count, and slows all runs after it.
      if (count) arm_step(begin);
      usage_.prepare_run(until);
      emulating_ = true;
      err = uc_emu_start(cpu_.uc(), begin | 1u, until, 0, 0);
      emulating_ = false;
      usage_.run_ended();
      if (count) disarm_step();
      prologue_done_ = false;
    }
    // Stopped by the block hook before a block: that block is where the core is. The emulator's
    // own PC can still name the block before, when that one had code hooks (usage checks).
    if (stopped_before_ != 0) {
      cpu_.set_reg(UC_ARM_REG_PC, stopped_before_ | 1u);
      stopped_before_ = 0;
    }
    // A native run ended before a block the emulator runs: it goes on there.
    if (continue_at_ != 0) {
      begin = std::exchange(continue_at_, 0);
      cpu_.set_reg(UC_ARM_REG_PC, begin | 1u);
      if (err == UC_ERR_OK && run_.report.reason == StopReason::None) continue;
    }
    if (!resume_ && divide_exit(err, count, until, begin)) continue;
    // An exception to take or return from, a sleep or a reset: the run goes on at `begin`.
    if (!resume_ && between_runs(err, count, until, begin)) {
      err = UC_ERR_OK;
      continue;
    }
    if (!resume_ || run_.report.reason != StopReason::None) break;
    // The block hook stopped before its block ran, for new hooks: translate again and go on
    // from that block (with code hooks in place the emulator's PC can be stale there).
    resume_ = false;
    if (usage_.changed()) {
      usage_.apply_changes();
      retranslate_all_ = true;
    }
    if (retranslate_all_)
      debug_.drop_translations();
    else
      uc_ctl_remove_cache(cpu_.uc(), retranslate_.first, retranslate_.second);
    retranslate_all_ = false;
    begin = static_cast<uint32_t>(retranslate_.first);
  }
  resume_ = false;
  const uint32_t pc = cpu_.pc();
  // Without a stop request the emulator ended the run on its own: say why.
  if (run_.report.reason == StopReason::None) {
    if (err == UC_ERR_OK) {
      if (pc == until) {
        reached_until(pc);
      } else if (count) {
        run_.report.reason = StopReason::Stepped;
        run_.report.message = "stepped " + run_.where(pc);
        run_.report.pc = pc;
      } else {
        run_.stop(StopReason::EmulatorError, "the emulator ended the run unexpectedly " + run_.where(pc), pc);
      }
    } else {
      run_.stop(StopReason::EmulatorError,
                std::string("CPU emulator error: ") + uc_strerror(err) + " " + run_.where(pc), pc);
    }
  }
  debug_.settle_pc();
  chip_.sync_lazy_models(chip_.clock.now());
  stopped_at_ = cpu_.pc();
  run_.report.cycle = chip_.clock.now();
  if (run_.report.pc == 0) run_.report.pc = pc;
  if (run_.report.function.empty()) run_.report.function = image_.function_at(run_.report.pc);
  if (!run_.report.ok() && run_.report.reason != StopReason::CycleBudget) halted_ = true;
  last_stop_ = run_.report;
  if (run_.host_error) std::rethrow_exception(std::exchange(run_.host_error, nullptr));
  return run_.report;
}

bool RunLoop::between_runs(uc_err err, uint64_t count, uint32_t until, uint32_t& begin) {
  const bool plain_end = err == UC_ERR_OK && cpu_.pc() != until && count == 0;
  switch (engine_.step(err, plain_end, begin)) {
    case ExceptionEngine::Next::Stop: return false;
    case ExceptionEngine::Next::Sleep: fallthrough_ = taken_extra_ = last_block_ = 0; return sleep(begin);
    case ExceptionEngine::Next::Go: break;
  }
  // A new place to run from: nothing owed by the block before.
  fallthrough_ = taken_extra_ = last_block_ = 0;
  update_deadline();
  return true;
}

bool RunLoop::sleep(uint32_t pc) {
  if (limit_in_ns_) limit_cycle_ = chip_.clock.cycle_at_ns(limit_ns_);
  switch (engine_.sleep(pc, limit_cycle_)) {
    case ExceptionEngine::Wake::Woken:
      run_.deadline = 0;  // the block hook takes what woke the core
      woken_ = true;
      return true;
    case ExceptionEngine::Wake::Limit: on_deadline(pc); return false;
    case ExceptionEngine::Wake::Stopped: return false;
  }
  return false;
}

void RunLoop::reached_until(uint32_t pc) {
  run_.report.reason = until_ == mm::kTrampoline ? StopReason::Returned : StopReason::ReachedSymbol;
  run_.report.message = until_ == mm::kTrampoline ? "returned" : "reached " + run_.where(pc);
  run_.report.pc = pc;
}

void RunLoop::update_deadline() {
  if (limit_in_ns_) limit_cycle_ = chip_.clock.cycle_at_ns(limit_ns_);
  run_.deadline = limit_cycle_;
  if (chip_.systick.interrupt_enabled()) run_.deadline = std::min(run_.deadline, chip_.systick.next_flag_cycle());
  // An interrupt line enabled: SPI2's frames (DMA1 behind them) may raise one.
  if (chip_.exceptions.any_irq_enabled()) run_.deadline = std::min(run_.deadline, chip_.spi2.next_change(Spi::SR));
  // Pending but masked: CPSIE or an MSR lets it in without a register access.
  if (engine_.recheck_each_block()) run_.deadline = std::min(run_.deadline, chip_.clock.cycles);
  // A ready flag of RCC that a clock switch is waiting for.
  const uint64_t rcc_ns = chip_.rcc.next_event_ns();
  if (rcc_ns != Rcc::kNever) run_.deadline = std::min(run_.deadline, chip_.clock.cycle_at_ns(rcc_ns));
  if (chip_.serial_live) run_.deadline = std::min(run_.deadline, chip_.serial_deadline());
  // The next event of a model keeping time (a timer's interrupt, ...).
  if (chip_.timed.any()) run_.deadline = std::min(run_.deadline, chip_.timed.next_event());
  if (engine_.reset_requested()) run_.deadline = chip_.clock.cycles;  // a watchdog's reset is due
}

void RunLoop::on_deadline(uint32_t pc) {
  chip_.rcc.update();                                           // a waiting clock switch takes place
  if (chip_.serial_live) chip_.sync_serial(chip_.clock.now());  // a USART's interrupt rises on time
  if (chip_.timed.any()) chip_.timed.sync(chip_.clock.now());   // their events happen on time
  if (run_.report.reason != StopReason::None) return;
  if (chip_.clock.now() >= limit_cycle_) {
    std::string msg = limit_reason_ == StopReason::CycleBudget
                          ? "did not return within its cycle budget; still running " + run_.where(pc)
                          : "time limit reached";
    if (!run_.stuck.empty()) msg += "; " + run_.stuck;
    run_.stop(limit_reason_, msg, pc);
    return;
  }
  if (chip_.exceptions.any_irq_enabled()) chip_.sync_lazy_models(chip_.clock.now());
  if (chip_.systick.interrupt_enabled() && chip_.systick.take_interrupt())
    chip_.exceptions.set_pending(ExceptionState::kSysTick, true);
  if (engine_.due()) return;  // taken before this block, between the emulator's runs
  update_deadline();
}

inline bool RunLoop::block_prologue(uint32_t address) {
  before_start_ = run_.block_pc;
  before_end_ = fallthrough_;
  poll_ = waits_.block_start();
  run_.block_pc = address;
  ccr_writes_ = 0;
  // The run's state is looked at where the block before ended: a busy wait's fast-forward
  // lands on such a point (poll_forward.hpp).
  engine_.new_block(address);
  if (chip_.clock.cycles >= run_.deadline) {
    on_deadline(address);
    if (run_.report.reason != StopReason::None || engine_.taking()) return false;
    if (engine_.reset_requested()) {  // a watchdog's reset, done between the emulator's runs
      if (emulating_) uc_emu_stop(cpu_.uc());
      return false;
    }
  }
  return true;
}

// A block only branching to itself, or one of flash outside the image (rare): false when the run
// stops there. Out of line, so the block hook keeps few registers.
bool RunLoop::self_loop_or_outside(uint32_t address, const BlockCost::Entry& block) {
  const uint32_t cost = block.cost;
  if (cost & BlockCost::kOutsideImage) {
    run_.stop(StopReason::FlashReadOutsideImage, "execution of flash outside the loaded image " + run_.where(address),
              address);
    return false;
  }
  if (engine_.endless_loop(address)) return false;
  if (!engine_.interrupt_can_come() && !chip_.watchdog_coming()) {
    chip_.rcc.update();
    if (chip_.rcc.hse_waiting()) {
      const std::string in = image_.function_at(address).empty() ? hex(address) : image_.function_at(address);
      const Rcc& rcc = chip_.rcc;
      if (rcc.hse_ready_ns() == Rcc::kNever) {
        run_.stop(StopReason::NoCrystal, "no crystal: HSE never became ready, firmware stopped in " + in, address);
      } else {
        // The crystal is there but slower to start than the firmware waits: both times from HSEON.
        char when[96];
        std::snprintf(when, sizeof when, "gave up after %.1f ms; the crystal starts at %.1f ms",
                      static_cast<double>(chip_.clock.now_ns() - rcc.hse_on_ns()) * 1e-6,
                      static_cast<double>(rcc.hse_ready_ns() - rcc.hse_on_ns()) * 1e-6);
        run_.stop(StopReason::NoCrystal,
                  std::string("crystal too slow: the firmware waited for HSE and ") + when +
                      " (after HSEON), firmware stopped in " + in,
                  address);
      }
    } else {
      chip_.finish_transmits(limit_cycle_);  // what the firmware sent reaches the other end
      run_.stop(StopReason::EndlessLoop, "the firmware stopped for good in an endless loop " + run_.where(address),
                address);
    }
    return false;
  }
  // Waiting for an interrupt (or a watchdog) in a branch to itself: every turn costs the
  // same, so the turns up to the one that meets the deadline are counted at once.
  const uint64_t own = cost & BlockCost::kCycleMask, turn = own + block.taken_extra;
  if (turn > 0 && address == last_block_ && run_.deadline > chip_.clock.cycles + own)
    chip_.clock.cycles += (run_.deadline - chip_.clock.cycles - own + turn - 1) / turn * turn;
  return true;
}

void RunLoop::hook_block(uint32_t address, uint32_t size) {
  if (step_count_ != 0 && step_ends_before(address)) return;
  // The first block after a wake-up had its prologue before the emulator started.
  if (!std::exchange(prologue_done_, false) && !block_prologue(address)) {
    stopped_before_ = address;
    return;
  }
  if (block_body(address, size) && native_allowed()) run_natively(address, size);
}

void RunLoop::hook_native_block(uint32_t address, uint32_t size) {
  // No step runs and no prologue was done ahead (native_allowed()): the block hook without them.
  if (!block_prologue(address)) {
    stopped_before_ = address;
    return;
  }
  block_body(address, size);
}

// Inlined in both block hooks: the native run takes it for every block it runs.
[[gnu::always_inline]] inline bool RunLoop::block_body(uint32_t address, uint32_t size) {
  const uint32_t before_start = before_start_, before_end = before_end_;
  const PollForwarder::Poll* poll = poll_;
  if (address == until_) {
    reached_until(address);
    stopped_before_ = address;
    uc_emu_stop(cpu_.uc());
    return false;
  }
  if (usage_.changed()) {
    usage_.apply_changes();
    retranslate_all_ = true;
  }
  if (usage_.scan_block(address, size) || retranslate_all_) {
    // New hooks for this block: it runs once translated again (run() goes on from here).
    retranslate_ = {address, uint64_t{address} + size};
    resume_ = true;
    stopped_before_ = address;
    uc_emu_stop(cpu_.uc());
    return false;
  }
  // The block before ended in a conditional branch, and it was taken: the refill.
  if (address != fallthrough_) chip_.clock.cycles += taken_extra_;
  taken_extra_ = 0;
  const BlockCost::Entry& block = costs_.of(address, size);
  const uint32_t cost = block.cost;
  if (cost & BlockCost::kSendsEvent) engine_.send_event();  // a SEV among its instructions
  if ((cost & (BlockCost::kSelfLoop | BlockCost::kOutsideImage)) && !self_loop_or_outside(address, block)) return false;
  // DMA transfers since the last block held the bus matrix: the core waited for them.
  chip_.clock.cycles += (cost & BlockCost::kCycleMask) + chip_.dma1.take_stall();
  fallthrough_ = address + size;
  taken_extra_ = block.taken_extra;
  last_block_ = address;
  waits_.block_costed(address, size, block.taken_extra);
  // A wait only when the block before ran this block's code up to its branch back (it ends where
  // this one ends and holds its first instruction): looked at here, as most blocks follow a poll.
  if (poll && before_end == address + size && before_start <= address) forward_wait(address, size, block, *poll);
  return true;
}

}  // namespace vkit
