// Breakpoints are code hooks on their single address, so code without one runs as fast as
// ever. Watchpoints are memory hooks on their range plus, while any is set, a code hook on
// every instruction: the access is noted, and the run stops before the next instruction, as a
// data watchpoint stops the core after the instruction that made the access.
#include "debug/debug_unit.hpp"

#include <algorithm>
#include <utility>

#include "chip/memory_map.hpp"
#include "cpu/core_registers.hpp"
#include "debug/hex.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {

void on_breakpoint(uc_engine*, uint64_t address, uint32_t, void* user) {
  static_cast<DebugUnit*>(user)->hook_breakpoint(static_cast<uint32_t>(address));
}
void on_watched(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
  static_cast<DebugUnit*>(user)->hook_watch(type == UC_MEM_WRITE, static_cast<uint32_t>(address),
                                            static_cast<unsigned>(size));
}
void on_instruction(uc_engine*, uint64_t address, uint32_t, void* user) {
  static_cast<DebugUnit*>(user)->hook_after_watch(static_cast<uint32_t>(address));
}

constexpr int kRegisterIds[17] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
                                  UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
                                  UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                                  UC_ARM_REG_PC,  UC_ARM_REG_XPSR};

// The special registers after xPSR, in the debugger's numbering (MSP, PSP, PRIMASK, BASEPRI,
// FAULTMASK, CONTROL), with the bits each one has on the Cortex-M3.
uint32_t special(const CoreRegisters& r, unsigned n) {
  switch (n) {
    case DebugTarget::kMsp: return r.msp;
    case DebugTarget::kPsp: return r.psp;
    case DebugTarget::kPrimask: return r.primask;
    case DebugTarget::kBasepri: return r.basepri;
    case DebugTarget::kFaultmask: return r.faultmask;
    case DebugTarget::kControl: return r.control;
    default: return 0;
  }
}
void set_special(CoreRegisters& r, unsigned n, uint32_t v) {
  switch (n) {
    case DebugTarget::kMsp: r.msp = v & ~3u; break;  // the stack pointers are word-aligned
    case DebugTarget::kPsp: r.psp = v & ~3u; break;
    case DebugTarget::kPrimask: r.primask = v & 1u; break;
    case DebugTarget::kBasepri: r.basepri = static_cast<uint8_t>(v & ExceptionState::kPriorityBits); break;
    case DebugTarget::kFaultmask: r.faultmask = v & 1u; break;
    case DebugTarget::kControl: r.control = v & 3u; break;
    default: break;
  }
}

bool reads(WatchKind k) {
  return k != WatchKind::Write;
}
bool writes(WatchKind k) {
  return k != WatchKind::Read;
}

}  // namespace

uint32_t DebugUnit::read_register(unsigned n) const {
  if (n < std::size(kRegisterIds)) return cpu_.reg(kRegisterIds[n]);
  return special(read_core_registers(cpu_), n);
}

void DebugUnit::write_register(unsigned n, uint32_t value) {
  if (n >= DebugTarget::kRegisterCount) return;
  if (n >= std::size(kRegisterIds)) {
    CoreRegisters r = read_core_registers(cpu_);
    set_special(r, n, value);
    write_core_registers(cpu_, r);
    run_.deadline = 0;  // a mask lifted lets a pending exception in: the block hook looks at once
    return;
  }
  // The core runs Thumb code only: the emulator takes bit 0 of a PC write as the instruction
  // set, and the T bit of xPSR stays set (clearing it would fault on the next instruction).
  if (n == 15) value |= 1u;
  if (n == 16) value |= 1u << 24;
  cpu_.set_reg(kRegisterIds[n], value);
}

void DebugUnit::add_breakpoint(uint32_t address) {
  if (breakpoints_.count(address)) return;
  uc_hook h = 0;
  Cpu::check(uc_hook_add(cpu_.uc(), &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_breakpoint), this, address, address),
             "set a breakpoint");
  breakpoints_[address] = h;
  uc_ctl_remove_cache(cpu_.uc(), address, address + 4);  // code already translated gets the hook
}

void DebugUnit::remove_breakpoint(uint32_t address) {
  auto it = breakpoints_.find(address);
  if (it == breakpoints_.end()) return;
  uc_hook_del(cpu_.uc(), it->second);
  breakpoints_.erase(it);
  uc_ctl_remove_cache(cpu_.uc(), address, address + 4);
}

void DebugUnit::add_watchpoint(WatchKind kind, uint32_t address, uint32_t length) {
  for (const auto& w : watches_)
    if (w.kind == kind && w.address == address && w.length == length) return;
  watches_.push_back({kind, address, length, 0, 0});
  install_watch(watches_.back());
  drop_translations();
}

void DebugUnit::remove_watchpoint(WatchKind kind, uint32_t address, uint32_t length) {
  auto& ws = watches_;
  auto it = std::find_if(ws.begin(), ws.end(),
                         [&](const Watch& w) { return w.kind == kind && w.address == address && w.length == length; });
  if (it == ws.end()) return;
  if (it->read) uc_hook_del(cpu_.uc(), it->read);
  if (it->write) uc_hook_del(cpu_.uc(), it->write);
  ws.erase(it);
  if (ws.empty() && every_instruction_) {
    uc_hook_del(cpu_.uc(), every_instruction_);
    every_instruction_ = 0;
  }
  drop_translations();
}

void DebugUnit::drop_translations() {
  // Code translated before a hook came or went does not know of it. Dropping the regions code
  // can run from is quick; flushing the emulator's whole code cache takes a good part of a
  // second.
  uc_engine* uc = cpu_.uc();
  uc_ctl_remove_cache(uc, mm::kFlashBase, mm::kFlashBase + mm::kFlashSize);
  uc_ctl_remove_cache(uc, mm::kAliasBase, mm::kAliasBase + mm::kFlashSize);
  uc_ctl_remove_cache(uc, mm::kSramBase, mm::kSramBase + mm::kSramSize);
  uc_ctl_remove_cache(uc, mm::kTrampolinePage, mm::kTrampolinePage + 0x1000);
}

void DebugUnit::install_watch(Watch& w) {
  uc_engine* uc = cpu_.uc();
  // From the word holding the first byte: a wider access that starts below the range still
  // touches it, and the hook looks at the access's own address.
  const uint64_t begin = w.address & ~3u, end = uint64_t{w.address} + w.length - 1;
  if (reads(w.kind))
    Cpu::check(uc_hook_add(uc, &w.read, UC_HOOK_MEM_READ, reinterpret_cast<void*>(on_watched), this, begin, end),
               "set a read watchpoint");
  if (writes(w.kind))
    Cpu::check(uc_hook_add(uc, &w.write, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_watched), this, begin, end),
               "set a write watchpoint");
  if (!every_instruction_)
    Cpu::check(uc_hook_add(uc, &every_instruction_, UC_HOOK_CODE, reinterpret_cast<void*>(on_instruction), this, 1, 0),
               "hook instructions for watchpoints");
}

void DebugUnit::install_hooks() {
  // A new CPU (power-on) has none of the old hooks: set them again.
  every_instruction_ = 0;
  auto breakpoints = std::move(breakpoints_);
  breakpoints_.clear();
  for (const auto& [address, hook] : breakpoints) add_breakpoint(address);
  for (auto& w : watches_) {
    w.read = w.write = 0;
    install_watch(w);
  }
  watch_pending_ = false;
}

void DebugUnit::hook_breakpoint(uint32_t address) {
  if (address == pass_) {  // the run started here: the debugger resumes from this breakpoint
    pass_ = kNoPass;
    return;
  }
  pass_ = kNoPass;
  run_.stop(StopReason::Breakpoint, "breakpoint " + run_.where(address), address);
}

void DebugUnit::hook_watch(bool write, uint32_t address, unsigned size) {
  for (const auto& w : watches_) {
    if (write ? !writes(w.kind) : !reads(w.kind)) continue;
    if (uint64_t{address} + size <= w.address || address >= uint64_t{w.address} + w.length) continue;
    hit_ = {w.kind, std::max(address, w.address), instruction_, write};
    watch_pending_ = true;
    return;
  }
}

void DebugUnit::hook_after_watch(uint32_t address) {
  // The run's first instruction keeps its breakpoint's pass, whichever hook the emulator calls
  // first there; from the next one on, a breakpoint at the start address stops again.
  if (!std::exchange(first_instruction_, false) || address != pass_) pass_ = kNoPass;
  if (!watch_pending_) {
    instruction_ = address;
    return;
  }
  watch_pending_ = false;
  run_.stop(StopReason::Watchpoint,
            std::string(hit_.write ? "write" : "read") + " of " + hex(hit_.address) + " (watchpoint), now " +
                run_.where(address),
            address);
}

void DebugUnit::settle_pc() {
  // With code hooks in place the emulator can leave a stale PC when a block hook stops it at
  // the block's start (the time limit): the run resumes where the stop says instead.
  if (breakpoints_.empty() && watches_.empty() && !usage_.hooks_in_place()) return;
  const StopReason r = run_.report.reason;
  if (r == StopReason::TimeLimit || r == StopReason::CycleBudget || r == StopReason::Breakpoint ||
      r == StopReason::Watchpoint)
    cpu_.set_reg(UC_ARM_REG_PC, run_.report.pc | 1u);  // bit 0: Thumb
}

bool DebugUnit::write(uint32_t address, const uint8_t* in, size_t n) {
  if (mm::in_sram(address, n)) {
    chip_.memory.write_sram(address, in, n);
    // The emulator sees its own stores to code in SRAM, not this one: drop what it translated.
    uc_ctl_remove_cache(cpu_.uc(), address, uint64_t{address} + n);
    bus_.waits().forget_learned();
    return true;
  }
  const bool alias = mm::in_flash_alias(address, n);
  if (mm::in_flash(address, n) || alias) {
    const uint32_t offset = address - (alias ? mm::kAliasBase : mm::kFlashBase);
    std::copy(in, in + n, chip_.memory.flash().begin() + offset);
    // Code translated from the old bytes is dropped, at both addresses of the flash.
    uc_ctl_remove_cache(cpu_.uc(), mm::kFlashBase + offset, mm::kFlashBase + offset + n);
    uc_ctl_remove_cache(cpu_.uc(), mm::kAliasBase + offset, mm::kAliasBase + offset + n);
    bus_.waits().forget_learned();  // waits learned from the old code
    return true;
  }
  // Peripheral registers: as bus writes, a word or halfword where the bytes fill one, as a
  // debug probe's writes are (a byte write of SPI DR sends one frame, a word write one too).
  for (size_t i = 0; i < n;) {
    const uint32_t a = address + static_cast<uint32_t>(i);
    Page* page = nullptr;
    for (const auto& p : chip_.map.pages())
      if (a - p->base < p->size) page = p.get();
    if (!page || !page->slot(a).model) return false;
    const unsigned size = (a % 4 == 0 && n - i >= 4) ? 4 : (a % 2 == 0 && n - i >= 2) ? 2 : 1;
    uint64_t value = 0;
    for (unsigned b = 0; b < size; ++b) value |= uint64_t{in[i + b]} << (8 * b);
    bus_.write(*page, a, size, value);
    i += size;
  }
  return true;
}

}  // namespace vkit
