// The emulated core: Unicorn's ARM engine in Thumb mode with the Cortex-M3 model.
// Private to the library; the board drives it, and opens the engine afresh at every power-on
// (a new engine has no translated code and no hooks).
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <string>

#include "vkit/error.hpp"

namespace vkit {

class Cpu {
 public:
  Cpu() = default;
  ~Cpu() { close(); }
  // Closes the engine open before, if any, and opens a new one.
  void open() {
    close();
    check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_), "open the ARM engine");
    // Must be the first call after opening: anything earlier locks the default model.
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M3), "select the Cortex-M3 model");
  }
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  uc_engine* uc() const { return uc_; }

  uint32_t pc() const { return reg(UC_ARM_REG_PC); }
  uint32_t reg(int id) const {
    uint32_t v = 0;
    uc_reg_read(uc_, id, &v);
    return v;
  }
  void set_reg(int id, uint32_t v) { uc_reg_write(uc_, id, &v); }
  // The emulator's ids of r0-r12, SP, LR and PC, by register number.
  static constexpr int kCoreRegisterIds[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                               UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                               UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                               UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};
  // r0..r15 by number.
  uint32_t core_reg(unsigned n) const { return reg(kCoreRegisterIds[n]); }
  void set_core_reg(unsigned n, uint32_t v) { set_reg(kCoreRegisterIds[n], v); }

  static void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw RunError(std::string("CPU emulator: cannot ") + what + ": " + uc_strerror(err));
  }

 private:
  void close() {
    if (uc_) uc_close(uc_);
    uc_ = nullptr;
  }
  uc_engine* uc_ = nullptr;
};

}  // namespace vkit
