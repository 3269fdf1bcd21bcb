#include "cpu/usage_checks.hpp"

#include <cstdio>

namespace vkit::usage {

namespace {

constexpr unsigned kPc = 15, kSp = 13;

Decoded aligned(Check check, const char* name, unsigned align, unsigned base, int32_t offset = 0, int index = -1,
                unsigned shift = 0) {
  Decoded d;
  d.check = check;
  d.name = name;
  d.align = static_cast<uint8_t>(align);
  d.base = static_cast<uint8_t>(base);
  d.offset = offset;
  d.index = static_cast<int8_t>(index);
  d.shift = static_cast<uint8_t>(shift);
  d.store = name[0] == 'S';  // STR, STRH, STM, STMDB, STRD, STREX, STREXH
  return d;
}

Decoded decode_narrow(uint16_t hw1) {
  const unsigned rn = (hw1 >> 3) & 7u, imm5 = (hw1 >> 6) & 31u;
  switch (hw1 >> 11) {
    case 0x0C: return aligned(Check::TrapAligned, "STR", 4, rn, static_cast<int32_t>(imm5 * 4));
    case 0x0D: return aligned(Check::TrapAligned, "LDR", 4, rn, static_cast<int32_t>(imm5 * 4));
    case 0x10: return aligned(Check::TrapAligned, "STRH", 2, rn, static_cast<int32_t>(imm5 * 2));
    case 0x11: return aligned(Check::TrapAligned, "LDRH", 2, rn, static_cast<int32_t>(imm5 * 2));
    case 0x18: return aligned(Check::Aligned, "STM", 4, (hw1 >> 8) & 7u);
    case 0x19: return aligned(Check::Aligned, "LDM", 4, (hw1 >> 8) & 7u);
    default: break;
  }
  if ((hw1 >> 12) == 0x5) {  // register offset
    static constexpr struct {
      const char* name;
      uint8_t align;
    } kOps[8] = {{"STR", 4}, {"STRH", 2}, {nullptr, 1}, {nullptr, 1},
                 {"LDR", 4}, {"LDRH", 2}, {nullptr, 1}, {"LDRSH", 2}};
    const auto& op = kOps[(hw1 >> 9) & 7u];
    if (op.name) return aligned(Check::TrapAligned, op.name, op.align, rn, 0, (hw1 >> 6) & 7u);
  }
  return {};
}

// LDR, LDRH, LDRSH, STR, STRH (32-bit): immediate, register and literal forms.
Decoded decode_single(uint16_t hw1, uint16_t hw2) {
  const unsigned size = (hw1 >> 5) & 3u, rn = hw1 & 15u, rt = hw2 >> 12;
  const bool load = hw1 & 0x10u, sign = hw1 & 0x100u;
  if (size == 0 || size == 3) return {};          // bytes are never unaligned; 3 is unallocated
  if (!load && sign) return {};                   // unallocated
  if (size == 2 && sign) return {};               // no signed word load
  if (load && size == 1 && rt == kPc) return {};  // a memory hint, no access
  const unsigned align = size == 1 ? 2 : 4;
  const char* name = load ? (size == 2 ? "LDR" : sign ? "LDRSH" : "LDRH") : (size == 2 ? "STR" : "STRH");
  if (rn == kPc) {
    if (!load) return {};
    const int32_t imm12 = static_cast<int32_t>(hw2 & 0xFFFu);
    return aligned(Check::TrapAligned, name, align, kPc, (hw1 & 0x80u) ? imm12 : -imm12);
  }
  if (hw1 & 0x80u) return aligned(Check::TrapAligned, name, align, rn, static_cast<int32_t>(hw2 & 0xFFFu));
  if (hw2 & 0x800u) {  // imm8 with P, U, W (and the unprivileged forms)
    const bool p = hw2 & 0x400u, u = hw2 & 0x200u;
    const int32_t imm8 = static_cast<int32_t>(hw2 & 0xFFu);
    return aligned(Check::TrapAligned, name, align, rn, p ? (u ? imm8 : -imm8) : 0);
  }
  if ((hw2 & 0xFC0u) == 0) return aligned(Check::TrapAligned, name, align, rn, 0, hw2 & 15u, (hw2 >> 4) & 3u);
  return {};
}

Decoded decode_wide(uint16_t hw1, uint16_t hw2) {
  const unsigned rn = hw1 & 15u;
  if ((hw1 & 0xFE40u) == 0xE800u) {  // load/store multiple
    const unsigned op = (hw1 >> 7) & 3u;
    if ((op != 1 && op != 2) || rn == kSp) return {};  // SP is always word-aligned
    const bool load = hw1 & 0x10u;
    return aligned(Check::Aligned, op == 1 ? (load ? "LDM" : "STM") : (load ? "LDMDB" : "STMDB"), 4, rn);
  }
  if ((hw1 & 0xFE40u) == 0xE840u) {  // load/store dual or exclusive, table branch
    const bool p = hw1 & 0x100u, u = hw1 & 0x80u, w = hw1 & 0x20u, load = hw1 & 0x10u;
    if (p || w) {
      // SP and PC bases with their word offsets are always word-aligned.
      if (rn == kSp || rn == kPc) return {};
      const int32_t imm = static_cast<int32_t>((hw2 & 0xFFu) * 4);
      return aligned(Check::Aligned, load ? "LDRD" : "STRD", 4, rn, p ? (u ? imm : -imm) : 0);
    }
    if (!u) return aligned(Check::Aligned, load ? "LDREX" : "STREX", 4, rn, static_cast<int32_t>((hw2 & 0xFFu) * 4));
    if (((hw2 >> 4) & 15u) == 5u) return aligned(Check::Aligned, load ? "LDREXH" : "STREXH", 2, rn);
    return {};  // TBB, TBH, the byte exclusives
  }
  if ((hw1 & 0xFE00u) == 0xF800u) return decode_single(hw1, hw2);
  if (((hw1 & 0xFFF0u) == 0xFB90u || (hw1 & 0xFFF0u) == 0xFBB0u) && (hw2 & 0xF0F0u) == 0xF0F0u) {
    Decoded d;
    d.check = Check::Divide;
    d.name = (hw1 & 0x20u) ? "UDIV" : "SDIV";
    d.divisor = static_cast<uint8_t>(hw2 & 15u);
    return d;
  }
  return {};
}

}  // namespace

Decoded decode(uint16_t hw1, uint16_t hw2) {
  return is_wide(hw1) ? decode_wide(hw1, hw2) : decode_narrow(hw1);
}

std::optional<Fault> check(const Decoded& d, const std::array<uint32_t, 16>& r, uint32_t ccr) {
  char what[96];
  switch (d.check) {
    case Check::None: return std::nullopt;
    case Check::Divide:
      if (!(ccr & kCcrDiv0Trp) || r[d.divisor] != 0) return std::nullopt;
      std::snprintf(what, sizeof what, "%s by zero (UsageFault, DIVBYZERO: CCR.DIV_0_TRP is set)", d.name);
      return Fault{Fault::DivByZero, what};
    case Check::TrapAligned:
      if (!(ccr & kCcrUnalignTrp)) return std::nullopt;
      break;
    case Check::Aligned: break;
  }
  const uint32_t at = address(d, r);
  if (at % d.align == 0) return std::nullopt;
  std::snprintf(what, sizeof what, "unaligned %s of 0x%08X (UsageFault, UNALIGNED%s)", d.name, at,
                d.check == Check::TrapAligned ? ": CCR.UNALIGN_TRP is set" : "");
  return Fault{Fault::Unaligned, what};
}

uint32_t address(const Decoded& d, const std::array<uint32_t, 16>& r) {
  uint32_t at = d.base == kPc ? (r[kPc] & ~3u) : r[d.base];
  if (d.index >= 0) at += r[static_cast<unsigned>(d.index)] << d.shift;
  return at + static_cast<uint32_t>(d.offset);
}

std::optional<Quotient> divide(uint16_t hw1, uint16_t hw2, const std::array<uint32_t, 16>& r) {
  const bool sdiv = (hw1 & 0xFFF0u) == 0xFB90u, udiv = (hw1 & 0xFFF0u) == 0xFBB0u;
  if ((!sdiv && !udiv) || (hw2 & 0xF0F0u) != 0xF0F0u) return std::nullopt;
  const unsigned rd = (hw2 >> 8) & 15u;
  const uint32_t n = r[hw1 & 15u], m = r[hw2 & 15u];
  if (m == 0) return Quotient{rd, 0};
  if (udiv) return Quotient{rd, n / m};
  if (n == 0x80000000u && m == 0xFFFFFFFFu) return Quotient{rd, n};  // the quotient does not fit
  return Quotient{rd, static_cast<uint32_t>(static_cast<int32_t>(n) / static_cast<int32_t>(m))};
}

bool condition_passed(unsigned cond, uint32_t apsr) {
  const bool n = apsr & (1u << 31), z = apsr & (1u << 30), c = apsr & (1u << 29), v = apsr & (1u << 28);
  bool result = true;
  switch (cond >> 1) {
    case 0: result = z; break;
    case 1: result = c; break;
    case 2: result = n; break;
    case 3: result = v; break;
    case 4: result = c && !z; break;
    case 5: result = n == v; break;
    case 6: result = n == v && !z; break;
    case 7: return true;  // AL (and the unallocated 15)
  }
  return (cond & 1u) ? !result : result;
}

unsigned ItState::next(uint16_t hw1) {
  last_ = state_;
  if (state_ != 0) {
    const unsigned cond = state_ >> 4;
    state_ = (state_ & 7u) == 0 ? 0 : static_cast<uint8_t>((state_ & 0xE0u) | ((state_ << 1) & 0x1Fu));
    return cond;
  }
  if ((hw1 & 0xFF00u) == 0xBF00u && (hw1 & 15u) != 0) state_ = static_cast<uint8_t>(hw1 & 0xFFu);  // IT
  return 14;
}

}  // namespace vkit::usage
