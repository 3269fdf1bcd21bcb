#include "cpu/cycle_model.hpp"

#include <algorithm>
#include <cstring>

#include "cpu/capstone_calls.hpp"
#include "cpu/cortex_m3_timing.hpp"
#include "vkit/error.hpp"

namespace vkit {

namespace m3 = cortex_m3;

namespace {

uint16_t halfword(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Thumb: a first halfword of 0b11101, 0b11110 or 0b11111 starts a 32-bit instruction.
uint32_t width(uint16_t first) {
  return (first >> 11) >= 0x1D ? 4 : 2;
}

uint32_t count_instructions(const uint8_t* code, uint32_t size) {
  uint32_t n = 0;
  for (uint32_t i = 0; i + 2 <= size; i += width(halfword(code + i))) ++n;
  return n;
}

bool is_self_loop(const uint8_t* code, uint32_t size) {
  if (size == 2) return halfword(code) == 0xE7FE;                                  // b .
  if (size == 4) return halfword(code) == 0xF7FF && halfword(code + 2) == 0xBFFE;  // b.w .
  return false;
}

// SEV, 16-bit (BF40) or 32-bit (F3AF 8004).
bool has_sev(const uint8_t* code, uint32_t size) {
  for (uint32_t i = 0; i + 2 <= size; i += width(halfword(code + i))) {
    const uint16_t hw = halfword(code + i);
    if (hw == 0xBF40 || (hw == 0xF3AF && i + 4 <= size && halfword(code + i + 2) == 0x8004)) return true;
  }
  return false;
}

enum class Kind {
  Alu,
  Load,
  Store,
  Double,
  Multiple,
  Branch,
  TableBranch,
  MultiplyAccumulate,
  LongMultiply,
  Divide,
  It
};

Kind kind_of(unsigned id) {
  switch (id) {
    case ARM_INS_LDR:
    case ARM_INS_LDRB:
    case ARM_INS_LDRH:
    case ARM_INS_LDRSB:
    case ARM_INS_LDRSH:
    case ARM_INS_LDRT:
    case ARM_INS_LDRBT:
    case ARM_INS_LDRHT:
    case ARM_INS_LDRSBT:
    case ARM_INS_LDRSHT:
    case ARM_INS_LDREX:
    case ARM_INS_LDREXB:
    case ARM_INS_LDREXH: return Kind::Load;
    case ARM_INS_STR:
    case ARM_INS_STRB:
    case ARM_INS_STRH:
    case ARM_INS_STRT:
    case ARM_INS_STRBT:
    case ARM_INS_STRHT:
    case ARM_INS_STREX:
    case ARM_INS_STREXB:
    case ARM_INS_STREXH: return Kind::Store;
    case ARM_INS_LDRD:
    case ARM_INS_STRD: return Kind::Double;
    case ARM_INS_LDM:
    case ARM_INS_LDMDB:
    case ARM_INS_STM:
    case ARM_INS_STMDB:
    case ARM_INS_PUSH:
    case ARM_INS_POP: return Kind::Multiple;
    case ARM_INS_B:
    case ARM_INS_BL:
    case ARM_INS_BX:
    case ARM_INS_BLX:
    case ARM_INS_CBZ:
    case ARM_INS_CBNZ: return Kind::Branch;
    case ARM_INS_TBB:
    case ARM_INS_TBH: return Kind::TableBranch;
    case ARM_INS_MLA:
    case ARM_INS_MLS: return Kind::MultiplyAccumulate;
    case ARM_INS_UMULL:
    case ARM_INS_SMULL:
    case ARM_INS_UMLAL:
    case ARM_INS_SMLAL: return Kind::LongMultiply;
    case ARM_INS_SDIV:
    case ARM_INS_UDIV: return Kind::Divide;
    case ARM_INS_IT: return Kind::It;
    default: return Kind::Alu;  // data processing, MUL, moves, compares, barriers, hints
  }
}

bool is_memory(Kind k) {
  return k == Kind::Load || k == Kind::Store || k == Kind::Double || k == Kind::Multiple;
}

// Registers as a bit set (r0..r15).
uint32_t bit(unsigned reg) {
  switch (reg) {
    case ARM_REG_SP: return 1u << 13;
    case ARM_REG_LR: return 1u << 14;
    case ARM_REG_PC: return 1u << 15;
    default:
      if (reg >= ARM_REG_R0 && reg <= ARM_REG_R12) return 1u << (reg - ARM_REG_R0);
      return 0;
  }
}

}  // namespace

struct CycleModel::Decoder {
  csh handle = 0;
  cs_insn* insn = nullptr;
  Decoder() {
    if (capstone::calls().open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &handle) != CS_ERR_OK)
      throw RunError("the instruction decoder (Capstone) cannot open Thumb for the M profile");
    capstone::calls().option(handle, CS_OPT_DETAIL, CS_OPT_ON);
    insn = capstone::calls().malloc(handle);
  }
  ~Decoder() {
    if (insn) capstone::calls().free(insn, 1);
    if (handle) capstone::calls().close(&handle);
  }
};

CycleModel::CycleModel(CoreTiming timing) : timing_(timing) {}

void CycleModel::open() const {
  if (timing_ == CoreTiming::CortexM3 && !decoder_) decoder_ = std::make_unique<Decoder>();
}

CycleModel::~CycleModel() = default;

BlockShape CycleModel::shape(const uint8_t* code, uint32_t address, uint32_t size) const {
  BlockShape s;
  s.self_loop = is_self_loop(code, size);
  s.sends_event = has_sev(code, size);
  if (size > 0) s.flash_lines = (address + size - 1) / m3::kFlashLineBytes - address / m3::kFlashLineBytes + 1;
  if (timing_ != CoreTiming::CortexM3) {
    s.instructions = count_instructions(code, size);
    s.cycles = s.instructions;
    return s;
  }

  const uint8_t* p = code;
  size_t left = size;
  uint64_t at = address;
  open();
  cs_insn* in = decoder_->insn;
  bool after_single_load = false;  // the instruction before was a single load (pipelining)
  uint32_t alu_written = 0;        // registers the instruction before wrote as a data processing result
  uint32_t load_written = 0;       // registers the single load before wrote
  while (left >= 2 && capstone::calls().disasm_iter(decoder_->handle, &p, &left, &at, in)) {
    const cs_arm& arm = in->detail->arm;
    const Kind kind = kind_of(in->id);
    const bool last = left < 2;
    // Registers the instruction writes, and whether the PC is among them.
    uint32_t written = 0;
    uint32_t address_regs = 0;
    uint32_t list = 0;  // registers of a multiple transfer
    bool literal = false;
    for (uint8_t i = 0; i < arm.op_count; ++i) {
      const cs_arm_op& op = arm.operands[i];
      if (op.type == ARM_OP_MEM) {
        address_regs |= bit(op.mem.base) | bit(op.mem.index);
        literal = literal || op.mem.base == ARM_REG_PC;
      } else if (op.type == ARM_OP_REG) {
        if (kind == Kind::Multiple) {
          const bool is_base = i == 0 && (in->id == ARM_INS_LDM || in->id == ARM_INS_LDMDB || in->id == ARM_INS_STM ||
                                          in->id == ARM_INS_STMDB);
          if (is_base)
            address_regs |= bit(op.reg);
          else
            list |= bit(op.reg);
        } else if ((op.access & CS_AC_WRITE) && kind != Kind::Store && kind != Kind::Double) {
          written |= bit(op.reg);
        }
      }
    }
    if (in->id == ARM_INS_PUSH || in->id == ARM_INS_POP) address_regs |= bit(ARM_REG_SP);
    const bool loads_list = in->id == ARM_INS_LDM || in->id == ARM_INS_LDMDB || in->id == ARM_INS_POP;
    const bool writes_pc = kind == Kind::Branch || kind == Kind::TableBranch || (written & bit(ARM_REG_PC)) ||
                           (loads_list && (list & bit(ARM_REG_PC)));
    const bool conditional =
        in->id == ARM_INS_CBZ || in->id == ARM_INS_CBNZ || (arm.cc != ARM_CC_AL && arm.cc != ARM_CC_INVALID);

    uint32_t c = m3::kAluCycles;
    switch (kind) {
      case Kind::Load:
      case Kind::Store:
        c = kind == Kind::Load ? m3::kLoadCycles : m3::kStoreCycles;
        // A load or store after a single load pipelines, unless its address is that load's data.
        if (after_single_load && !(address_regs & load_written)) c -= m3::kPipelinedSaving;
        break;
      case Kind::Double: c = m3::kDoubleTransferCycles; break;
      case Kind::Multiple: c = m3::kMultipleBaseCycles + static_cast<uint32_t>(__builtin_popcount(list)); break;
      case Kind::Branch: c = m3::kBranchCycles; break;
      case Kind::TableBranch: c = m3::kTableBranchCycles; break;
      case Kind::MultiplyAccumulate: c = m3::kMultiplyAccumulateCycles; break;
      case Kind::LongMultiply: c = m3::kLongMultiplyCycles; break;
      case Kind::Divide: c = m3::kDivideCycles; break;
      case Kind::It: c = m3::kItCycles; break;
      case Kind::Alu: break;
    }
    if (is_memory(kind) && (address_regs & alu_written)) c += m3::kAddressDependencyStall;
    if (literal && (kind == Kind::Load || kind == Kind::Double || kind == Kind::TableBranch)) ++s.literal_loads;
    if (writes_pc) {
      // The refill: always for an unconditional write of the PC; for a conditional one only
      // when taken, which the run decides. A conditional PC write can only end a block.
      if (conditional && last) {
        s.conditional_end = true;
        s.taken_cycles += m3::kPipelineRefill;
      } else {
        c += m3::kPipelineRefill;
        if (last) s.ends_in_jump = true;
      }
    }
    s.cycles += c;
    ++s.instructions;
    after_single_load = kind == Kind::Load;
    load_written = kind == Kind::Load ? written : 0;
    alu_written = kind == Kind::Alu ? written : 0;
  }
  // Bytes the decoder did not take (not an M-profile instruction): one cycle each, so the block
  // still costs something; running them faults anyway.
  const uint32_t rest = static_cast<uint32_t>(left);
  if (rest >= 2) {
    const uint32_t n = count_instructions(code + (size - rest), rest);
    s.instructions += n;
    s.cycles += n;
  }
  return s;
}

BlockCycles CycleModel::cost(const BlockShape& s, FlashTiming flash, bool from_flash) const {
  if (timing_ == CoreTiming::OneCyclePerInstruction) return {s.instructions == 0 ? 1u : s.instructions, 0};
  BlockCycles c{s.cycles == 0 ? 1u : s.cycles, s.taken_cycles};
  if (!from_flash || flash.wait_states == 0) return c;
  const uint32_t ws = flash.wait_states;
  c.cycles += ws * s.literal_loads;
  if (flash.prefetch) {
    // Straight-line code is fetched ahead; a jump's target is fetched anew.
    if (s.ends_in_jump) c.cycles += ws;
    if (s.conditional_end) c.taken_extra += ws;
    // Ahead, but no faster than the flash reads its 64-bit lines (the literal loads' reads
    // among them): after the first line, which the jump here fetched, each line comes LATENCY
    // + 1 cycles after the one before, and the last one's code takes a cycle at least. A run
    // of one-cycle 32-bit instructions waits for the fetch.
    if (s.flash_lines > 0)
      c.cycles = std::max(c.cycles, m3::flash_read_cycles(ws) * (s.flash_lines - 1 + s.literal_loads) + 1);
  } else {
    c.cycles += ws * s.flash_lines;
  }
  return c;
}

}  // namespace vkit
