// Blocks of plain 16-bit Thumb code the kit runs itself instead of the CPU emulator: the hot
// register loops (a status poll, a data write, a poll, a data read, a count down and a branch
// back) that would otherwise leave the emulator's translated code at every register access.
//
// A block qualifies when every instruction is one of a small set whose effect on the registers
// and the flags is plain (moves, adds and subtracts, shifts by an immediate, logic, compares,
// extends, loads and stores with an immediate offset, a branch as the last instruction) and no
// load or store takes its base from a register written earlier in the block: every address is
// known at the block's start, so a block whose accesses are not all aligned accesses to the
// peripherals' registers is left to the emulator before any of it runs. Nothing here reads the
// PC, writes SP, LR or the PC but through the block's branch, or touches memory but through the
// caller's callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vkit::native {

enum class Op : uint8_t {
  LslImm,
  LsrImm,
  AsrImm,
  AddReg,
  SubReg,
  AddImm,  // ADDS Rd, Rn, #imm (imm3 and imm8 forms)
  SubImm,
  MovImm,
  CmpImm,
  And,
  Eor,
  Orr,
  Bic,
  Mvn,
  Tst,
  CmpReg,
  Cmn,
  Neg,
  MovReg,   // MOV Rd, Rm of the high-register form: no flags
  AddHigh,  // ADD Rdn, Rm of the high-register form: no flags
  Uxtb,
  Uxth,
  Sxtb,
  Sxth,
  Nop,
  Load,
  Store,
};

struct Insn {
  Op op = Op::Nop;
  uint8_t d = 0, n = 0, m = 0;  // registers r0..r14
  uint8_t bytes = 4;            // of a load or store
  uint32_t imm = 0;
  uint32_t address = 0;  // of the instruction
};

struct Block {
  static constexpr uint8_t kAlways = 14;
  uint32_t start = 0, size = 0;
  std::vector<Insn> code;         // without the branch ending the block
  std::vector<uint8_t> accesses;  // indices into `code` of its loads and stores, in order
  bool branches = false;          // ends in B or B<cond>
  uint8_t cond = kAlways;         // of that branch
  uint32_t target = 0;            // where it goes when taken
  uint32_t fallthrough() const { return start + size; }
};

// The core's registers as the native run keeps them: r0..r15 and the flags.
struct Core {
  std::array<uint32_t, 16> r{};
  bool n = false, z = false, c = false, v = false;
  uint32_t apsr() const {
    return (n ? 1u << 31 : 0u) | (z ? 1u << 30 : 0u) | (c ? 1u << 29 : 0u) | (v ? 1u << 28 : 0u);
  }
  void set_apsr(uint32_t a) {
    n = (a >> 31) & 1u;
    z = (a >> 30) & 1u;
    c = (a >> 29) & 1u;
    v = (a >> 28) & 1u;
  }
  bool passes(uint8_t cond) const;
};

// The block of `size` bytes of code at `address`, or nothing when it does not qualify.
std::optional<Block> decode(const uint8_t* code, uint32_t address, uint32_t size);

// Runs one instruction that is no load or store.
void execute(const Insn& insn, Core& core);
// A load's value into its register (zero-extended as the bus returns it).
inline void loaded(const Insn& insn, Core& core, uint32_t value) {
  core.r[insn.d] = value;
}

}  // namespace vkit::native
