#include "cpu/core_registers.hpp"

#include "cpu/cpu.hpp"

namespace vkit {

CoreRegisters read_core_registers(const Cpu& const_cpu) {
  Cpu& cpu = const_cast<Cpu&>(const_cpu);  // reads through a moment in Handler mode, undone
  CoreRegisters r;
  r.ipsr = cpu.reg(UC_ARM_REG_IPSR) & 0x1FFu;
  r.control = cpu.reg(UC_ARM_REG_CONTROL) & 3u;
  const uint32_t current = cpu.reg(UC_ARM_REG_SP);
  if (r.ipsr == 0) cpu.set_reg(UC_ARM_REG_IPSR, 1);
  // By name, in Handler mode. The emulator moves the stack pointers when IPSR is written (from a
  // thread on the process stack r13 becomes the main one), so the names read true there; one
  // that did not would read them the other way round, and the one equal to r13 in Thread mode is
  // the process stack pointer.
  const uint32_t named_msp = cpu.reg(UC_ARM_REG_MSP), named_psp = cpu.reg(UC_ARM_REG_PSP);
  r.primask = cpu.reg(UC_ARM_REG_PRIMASK) & 1u;
  r.faultmask = cpu.reg(UC_ARM_REG_FAULTMASK) & 1u;
  r.basepri = static_cast<uint8_t>(cpu.reg(UC_ARM_REG_BASEPRI));
  if (r.ipsr == 0) cpu.set_reg(UC_ARM_REG_IPSR, 0);
  if (r.on_psp()) {
    r.psp = current;
    r.msp = named_msp == current ? named_psp : named_msp;
  } else {
    r.msp = current;
    r.psp = named_psp;
  }
  return r;
}

CoreRegisters read_masks(const Cpu& const_cpu) {
  Cpu& cpu = const_cast<Cpu&>(const_cpu);
  const bool thread = (cpu.reg(UC_ARM_REG_IPSR) & 0x1FFu) == 0;
  const bool unprivileged = thread && (cpu.reg(UC_ARM_REG_CONTROL) & 1u);
  if (unprivileged) cpu.set_reg(UC_ARM_REG_IPSR, 1);
  CoreRegisters r;
  r.primask = cpu.reg(UC_ARM_REG_PRIMASK) & 1u;
  r.faultmask = cpu.reg(UC_ARM_REG_FAULTMASK) & 1u;
  r.basepri = static_cast<uint8_t>(cpu.reg(UC_ARM_REG_BASEPRI));
  if (unprivileged) cpu.set_reg(UC_ARM_REG_IPSR, 0);
  return r;
}

void write_core_registers(Cpu& cpu, const CoreRegisters& r) {
  cpu.set_reg(UC_ARM_REG_IPSR, 1);     // Handler mode: privileged
  cpu.set_reg(UC_ARM_REG_CONTROL, 0);  // nPRIV cleared (SPSEL is left alone in Handler mode)
  cpu.set_reg(UC_ARM_REG_IPSR, 0);     // Thread mode, privileged
  cpu.set_reg(UC_ARM_REG_CONTROL, 0);  // SPSEL 0: r13 is the main stack pointer
  cpu.set_reg(UC_ARM_REG_SP, r.msp);
  cpu.set_reg(UC_ARM_REG_PSP, r.psp);
  cpu.set_reg(UC_ARM_REG_PRIMASK, r.primask);
  cpu.set_reg(UC_ARM_REG_FAULTMASK, r.faultmask);
  cpu.set_reg(UC_ARM_REG_BASEPRI, r.basepri);
  const uint32_t spsel = r.thread() ? (r.control & 2u) : 0u;
  if (spsel) cpu.set_reg(UC_ARM_REG_CONTROL, spsel);  // r13 becomes the process stack pointer
  cpu.set_reg(UC_ARM_REG_CONTROL, spsel | (r.control & 1u));
  cpu.set_reg(UC_ARM_REG_IPSR, r.ipsr);
  // The emulator decodes code with the privilege and mode it cached when an instruction last
  // changed them, which none of the writes above updates: a handler entered from an
  // unprivileged thread would have its CPSID and CPSIE dropped as the thread's are. Writing the
  // condition flags back as they are is the one register write that has it work them out anew.
  cpu.set_reg(UC_ARM_REG_APSR_NZCV, cpu.reg(UC_ARM_REG_XPSR));
}

}  // namespace vkit
