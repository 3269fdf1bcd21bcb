// A debugger's step: one instruction, then the run stops before the next one. The next one is
// either in the same translated block, 2 or 4 bytes on (a code hook on both addresses: the one
// that is not an instruction start is never hooked), or the first of another block (the block
// hook stops there before the block runs). Only the code around the step is translated again,
// once to get the hook and once to lose it; every other translation stays.
#include <unicorn/unicorn.h>

#include "run/run_loop.hpp"

namespace vkit {

namespace {
void on_step_end(uc_engine* uc, uint64_t, uint32_t, void*) {
  uc_emu_stop(uc);
}
}  // namespace

void RunLoop::arm_step(uint32_t begin) {
  uc_engine* uc = cpu_.uc();
  step_from_ = begin;
  step_blocks_ = 0;
  Cpu::check(uc_hook_add(uc, &step_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(on_step_end), this, uint64_t{begin} + 2,
                         uint64_t{begin} + 4),
             "hook a step");
  uc_ctl_remove_cache(uc, uint64_t{begin} + 2, uint64_t{begin} + 5);
}

void RunLoop::disarm_step() {
  if (!step_hook_) return;
  // The engine the hook was added to: a reset between runs opens a new one only after this.
  uc_engine* uc = cpu_.uc();
  uc_hook_del(uc, step_hook_);
  step_hook_ = 0;
  uc_ctl_remove_cache(uc, uint64_t{step_from_} + 2, uint64_t{step_from_} + 5);
  // A breakpoint on the next instruction is not hit by the step that ends on it (its hook may
  // come before the step's in the emulator's list): the step ended there.
  if (run_.report.reason == StopReason::Breakpoint && run_.report.pc - (step_from_ + 2) <= 2) run_.report = {};
}

bool RunLoop::step_ends_before(uint32_t block) {
  if (++step_blocks_ == 1) return false;  // the block of the step's instruction
  debug_.step_ends(block);                // an access the step made to a watched address
  stopped_before_ = block;
  uc_emu_stop(cpu_.uc());
  return true;
}

}  // namespace vkit
