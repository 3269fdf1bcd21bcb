#include "cpu/refused_steps.hpp"

namespace vkit::refused {

int register_number(unsigned reg) {
  if (reg >= ARM_REG_R0 && reg <= ARM_REG_R12) return static_cast<int>(reg - ARM_REG_R0);
  if (reg == ARM_REG_SP) return 13;
  if (reg == ARM_REG_LR) return 14;
  return -1;
}

namespace {

uint16_t bit(int n) {
  return n >= 0 && n < 15 ? static_cast<uint16_t>(1u << n) : 0;
}

// The registers listed from operand `first` on, as the slots of a load or store.
void list(Step& s, const cs_arm& arm, unsigned first) {
  for (unsigned i = first; i < arm.op_count && s.slots < s.data.size(); ++i)
    s.data[s.slots++] =
        static_cast<int8_t>(arm.operands[i].type == ARM_OP_REG ? register_number(arm.operands[i].reg) : -1);
}

// A single load or store with a memory operand at `mem`: its writeback's move, from the
// immediate after the operand (post-indexed) or its displacement (pre-indexed with !).
void single(Step& s, const cs_arm& arm, unsigned mem, unsigned registers) {
  if (arm.op_count <= mem || arm.operands[mem].type != ARM_OP_MEM) return;
  const cs_arm_op& op = arm.operands[mem];
  s.base = static_cast<int8_t>(register_number(op.mem.base));
  if (op.mem.index != ARM_REG_INVALID) s.index = static_cast<int8_t>(register_number(op.mem.index));
  if (arm.writeback) {
    s.written |= bit(s.base);
    if (arm.op_count == mem + 1)
      s.moved = op.mem.disp;
    else if (arm.operands[mem + 1].type == ARM_OP_IMM)
      s.moved = arm.operands[mem + 1].imm;
  }
  list(s, arm, 0);
  s.slots = static_cast<uint8_t>(registers);
}

void multiple(Step& s, const cs_arm& arm, bool down) {
  if (arm.op_count < 2 || arm.operands[0].type != ARM_OP_REG) return;
  s.base = static_cast<int8_t>(register_number(arm.operands[0].reg));
  if (arm.writeback) s.moved = (down ? -4 : 4) * static_cast<int32_t>(arm.op_count - 1);
  list(s, arm, 1);
}

}  // namespace

Step step_of(const cs_insn& in) {
  Step s;
  const cs_arm& arm = in.detail->arm;
  for (unsigned i = 0; i < arm.op_count; ++i)
    if (arm.operands[i].type == ARM_OP_REG && (arm.operands[i].access & CS_AC_WRITE))
      s.written |= bit(register_number(arm.operands[i].reg));
  for (unsigned i = 0; i < in.detail->regs_write_count; ++i)
    s.written |= bit(register_number(in.detail->regs_write[i]));
  switch (in.id) {
    case ARM_INS_LDR:
    case ARM_INS_STR:
    case ARM_INS_LDRT:
    case ARM_INS_STRT:
    case ARM_INS_LDREX: single(s, arm, 1, 1); break;
    case ARM_INS_LDRB:
    case ARM_INS_STRB:
    case ARM_INS_LDRBT:
    case ARM_INS_STRBT:
    case ARM_INS_LDREXB:
      s.unit = 1;
      single(s, arm, 1, 1);
      break;
    case ARM_INS_LDRH:
    case ARM_INS_STRH:
    case ARM_INS_LDRHT:
    case ARM_INS_STRHT:
    case ARM_INS_LDREXH:
      s.unit = 2;
      single(s, arm, 1, 1);
      break;
    case ARM_INS_LDRSB:
    case ARM_INS_LDRSBT:
      s.unit = 1, s.sign = true;
      single(s, arm, 1, 1);
      break;
    case ARM_INS_LDRSH:
    case ARM_INS_LDRSHT:
      s.unit = 2, s.sign = true;
      single(s, arm, 1, 1);
      break;
    case ARM_INS_LDRD:
    case ARM_INS_STRD: single(s, arm, 2, 2); break;
    case ARM_INS_LDM:
    case ARM_INS_STM: multiple(s, arm, false); break;
    case ARM_INS_LDMDB:
    case ARM_INS_STMDB: multiple(s, arm, true); break;
    case ARM_INS_PUSH:
    case ARM_INS_POP:
      s.base = 13;
      s.written |= bit(13);
      s.moved = (in.id == ARM_INS_PUSH ? -4 : 4) * static_cast<int32_t>(arm.op_count);
      list(s, arm, 0);
      break;
    default: break;  // nothing to compare (STREX's status, TBB and TBH)
  }
  if (s.base >= 0 && s.moved) s.written |= bit(s.base);
  return s;
}

bool ran(const std::vector<Step>& steps, size_t c, size_t k, const std::array<uint32_t, 16>& r, uint32_t target,
         uint32_t target_size, const MemoryPeek& peek) {
  const Step& step = steps[c];
  if (step.base < 0 || step.slots == 0 || step.bytes > 64) return false;
  uint16_t data = 0;
  for (unsigned i = 0; i < step.slots; ++i) data |= bit(step.data[i]);
  if (data & bit(step.base)) return false;  // a base among what it loads: nothing to tell by
  int64_t moved = 0;
  for (size_t j = c; j < k; ++j) {
    const Step& s = steps[j];
    if (s.written & bit(step.base)) {
      if (s.base != step.base || !s.moved) return false;
      moved += *s.moved;
    }
    if (step.index >= 0 && (s.written & bit(step.index))) return false;
    if (j > c && (s.written & data)) return false;
  }
  const uint32_t lo = step.lo - static_cast<uint32_t>(moved);
  if (lo < target + target_size && target < lo + step.bytes) return false;  // it would have been refused
  uint8_t bytes[64];
  if (!peek(lo, bytes, step.bytes)) return false;
  for (unsigned i = 0; i < step.slots; ++i) {
    if (step.data[i] < 0) continue;
    uint32_t v = 0;
    for (unsigned b = 0; b < step.unit; ++b) v |= uint32_t{bytes[i * step.unit + b]} << (8 * b);
    if (step.sign && (v >> (8 * step.unit - 1)) & 1u) v |= ~0u << (8 * step.unit);
    const uint32_t reg = r[static_cast<unsigned>(step.data[i])];
    const uint32_t seen = step.sign || step.unit == 4 ? reg : reg & ((1u << (8 * step.unit)) - 1u);
    if (seen != v) return false;
  }
  return true;
}

}  // namespace vkit::refused
