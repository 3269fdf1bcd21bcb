// The Cortex-M3 system control block (0xE000ED00): CPUID, ICSR, VTOR, AIRCR, SCR, CCR, the
// system handler priorities, SHCSR and the fault status and address registers. The pending,
// active, enable and priority bits are views on the core's exception state (exceptions.hpp);
// the fault status bits are set by the exception engine when it enters a fault.
// A system reset request (AIRCR with the key and SYSRESETREQ) is handed to the board.
#pragma once

#include <array>
#include <functional>

#include "chip/bits.hpp"
#include "chip/cortex/exceptions.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

// Bits and fields as the core's documentation names them.
namespace scb {
namespace icsr {
inline constexpr uint32_t VECTACTIVE = 0x1FFu, RETTOBASE = 1u << 11, VECTPENDING = 0x3FFu << 12, ISRPENDING = 1u << 22,
                          PENDSTCLR = 1u << 25, PENDSTSET = 1u << 26, PENDSVCLR = 1u << 27, PENDSVSET = 1u << 28,
                          NMIPENDSET = 1u << 31;
}  // namespace icsr
namespace aircr {
inline constexpr uint32_t VECTRESET = 1u << 0, VECTCLRACTIVE = 1u << 1, SYSRESETREQ = 1u << 2, PRIGROUP = 7u << 8,
                          VECTKEY = 0xFFFFu << 16;
inline constexpr uint32_t KEY = 0x05FA, KEY_READ = 0xFA05;  // VECTKEY as written, and as it reads
}  // namespace aircr
namespace scr {
inline constexpr uint32_t SLEEPONEXIT = 1u << 1, SLEEPDEEP = 1u << 2, SEVONPEND = 1u << 4;
}  // namespace scr
namespace ccr {
inline constexpr uint32_t NONBASETHRDENA = 1u << 0, USERSETMPEND = 1u << 1, UNALIGN_TRP = 1u << 3, DIV_0_TRP = 1u << 4,
                          BFHFNMIGN = 1u << 8, STKALIGN = 1u << 9;
}  // namespace ccr
namespace shcsr {
inline constexpr uint32_t MEMFAULTACT = 1u << 0, BUSFAULTACT = 1u << 1, USGFAULTACT = 1u << 3, SVCALLACT = 1u << 7,
                          MONITORACT = 1u << 8, PENDSVACT = 1u << 10, SYSTICKACT = 1u << 11, USGFAULTPENDED = 1u << 12,
                          MEMFAULTPENDED = 1u << 13, BUSFAULTPENDED = 1u << 14, SVCALLPENDED = 1u << 15,
                          MEMFAULTENA = 1u << 16, BUSFAULTENA = 1u << 17, USGFAULTENA = 1u << 18;
}  // namespace shcsr
// CFSR: MMFSR in bits 7-0, BFSR in 15-8, UFSR in 31-16.
namespace cfsr {
inline constexpr uint32_t IACCVIOL = 1u << 0, DACCVIOL = 1u << 1, MUNSTKERR = 1u << 3, MSTKERR = 1u << 4,
                          MMARVALID = 1u << 7, IBUSERR = 1u << 8, PRECISERR = 1u << 9, IMPRECISERR = 1u << 10,
                          UNSTKERR = 1u << 11, STKERR = 1u << 12, BFARVALID = 1u << 15, UNDEFINSTR = 1u << 16,
                          INVSTATE = 1u << 17, INVPC = 1u << 18, NOCP = 1u << 19, UNALIGNED = 1u << 24,
                          DIVBYZERO = 1u << 25;
}  // namespace cfsr
namespace hfsr {
inline constexpr uint32_t VECTTBL = 1u << 1, FORCED = 1u << 30, DEBUGEVT = 1u << 31;
}  // namespace hfsr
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
  // CCR after reset as the F103's programming manual gives it: STKALIGN set, 8-byte frames.
  static constexpr uint32_t kCcrReset = scb::ccr::STKALIGN;
  // CCR.UNALIGN_TRP and CCR.DIV_0_TRP: usage faults for unaligned single accesses, division by 0.
  static constexpr uint32_t kCcrTraps = scb::ccr::UNALIGN_TRP | scb::ccr::DIV_0_TRP;

  explicit Scb(ExceptionState& state) : Peripheral(0xE000ED00u, 0x40), state_(state) { reset(); }
  std::string name() const override { return "SCB"; }
  void reset() override {
    vtor_ = scr_ = cfsr_ = hfsr_ = mmfar_ = bfar_ = 0;
    state_.set_event_on_pend(false);
    ccr_ = kCcrReset;
  }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;

  uint32_t vtor() const { return vtor_; }
  uint32_t ccr() const { return ccr_; }
  uint32_t scr() const { return scr_; }
  uint32_t cfsr() const { return cfsr_; }
  uint32_t hfsr() const { return hfsr_; }
  // The exception engine records a fault: status bits (and the address when it is valid).
  void record_fault(uint32_t cfsr_bits, uint32_t address);
  void record_hard_fault(uint32_t hfsr_bits) { hfsr_ |= hfsr_bits; }

  // The exception number running now (IPSR), for ICSR.VECTACTIVE.
  std::function<unsigned()> current_exception;
  // AIRCR with the key: SYSRESETREQ (true) or VECTRESET (false).
  std::function<void(bool system)> on_reset_request;
  // Every write of CCR, with its value before and after (UNALIGN_TRP and DIV_0_TRP matter).
  std::function<void(uint32_t before, uint32_t after)> on_ccr_write;

 private:
  ExceptionState& state_;
  uint32_t vtor_, scr_, ccr_, cfsr_, hfsr_, mmfar_, bfar_;
};

}  // namespace vkit
