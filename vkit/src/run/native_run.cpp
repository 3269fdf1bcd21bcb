// The run loop running a hot register loop itself (native_code.hpp, native_loops.hpp). It
// starts at the end of the block hook of a loop's block, once that block is costed: the
// emulator is asked to stop before that block, and the run loop runs it and the blocks after
// it, each one's block hook called as the emulator would call it (the same costs, deadlines,
// waits jumped, exceptions due) and each register access through the bus as the emulator's
// callbacks make it, with the PC of the instruction making it. The run hands back to the emulator
// before a block that does not qualify, whose accesses are not all to the peripherals' registers,
// that holds the run's end address, or before which the block hook stopped; the registers go
// back to the emulator then, and it goes on from that block (run() starts it there again).
#include <array>

#include "chip/memory_map.hpp"
#include "cpu/cpu_hooks.hpp"
#include "run/run_loop.hpp"

namespace vkit {

namespace {

constexpr std::array<int, 15> kRegs = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
                                       UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
                                       UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR};

// The peripherals' register space only: the core's private blocks (SCB, NVIC, the debug units)
// act on the run itself.
constexpr uint32_t kPeripheralsBase = 0x40000000u, kPeripheralsEnd = 0x60000000u;

}  // namespace

// The usage checks' code hooks need not hold a native run back: no instruction it runs can raise
// a usage fault (no divide, no LDM, STM, LDRD or STRD, and every load and store it makes is
// aligned), whatever CCR holds.
bool RunLoop::native_allowed() const {
  return native_enabled_ && !native_active_ && step_count_ == 0 && !debug_.armed() && !usage_.changed() &&
         !retranslate_all_;
}

Page* RunLoop::page_of(uint32_t address, unsigned bytes) {
  if ((address & (bytes - 1)) != 0 || address < kPeripheralsBase || address >= kPeripheralsEnd) return nullptr;
  if (native_page_ && address - native_page_->base < native_page_->size) return native_page_;
  for (const auto& p : chip_.map.pages())
    if (address - p->base < p->size) return native_page_ = p.get();
  return nullptr;
}

bool RunLoop::resolve(NativeLoops::Entry& e, const native::Core& core) {
  if (e.accesses == NativeLoops::Entry::kTooMany) return false;
  for (size_t k = 0; k < e.accesses; ++k) {
    const uint32_t at = core.r[e.base[k]] + e.offset[k];
    if (at == e.at[k] && e.page[k]) continue;  // the same address as the last time
    e.at[k] = at;
    e.page[k] = page_of(at, e.bytes[k]);
    if (!e.page[k]) return false;
  }
  return true;
}

void RunLoop::run_natively(uint32_t address, uint32_t size) {
  // Code changed (a debugger's write) or the costs did: every decoded block is stale.
  if (waits_.code_changes() != native_code_changes_) {
    native_.clear();
    native_code_changes_ = waits_.code_changes();
  }
  NativeLoops::Entry* e = native_.start(address, size);
  if (!e) return;
  native::Core core;
  std::array<void*, kRegs.size()> out;
  for (size_t k = 0; k < kRegs.size(); ++k) out[k] = &core.r[k];
  uc_reg_read_batch(cpu_.uc(), const_cast<int*>(kRegs.data()), out.data(), static_cast<int>(kRegs.size()));
  core.set_apsr(cpu_.reg(UC_ARM_REG_APSR));
  core.r[15] = address;
  if (!resolve(*e, core)) return;  // the emulator runs it

  NativeLoops::Entry* head = e;
  native_active_ = true;
  run_.native_registers = core.r.data();
  uint64_t blocks = 0;
  uint32_t next = address;
  bool handed_back = false;  // the block hook stopped before `next`
  for (;;) {
    const native::Block& b = e->block;
    size_t k = 0;
    for (const native::Insn& i : b.code) {
      if (!native::accesses_memory(i.op)) {
        native::execute(i, core);
        continue;
      }
      // Its address as resolve() found it: the block does not write its base register before it.
      Page* page = e->page[k];
      const uint32_t at = e->at[k++];
      core.r[15] = i.address;
      if (i.op == native::Op::Load) {
        native::loaded(i, core, static_cast<uint32_t>(cpu_hooks::mmio_read(nullptr, at - page->base, i.bytes, page)));
      } else {
        const uint32_t mask = i.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * i.bytes)) - 1;
        cpu_hooks::mmio_write(nullptr, at - page->base, i.bytes, core.r[i.d] & mask, page);
      }
    }
    ++blocks;
    const bool taken = b.branches && core.passes(b.cond);
    next = taken ? b.target : b.fallthrough();
    core.r[15] = next;
    NativeLoops::Entry* n = native_.next(*e, taken);
    // Blocks the emulator runs: one that does not qualify, one holding the run's end address or
    // with accesses elsewhere, any after a stop request from an access.
    if (!n || (until_ > next && until_ < next + n->block.size) || !resolve(*n, core)) break;
    hook_native_block(next, n->block.size);
    if (stopped_before_ != 0 || resume_ || run_.stopping()) {
      handed_back = true;
      break;
    }
    e = n;
  }
  run_.native_registers = nullptr;
  native_active_ = false;
  native_.ran(*head, address, blocks);
  waits_.ran_natively(blocks);
  // The registers back to the emulator, which goes on before `next`.
  std::array<void*, 13> in;
  for (size_t k = 0; k < in.size(); ++k) in[k] = &core.r[k];
  uc_reg_write_batch(cpu_.uc(), const_cast<int*>(kRegs.data()), in.data(), static_cast<int>(in.size()));
  cpu_.set_reg(UC_ARM_REG_APSR_NZCV, core.apsr());
  if (handed_back) {
    if (stopped_before_ == 0) stopped_before_ = next;
  } else {
    continue_at_ = next;
  }
  uc_emu_stop(cpu_.uc());
}

}  // namespace vkit
