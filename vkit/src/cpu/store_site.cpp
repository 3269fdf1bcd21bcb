#include "cpu/store_site.hpp"

#include <vector>

#include "cpu/capstone_calls.hpp"
#include "cpu/refused_steps.hpp"

namespace vkit {

namespace {

int number(unsigned reg) {
  return refused::register_number(reg);
}

// The bytes an instruction stores, [lo, lo + bytes), from the registers before its writeback;
// false for an instruction that stores nothing (or nothing this finder knows).
struct Range {
  uint32_t lo = 0, bytes = 0;
  bool complete = false;
  int writeback = -1;  // a store's base register, written back with `written_back`
  uint32_t written_back = 0;
};

// A post-indexed operand's writeback: the base plus the offset operand that follows the memory one.
std::optional<uint32_t> post_indexed(const cs_arm_op& mem, const cs_arm_op& offset, const std::array<uint32_t, 16>& r) {
  const int base = number(mem.mem.base);
  if (base < 0 || offset.type != ARM_OP_IMM) return std::nullopt;  // Thumb has no register-offset post-indexing
  return r[static_cast<unsigned>(base)] + static_cast<uint32_t>(offset.imm);
}

// The address a memory operand names, from the registers before the writeback (a post-indexed
// one: its base).
std::optional<uint32_t> address_of(const cs_arm_op& op, bool post_indexed, const std::array<uint32_t, 16>& r) {
  const int base = number(op.mem.base);
  if (base < 0) return std::nullopt;
  uint32_t a = r[static_cast<unsigned>(base)];
  if (post_indexed) return a;  // the offset comes with the writeback
  if (op.mem.index != ARM_REG_INVALID) {
    const int index = number(op.mem.index);
    if (index < 0) return std::nullopt;
    const uint32_t shifted = r[static_cast<unsigned>(index)] << (op.shift.type == ARM_SFT_LSL ? op.shift.value : 0);
    a += op.mem.scale < 0 ? 0u - shifted : shifted;
  }
  return a + static_cast<uint32_t>(op.mem.disp);
}

std::optional<Range> stored(const cs_insn& in, const std::array<uint32_t, 16>& r) {
  const cs_arm& arm = in.detail->arm;
  auto mem_address = [&](const cs_arm_op& op, bool post_indexed) { return address_of(op, post_indexed, r); };
  switch (in.id) {
    case ARM_INS_STR:
    case ARM_INS_STRH:
    case ARM_INS_STRB:
    case ARM_INS_STRT:
    case ARM_INS_STRHT:
    case ARM_INS_STRBT: {
      if (arm.op_count < 2 || arm.operands[1].type != ARM_OP_MEM) return std::nullopt;
      const bool post = arm.op_count == 3;
      const auto a = mem_address(arm.operands[1], post);
      if (!a) return std::nullopt;
      const uint32_t bytes = in.id == ARM_INS_STR || in.id == ARM_INS_STRT     ? 4
                             : in.id == ARM_INS_STRB || in.id == ARM_INS_STRBT ? 1
                                                                               : 2;
      Range range{*a, bytes, !arm.writeback};
      if (arm.writeback) {
        const auto back = post ? post_indexed(arm.operands[1], arm.operands[2], r) : a;
        if (back) range.writeback = number(arm.operands[1].mem.base), range.written_back = *back;
      }
      return range;
    }
    case ARM_INS_STREX:
    case ARM_INS_STREXB:
    case ARM_INS_STREXH: {
      if (arm.op_count < 3 || arm.operands[2].type != ARM_OP_MEM) return std::nullopt;
      const auto a = mem_address(arm.operands[2], false);
      if (!a) return std::nullopt;
      return Range{*a, in.id == ARM_INS_STREX ? 4u : in.id == ARM_INS_STREXH ? 2u : 1u, false};  // its status after
    }
    case ARM_INS_STRD: {
      if (arm.op_count < 3 || arm.operands[2].type != ARM_OP_MEM) return std::nullopt;
      const bool post = arm.op_count == 4;
      const auto a = mem_address(arm.operands[2], post);
      if (!a) return std::nullopt;
      Range range{*a, 8, false};
      if (arm.writeback) {
        const auto back = post ? post_indexed(arm.operands[2], arm.operands[3], r) : a;
        if (back) range.writeback = number(arm.operands[2].mem.base), range.written_back = *back;
      }
      return range;
    }
    case ARM_INS_STM:
    case ARM_INS_STMDB: {
      if (arm.op_count < 2 || arm.operands[0].type != ARM_OP_REG) return std::nullopt;
      const int base = number(arm.operands[0].reg);
      if (base < 0) return std::nullopt;
      const uint32_t bytes = 4u * (arm.op_count - 1u), b = r[static_cast<unsigned>(base)];
      Range range{in.id == ARM_INS_STM ? b : b - bytes, bytes, false};
      if (arm.writeback) range.writeback = base, range.written_back = in.id == ARM_INS_STM ? b + bytes : b - bytes;
      return range;
    }
    case ARM_INS_PUSH: {
      const uint32_t bytes = 4u * arm.op_count;
      return Range{r[13] - bytes, bytes, false, 13, r[13] - bytes};
    }
    default: return std::nullopt;
  }
}

// The bytes an instruction loads, as stored() does for stores.
std::optional<Range> loaded(const cs_insn& in, const std::array<uint32_t, 16>& r) {
  const cs_arm& arm = in.detail->arm;
  switch (in.id) {
    case ARM_INS_LDR:
    case ARM_INS_LDRH:
    case ARM_INS_LDRB:
    case ARM_INS_LDRSH:
    case ARM_INS_LDRSB:
    case ARM_INS_LDRT:
    case ARM_INS_LDRHT:
    case ARM_INS_LDRBT:
    case ARM_INS_LDRSHT:
    case ARM_INS_LDRSBT:
    case ARM_INS_LDREX:
    case ARM_INS_LDREXH:
    case ARM_INS_LDREXB: {
      if (arm.op_count < 2 || arm.operands[1].type != ARM_OP_MEM) return std::nullopt;
      const auto a = address_of(arm.operands[1], arm.op_count == 3, r);
      if (!a) return std::nullopt;
      const bool word = in.id == ARM_INS_LDR || in.id == ARM_INS_LDRT || in.id == ARM_INS_LDREX;
      const bool byte = in.id == ARM_INS_LDRB || in.id == ARM_INS_LDRSB || in.id == ARM_INS_LDRBT ||
                        in.id == ARM_INS_LDRSBT || in.id == ARM_INS_LDREXB;
      return Range{*a, word ? 4u : byte ? 1u : 2u, !arm.writeback};
    }
    case ARM_INS_LDRD: {
      if (arm.op_count < 3 || arm.operands[2].type != ARM_OP_MEM) return std::nullopt;
      const auto a = address_of(arm.operands[2], arm.op_count == 4, r);
      if (!a) return std::nullopt;
      return Range{*a, 8, false};
    }
    case ARM_INS_TBB:
    case ARM_INS_TBH: {
      if (arm.op_count < 1 || arm.operands[0].type != ARM_OP_MEM) return std::nullopt;
      cs_arm_op op = arm.operands[0];
      if (in.id == ARM_INS_TBH) op.shift = {ARM_SFT_LSL, 1};  // the halfword table's index, doubled
      const auto a = address_of(op, false, r);
      if (!a) return std::nullopt;
      return Range{*a, in.id == ARM_INS_TBB ? 1u : 2u, false};
    }
    case ARM_INS_LDM:
    case ARM_INS_LDMDB: {
      if (arm.op_count < 2 || arm.operands[0].type != ARM_OP_REG) return std::nullopt;
      const int base = number(arm.operands[0].reg);
      if (base < 0) return std::nullopt;
      const uint32_t bytes = 4u * (arm.op_count - 1u), b = r[static_cast<unsigned>(base)];
      return Range{in.id == ARM_INS_LDM ? b : b - bytes, bytes, false};
    }
    case ARM_INS_POP: return Range{r[13], 4u * arm.op_count, false};
    default: return std::nullopt;
  }
}

// Decodes the block's instructions one after another; `visit` returns false to stop.
template <class Visit>
void walk(const uint8_t* code, uint32_t address, uint32_t size, Visit&& visit) {
  const capstone::Calls& cs = capstone::calls();
  csh handle = 0;
  if (cs.open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &handle) != CS_ERR_OK) return;
  cs.option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  cs_insn* in = cs.malloc(handle);
  const uint8_t* p = code;
  size_t left = size;
  uint64_t at = address;
  while (left >= 2 && cs.disasm_iter(handle, &p, &left, &at, in))
    if (!visit(*in)) break;
  cs.free(in, 1);
  cs.close(&handle);
}

bool covers(const Range& range, uint32_t target, uint32_t target_size) {
  return range.lo < target + target_size && target < range.lo + range.bytes;
}

StoreSite site_of(const cs_insn& in, const Range& range) {
  const arm_cc cc = in.detail->arm.cc;
  return {static_cast<uint32_t>(in.address),       static_cast<uint8_t>(in.size),        range.complete,
          cc != ARM_CC_AL && cc != ARM_CC_INVALID, static_cast<int8_t>(range.writeback), range.written_back};
}

// Walks the block's instructions; `pick` says, of each one that accesses the target, whether it
// is the one.
template <class Accessed, class Pick>
std::optional<StoreSite> find(const uint8_t* code, uint32_t address, uint32_t size, const std::array<uint32_t, 16>& r,
                              uint32_t target, uint32_t target_size, Accessed&& accessed, Pick&& pick) {
  std::optional<StoreSite> found;
  walk(code, address, size, [&](const cs_insn& in) {
    const auto range = accessed(in, r);
    if (!range || !covers(*range, target, target_size)) return true;
    const StoreSite site = site_of(in, *range);
    if (!pick(site)) return true;
    found = site;
    return false;
  });
  return found;
}

}  // namespace

std::optional<StoreSite> find_refused_access(const uint8_t* code, uint32_t address, uint32_t size,
                                             const std::array<uint32_t, 16>& r, uint32_t target, uint32_t target_size,
                                             Access kind, const MemoryPeek& peek) {
  const bool load = kind == Access::Load;
  std::vector<refused::Step> steps;
  std::vector<size_t> reaching;  // the steps whose access, from the registers left, covers the target
  walk(code, address, size, [&](const cs_insn& in) {
    refused::Step step = refused::step_of(in);
    const auto range = load ? loaded(in, r) : stored(in, r);
    if (range) {
      Range found = *range;
      if (load) found.writeback = -1;  // only a store's writeback is done for it
      step.site = site_of(in, found);
      step.lo = range->lo;
      step.bytes = range->bytes;
      if (covers(*range, target, target_size)) reaching.push_back(steps.size());
    }
    steps.push_back(step);
    return true;
  });
  if (reaching.empty()) return std::nullopt;
  // The latest one whose predecessor among them shows it ran is the one; else the first.
  if (peek)
    for (size_t i = reaching.size() - 1; i > 0; --i)
      if (refused::ran(steps, reaching[i - 1], reaching[i], r, target, target_size, peek))
        return steps[reaching[i]].site;
  return steps[reaching.front()].site;
}

std::optional<StoreSite> find_store(const uint8_t* code, uint32_t address, uint32_t size,
                                    const std::array<uint32_t, 16>& r, uint32_t target, uint32_t target_size,
                                    unsigned nth) {
  unsigned seen = 0;
  bool conditional = false;
  auto found = find(code, address, size, r, target, target_size, stored, [&](const StoreSite& site) {
    conditional = site.conditional;
    return ++seen == nth;
  });
  if (found && conditional) return std::nullopt;
  return found;
}

}  // namespace vkit
