// The usage faults the Cortex-M3 raises before it executes an instruction, which the CPU
// emulator does not: an unaligned LDM/STM, LDRD/STRD or LDREX/STREX (always), an unaligned
// LDR/STR of a halfword or word (when CCR.UNALIGN_TRP is set), and SDIV/UDIV by zero (when
// CCR.DIV_0_TRP is set). Decoding is separate from checking: the board decodes each instruction
// of a block once, when it first runs, and checks the decoded ones with the registers of the
// moment as they execute.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "chip/cortex/scb.hpp"

namespace vkit::usage {

inline constexpr uint32_t kCcrUnalignTrp = scb::ccr::UNALIGN_TRP, kCcrDiv0Trp = scb::ccr::DIV_0_TRP;

enum class Check : uint8_t {
  None,
  Aligned,      // LDM/STM, LDRD/STRD, LDREX/STREX and their halfword forms: checked always
  TrapAligned,  // LDR/STR (and LDRH, LDRSH, STRH): checked with CCR.UNALIGN_TRP
  Divide,       // SDIV/UDIV: checked with CCR.DIV_0_TRP
};

// What an instruction accesses: the address is base (+ index << shift) (+ offset), or the base
// alone for post-indexed forms; a PC base reads as the instruction's address + 4, word-aligned.
struct Decoded {
  Check check = Check::None;
  const char* name = "";
  uint8_t align = 1;  // the alignment the access needs, in bytes
  uint8_t base = 0;
  int8_t index = -1;  // a register offset, or -1
  uint8_t shift = 0;
  int32_t offset = 0;
  uint8_t divisor = 0;  // Divide: the register divided by
  bool store = false;
};

// True when hw1 is the first halfword of a 32-bit instruction.
constexpr bool is_wide(uint16_t hw1) {
  return (hw1 >> 11) >= 0x1D;
}

// hw2 is used only for 32-bit instructions.
Decoded decode(uint16_t hw1, uint16_t hw2);

struct Fault {
  enum Kind { Unaligned, DivByZero } kind;
  std::string what;  // "unaligned LDRD of 0x20000002 (UsageFault, UNALIGNED)"
};

// r[15] is the instruction's address + 4.
std::optional<Fault> check(const Decoded& d, const std::array<uint32_t, 16>& r, uint32_t ccr);
// The address an access of `d` (not a Divide) reaches first, from the registers.
uint32_t address(const Decoded& d, const std::array<uint32_t, 16>& r);

// SDIV or UDIV (hw1, hw2) with the registers: the register written and its value (a zero divisor
// gives 0, the most negative number divided by -1 itself); none for another instruction.
struct Quotient {
  unsigned rd;
  uint32_t value;
};
std::optional<Quotient> divide(uint16_t hw1, uint16_t hw2, const std::array<uint32_t, 16>& r);

// ITSTATE (IT[7:0]) in the xPSR: IT[1:0] in bits 26-25, IT[7:2] in bits 15-10.
inline constexpr uint32_t kXpsrIt = (3u << 25) | (0x3Fu << 10);
constexpr uint8_t itstate_of(uint32_t xpsr) {
  return static_cast<uint8_t>(((xpsr >> 8) & 0xFCu) | ((xpsr >> 25) & 3u));
}
constexpr uint32_t with_itstate(uint32_t xpsr, uint8_t it) {
  return (xpsr & ~kXpsrIt) | (uint32_t{it} & 0xFCu) << 8 | (uint32_t{it} & 3u) << 25;
}
// ITSTATE after an instruction of the IT block has executed (or been skipped).
constexpr uint8_t it_advance(uint8_t it) {
  return (it & 7u) == 0 ? 0 : static_cast<uint8_t>((it & 0xE0u) | ((it << 1) & 0x1Fu));
}
// The condition an instruction executes under with ITSTATE `it` (14: always).
constexpr unsigned it_condition(uint8_t it) {
  return (it & 15u) ? it >> 4 : 14u;
}

// Condition codes: whether `cond` (0-15) passes with the APSR flags (N, Z, C, V in bits 31-28).
bool condition_passed(unsigned cond, uint32_t apsr);

// The condition of each instruction in a linear walk of a block, following IT instructions.
class ItState {
 public:
  // The condition the instruction `hw1` executes under (14: always); moves on past it.
  unsigned next(uint16_t hw1);
  // ITSTATE as the instruction last passed to next() saw it (0 outside an IT block).
  uint8_t last() const { return last_; }

 private:
  uint8_t state_ = 0;  // ITSTATE: condition in bits 7-4, the rest of the mask below
  uint8_t last_ = 0;
};

}  // namespace vkit::usage
