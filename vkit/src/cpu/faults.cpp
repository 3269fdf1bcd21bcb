#include "cpu/faults.hpp"

#include "chip/memory_map.hpp"
#include "cpu/cpu_hooks.hpp"
#include "cpu/usage_checks.hpp"
#include "debug/hex.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
// Exception numbers of the Cortex-M3.
enum : unsigned { kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6, kSvCall = 11 };
// Regions the architecture's default memory map never executes from.
bool execute_never(uint32_t address) {
  return (address >= 0x40000000u && address < 0x60000000u) || address >= 0xA0000000u;
}
// "0x40008000 through the bit-band alias 0x42100000" for an address of either alias's 32 MiB.
std::string accessed(uint32_t address) {
  for (const uint32_t alias : {mm::kSramBitBand, mm::kPeripheralBitBand}) {
    const uint32_t off = address - alias;
    if (off < 32u * 1024u * 1024u)
      return hex((alias - 0x02000000u + (off >> 5)) & ~3u) + " through the bit-band alias " + hex(address);
  }
  return hex(address);
}
}  // namespace

bool cpu_hooks::unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* user) {
  auto* faults = static_cast<FaultReporter*>(user);
  return guarded(faults->run(), false, [&] { return faults->hook_unmapped(type, address, size, value); });
}
bool cpu_hooks::protect(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
  auto* faults = static_cast<FaultReporter*>(user);
  return guarded(faults->run(), false, [&] { return faults->hook_protected(type, address, size); });
}
void cpu_hooks::interrupt(uc_engine*, uint32_t intno, void* user) {
  auto* faults = static_cast<FaultReporter*>(user);
  guarded(faults->run(), [&] { faults->hook_interrupt(intno); });
}
void cpu_hooks::flash_read(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
  auto* faults = static_cast<FaultReporter*>(user);
  guarded(faults->run(), [&] { faults->hook_flash_read(address, size); });
}

bool FaultReporter::hook_unmapped(int type, uint64_t address, int size, int64_t value) {
  const uint32_t pc = run_.pc();
  const uint32_t at = static_cast<uint32_t>(address);
  if (type != UC_MEM_FETCH_UNMAPPED && diverted && diverted(at)) return false;
  const char* kind = type == UC_MEM_FETCH_UNMAPPED   ? "instruction fetch"
                     : type == UC_MEM_WRITE_UNMAPPED ? "write"
                                                     : "read";
  std::string msg = std::to_string(size) + "-byte " + kind;
  if (type == UC_MEM_WRITE_UNMAPPED) msg += " of " + hex_value(static_cast<uint64_t>(value));
  msg += " at ";
  msg += type == UC_MEM_FETCH_UNMAPPED ? hex(at) : accessed(at);
  msg += ", unmapped memory,";
  if (type == UC_MEM_FETCH_UNMAPPED) {
    if (execute_never(at))
      fault(msg, kMemManage, pc, StopReason::UnmappedMemory, scb::cfsr::IACCVIOL);
    else
      fault(msg, kBusFault, pc, StopReason::UnmappedMemory, scb::cfsr::IBUSERR);
    return false;
  }
  const bool store = type == UC_MEM_WRITE_UNMAPPED;
  const auto site = locate ? locate(at, static_cast<uint32_t>(size), store ? Access::Store : Access::Load)
                           : std::optional<StoreSite>{};
  const uint32_t insn = site ? site->address : pc;
  if (store) {
    // A store goes through the write buffer: the fault is imprecise and comes after it, the
    // instruction done, its writeback included.
    if (site && site->writeback >= 0) cpu_.set_core_reg(static_cast<unsigned>(site->writeback), site->written_back);
    uint16_t hw = 0;
    memory_.read(insn, &hw, 2);
    fault(msg, kBusFault, insn, StopReason::UnmappedMemory, scb::cfsr::IMPRECISERR, 0,
          insn + (usage::is_wide(hw) ? 4 : 2));
  } else {
    fault(msg, kBusFault, insn, StopReason::UnmappedMemory, scb::cfsr::PRECISERR | scb::cfsr::BFARVALID, at);
  }
  return false;
}

bool FaultReporter::hook_protected(int type, uint64_t address, int size) {
  const uint32_t at = static_cast<uint32_t>(address);
  if (type == UC_MEM_WRITE_PROT && mm::in_range(at, 1, mm::kTrampolinePage, 0x1000)) {
    hook_unmapped(UC_MEM_WRITE_UNMAPPED, address, size, 0);
    return false;
  }
  if (type == UC_MEM_FETCH_PROT) {
    fault("instruction fetch from a non-executable region", kMemManage, at, StopReason::Fault, scb::cfsr::IACCVIOL);
    return false;
  }
  // A load or store: at its own instruction, found as for unmapped memory.
  const bool store = type == UC_MEM_WRITE_PROT;
  const auto site = locate ? locate(at, static_cast<uint32_t>(size), store ? Access::Store : Access::Load)
                           : std::optional<StoreSite>{};
  const uint32_t pc = site ? site->address : run_.pc();
  if (store) {
    run_.stop(StopReason::FlashWrite,
              std::to_string(size) + "-byte store into flash at " + hex(at) +
                  " (flash is programmed only through the flash interface) " + run_.where(pc),
              pc);
  } else {
    fault(std::to_string(size) + "-byte access to " + hex(at) + " that its region forbids", kMemManage, pc,
          StopReason::Fault, scb::cfsr::DACCVIOL | scb::cfsr::MMARVALID, at);
  }
  return false;
}

void FaultReporter::hook_interrupt(uint32_t intno) {
  const uint32_t pc = run_.pc();
  // A branch to EXC_RETURN: the emulator cannot fetch there (prefetch abort, or its own
  // exception-exit request once it has seen Handler mode).
  if ((intno == 3 || intno == 8) && pc >= 0xFFFFFFF0u) {
    engine_.exception_return(pc | 1u);
    return;
  }
  // The emulator's exception numbers for the ARM core.
  switch (intno) {
    case 1: fault("undefined instruction", kUsageFault, pc, StopReason::Fault, scb::cfsr::UNDEFINSTR); break;
    case 2: fault("SVC instruction", kSvCall, pc - 2, StopReason::Fault, 0, 0, pc); break;  // PC is past the SVC
    case 3: fault("instruction fetch abort", kMemManage, pc, StopReason::Fault, scb::cfsr::IACCVIOL); break;
    case 4: fault("data abort", kBusFault, pc, StopReason::Fault, scb::cfsr::PRECISERR); break;
    case 7:
      scb_.record_hard_fault(scb::hfsr::DEBUGEVT);
      fault("BKPT instruction with no debugger attached", kHardFault, pc);
      break;
    default: fault("CPU exception " + std::to_string(intno), kHardFault, pc); break;
  }
  uc_emu_stop(cpu_.uc());
}

void FaultReporter::hook_flash_read(uint64_t address, int size) {
  uint32_t off = static_cast<uint32_t>(address);
  if (off >= mm::kFlashBase) off -= mm::kFlashBase;
  if (memory_.holds_image_bytes(off, static_cast<uint32_t>(size))) return;
  run_.stop(StopReason::FlashReadOutsideImage,
            std::to_string(size) + "-byte read of flash at " + hex(static_cast<uint32_t>(address)) +
                ", outside the image's loaded bytes, " + run_.where(run_.pc()),
            run_.pc());
}

}  // namespace vkit
