#include "cpu/core_registers.hpp"

#include "cpu/cpu.hpp"

namespace vkit {

namespace {
// In Handler mode the emulator takes r13 for the main stack pointer and the one aside for the
// process stack pointer, whichever they really are.
uint32_t other_sp(Cpu& cpu, unsigned ipsr) {
  if (ipsr == 0) cpu.set_reg(UC_ARM_REG_IPSR, 1);
  const uint32_t v = cpu.reg(UC_ARM_REG_PSP);
  if (ipsr == 0) cpu.set_reg(UC_ARM_REG_IPSR, 0);
  return v;
}
}  // namespace

CoreRegisters read_core_registers(const Cpu& const_cpu) {
  Cpu& cpu = const_cast<Cpu&>(const_cpu);  // reads through a moment in Handler mode, undone
  CoreRegisters r;
  r.ipsr = cpu.reg(UC_ARM_REG_IPSR) & 0x1FFu;
  r.control = cpu.reg(UC_ARM_REG_CONTROL) & 3u;
  const uint32_t current = cpu.reg(UC_ARM_REG_SP);
  const uint32_t other = other_sp(cpu, r.ipsr);
  if (r.on_psp()) {
    r.psp = current;
    r.msp = other;
  } else {
    r.msp = current;
    r.psp = other;
  }
  if (r.ipsr == 0) cpu.set_reg(UC_ARM_REG_IPSR, 1);
  r.primask = cpu.reg(UC_ARM_REG_PRIMASK) & 1u;
  r.faultmask = cpu.reg(UC_ARM_REG_FAULTMASK) & 1u;
  r.basepri = static_cast<uint8_t>(cpu.reg(UC_ARM_REG_BASEPRI));
  if (r.ipsr == 0) cpu.set_reg(UC_ARM_REG_IPSR, 0);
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
}

}  // namespace vkit
