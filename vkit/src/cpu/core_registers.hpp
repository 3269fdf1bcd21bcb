// The core's special registers as the exception engine needs them: both stack pointers,
// CONTROL, PRIMASK, FAULTMASK, BASEPRI and IPSR, read and written whatever the privilege.
//
// The CPU emulator keeps the active stack pointer in r13 and the other one aside, chosen by
// Thread/Handler mode and CONTROL.SPSEL; its MSR/MRS paths, which the register interface uses
// for these, ignore writes and read 0 when the core runs unprivileged. Reading goes through a
// moment in Handler mode (always privileged); writing steps through Thread mode with nPRIV clear,
// where SPSEL moves the stack pointers, and sets IPSR last; then the emulator's cached privilege
// and mode are brought in line with them. Private to the library.
#pragma once

#include <cstdint>

namespace vkit {

class Cpu;

struct CoreRegisters {
  uint32_t msp = 0, psp = 0;
  uint32_t control = 0;  // nPRIV (bit 0), SPSEL (bit 1)
  bool primask = false, faultmask = false;
  uint8_t basepri = 0;
  unsigned ipsr = 0;
  bool thread() const { return ipsr == 0; }
  bool on_psp() const { return thread() && (control & 2u); }
  uint32_t& sp() { return on_psp() ? psp : msp; }
};

CoreRegisters read_core_registers(const Cpu& cpu);
// PRIMASK, FAULTMASK and BASEPRI alone (the rest of the result left as constructed): read
// directly while the core runs privileged, through the moment in Handler mode otherwise.
CoreRegisters read_masks(const Cpu& cpu);
void write_core_registers(Cpu& cpu, const CoreRegisters& r);

}  // namespace vkit
