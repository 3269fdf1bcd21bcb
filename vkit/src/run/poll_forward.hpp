// Jumping over busy waits. A read of a register its model calls pollable (SysTick CTRL, SPI SR,
// DMA ISR, RCC CR) that is the last register access of a block, followed by the start of a
// block that is a proven poll loop (poll_loop.hpp: it ends only on what its one read returns)
// with the same read, is a wait that spins as long as the register keeps that value: the block
// before read it and branched back. The clock then jumps by whole passes of the loop to the
// last block start before the first pass whose read sees the change (the model's
// next_change()), the deadline, or the next transfer of an armed DMA channel, whichever comes
// first; the skipped passes would have read the same value, changed nothing and noticed
// nothing, so a run is cycle-for-cycle the same as without the shortcut. A loop that also
// counts, calls, stores or keeps state from one pass to the next is never jumped: it runs.
// A poll that can never see a change (its block unclocked, or nothing in flight) jumps to the
// deadline, and the board names it in the stop message.
#pragma once

#include <cstdint>
#include <memory>

#include "chip/peripheral_map.hpp"

namespace vkit {

class PollLoops;
struct PollLoop;

class PollForwarder {
 public:
  PollForwarder();
  ~PollForwarder();

  // The latest register access, when it was a read of a pollable register.
  struct Poll {
    const Slot* slot = nullptr;
    uint32_t address = 0, reg = 0;
    uint32_t value = 0;  // the whole register as the read found it
    uint32_t stall = 0;  // core cycles the bus added to the access
    unsigned bytes = 4;
    bool unclocked = false;
  };

  // What the core did, counted (the benchmarks report them per panel byte).
  struct Counts {
    uint64_t register_reads = 0, register_writes = 0;
    uint64_t block_starts = 0;  // the block hook's calls
    uint64_t jumps = 0;         // waits jumped over
  };

  void reset();
  // Every register access, before it is served.
  void access(bool write) {
    valid_ = false;
    ++(write ? counts_.register_writes : counts_.register_reads);
  }
  // A read of a pollable register, after access().
  void polled(const Slot* slot, uint32_t address, uint32_t reg, uint32_t value, uint32_t stall, unsigned bytes,
              bool unclocked) {
    last_ = Poll{slot, address, reg, value, stall, bytes, unclocked};
    valid_ = true;
    poll_block_ = blocks_;
  }
  // At every block start: the poll that was the last register access of the block before, or null.
  const Poll* block_start() {
    const bool after = valid_ && poll_block_ == blocks_;
    ++blocks_;
    return after ? &last_ : nullptr;
  }
  void jumped() { ++counts_.jumps; }
  Counts counts() const {
    Counts c = counts_;
    c.block_starts = blocks_;
    return c;
  }
  // The block's verdict (poll_loop.hpp): the loop's poll, or null when it is no poll loop.
  const PollLoop* loop_at(const uint8_t* code, uint32_t address, uint32_t size);
  // Passes of `period` cycles whose polls, from `first_poll` on, all come before `until`.
  static uint64_t passes_before(uint64_t first_poll, uint64_t until, uint64_t period) {
    return until > first_poll ? (until - first_poll + period - 1) / period : 0;
  }

 private:
  Poll last_;
  Counts counts_;
  bool valid_ = false;
  uint64_t blocks_ = 0;      // block starts so far
  uint64_t poll_block_ = 0;  // the block start the latest poll followed
  std::unique_ptr<PollLoops> loops_;
};

}  // namespace vkit
