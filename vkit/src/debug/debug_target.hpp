// What a debugger can do to the emulated board, independent of how it talks to us: registers,
// memory without side effects, breakpoints, watchpoints, one instruction or a slice of virtual
// time at a time. The GDB session drives it; the board implements it (BoardDebugTarget), a
// test implements it with a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vkit {

enum class WatchKind { Write, Read, Access };

struct TargetStop {
  enum Kind {
    Running,      // the slice ended and nothing stopped the target
    Breakpoint,   // the PC reached a breakpoint (not yet executed)
    Watchpoint,   // an access hit a watchpoint; the PC shows the accessing instruction
    Stepped,      // one instruction executed
    Interrupted,  // stopped on request (the debugger's Ctrl-C, the window's pause)
    TimeLimit,    // the run reached the end of its virtual time
    Halted,       // the board stopped for good (fault, unmapped memory, ...)
  } kind = Running;
  WatchKind watch = WatchKind::Write;
  uint32_t address = 0;  // the breakpoint or the accessed address
  std::string message;   // for TimeLimit and Halted: why, in one line
};

class DebugTarget {
 public:
  // Register numbers as the target description gives them: r0-r12, sp, lr, pc, xpsr, msp, psp,
  // then the masks and CONTROL.
  static constexpr unsigned kXpsr = 16, kMsp = 17, kPsp = 18, kPrimask = 19, kBasepri = 20, kFaultmask = 21,
                            kControl = 22, kRegisterCount = 23;

  virtual ~DebugTarget() = default;
  virtual uint32_t read_register(unsigned n) = 0;
  virtual void write_register(unsigned n, uint32_t value) = 0;
  // Reads up to n bytes from `address` without side effects (a status flag stays set); returns
  // how many could be read from the start.
  virtual size_t read_memory(uint32_t address, uint8_t* out, size_t n) = 0;
  // Writes flash, SRAM or peripheral registers (a register write acts as a bus write would).
  virtual bool write_memory(uint32_t address, const uint8_t* in, size_t n) = 0;
  virtual bool insert_breakpoint(uint32_t address) = 0;
  virtual bool remove_breakpoint(uint32_t address) = 0;
  virtual bool insert_watchpoint(WatchKind kind, uint32_t address, uint32_t length) = 0;
  virtual bool remove_watchpoint(WatchKind kind, uint32_t address, uint32_t length) = 0;
  virtual TargetStop step() = 0;
  // Runs a short slice of virtual time (a breakpoint at the current PC is passed over).
  virtual TargetStop run_slice() = 0;
  // Power-on reset: the CPU at the reset vector, peripherals and panel as at power-on.
  virtual void reset() = 0;
  // Writes what the panel shows as a PNG; an empty string on success, else why not.
  virtual std::string save_png(const std::string& path) = 0;
  // The debugger leaves: the target is to run on without it from where it really is.
  virtual void release() {}
};

}  // namespace vkit
