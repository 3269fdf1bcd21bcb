// Each block is decoded when it first runs, and the instructions that can fault are checked as
// they execute, with the registers and CCR of the moment. Instructions inside an IT block are
// checked only when their condition passes. A conditional store may be a write of CCR turning a
// trap on, and the emulator runs the rest of the block after it without stopping: the divides
// and single loads and stores after it are checked whatever CCR held when the block was decoded.
#include "cpu/usage_faults.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "chip/memory_map.hpp"
#include "cpu/cpu_hooks.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
constexpr unsigned kUsageFault = 6;
constexpr size_t kFlashHalfwords = mm::kFlashSize / 2, kSramHalfwords = mm::kSramSize / 2;
constexpr size_t kScanned = 2 * kFlashHalfwords + kSramHalfwords;
}  // namespace

void cpu_hooks::code(uc_engine*, uint64_t address, uint32_t, void* user) {
  auto* traps = static_cast<UsageFaults*>(user);
  guarded(traps->run(), [&] { traps->hook_code(static_cast<uint32_t>(address)); });
}

void UsageFaults::reset() {
  checked_.clear();
  forget_scans();
  changed_ = trap_every_access_ = hooks_ = false;
  every_instruction_ = 0;
  diverted_ = {};
  exits_.clear();
  exits_changed_ = exits_on_ = false;  // a new CPU: its exits are off
}

uint16_t* UsageFaults::scanned_entry(uint32_t address) {
  if (!scanned_) scanned_.reset(new uint16_t[kScanned]());
  if (mm::in_flash(address)) return &scanned_[(address - mm::kFlashBase) / 2];
  if (mm::in_flash_alias(address)) return &scanned_[kFlashHalfwords + address / 2];
  if (mm::in_sram(address)) return &scanned_[2 * kFlashHalfwords + (address - mm::kSramBase) / 2];
  return nullptr;  // the return trampoline
}

void UsageFaults::forget_scans() {
  if (scanned_) std::memset(scanned_.get(), 0, kScanned * sizeof scanned_[0]);
}

void UsageFaults::forget_code(uint32_t address, uint32_t n) {
  if (n == 0) return;
  // The views of the written bytes: flash and its alias show the same bytes.
  struct View {
    uint32_t base;  // the address of the view's first halfword
    size_t first, halfwords;
  };
  std::array<View, 2> views{};
  size_t count = 0;
  if (mm::in_flash(address) || mm::in_flash_alias(address)) {
    views[count++] = {mm::kFlashBase, 0, kFlashHalfwords};
    views[count++] = {mm::kAliasBase, kFlashHalfwords, kFlashHalfwords};
  } else if (mm::in_sram(address)) {
    views[count++] = {mm::kSramBase, 2 * kFlashHalfwords, kSramHalfwords};
  }
  const uint32_t offset = address - (mm::in_flash_alias(address) ? mm::kAliasBase
                                     : mm::in_flash(address)     ? mm::kFlashBase
                                                                 : mm::kSramBase);
  const uint64_t lo = offset, hi = lo + n;
  for (size_t v = 0; v < count; ++v) {
    const View& view = views[v];
    // A block starting before the write may reach into it.
    if (scanned_)
      for (size_t i = 0; i < view.halfwords; ++i) {
        uint16_t& size = scanned_[view.first + i];
        if (size != 0 && 2 * i < hi && 2 * i + size > lo) size = 0;
      }
    // An instruction starting a halfword before the write may be a wide one reaching into it.
    for (auto& [insn, checked] : checked_) {
      const uint64_t at = uint64_t{insn} - view.base;
      if (insn >= view.base && at + 4 > lo && at < hi) checked.decoded = usage::Decoded{};
    }
    for (auto e = exits_.begin(); e != exits_.end();) {
      const uint64_t at = uint64_t{*e} - view.base;
      if (*e >= view.base && at + 4 > lo && at < hi) {
        e = exits_.erase(e);
        exits_changed_ = true;
      } else {
        ++e;
      }
    }
  }
}

bool UsageFaults::scan_new_block(uint32_t address, uint32_t size) {
  uint16_t* scanned = scanned_entry(address);
  if (!scanned || *scanned >= size) return false;
  *scanned = static_cast<uint16_t>(std::min<uint32_t>(size, 0xFFFF));
  const uint32_t ccr = scb_.ccr();
  bool added = false;
  bool after_conditional_store = false;
  bool store_in_it = false;  // a store to check in the IT block being walked
  usage::ItState it;
  for (uint32_t at = address; at < address + size;) {
    uint16_t hw[2] = {0, 0};
    if (!memory_.read(at, hw, 2)) break;
    const bool wide = usage::is_wide(hw[0]);
    if (wide && !memory_.read(at + 2, &hw[1], 2)) break;
    const unsigned condition = it.next(hw[0]);
    const usage::Decoded d = usage::decode(hw[0], hw[1]);
    const uint32_t insn = at;
    at += wide ? 4 : 2;
    // What can fault now: the aligned forms always, the others with their CCR bit. After a
    // conditional store, which may be one to CCR that the emulator cannot leave the block after,
    // the others too, in the rest of its IT block and past it: checked with CCR as it is when
    // they run. (Not after a store to the stack: CCR is never reached from the stack pointer.)
    const bool after = after_conditional_store;
    const bool wanted = d.check == usage::Check::Aligned ||
                        (d.check == usage::Check::Divide && (after || (ccr & usage::kCcrDiv0Trp))) ||
                        (d.check == usage::Check::TrapAligned && (after || (ccr & usage::kCcrUnalignTrp)));
    if (d.store && condition != 14 && d.base != 13) after_conditional_store = true;
    // A store trapped inside an IT block is refused but does not stop the emulator, which stops
    // at the next hook: the first instruction after the IT block gets one.
    const bool stopper = store_in_it && it.last() == 0;
    if (stopper) store_in_it = false;
    if (wanted && d.store && it.last() != 0) store_in_it = true;
    if (!wanted && !stopper) continue;
    const Checked fresh_check{wanted ? d : usage::Decoded{}, static_cast<uint8_t>(condition), it.last(), false};
    auto [entry, fresh] = checked_.try_emplace(insn, fresh_check);
    if (!fresh)
      entry->second = Checked{fresh_check.decoded, fresh_check.condition, fresh_check.itstate, entry->second.hooked};
    if (d.check == usage::Check::Divide && it.last() != 0) {  // an exit of the emulator's, not a hook
      if (exits_.insert(insn).second) exits_changed_ = added = true;
      continue;
    }
    if (trap_every_access_ || entry->second.hooked) continue;
    uc_hook h;
    Cpu::check(uc_hook_add(cpu_.uc(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(cpu_hooks::code), this, insn, insn),
               "hook an instruction with usage checks");
    entry->second.hooked = true;
    added = hooks_ = true;
  }
  return added;
}

void UsageFaults::hook_code(uint32_t address) {
  const auto found = checked_.find(address);
  if (found == checked_.end()) return;
  const Checked& c = found->second;
  if (c.condition != 14 && !usage::condition_passed(c.condition, cpu_.reg(UC_ARM_REG_APSR))) return;
  const std::array<uint32_t, 16> r = registers(address);
  const auto f = usage::check(c.decoded, r, scb_.ccr());
  if (!f || run().stopping()) return;
  faults_.fault(f->what, kUsageFault, address, StopReason::Fault,
                f->kind == usage::Fault::Unaligned ? scb::cfsr::UNALIGNED : scb::cfsr::DIVBYZERO);
  if (c.itstate != 0) divert(c, r, address);
  if (charge_to) charge_to(address);
}

std::array<uint32_t, 16> UsageFaults::registers(uint32_t address) const {
  std::array<uint32_t, 16> r{};
  for (unsigned i = 0; i < 15; ++i) r[i] = cpu_.core_reg(i);
  r[15] = address + 4;
  return r;
}

void UsageFaults::apply_changes() {
  changed_ = false;
  const bool every = scb_.ccr() & vkit::scb::ccr::UNALIGN_TRP;
  if (every != trap_every_access_) {
    trap_every_access_ = every;
    if (every) {
      uc_hook h;
      Cpu::check(uc_hook_add(cpu_.uc(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(cpu_hooks::code), this, 1, 0),
                 "hook every instruction for CCR.UNALIGN_TRP");
      every_instruction_ = h;
      hooks_ = true;
    } else {
      uc_hook_del(cpu_.uc(), every_instruction_);
      every_instruction_ = 0;
    }
  }
  forget_scans();
  // Every block is decoded again, and its divides inside IT blocks become exits again.
  if (!exits_.empty()) exits_changed_ = true;
  exits_.clear();
}

}  // namespace vkit
