#include "run/native_code.hpp"

#include <cstring>

namespace vkit::native {

namespace {

uint16_t halfword(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

Insn rd_rm(Op op, uint16_t hw) {
  Insn i;
  i.op = op;
  i.d = hw & 7;
  i.n = i.d;
  i.m = (hw >> 3) & 7;
  return i;
}

// One instruction that is no branch; nothing when it is outside the set.
std::optional<Insn> decode_one(uint16_t hw) {
  Insn i;
  const unsigned top5 = hw >> 11;
  if (top5 <= 2) {  // LSLS, LSRS, ASRS (immediate)
    i.op = top5 == 0 ? Op::LslImm : top5 == 1 ? Op::LsrImm : Op::AsrImm;
    i.d = hw & 7;
    i.m = (hw >> 3) & 7;
    i.imm = (hw >> 6) & 31;
    return i;
  }
  if (top5 == 3) {  // ADDS, SUBS: register or 3-bit immediate
    i.d = hw & 7;
    i.n = (hw >> 3) & 7;
    const unsigned opc = (hw >> 9) & 3;
    if (opc & 2) {
      i.op = opc == 2 ? Op::AddImm : Op::SubImm;
      i.imm = (hw >> 6) & 7;
    } else {
      i.op = opc == 0 ? Op::AddReg : Op::SubReg;
      i.m = (hw >> 6) & 7;
    }
    return i;
  }
  if ((hw >> 13) == 1) {  // MOVS, CMP, ADDS, SUBS with an 8-bit immediate
    static constexpr Op kOps[4] = {Op::MovImm, Op::CmpImm, Op::AddImm, Op::SubImm};
    i.op = kOps[(hw >> 11) & 3];
    i.d = i.n = (hw >> 8) & 7;
    i.imm = hw & 0xFF;
    return i;
  }
  if ((hw >> 10) == 0x10) {  // data processing, register
    switch ((hw >> 6) & 15) {
      case 0x0: return rd_rm(Op::And, hw);
      case 0x1: return rd_rm(Op::Eor, hw);
      case 0x8: return rd_rm(Op::Tst, hw);
      case 0x9: return rd_rm(Op::Neg, hw);
      case 0xA: return rd_rm(Op::CmpReg, hw);
      case 0xB: return rd_rm(Op::Cmn, hw);
      case 0xC: return rd_rm(Op::Orr, hw);
      case 0xE: return rd_rm(Op::Bic, hw);
      case 0xF: return rd_rm(Op::Mvn, hw);
      default: return std::nullopt;  // shifts by a register, ADC, SBC, ROR, MUL
    }
  }
  if ((hw >> 10) == 0x11) {  // special data processing: ADD and MOV of any registers
    const unsigned opc = (hw >> 8) & 3;
    const unsigned d = (hw & 7) | ((hw >> 4) & 8), m = (hw >> 3) & 15;
    if (opc == 1 || opc == 3 || d >= 13 || m == 15) return std::nullopt;  // CMP, BX/BLX, SP, LR, PC
    i.op = opc == 0 ? Op::AddHigh : Op::MovReg;
    i.d = i.n = static_cast<uint8_t>(d);
    i.m = static_cast<uint8_t>(m);
    return i;
  }
  if ((hw & 0xFF00) == 0xB200) {  // SXTH, SXTB, UXTH, UXTB
    static constexpr Op kOps[4] = {Op::Sxth, Op::Sxtb, Op::Uxth, Op::Uxtb};
    i.op = kOps[(hw >> 6) & 3];
    i.d = hw & 7;
    i.m = (hw >> 3) & 7;
    return i;
  }
  if (hw == 0xBF00) return i;  // NOP
  // Loads and stores with a 5-bit immediate offset: word, byte, halfword.
  const unsigned top4 = hw >> 12;
  if (top4 == 6 || top4 == 7 || top4 == 8) {
    i.op = (hw & 0x0800) ? Op::Load : Op::Store;
    i.bytes = top4 == 6 ? 4 : top4 == 7 ? 1 : 2;
    i.d = hw & 7;
    i.n = (hw >> 3) & 7;
    i.imm = ((hw >> 6) & 31) * i.bytes;
    return i;
  }
  return std::nullopt;
}

// The registers an instruction writes, as bits.
uint32_t written_by(const Insn& i) {
  switch (i.op) {
    case Op::CmpImm:
    case Op::CmpReg:
    case Op::Cmn:
    case Op::Tst:
    case Op::Nop:
    case Op::Store: return 0;
    default: return 1u << i.d;
  }
}

uint32_t add_with_carry(uint32_t a, uint32_t b, bool carry_in, Core& core) {
  const uint64_t unsigned_sum = uint64_t{a} + b + (carry_in ? 1 : 0);
  const uint32_t result = static_cast<uint32_t>(unsigned_sum);
  const int64_t signed_sum = int64_t{static_cast<int32_t>(a)} + static_cast<int32_t>(b) + (carry_in ? 1 : 0);
  core.n = (result >> 31) != 0;
  core.z = result == 0;
  core.c = (unsigned_sum >> 32) != 0;
  core.v = signed_sum != static_cast<int32_t>(result);
  return result;
}

void nz(Core& core, uint32_t result) {
  core.n = (result >> 31) != 0;
  core.z = result == 0;
}

}  // namespace

bool Core::passes(uint8_t cond) const {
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

std::optional<Block> decode(const uint8_t* code, uint32_t address, uint32_t size) {
  if (!code || size == 0 || (size & 1) || (address & 1)) return std::nullopt;
  Block b;
  b.start = address;
  b.size = size;
  uint32_t written = 0;
  for (uint32_t off = 0; off < size; off += 2) {
    const uint16_t hw = halfword(code + off);
    const uint32_t at = address + off;
    const bool last = off + 2 == size;
    if ((hw >> 12) == 0xD || (hw >> 11) == 0x1C) {  // B<cond>, B
      if (!last) return std::nullopt;
      int32_t offset;
      if ((hw >> 12) == 0xD) {
        b.cond = (hw >> 8) & 15;
        if (b.cond >= 14) return std::nullopt;  // UDF, SVC
        offset = static_cast<int8_t>(hw & 0xFF) * 2;
      } else {
        offset = (static_cast<int32_t>(static_cast<uint32_t>(hw & 0x7FF) << 21) >> 21) * 2;
      }
      b.branches = true;
      b.target = at + 4 + static_cast<uint32_t>(offset);
      break;
    }
    std::optional<Insn> i = decode_one(hw);
    if (!i) return std::nullopt;
    i->address = at;
    if (i->op == Op::Load || i->op == Op::Store) {
      if (written & (1u << i->n)) return std::nullopt;  // its address would not be known at the start
      b.accesses.push_back(static_cast<uint8_t>(b.code.size()));
    }
    written |= written_by(*i);
    b.code.push_back(*i);
  }
  return b;
}

void execute(const Insn& i, Core& core) {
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
