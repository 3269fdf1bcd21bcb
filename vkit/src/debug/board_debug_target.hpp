// The board as a debugger sees it: the DebugTarget the GDB session drives, over the board's
// breakpoints, watchpoints and single step, for a run that ends at `end_ns` of virtual time.
#pragma once

#include <cstdint>

#include "debug/debug_target.hpp"

namespace vkit {

class Board;

class BoardDebugTarget : public DebugTarget {
 public:
  static constexpr uint64_t kSliceNs = 2'000'000;

  BoardDebugTarget(Board& board, uint64_t end_ns) : board_(board), end_ns_(end_ns) {}

  uint32_t read_register(unsigned n) override;
  void write_register(unsigned n, uint32_t value) override;
  size_t read_memory(uint32_t address, uint8_t* out, size_t n) override;
  bool write_memory(uint32_t address, const uint8_t* in, size_t n) override;
  bool insert_breakpoint(uint32_t address) override;
  bool remove_breakpoint(uint32_t address) override;
  bool insert_watchpoint(WatchKind kind, uint32_t address, uint32_t length) override;
  bool remove_watchpoint(WatchKind kind, uint32_t address, uint32_t length) override;
  TargetStop step() override;
  TargetStop run_slice() override;
  void reset() override;
  std::string save_png(const std::string& path) override;
  void release() override { unwind(); }

 private:
  TargetStop halted() const;
  TargetStop watch_stop();
  bool unwind();
  Board& board_;
  uint64_t end_ns_;
  // A watchpoint stops the board after the accessing instruction, but the debugger expects the
  // stop on it and then steps over it (with a breakpoint after it, as gdb steps an ARM core).
  // So the PC shows the accessing instruction while stopped, and the first resume puts it back
  // after the instruction without running it again; a step ends right there.
  bool rewound_ = false;
  uint32_t access_pc_ = 0, resume_pc_ = 0;
};

}  // namespace vkit
