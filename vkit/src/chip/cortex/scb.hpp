// The Cortex-M3 system control block (0xE000ED00): CPUID, ICSR, VTOR, AIRCR, SCR, CCR, the
// system handler priorities, SHCSR and the fault status and address registers.
// Pending an exception by software (ICSR NMIPENDSET, PENDSVSET, PENDSTSET) and a system reset
// request (AIRCR with the key and SYSRESETREQ or VECTRESET) are reported to the board, which
// stops the run: the firmware never does either.
#pragma once

#include <array>
#include <functional>

#include "chip/bits.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

// Bits and fields as the core's documentation names them.
namespace scb {
namespace icsr {
inline constexpr uint32_t PENDSTSET = 1u << 26, PENDSVSET = 1u << 28, NMIPENDSET = 1u << 31;
}  // namespace icsr
namespace aircr {
inline constexpr uint32_t VECTRESET = 1u << 0, SYSRESETREQ = 1u << 2, PRIGROUP = 7u << 8, VECTKEY = 0xFFFFu << 16;
inline constexpr uint32_t KEY = 0x05FA, KEY_READ = 0xFA05;  // VECTKEY as written, and as it reads
}  // namespace aircr
namespace ccr {
inline constexpr uint32_t UNALIGN_TRP = 1u << 3, DIV_0_TRP = 1u << 4;
}  // namespace ccr
namespace shcsr {
inline constexpr uint32_t MEMFAULTENA = 1u << 16, BUSFAULTENA = 1u << 17, USGFAULTENA = 1u << 18;
}  // namespace shcsr
}  // namespace scb

class Scb : public Peripheral {
 public:
  enum : uint32_t {
    CPUID = 0x00,
    ICSR = 0x04,
    VTOR = 0x08,
    AIRCR = 0x0C,
    SCR = 0x10,
    CCR = 0x14,
    SHPR1 = 0x18,
    SHPR2 = 0x1C,
    SHPR3 = 0x20,
    SHCSR = 0x24,
    CFSR = 0x28,
    HFSR = 0x2C,
    DFSR = 0x30,
    MMFAR = 0x34,
    BFAR = 0x38,
    AFSR = 0x3C
  };
  static constexpr uint32_t kCpuid = 0x411FC231u;  // Cortex-M3 r1p1
  // Exception numbers a write of ICSR pends.
  static constexpr unsigned kNmi = 2, kPendSv = 14, kSysTickException = 15;
  // CCR.UNALIGN_TRP and CCR.DIV_0_TRP: usage faults for unaligned single accesses, division by 0.
  static constexpr uint32_t kCcrTraps = scb::ccr::UNALIGN_TRP | scb::ccr::DIV_0_TRP;

  Scb() : Peripheral(0xE000ED00u, 0x40) { reset(); }
  std::string name() const override { return "SCB"; }
  void reset() override {
    icsr_ = vtor_ = scr_ = ccr_ = shcsr_ = 0;
    aircr_prigroup_ = 0;
    shpr_.fill(0);
  }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override {
    switch (offset) {
      case CPUID: return true;  // read-only
      case ICSR:
        if (v & scb::icsr::NMIPENDSET) pend(kNmi);
        if (v & scb::icsr::PENDSVSET) pend(kPendSv);
        if (v & scb::icsr::PENDSTSET) pend(kSysTickException);
        return true;
      case VTOR: vtor_ = v & 0x3FFFFF80u; return true;
      case AIRCR:
        if (field(v, scb::aircr::VECTKEY) != scb::aircr::KEY) return true;  // without the key the write is ignored
        aircr_prigroup_ = field(v, scb::aircr::PRIGROUP);
        if (v & (scb::aircr::SYSRESETREQ | scb::aircr::VECTRESET)) {
          if (on_reset_request) on_reset_request();
        }
        return true;
      case SCR: scr_ = v & 0x16u; return true;
      case CCR: {
        const uint32_t before = ccr_;
        ccr_ = v & 0x31Bu;
        if (((before ^ ccr_) & kCcrTraps) && on_ccr_traps) on_ccr_traps();
        return true;
      }
      case SHPR1: shpr_[0] = v & 0x00F0F0F0u; return true;
      case SHPR2: shpr_[1] = v & 0xF0000000u; return true;
      case SHPR3: shpr_[2] = v & 0xF0F000F0u; return true;
      case SHCSR: shcsr_ = v & 0x0007FD8Bu; return true;
      case CFSR:
      case HFSR:
      case DFSR: return true;  // write-one-to-clear; nothing is ever set
      case MMFAR:
      case BFAR:
      case AFSR: return true;
      default: return false;
    }
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    switch (offset) {
      case CPUID: return kCpuid;
      case ICSR: return icsr_;
      case VTOR: return vtor_;
      case AIRCR:
        return with_field(with_field(0, scb::aircr::VECTKEY, scb::aircr::KEY_READ), scb::aircr::PRIGROUP,
                          aircr_prigroup_);
      case SCR: return scr_;
      case CCR: return ccr_;
      case SHPR1: return shpr_[0];
      case SHPR2: return shpr_[1];
      case SHPR3: return shpr_[2];
      case SHCSR: return shcsr_;
      case CFSR:
      case HFSR:
      case DFSR:
      case MMFAR:
      case BFAR:
      case AFSR: return 0u;
      default: return std::nullopt;
    }
  }
  uint32_t vtor() const { return vtor_; }
  uint32_t shcsr() const { return shcsr_; }
  uint32_t ccr() const { return ccr_; }

  // An exception was pended: its number (2 NMI, 14 PendSV, 15 SysTick).
  std::function<void(unsigned exception)> on_pend;
  std::function<void()> on_reset_request;
  // CCR.UNALIGN_TRP or CCR.DIV_0_TRP changed.
  std::function<void()> on_ccr_traps;

 private:
  void pend(unsigned exception) {
    if (on_pend) on_pend(exception);
  }
  uint32_t icsr_, vtor_, scr_, ccr_, shcsr_, aircr_prigroup_;
  std::array<uint32_t, 3> shpr_{};
};

}  // namespace vkit
