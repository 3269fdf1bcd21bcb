// Running the image: runs for a time, to an address or through a call, and why they end.
// A run ends at its limit (time or cycle budget), at its end address, or on a stop request
// from any hook (RunState::stop()): the first request of a run wins and becomes the run's
// report. The block hook is where a run looks at its state, from the deadline on: the limit,
// the exceptions due (exception_engine.hpp takes them between the emulator's runs), a clock
// switch RCC waits for and the next event of a model keeping time (chip/timed_models.hpp). It
// also charges each block its cycles (block_cost.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "chip/chip.hpp"
#include "cpu/block_cost.hpp"
#include "cpu/cpu.hpp"
#include "cpu/exception_engine.hpp"
#include "cpu/faults.hpp"
#include "cpu/store_site.hpp"
#include "cpu/usage_faults.hpp"
#include "debug/debug_unit.hpp"
#include "run/native_loops.hpp"
#include "run/poll_forward.hpp"
#include "run/run_state.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/options.hpp"
#include "vkit/stop.hpp"

namespace vkit {

struct PollLoop;

class RunLoop {
 public:
  RunLoop(Cpu& cpu, const ElfImage& image, const Options& options, Chip& chip, RunState& run, ExceptionEngine& engine,
          FaultReporter& faults, UsageFaults& usage, DebugUnit& debug, PollForwarder& waits);
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  void reset();  // power-on: no run behind, nothing owed
  StopReport run_for_ns(uint64_t ns);
  StopReport run_until(uint32_t address, uint64_t max_ns);
  StopReport call(uint32_t address, const std::vector<uint32_t>& args, uint64_t budget_cycles, uint32_t* r0,
                  bool keep_stack);
  StopReport step();  // one instruction (StopReason::Stepped)

  bool halted() const { return halted_; }
  const StopReport& last_stop() const { return last_stop_; }
  uint32_t stack_top() const { return stack_top_; }
  BlockCost& costs() { return costs_; }
  // Something the deadline depends on changed (the core clock, SysTick, RCC's ready flags).
  void update_deadline();

  void hook_block(uint32_t address, uint32_t size);
  RunState& state() { return run_; }
  // ccr_write.cpp: the firmware wrote CCR. A usage trap it turns on ends the block at once when
  // the rest of the block was decoded without it (the emulator stops right after the store).
  void ccr_written(uint32_t before, uint32_t after);
  // refused_access.cpp: the instruction of the block running now whose load or store of
  // [target, target + size) the emulator refused (unmapped memory), found from the registers it
  // left; the block is charged up to it (a store: through it, its fault comes after it).
  std::optional<StoreSite> refused_access(uint32_t target, uint32_t size, Access kind);
  // A fault taken before the instruction at `at` of the block running now: the block is charged
  // up to it.
  void fault_taken_at(uint32_t at);

 private:
  // `count` > 0 runs at most that many instructions (a debugger's step).
  StopReport run(uint32_t begin, uint32_t until, uint64_t limit_cycle, bool limit_in_ns, uint64_t limit_ns,
                 StopReason limit_reason, uint64_t count = 0);
  void on_deadline(uint32_t pc);
  // The block running now ends at `at`: what it did not run is given back (it was charged whole
  // at its start), and the rest is charged when it runs as a block of its own.
  void end_block_at(uint32_t at);
  // The block hook's first part: the run looked at before the block at `address`; false when
  // the block must not run (a stop, an exception to take).
  bool block_prologue(uint32_t address);
  // The rest of it, up to the jump over a wait: false when the block does not run (a stop, new
  // hooks to translate it with).
  bool block_body(uint32_t address, uint32_t size);
  bool self_loop_or_outside(uint32_t address, const BlockCost::Entry& block);
  // The block hook of a block a native run goes on with (native_run.cpp).
  void hook_native_block(uint32_t address, uint32_t size);
  // The exception engine's part between the emulator's runs: true to run on from `begin`.
  bool between_runs(uc_err err, uint64_t count, uint32_t until, uint32_t& begin);
  // it_divide.cpp: the emulator stopped at a divide inside an IT block (one of its exits): true
  // when the divide was done and the run goes on from `begin`.
  bool divide_exit(uc_err err, uint64_t count, uint32_t until, uint32_t& begin);
  bool sleep(uint32_t pc);          // true when woken
  void reached_until(uint32_t pc);  // the run got to until_: a call returned, or the requested address
  // loop_jump.cpp: at the end of a block start that follows a poll, the jump over the wait
  // (poll_forward.hpp), when the block before holds this block's start and ends where it ends.
  void forward_wait(uint32_t address, uint32_t size, const BlockCost::Entry& block, const PollForwarder::Poll& poll);
  void learn(uint32_t address, uint32_t size, const PollLoop& loop, const PollForwarder::Poll& poll, uint64_t period,
             uint32_t taken_extra);
  // A debugger's step, for one emulator run from `begin`: it ends before the second instruction
  // (step.cpp).
  void arm_step(uint32_t begin);
  // native_run.cpp: at the end of the block hook, the loop starting with the block run by the
  // kit itself, when it is one (native_loops.hpp).
  bool native_allowed() const;
  void run_natively(uint32_t address, uint32_t size);
  // The peripherals' page of an aligned access, null elsewhere.
  Page* page_of(uint32_t address, unsigned bytes);
  // The pages of the block's accesses from the registers at its start (kept in `e`); false when
  // one is no aligned access to the peripherals' registers.
  bool resolve(NativeLoops::Entry& e, const native::Core& core);
  void disarm_step();
  bool step_ends_before(uint32_t block);

  Cpu& cpu_;
  const ElfImage& image_;
  Chip& chip_;
  RunState& run_;
  ExceptionEngine& engine_;
  FaultReporter& faults_;
  UsageFaults& usage_;
  DebugUnit& debug_;
  PollForwarder& waits_;
  BlockCost costs_;
  uint32_t stack_top_ = 0;

  StopReport last_stop_;
  bool halted_ = false;
  uint64_t limit_cycle_ = 0;
  bool limit_in_ns_ = false;
  uint64_t limit_ns_ = 0;
  StopReason limit_reason_ = StopReason::TimeLimit;
  uint32_t until_ = 0;
  // The block before: where it falls through to, and what its conditional branch adds if taken.
  uint32_t fallthrough_ = 0;
  uint32_t taken_extra_ = 0;
  uint32_t stopped_at_ = 0;      // the PC where the last run stopped
  uint32_t stopped_before_ = 0;  // the block the block hook stopped the run before, 0: none
  uint64_t step_count_ = 0;      // instructions the run may take (a debugger's step), 0: no bound
  uc_hook step_hook_ = 0;        // the step's code hook on the instruction after the first
  uint32_t step_from_ = 0;       // where the emulator's run of a step began
  unsigned step_blocks_ = 0;     // blocks started in that run
  uint32_t last_block_ = 0;      // the last block that ran
  bool emulating_ = false;       // inside the emulator: a store's callback runs within a block
  bool woken_ = false;           // the core woke from sleep: the next run starts with the prologue
  bool prologue_done_ = false;   // the first block hook of this emulator run skips it
  // What the prologue found for the block hook: the block before, a poll that ended it.
  uint32_t before_start_ = 0, before_end_ = 0;
  const PollForwarder::Poll* poll_ = nullptr;
  unsigned ccr_writes_ = 0;  // CCR writes in this run of the block
  // After a stop requested by the block hook, the run goes on: with the block's translation
  // dropped (retranslate_ = [begin, end)), or all of them (retranslate_all_).
  bool resume_ = false, retranslate_all_ = false;
  std::pair<uint64_t, uint64_t> retranslate_{0, 0};
  // Native runs (native_run.cpp): on with the fast-forward, one going on, where the emulator
  // goes on after one (0: none), the page of the latest access.
  bool native_enabled_ = false;
  bool native_active_ = false;
  uint32_t continue_at_ = 0;
  Page* native_page_ = nullptr;
  uint64_t native_code_changes_ = 0;  // the forwarder's code_changes() the decoded blocks follow
  NativeLoops native_;
};

}  // namespace vkit
