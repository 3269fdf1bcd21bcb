#include "run/poll_loop.hpp"

#include <cstring>
#include <string_view>

#include "cpu/capstone_calls.hpp"

namespace vkit {

namespace {

// Registers r0..r14 and the flags as one bit set; the PC reads as a constant and is left out.
constexpr uint32_t kN = 1u << 16, kZ = 1u << 17, kC = 1u << 18, kV = 1u << 19;
constexpr uint32_t kNzcv = kN | kZ | kC | kV;

uint32_t bit(unsigned reg) {
  switch (reg) {
    case ARM_REG_SP: return 1u << 13;
    case ARM_REG_LR: return 1u << 14;
    default:
      if (reg >= ARM_REG_R0 && reg <= ARM_REG_R12) return 1u << (reg - ARM_REG_R0);
      return 0;
  }
}

uint32_t flags_read_by(arm_cc cc) {
  switch (cc) {
    case ARM_CC_EQ:
    case ARM_CC_NE: return kZ;
    case ARM_CC_HS:
    case ARM_CC_LO: return kC;
    case ARM_CC_MI:
    case ARM_CC_PL: return kN;
    case ARM_CC_VS:
    case ARM_CC_VC: return kV;
    case ARM_CC_HI:
    case ARM_CC_LS: return kC | kZ;
    case ARM_CC_GE:
    case ARM_CC_LT: return kN | kV;
    case ARM_CC_GT:
    case ARM_CC_LE: return kN | kZ | kV;
    default: return 0;
  }
}

uint16_t halfword(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The poll's own encoding: single loads with an immediate or register offset, no write-back.
std::optional<PollLoop> decode_poll(const uint8_t* p, unsigned bytes) {
  PollLoop l;
  const uint16_t hw = halfword(p);
  if (bytes == 2) {
    const unsigned op5 = hw >> 11, rn = (hw >> 3) & 7, imm5 = (hw >> 6) & 31;
    l.base = static_cast<uint8_t>(rn);
    switch (op5) {
      case 0x0D:
        l.load_bytes = 4;
        l.offset = imm5 * 4;
        return l;  // LDR (immediate)
      case 0x0F:
        l.load_bytes = 1;
        l.offset = imm5;
        return l;  // LDRB (immediate)
      case 0x11:
        l.load_bytes = 2;
        l.offset = imm5 * 2;
        return l;  // LDRH (immediate)
      default: break;
    }
    l.index = static_cast<uint8_t>((hw >> 6) & 7);
    switch (hw >> 9) {
      case 0x2C: l.load_bytes = 4; return l;  // LDR (register)
      case 0x2D: l.load_bytes = 2; return l;  // LDRH (register)
      case 0x2E: l.load_bytes = 1; return l;  // LDRB (register)
      case 0x2B: l.load_bytes = 1; return l;  // LDRSB (register)
      case 0x2F: l.load_bytes = 2; return l;  // LDRSH (register)
      default: return std::nullopt;
    }
  }
  const uint16_t hw2 = halfword(p + 2);
  const unsigned rn = hw & 15;
  if (rn > 12) return std::nullopt;
  l.base = static_cast<uint8_t>(rn);
  l.offset = hw2 & 0xFFF;
  switch (hw & 0xFFF0) {
    case 0xF8D0: l.load_bytes = 4; return l;  // LDR.W (immediate, 12 bits)
    case 0xF8B0: l.load_bytes = 2; return l;  // LDRH.W
    case 0xF890: l.load_bytes = 1; return l;  // LDRB.W
    case 0xF9B0: l.load_bytes = 2; return l;  // LDRSH.W
    case 0xF990: l.load_bytes = 1; return l;  // LDRSB.W
    default: return std::nullopt;
  }
}

enum class Op { Reject, Poll, Literal, ThreeOperand, Move, MoveTop, Compare, Nop, Branch };

Op op_of(unsigned id) {
  switch (id) {
    case ARM_INS_LDR:
    case ARM_INS_LDRB:
    case ARM_INS_LDRH:
    case ARM_INS_LDRSB:
    case ARM_INS_LDRSH: return Op::Poll;  // or a literal load, by its base
    case ARM_INS_AND:
    case ARM_INS_ORR:
    case ARM_INS_EOR:
    case ARM_INS_BIC:
    case ARM_INS_ORN:
    case ARM_INS_ADD:
    case ARM_INS_ADC:
    case ARM_INS_SUB:
    case ARM_INS_SBC:
    case ARM_INS_RSB:
    case ARM_INS_LSL:
    case ARM_INS_LSR:
    case ARM_INS_ASR:
    case ARM_INS_ROR:
    case ARM_INS_MUL: return Op::ThreeOperand;
    case ARM_INS_MOV:
    case ARM_INS_MVN:
    case ARM_INS_MOVW:
    case ARM_INS_UBFX:
    case ARM_INS_SBFX:
    case ARM_INS_UXTB:
    case ARM_INS_UXTH:
    case ARM_INS_SXTB:
    case ARM_INS_SXTH:
    case ARM_INS_CLZ:
    case ARM_INS_REV:
    case ARM_INS_REV16:
    case ARM_INS_RBIT:
    case ARM_INS_RRX:
    case ARM_INS_ADR: return Op::Move;
    case ARM_INS_MOVT: return Op::MoveTop;
    case ARM_INS_CMP:
    case ARM_INS_CMN:
    case ARM_INS_TST:
    case ARM_INS_TEQ: return Op::Compare;
    case ARM_INS_NOP: return Op::Nop;
    case ARM_INS_B: return Op::Branch;
    default: return Op::Reject;
  }
}

bool arithmetic(unsigned id) {
  return id == ARM_INS_ADD || id == ARM_INS_ADC || id == ARM_INS_SUB || id == ARM_INS_SBC || id == ARM_INS_RSB ||
         id == ARM_INS_CMP || id == ARM_INS_CMN;
}

bool sets_flags(const cs_insn& in, Op op) {
  if (op == Op::Compare || in.detail->arm.update_flags) return true;
  std::string_view m(in.mnemonic);
  if (const auto dot = m.find('.'); dot != std::string_view::npos) m = m.substr(0, dot);
  return !m.empty() && m.back() == 's';
}

struct Decoder {
  csh handle = 0;
  cs_insn* insn = nullptr;
  Decoder() {
    if (capstone::calls().open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &handle) != CS_ERR_OK)
      return;
    capstone::calls().option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    insn = capstone::calls().malloc(handle);
  }
  ~Decoder() {
    if (insn) capstone::calls().free(insn, 1);
    if (handle) capstone::calls().close(&handle);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

// One instruction's reads, definite writes and possible writes; false when it has no place in a
// poll loop.
struct Effect {
  uint32_t reads = 0, writes = 0, maybe = 0;
};

bool effect_of(const cs_insn& in, Op op, Effect& e) {
  const cs_arm& arm = in.detail->arm;
  for (uint8_t i = 0; i < arm.op_count; ++i) {
    const cs_arm_op& o = arm.operands[i];
    if (o.type == ARM_OP_REG) {
      const bool dest = i == 0 && op != Op::Compare;
      if (!dest || (o.access & CS_AC_READ)) e.reads |= bit(o.reg);
      if (dest || (o.access & CS_AC_WRITE)) e.writes |= bit(o.reg);
      if (o.reg == ARM_REG_PC && (dest || (o.access & CS_AC_WRITE))) return false;
    } else if (o.type == ARM_OP_MEM) {
      e.reads |= bit(o.mem.base) | bit(o.mem.index);
    } else if (o.type != ARM_OP_IMM) {
      return false;
    }
    if (o.shift.type >= ARM_SFT_ASR_REG) e.reads |= bit(o.shift.value);
  }
  // Two-operand forms of three-operand instructions (ANDS r3, r2; ADDS r3, #1) read the first.
  if ((op == Op::ThreeOperand && arm.op_count == 2) || op == Op::MoveTop) e.reads |= e.writes;
  if (in.id == ARM_INS_ADC || in.id == ARM_INS_SBC || in.id == ARM_INS_RRX) e.reads |= kC;
  if (sets_flags(in, op)) {
    if (arithmetic(in.id)) {
      e.writes |= kNzcv;
    } else {
      e.writes |= kN | kZ;
      e.maybe |= kC;  // the shifter's carry, or unchanged
    }
  }
  return true;
}

}  // namespace

std::optional<PollLoop> analyse_poll_loop(const uint8_t* code, uint32_t address, uint32_t size) {
  thread_local Decoder d;
  if (!d.insn || size < 4 || size > PollLoops::kMaxBytes) return std::nullopt;
  struct Step {
    Effect effect;
    bool is_poll = false;
  };
  Step steps[PollLoops::kMaxBytes / 2];
  unsigned n = 0;
  std::optional<PollLoop> poll;
  const uint8_t* p = code;
  size_t left = size;
  uint64_t at = address;
  uint32_t written = 0;  // by any instruction of the loop, possibly
  bool ended = false;
  while (left >= 2) {
    const uint8_t* here = p;
    if (!capstone::calls().disasm_iter(d.handle, &p, &left, &at, d.insn)) return std::nullopt;
    const cs_insn& in = *d.insn;
    const cs_arm& arm = in.detail->arm;
    const Op op = op_of(in.id);
    if (op == Op::Reject || ended) return std::nullopt;
    Effect e;
    if (op == Op::Branch) {
      // The last instruction, a conditional branch back to the block's start.
      if (left != 0 || arm.cc == ARM_CC_AL || arm.cc == ARM_CC_INVALID || arm.op_count != 1 ||
          arm.operands[0].type != ARM_OP_IMM || static_cast<uint32_t>(arm.operands[0].imm) != address)
        return std::nullopt;
      e.reads = flags_read_by(arm.cc);
      ended = true;
    } else {
      if (arm.cc != ARM_CC_AL && arm.cc != ARM_CC_INVALID) return std::nullopt;  // inside an IT block
      if (!effect_of(in, op, e)) return std::nullopt;
      if (op == Op::Poll) {
        const bool literal =
            arm.op_count == 2 && arm.operands[1].type == ARM_OP_MEM && arm.operands[1].mem.base == ARM_REG_PC;
        if (!literal) {
          if (poll || arm.writeback) return std::nullopt;
          poll = decode_poll(here, in.size);
          if (!poll) return std::nullopt;
          // The address must come out the same at the block's end: its registers are not written
          // by the poll or after it (checked below).
          steps[n].is_poll = true;
        }
      }
    }
    steps[n].effect = e;
    ++n;
    written |= e.writes | e.maybe;
  }
  if (!ended || !poll) return std::nullopt;
  // No state carried from one pass to the next.
  uint32_t defined = 0, reads = 0;
  bool after_poll = false;
  const uint32_t address_regs = (1u << poll->base) | (poll->index != PollLoop::kNoIndex ? 1u << poll->index : 0u);
  for (unsigned i = 0; i < n; ++i) {
    const Effect& e = steps[i].effect;
    if (e.reads & written & ~defined) return std::nullopt;
    if (steps[i].is_poll) after_poll = true;
    if (after_poll && (e.writes & address_regs)) return std::nullopt;
    defined |= e.writes;
    reads |= e.reads;
  }
  poll->invariants = static_cast<uint16_t>(reads & ~written & 0x7FFFu);
  return poll;
}

bool reads_no_registers(const uint8_t* code, uint32_t address, uint32_t size) {
  thread_local Decoder d;
  if (!d.insn || size > 4096) return false;
  const uint8_t* p = code;
  size_t left = size;
  uint64_t at = address;
  while (left >= 2) {
    if (!capstone::calls().disasm_iter(d.handle, &p, &left, &at, d.insn)) return false;
    const cs_insn& in = *d.insn;
    switch (in.id) {
      case ARM_INS_IT:
      case ARM_INS_LDM:
      case ARM_INS_LDMDB:
      case ARM_INS_POP:
      case ARM_INS_LDRD:
      case ARM_INS_LDREX:
      case ARM_INS_LDREXB:
      case ARM_INS_LDREXH:
      case ARM_INS_TBB:
      case ARM_INS_TBH: return false;
      case ARM_INS_LDR:
      case ARM_INS_LDRB:
      case ARM_INS_LDRH:
      case ARM_INS_LDRSB:
      case ARM_INS_LDRSH:
      case ARM_INS_LDRT:
      case ARM_INS_LDRBT:
      case ARM_INS_LDRHT:
      case ARM_INS_LDRSBT:
      case ARM_INS_LDRSHT: {
        // A load through a register may reach a peripheral; a PC-relative one reads flash.
        const cs_arm& arm = in.detail->arm;
        for (uint8_t i = 0; i < arm.op_count; ++i)
          if (arm.operands[i].type == ARM_OP_MEM && arm.operands[i].mem.base != ARM_REG_PC) return false;
        break;
      }
      default: break;
    }
  }
  return left == 0;
}

const PollLoop* PollLoops::at(const uint8_t* code, uint32_t address, uint32_t size) {
  if (!code || size > kMaxBytes) return nullptr;
  const uint64_t key = (uint64_t{address} << 8) | size;
  auto it = verdicts_.find(key);
  if (it == verdicts_.end() || std::memcmp(it->second.code.data(), code, size) != 0) {
    Verdict v{std::vector<uint8_t>(code, code + size), analyse_poll_loop(code, address, size)};
    it = verdicts_.insert_or_assign(key, std::move(v)).first;
  }
  return it->second.loop ? &*it->second.loop : nullptr;
}

}  // namespace vkit
