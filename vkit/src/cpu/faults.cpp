#include "cpu/faults.hpp"

#include "chip/memory_map.hpp"
#include "cpu/cpu_hooks.hpp"
#include "debug/hex.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
// Exception numbers of the Cortex-M3.
enum : unsigned { kHardFault = 3, kMemManage = 4, kBusFault = 5, kUsageFault = 6, kSvCall = 11 };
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
  const char* kind = type == UC_MEM_FETCH_UNMAPPED   ? "instruction fetch"
                     : type == UC_MEM_WRITE_UNMAPPED ? "write"
                                                     : "read";
  std::string msg = std::to_string(size) + "-byte " + kind + " at " + hex(static_cast<uint32_t>(address));
  if (type == UC_MEM_WRITE_UNMAPPED) msg += " (value " + hex_value(static_cast<uint64_t>(value)) + ")";
  msg += ", unmapped memory,";
  fault(msg, type == UC_MEM_FETCH_UNMAPPED ? kMemManage : kBusFault, pc, StopReason::UnmappedMemory);
  return false;
}

bool FaultReporter::hook_protected(int type, uint64_t address, int size) {
  const uint32_t pc = run_.pc();
  if (type == UC_MEM_WRITE_PROT && mm::in_range(static_cast<uint32_t>(address), 1, mm::kTrampolinePage, 0x1000)) {
    hook_unmapped(UC_MEM_WRITE_UNMAPPED, address, size, 0);
  } else if (type == UC_MEM_WRITE_PROT) {
    run_.stop(StopReason::FlashWrite,
              std::to_string(size) + "-byte store into flash at " + hex(static_cast<uint32_t>(address)) +
                  " (flash is programmed only through the flash interface) " + run_.where(pc),
              pc);
  } else {
    fault(std::to_string(size) + "-byte access to " + hex(static_cast<uint32_t>(address)) + " that its region forbids",
          kMemManage, pc);
  }
  return false;
}

void FaultReporter::hook_interrupt(uint32_t intno) {
  const uint32_t pc = run_.pc();
  // The emulator's exception numbers for the ARM core.
  switch (intno) {
    case 1: fault("undefined instruction", kUsageFault, pc); break;
    case 2: fault("SVC instruction", kSvCall, pc, StopReason::Interrupt); break;
    case 3: fault("instruction fetch abort (or an exception return with no exception active)", kMemManage, pc); break;
    case 4: fault("data abort", kBusFault, pc); break;
    case 7: fault("BKPT instruction with no debugger attached", kHardFault, pc); break;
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

std::string FaultReporter::handler_name(unsigned exception) const {
  uint32_t vector = 0;
  if (!memory_.read(scb_.vtor() + 4 * exception, &vector, 4) || vector == 0)
    return "vector " + std::to_string(exception) + " (empty)";
  std::string fn = image_.function_at(vector);
  return fn.empty() ? "the handler at " + hex(vector) : fn;
}

void FaultReporter::fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason) {
  const uint32_t shcsr = scb_.shcsr();
  unsigned taken = exception;
  if ((exception == kMemManage && !(shcsr & vkit::scb::shcsr::MEMFAULTENA)) ||
      (exception == kBusFault && !(shcsr & vkit::scb::shcsr::BUSFAULTENA)) ||
      (exception == kUsageFault && !(shcsr & vkit::scb::shcsr::USGFAULTENA)))
    taken = kHardFault;
  std::string msg = what + " " + run_.where(pc) + "; the chip would enter " + handler_name(taken);
  if (taken != exception) {
    static const char* kind[] = {"", "", "", "", "memory management", "bus", "usage"};
    msg += std::string(" (") + kind[exception] + " fault escalated)";
  }
  run_.stop(reason, msg, pc);
}

}  // namespace vkit
