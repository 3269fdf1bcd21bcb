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

}  // namespace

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

}  // namespace vkit::native
