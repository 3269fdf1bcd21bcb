// The power control block (PWR, 0x40007000, on APB1): CR and CSR. What the kit uses of it is
// DBP (CR bit 8), which lifts the write protection of the backup domain (RCC_BDCR, BKP and the
// RTC); a system reset clears it again. CWUF and CSBF clear WUF and SBF and read 0.
//
// Not modelled (the bits are kept): the low-power modes (LPDS, PDDS: the core never stops or
// stands by) and the programmable voltage detector (PVDE, PLS; PVDO reads 0, the supply is
// always above the threshold), the wake-up pin (EWUP).
#pragma once

#include "vkit/peripheral.hpp"

namespace vkit {

namespace pwr {
namespace cr {
inline constexpr uint32_t LPDS = 1u << 0, PDDS = 1u << 1, CWUF = 1u << 2, CSBF = 1u << 3, PVDE = 1u << 4, PLS = 7u << 5,
                          DBP = 1u << 8;
}  // namespace cr
namespace csr {
inline constexpr uint32_t WUF = 1u << 0, SBF = 1u << 1, PVDO = 1u << 2, EWUP = 1u << 8;
}  // namespace csr
}  // namespace pwr

class Pwr final : public Peripheral {
 public:
  enum : uint32_t { CR = 0x00, CSR = 0x04 };

  explicit Pwr(uint32_t base = 0x40007000u) : Peripheral(base) { reset(); }
  std::string name() const override { return "PWR"; }
  void reset() override { cr_ = csr_ = 0; }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override {
    switch (offset) {
      case CR:
        cr_ = v & (pwr::cr::LPDS | pwr::cr::PDDS | pwr::cr::PVDE | pwr::cr::PLS | pwr::cr::DBP);
        if (v & pwr::cr::CWUF) csr_ &= ~pwr::csr::WUF;
        if (v & pwr::cr::CSBF) csr_ &= ~pwr::csr::SBF;
        return true;
      case CSR: csr_ = (csr_ & ~pwr::csr::EWUP) | (v & pwr::csr::EWUP); return true;
      default: return false;
    }
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    switch (offset) {
      case CR: return cr_;
      case CSR: return csr_;
      default: return std::nullopt;
    }
  }
  // The backup domain takes writes.
  bool backup_writable() const { return (cr_ & pwr::cr::DBP) != 0; }

 private:
  uint32_t cr_ = 0, csr_ = 0;
};

}  // namespace vkit
