// The run loop's part in the usage faults (cpu/usage_faults.hpp): a fault found before an
// instruction charges its block only up to there, and a divide inside an IT block, where the
// emulator stops as at an exit, either traps or is done by the kit and the run goes on after it.
#include "run/run_loop.hpp"

namespace vkit {

void RunLoop::fault_taken_at(uint32_t at) {
  if (emulating_ && at >= run_.block_pc && at < fallthrough_) end_block_at(at);
}

bool RunLoop::divide_exit(uc_err err, uint64_t count, uint32_t until, uint32_t& begin) {
  const uint32_t pc = cpu_.pc();
  if (err != UC_ERR_OK || !usage_.is_exit(pc) || pc == until || run_.stopping()) return false;
  if (count && pc != step_from_) return false;  // a debugger's step ends before the divide
  // Its breakpoint's code hook never runs: the emulator stops before the divide.
  if (debug_.has_breakpoint(pc)) debug_.hook_breakpoint(pc);
  if (run_.stopping()) return false;
  if (usage_.run_divide(pc)) return false;  // it traps: the fault is entered between the runs
  // Done here: charged as an instruction of its own, and what follows runs as a block.
  chip_.clock.cycles += costs_.cycles_of(pc, 4);
  begin = pc + 4;
  fallthrough_ = begin;
  taken_extra_ = 0;
  last_block_ = 0;
  return count == 0;  // a debugger's step of the divide ends after it
}

}  // namespace vkit
