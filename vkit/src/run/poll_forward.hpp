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
//
// A wait met before is jumped from its first poll, where the block that enters the loop runs
// the loop's code (it ends where the loop ends): learned waits are kept by the loop's end
// address. The jump is taken there only when that block reads no register before the loop's
// code (so this read is the loop's poll), the read finds the register's value the loop spun on
// last time, with the same values in every register the loop reads and never writes (so the
// loop decides as it did then), and the entering branch costs what the loop's own branch back
// costs (so the polls fall on the loop's period from here).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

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
    uint64_t block_starts = 0;   // the block hook's calls
    uint64_t jumps = 0;          // waits jumped over
    uint64_t native_blocks = 0;  // blocks the run loop ran itself (native_run.cpp)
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
  // The block now running, once costed: [start, start + size), its taken-branch extra.
  void block_costed(uint32_t start, uint32_t size, uint32_t taken_extra) {
    block_start_ = start;
    block_end_ = start + size;
    block_taken_extra_ = taken_extra;
  }

  // A wait jumped from the block start after its poll, kept for its next first poll.
  struct Learned {
    uint32_t start = 0, size = 0;  // the loop's block
    Poll poll;                     // its register, the value it spun on, the access's stall
    uint64_t period = 0;           // core cycles a pass
    uint32_t taken_extra = 0;      // of the branch back
    uint8_t invariants = 0;        // registers kept below
    std::array<uint8_t, 4> regs{};
    std::array<uint32_t, 4> values{};
    uint32_t entry = 0;        // the entering block last looked at (0: none)
    bool entry_clean = false;  // whether it reads no register before the loop's code
  };
  // `values` of the loop's invariant registers r0..r14 by number; false when there are too many.
  bool learn(const Learned& l) {
    if (l.invariants > l.regs.size()) return false;
    const uint32_t end = l.start + l.size;
    Looked& c = looked_[slot_of(end)];
    Learned* kept = c.end == end && c.learned ? c.learned : &learned_[end];
    // Learned again as it was (every jump from the loop's own block learns it): kept as it is,
    // with what was found about its entering block.
    if (!same_wait(*kept, l)) *kept = l;
    c = {end, kept};
    return true;
  }
  // The wait learned for a loop that ends where the running block ends, or null.
  Learned* learned_here() {
    if (learned_.empty()) return nullptr;
    // The same few blocks poll again and again (a byte loop's two waits): their look-ups are kept.
    Looked& c = looked_[slot_of(block_end_)];
    if (c.end != block_end_) {
      const auto it = learned_.find(block_end_);
      c = {block_end_, it == learned_.end() ? nullptr : &it->second};
    }
    return !c.learned || c.learned->start < block_start_ ? nullptr : c.learned;
  }
  uint32_t block_start_address() const { return block_start_; }
  uint32_t block_taken_extra() const { return block_taken_extra_; }
  // Block costs changed (the flash wait states) or the code did (a debugger's write): what was
  // learned from them is wrong now.
  void forget_learned() {
    learned_.clear();
    entries_.clear();
    looked_.fill({});
    ++code_changes_;
  }
  // Counts forget_learned() and reset(): what was decoded from the code before is stale.
  uint64_t code_changes() const { return code_changes_; }
  // What the run allows: no debugger's breakpoint or watchpoint, no step, and no end address
  // inside a block that enters a loop (checked per jump).
  void run_starts(bool jumps_allowed, uint32_t until) {
    entry_jumps_ = jumps_allowed;
    until_ = until;
  }
  bool entry_jumps_allowed() const { return entry_jumps_ && (until_ < block_start_ || until_ >= block_end_); }
  // The verdict on the code of the running block before the loop's first instruction.
  bool enters_cleanly(const uint8_t* code, uint32_t loop_start);
  void jumped() { ++counts_.jumps; }
  void ran_natively(uint64_t blocks) { counts_.native_blocks += blocks; }
  const Poll& last_poll() const { return last_; }
  // The poll read again after a jump: what it finds now.
  void repoll(uint32_t value) { last_.value = value; }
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
  uint32_t block_start_ = 0, block_end_ = 0, block_taken_extra_ = 0;
  bool entry_jumps_ = false;
  uint32_t until_ = 0;
  static bool same_wait(const Learned& a, const Learned& b);
  uint64_t code_changes_ = 0;
  std::unordered_map<uint32_t, Learned> learned_;  // by the loop's end address
  // The latest look-ups in learned_ by the loop's end (end 0: none; learned null: nothing there).
  struct Looked {
    uint32_t end = 0;
    Learned* learned = nullptr;
  };
  static size_t slot_of(uint32_t end) { return (end >> 1) & 15u; }
  std::array<Looked, 16> looked_{};
  // The latest verdict of loop_at(), for the code as it was at code_changes_ `loop_changes_`.
  uint32_t loop_address_ = 0, loop_size_ = 0;
  uint64_t loop_changes_ = ~uint64_t{0};
  const PollLoop* loop_ = nullptr;
  std::unique_ptr<PollLoops> loops_;
  struct Entry {
    std::vector<uint8_t> code;
    bool clean = false;
  };
  std::unordered_map<uint64_t, Entry> entries_;  // by (block start << 32) | loop start
};

}  // namespace vkit
