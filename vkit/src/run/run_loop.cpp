// Running the image: runs for a time, to an address or through a call, and why they end.
// A run ends at its limit (time or cycle budget), at its end address, or on a stop request
// from any hook (stop()): the first request of a run wins and becomes the run's report.
// The block hook is where a run looks at its state, from the deadline on: the limit, and
// SysTick's interrupt when it is enabled.
#include <utility>

#include "cpu/cpu.hpp"
#include "cpu/cpu_hooks.hpp"
#include "debug/hex.hpp"
#include "board/board.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

void cpu_hooks::block(uc_engine*, uint64_t address, uint32_t size, void* user) {
  auto* board = static_cast<Board*>(user);
  guarded(*board, [&] { board->hook_block(static_cast<uint32_t>(address), size); });
}

void Board::hook_failed(std::exception_ptr error) noexcept {
  if (!host_error_) host_error_ = error;
  try {
    std::string what = "a callback of the kit failed";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    stop(StopReason::HostError, what, current_pc());
  } catch (...) {
    uc_emu_stop(cpu_->uc());  // no memory even for the message: stop all the same
  }
}

StopReport Board::run_for_ns(uint64_t ns) {
  const uint64_t target = clock_.now_ns() + ns;
  return run(current_pc(), mm::kTrampoline, clock_.cycle_at_ns(target), true, target, StopReason::TimeLimit);
}

StopReport Board::run_until(uint32_t address, uint64_t max_ns) {
  const uint64_t target = clock_.now_ns() + max_ns;
  return run(current_pc(), address & ~1u, clock_.cycle_at_ns(target), true, target, StopReason::TimeLimit);
}

StopReport Board::call(uint32_t address, const std::vector<uint32_t>& args, uint64_t budget_cycles, uint32_t* r0,
                       bool keep_stack) {
  if (halted_) throw RunError("the board has stopped (" + last_stop_.message + "); reset it first");
  uint32_t sp = cpu_->reg(UC_ARM_REG_SP);
  if (!keep_stack || !mm::in_sram(sp - 4, 4)) sp = stack_top_;
  sp &= ~7u;
  if (args.size() > 4) {
    const uint32_t extra = static_cast<uint32_t>(args.size() - 4);
    sp = (sp - 4 * extra) & ~7u;
    for (uint32_t i = 0; i < extra; ++i)
      if (!write_sram(sp + 4 * i, &args[4 + i], 4)) throw RunError("stack outside SRAM for the call's arguments");
  }
  static constexpr int kArgRegs[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (size_t i = 0; i < 4; ++i) cpu_->set_reg(kArgRegs[i], i < args.size() ? args[i] : 0u);
  cpu_->set_reg(UC_ARM_REG_SP, sp);
  cpu_->set_reg(UC_ARM_REG_LR, mm::kTrampoline | 1u);
  StopReport rep = run(address & ~1u, mm::kTrampoline, clock_.now() + budget_cycles, false, 0, StopReason::CycleBudget);
  if (r0) *r0 = cpu_->reg(UC_ARM_REG_R0);
  return rep;
}

StopReport Board::run(uint32_t begin, uint32_t until, uint64_t limit_cycle, bool limit_in_ns, uint64_t limit_ns,
                      StopReason limit_reason, uint64_t count) {
  if (halted_) throw RunError("the board has stopped (" + last_stop_.message + "); reset it first");
  stop_ = {};
  stuck_.clear();
  until_ = until;
  limit_cycle_ = limit_cycle;
  limit_in_ns_ = limit_in_ns;
  limit_ns_ = limit_ns;
  limit_reason_ = limit_reason;
  // A run that resumes where the last one stopped still owes the refill of the branch that got
  // there; a call starts afresh.
  if (begin != stopped_at_) taken_extra_ = 0;
  update_deadline();
  debug_.pass = begin & ~1u;
  debug_.watch_pending = false;
  uc_err err;
  for (;;) {
    err = uc_emu_start(cpu_->uc(), begin | 1u, until, 0, count);
    // Stopped by the block hook before a block: that block is where the core is. The emulator's
    // own PC can still name the block before, when that one had code hooks (usage checks).
    if (stopped_before_ != 0) {
      cpu_->set_reg(UC_ARM_REG_PC, stopped_before_ | 1u);
      stopped_before_ = 0;
    }
    if (!resume_ || stop_.reason != StopReason::None) break;
    // The block hook stopped before its block ran, for new hooks: translate again and go on
    // from that block (with code hooks in place the emulator's PC can be stale there).
    resume_ = false;
    if (retranslate_all_)
      drop_translations();
    else
      uc_ctl_remove_cache(cpu_->uc(), retranslate_.first, retranslate_.second);
    retranslate_all_ = false;
    begin = static_cast<uint32_t>(retranslate_.first);
  }
  resume_ = false;
  const uint32_t pc = current_pc();
  // Without a stop request the emulator ended the run on its own: say why.
  if (stop_.reason == StopReason::None) {
    if (err == UC_ERR_OK) {
      if (pc == until) {
        reached_until(pc);
      } else if (count) {
        stop_.reason = StopReason::Stepped;
        stop_.message = "stepped " + where(pc);
        stop_.pc = pc;
      } else {
        uint16_t prev = 0;
        read_memory(pc - 2, &prev, 2);
        if (prev == 0xBF30 || prev == 0xBF20) {
          stop(StopReason::EndlessLoop,
               std::string("the firmware waits for an interrupt (") + (prev == 0xBF30 ? "WFI" : "WFE") + ") " +
                   where(pc - 2) + " and none can come",
               pc - 2);
        } else {
          stop(StopReason::EmulatorError, "the emulator ended the run unexpectedly " + where(pc), pc);
        }
      }
    } else {
      switch (err) {
        case UC_ERR_INSN_INVALID: fault("undefined instruction", 6, pc); break;
        case UC_ERR_READ_UNALIGNED:
        case UC_ERR_WRITE_UNALIGNED:
        case UC_ERR_FETCH_UNALIGNED: fault("unaligned access", 6, pc); break;
        case UC_ERR_FETCH_PROT: fault("instruction fetch from a non-executable region", 4, pc); break;
        default:
          stop(StopReason::EmulatorError, std::string("CPU emulator error: ") + uc_strerror(err) + " " + where(pc), pc);
      }
    }
  }
  settle_pc();
  sync_lazy_models(clock_.now());
  stopped_at_ = current_pc();
  stop_.cycle = clock_.now();
  if (stop_.pc == 0) stop_.pc = pc;
  if (stop_.function.empty()) stop_.function = image_.function_at(stop_.pc);
  if (!stop_.ok() && stop_.reason != StopReason::CycleBudget) halted_ = true;
  last_stop_ = stop_;
  if (host_error_) std::rethrow_exception(std::exchange(host_error_, nullptr));
  return stop_;
}

void Board::reached_until(uint32_t pc) {
  stop_.reason = until_ == mm::kTrampoline ? StopReason::Returned : StopReason::ReachedSymbol;
  stop_.message = until_ == mm::kTrampoline ? "returned" : "reached " + where(pc);
  stop_.pc = pc;
}

void Board::update_deadline() {
  if (limit_in_ns_) limit_cycle_ = clock_.cycle_at_ns(limit_ns_);
  deadline_ = limit_cycle_;
  if (systick_.interrupt_enabled()) deadline_ = std::min(deadline_, systick_.next_flag_cycle());
  // A ready flag of RCC that a clock switch is waiting for.
  const uint64_t rcc_ns = rcc_.next_event_ns();
  if (rcc_ns != Rcc::kNever) deadline_ = std::min(deadline_, clock_.cycle_at_ns(rcc_ns));
}

void Board::stop(StopReason reason, const std::string& message, uint32_t pc) {
  if (stop_.reason != StopReason::None) return;  // the first reason wins
  stop_.reason = reason;
  stop_.message = message;
  stop_.pc = pc;
  stop_.function = image_.function_at(pc);
  uc_emu_stop(cpu_->uc());
}

std::string Board::where(uint32_t pc) const {
  std::string fn = image_.function_at(pc);
  return "at PC " + hex(pc) + (fn.empty() ? std::string(" (no function)") : " in " + fn);
}

void Board::on_deadline(uint32_t pc) {
  rcc_.update();  // a waiting clock switch takes place
  if (stop_.reason != StopReason::None) return;
  if (clock_.now() >= limit_cycle_) {
    std::string msg = limit_reason_ == StopReason::CycleBudget
                          ? "did not return within its cycle budget; still running " + where(pc)
                          : "time limit reached";
    if (!stuck_.empty()) msg += "; " + stuck_;
    stop(limit_reason_, msg, pc);
    return;
  }
  if (systick_.interrupt_enabled() && systick_.next_flag_cycle() <= clock_.now()) {
    fault("SysTick counted to 0 with its interrupt enabled", 15, pc, StopReason::Interrupt);
    return;
  }
  update_deadline();
}

void Board::hook_block(uint32_t address, uint32_t size) {
  block_pc_ = address;
  // The run's state is looked at where the block before ended: a busy wait's fast-forward
  // lands on such a point (poll_forward.hpp).
  if (clock_.cycles >= deadline_) {
    on_deadline(address);
    if (stop_.reason != StopReason::None) {
      stopped_before_ = address;
      return;
    }
  }
  if (address == until_) {
    reached_until(address);
    stopped_before_ = address;
    uc_emu_stop(cpu_->uc());
    return;
  }
  if (checks_changed_) apply_check_changes();
  if (scan_block(address, size) || retranslate_all_) {
    // New hooks for this block: it runs once translated again (run() goes on from here).
    retranslate_ = {address, uint64_t{address} + size};
    resume_ = true;
    stopped_before_ = address;
    uc_emu_stop(cpu_->uc());
    return;
  }
  // The block before ended in a conditional branch, and it was taken: the refill.
  if (address != fallthrough_) clock_.cycles += taken_extra_;
  taken_extra_ = 0;
  const BlockCost::Entry& block = costs_.of(address, size);
  const uint32_t cost = block.cost;
  if (cost & (BlockCost::kSelfLoop | BlockCost::kOutsideImage)) {
    if (cost & BlockCost::kOutsideImage) {
      stop(StopReason::FlashReadOutsideImage, "execution of flash outside the loaded image " + where(address), address);
      return;
    }
    if (!systick_.interrupt_enabled()) {
      rcc_.update();
      if (rcc_.hse_waiting()) {
        stop(StopReason::NoCrystal,
             "no crystal: HSE never became ready, firmware stopped in " +
                 (image_.function_at(address).empty() ? hex(address) : image_.function_at(address)),
             address);
      } else {
        stop(StopReason::EndlessLoop, "the firmware stopped for good in an endless loop " + where(address), address);
      }
      return;
    }
  }
  // DMA transfers since the last block held the bus matrix: the core waited for them.
  clock_.cycles += (cost & BlockCost::kCycleMask) + dma1_.take_stall();
  fallthrough_ = address + size;
  taken_extra_ = block.taken_extra;
}

}  // namespace vkit
