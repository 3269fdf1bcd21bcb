#include "debug/board_debug_target.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "board/board.hpp"
#include "vkit/error.hpp"
#include "record/png_writer.hpp"

namespace vkit {

uint32_t BoardDebugTarget::read_register(unsigned n) {
  return board_.debug_register(n);
}

void BoardDebugTarget::write_register(unsigned n, uint32_t value) {
  board_.set_debug_register(n, value);
}

size_t BoardDebugTarget::read_memory(uint32_t address, uint8_t* out, size_t n) {
  if (board_.read_memory(address, out, n)) return n;
  // Byte by byte: memory up to where it ends, or peripheral registers as they read without
  // side effects.
  size_t i = 0;
  for (; i < n; ++i) {
    const uint32_t a = address + static_cast<uint32_t>(i);
    if (board_.read_memory(a, out + i, 1)) continue;
    const auto word = board_.peek(a & ~3u);
    if (!word) break;
    out[i] = static_cast<uint8_t>(*word >> (8 * (a & 3u)));
  }
  return i;
}

bool BoardDebugTarget::write_memory(uint32_t address, const uint8_t* in, size_t n) {
  return board_.debug_write(address, in, n);
}

bool BoardDebugTarget::insert_breakpoint(uint32_t address) {
  board_.add_breakpoint(address & ~1u);
  return true;
}

bool BoardDebugTarget::remove_breakpoint(uint32_t address) {
  board_.remove_breakpoint(address & ~1u);
  return true;
}

bool BoardDebugTarget::insert_watchpoint(WatchKind kind, uint32_t address, uint32_t length) {
  board_.add_watchpoint(kind, address, length);
  return true;
}

bool BoardDebugTarget::remove_watchpoint(WatchKind kind, uint32_t address, uint32_t length) {
  board_.remove_watchpoint(kind, address, length);
  return true;
}

TargetStop BoardDebugTarget::halted() const {
  TargetStop s;
  s.kind = TargetStop::Halted;
  s.message = "the board has stopped: " + board_.last_stop().message + "; 'monitor reset' starts it again";
  return s;
}

TargetStop BoardDebugTarget::watch_stop() {
  resume_pc_ = board_.debug_register(15);
  access_pc_ = board_.watch_hit().pc;
  board_.set_debug_register(15, access_pc_);
  rewound_ = true;
  TargetStop s;
  s.kind = TargetStop::Watchpoint;
  s.watch = board_.watch_hit().kind;
  s.address = board_.watch_hit().address;
  return s;
}

bool BoardDebugTarget::unwind() {
  if (!std::exchange(rewound_, false)) return false;
  if (board_.debug_register(15) != access_pc_) return false;  // the debugger moved the PC itself
  board_.set_debug_register(15, resume_pc_);
  return true;
}

TargetStop BoardDebugTarget::step() {
  TargetStop s;
  s.kind = TargetStop::Stepped;
  if (unwind()) return s;
  if (board_.halted()) return halted();
  const StopReport r = board_.step();
  if (r.reason == StopReason::Watchpoint) {
    return watch_stop();
  } else if (!r.ok()) {
    return halted();
  }
  return s;
}

TargetStop BoardDebugTarget::run_slice() {
  TargetStop s;
  if (unwind() && board_.has_breakpoint(resume_pc_)) {  // the debugger's step over the access
    s.kind = TargetStop::Breakpoint;
    s.address = resume_pc_;
    return s;
  }
  if (board_.halted()) return halted();
  const uint64_t now = board_.clock().now_ns();
  if (now >= end_ns_) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "the run reached its time limit (%.3f s of virtual time); detach or kill to end it",
                  static_cast<double>(end_ns_) * 1e-9);
    s.kind = TargetStop::TimeLimit;
    s.message = buf;
    return s;
  }
  const StopReport r = board_.run_for_ns(std::min(kSliceNs, end_ns_ - now));
  switch (r.reason) {
    case StopReason::Breakpoint:
      s.kind = TargetStop::Breakpoint;
      s.address = r.pc;
      return s;
    case StopReason::Watchpoint: return watch_stop();
    default:
      if (!r.ok()) return halted();
      return s;  // Running: the next slice finds the time limit if this one reached it
  }
}

void BoardDebugTarget::reset() {
  board_.power_on();
}

std::string BoardDebugTarget::save_png(const std::string& path) {
  // Anyone who reaches the port may ask: only a new file or a PNG already there is written.
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (std::filesystem::exists(st)) {
    char sig[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!std::filesystem::is_regular_file(st) || !in.read(sig, 8) || std::string(sig, 8) != "\x89PNG\r\n\x1a\n")
      return path + " is there and is not a PNG: not replaced; give a new name";
  }
  try {
    write_png(board_.panel().visible(), path);
    return "";
  } catch (const OutputError& e) {
    return e.what();
  }
}

}  // namespace vkit
