// Usage faults inside an IT block. The emulator treats an IT block as one instruction: a hook's
// request to stop takes effect only after the block's last instruction, so a trap found before an
// instruction there would see it and the rest of the block run. The chip takes the fault at the
// instruction, before it writes anything, with its ITSTATE in the stacked xPSR.
//
// - A load or store has an access to refuse: its base register is moved so that the access it
//   makes first lands in unmapped memory, which the emulator refuses at once (nothing after it
//   runs, its writeback is not done). The base is put back before the fault is taken. A refused
//   store lets the emulator run on to the end of the IT block, which is made to skip what is left
//   there when that has one condition, and stops at a hook after it.
// - A divide has none: it is one of the emulator's exits, where translation ends and the emulator
//   stops with ITSTATE kept. From there it traps, or it is done here (a condition that fails
//   makes it a no-op) and the run goes on after it, ITSTATE moved on.
#include <string_view>
#include <vector>

#include "cpu/usage_faults.hpp"

namespace vkit {

namespace {
constexpr unsigned kUsageFault = 6, kPc = 15;
// Unmapped on the board (the external memory controller's banks are not modelled), far from any
// mapped page for every offset an access can add.
constexpr uint32_t kDivertTo = 0x70000000u, kDivertReach = 0x1000u;

// The inverse of an odd number modulo 2^32 (Newton's iteration, each step doubling the bits).
uint32_t inverse(uint32_t odd) {
  uint32_t x = odd;
  for (int i = 0; i < 5; ++i) x *= 2u - odd * x;
  return x;
}
}  // namespace

void UsageFaults::divert(const Checked& c, const std::array<uint32_t, 16>& r, uint32_t address) {
  const usage::Decoded& d = c.decoded;
  if (d.base == kPc) return;  // a PC-relative load cannot be moved: taken at the end of the IT block
  uint32_t base = 0;
  const uint32_t offset = static_cast<uint32_t>(d.offset);
  if (d.index == static_cast<int8_t>(d.base)) {
    // [Rn, Rn, LSL #s]: the address is Rn * (1 + 2^s) + offset.
    if (d.shift == 0) {
      const uint32_t target = kDivertTo + ((kDivertTo - offset) & 1u);
      base = (target - offset) / 2;
    } else {
      base = (kDivertTo - offset) * inverse(1u + (1u << d.shift));
    }
  } else {
    base = kDivertTo - (usage::address(d, r) - r[d.base]);
  }
  diverted_ = {true, d.base, c.itstate, r[d.base], cpu_.reg(UC_ARM_REG_XPSR)};
  // A store-exclusive to an address the monitor does not hold makes no access: it only writes
  // its status register, which is put back too (the monitor is cleared, as a failed one does).
  uint16_t hw2 = 0;
  if (std::string_view(d.name).starts_with("STREX") && memory_.read(address + 2, &hw2, 2)) {
    diverted_.status = static_cast<int8_t>(d.name[5] == 'H' ? hw2 & 15u : (hw2 >> 8) & 15u);
    if (diverted_.status < static_cast<int8_t>(kPc))
      diverted_.status_value = r[static_cast<unsigned>(diverted_.status)];
  }
  cpu_.set_core_reg(d.base, base);
  if (d.store) skip_rest_of_block(c.itstate);
}

void UsageFaults::skip_rest_of_block(uint8_t itstate) {
  // A refused store does not stop the emulator before the end of the IT block. When what is
  // left of the block has one condition, flags that fail it make the emulator skip it (they
  // are put back with the rest); with both conditions left, that part runs before the fault.
  unsigned left = 16;
  for (uint8_t it = usage::it_advance(itstate); it != 0; it = usage::it_advance(it)) {
    const unsigned cond = usage::it_condition(it);
    if (left != 16 && cond != left) return;
    left = cond;
  }
  if (left == 16) return;
  for (uint32_t nzcv = 0; nzcv < 16; ++nzcv)
    if (!usage::condition_passed(left, nzcv << 28)) {
      cpu_.set_reg(UC_ARM_REG_APSR, (diverted_.xpsr & ~0xF0000000u) | nzcv << 28);
      return;
    }
}

bool UsageFaults::take_diverted(uint32_t address) {
  return diverted_.active && address - (kDivertTo - kDivertReach) < 2 * kDivertReach;
}

void UsageFaults::run_ended() {
  // Put back once the emulator has stopped: after a refused store it runs on to the end of the IT
  // block, writing back into the moved base.
  if (!diverted_.active) return;
  diverted_.active = false;
  cpu_.set_core_reg(diverted_.base, diverted_.value);
  if (diverted_.status >= 0 && diverted_.status < static_cast<int8_t>(kPc))
    cpu_.set_core_reg(diverted_.status, diverted_.status_value);
  const uint32_t flags = 0xF8000000u;  // N, Z, C, V and Q as before the instruction
  const uint32_t xpsr = (cpu_.reg(UC_ARM_REG_XPSR) & ~flags) | (diverted_.xpsr & flags);
  cpu_.set_reg(UC_ARM_REG_XPSR, usage::with_itstate(xpsr, diverted_.itstate));
}

void UsageFaults::prepare_run(uint32_t until) {
  if (!exits_changed_ && (exits_.empty() || until == exits_until_)) return;
  exits_changed_ = false;
  uc_engine* uc = cpu_.uc();
  if (exits_.empty()) {
    if (exits_on_) Cpu::check(uc_ctl_exits_disable(uc), "stop using exits");
    exits_on_ = false;
    return;
  }
  if (!exits_on_) Cpu::check(uc_ctl_exits_enable(uc), "use exits");
  exits_on_ = true;
  std::vector<uint64_t> exits(exits_.begin(), exits_.end());
  exits.push_back(until);
  Cpu::check(uc_ctl_set_exits(uc, exits.data(), exits.size()), "set the exits");
  exits_until_ = until;
}

bool UsageFaults::run_divide(uint32_t pc) {
  const std::array<uint32_t, 16> r = registers(pc);
  const uint32_t xpsr = cpu_.reg(UC_ARM_REG_XPSR);
  const uint8_t it = usage::itstate_of(xpsr);
  if (usage::condition_passed(usage::it_condition(it), xpsr)) {
    const auto found = checked_.find(pc);
    if (found != checked_.end())
      if (const auto f = usage::check(found->second.decoded, r, scb_.ccr())) {
        faults_.fault(f->what, kUsageFault, pc, StopReason::Fault, scb::cfsr::DIVBYZERO);
        return true;
      }
    uint16_t hw[2] = {0, 0};
    if (memory_.read(pc, hw, sizeof hw))
      if (const auto q = usage::divide(hw[0], hw[1], r); q && q->rd < kPc) cpu_.set_core_reg(q->rd, q->value);
  }
  cpu_.set_reg(UC_ARM_REG_XPSR, usage::with_itstate(xpsr, usage::it_advance(it)));
  cpu_.set_reg(UC_ARM_REG_PC, (pc + 4) | 1u);
  return false;
}

}  // namespace vkit
