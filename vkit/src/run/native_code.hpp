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
  Load,  // the two last: accesses_memory()
  Store,
};
constexpr bool accesses_memory(Op op) {
  return op >= Op::Load;
}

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

// A load's value into its register (zero-extended as the bus returns it).
inline void loaded(const Insn& insn, Core& core, uint32_t value) {
  core.r[insn.d] = value;
}

// Inline: the run loop calls these for every instruction and branch it runs.
namespace detail {
inline uint32_t add_with_carry(uint32_t a, uint32_t b, bool carry_in, Core& core) {
  const uint64_t unsigned_sum = uint64_t{a} + b + (carry_in ? 1 : 0);
  const uint32_t result = static_cast<uint32_t>(unsigned_sum);
  const int64_t signed_sum = int64_t{static_cast<int32_t>(a)} + static_cast<int32_t>(b) + (carry_in ? 1 : 0);
  core.n = (result >> 31) != 0;
  core.z = result == 0;
  core.c = (unsigned_sum >> 32) != 0;
  core.v = signed_sum != static_cast<int32_t>(result);
  return result;
}

inline void nz(Core& core, uint32_t result) {
  core.n = (result >> 31) != 0;
  core.z = result == 0;
}

}  // namespace detail

inline bool Core::passes(uint8_t cond) const {
  bool r = false;
  switch (cond >> 1) {
    case 0: r = z; break;
    case 1: r = c; break;
    case 2: r = n; break;
    case 3: r = v; break;
    case 4: r = c && !z; break;
    case 5: r = n == v; break;
    case 6: r = !z && n == v; break;
    default: return true;
  }
  return (cond & 1) ? !r : r;
}

// Runs one instruction that is no load or store.
inline void execute(const Insn& i, Core& core) {
  using detail::add_with_carry, detail::nz;
  auto& r = core.r;
  switch (i.op) {
    case Op::LslImm:
      if (i.imm != 0) {
        core.c = (r[i.m] >> (32 - i.imm)) & 1u;
        r[i.d] = r[i.m] << i.imm;
      } else {
        r[i.d] = r[i.m];  // MOVS: the carry stays
      }
      nz(core, r[i.d]);
      return;
    case Op::LsrImm: {
      const uint32_t m = r[i.m];
      if (i.imm == 0) {  // a shift by 32
        core.c = (m >> 31) != 0;
        r[i.d] = 0;
      } else {
        core.c = (m >> (i.imm - 1)) & 1u;
        r[i.d] = m >> i.imm;
      }
      nz(core, r[i.d]);
      return;
    }
    case Op::AsrImm: {
      const int32_t m = static_cast<int32_t>(r[i.m]);
      const uint32_t shift = i.imm == 0 ? 32 : i.imm;
      core.c = (static_cast<uint32_t>(m >> (shift - 1)) & 1u) != 0;
      r[i.d] = static_cast<uint32_t>(shift == 32 ? (m >> 31) : (m >> shift));
      nz(core, r[i.d]);
      return;
    }
    case Op::AddReg: r[i.d] = add_with_carry(r[i.n], r[i.m], false, core); return;
    case Op::SubReg: r[i.d] = add_with_carry(r[i.n], ~r[i.m], true, core); return;
    case Op::AddImm: r[i.d] = add_with_carry(r[i.n], i.imm, false, core); return;
    case Op::SubImm: r[i.d] = add_with_carry(r[i.n], ~i.imm, true, core); return;
    case Op::MovImm:
      r[i.d] = i.imm;
      nz(core, r[i.d]);
      return;
    case Op::CmpImm: add_with_carry(r[i.n], ~i.imm, true, core); return;
    case Op::CmpReg: add_with_carry(r[i.n], ~r[i.m], true, core); return;
    case Op::Cmn: add_with_carry(r[i.n], r[i.m], false, core); return;
    case Op::Neg: r[i.d] = add_with_carry(~r[i.m], 0, true, core); return;
    case Op::And: nz(core, r[i.d] = r[i.n] & r[i.m]); return;
    case Op::Eor: nz(core, r[i.d] = r[i.n] ^ r[i.m]); return;
    case Op::Orr: nz(core, r[i.d] = r[i.n] | r[i.m]); return;
    case Op::Bic: nz(core, r[i.d] = r[i.n] & ~r[i.m]); return;
    case Op::Mvn: nz(core, r[i.d] = ~r[i.m]); return;
    case Op::Tst: nz(core, r[i.n] & r[i.m]); return;
    case Op::MovReg: r[i.d] = r[i.m]; return;
    case Op::AddHigh: r[i.d] = r[i.n] + r[i.m]; return;
    case Op::Uxtb: r[i.d] = r[i.m] & 0xFFu; return;
    case Op::Uxth: r[i.d] = r[i.m] & 0xFFFFu; return;
    case Op::Sxtb: r[i.d] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(r[i.m]))); return;
    case Op::Sxth: r[i.d] = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(r[i.m]))); return;
    case Op::Nop:
    case Op::Load:
    case Op::Store: return;
  }
}

}  // namespace vkit::native
