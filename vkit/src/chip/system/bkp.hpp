// The backup registers (BKP, 0x40006C00, on APB1): the 42 data registers DR1-DR42 of the
// high-density line (16 bits each; DR1-DR10 at 0x04-0x28, DR11-DR42 at 0x40-0xBC), RTCCR (the
// RTC's calibration and its output on the tamper pin), CR and CSR (the tamper pin).
//
// The data registers and RTCCR are in the backup domain: a system reset (software, watchdog)
// keeps them, a power-on clears them (the board has no battery on VBAT), and so does a backup
// domain reset (RCC_BDCR.BDRST). Writes need PWR_CR.DBP: without it they are ignored, as on the
// chip, and a note says so once.
//
// Not modelled (the bits are kept): the tamper pin (a tamper event never comes, TEF and TIF
// stay 0), the RTC calibration (CAL slows nothing) and its clock output (CCO, ASOE).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "vkit/peripheral.hpp"

namespace vkit {

class Bkp final : public Peripheral {
 public:
  enum : uint32_t { RTCCR = 0x2C, CR = 0x30, CSR = 0x34 };
  static constexpr unsigned kDataRegisters = 42;

  explicit Bkp(uint32_t base = 0x40006C00u) : Peripheral(base) { power_on(); }
  std::string name() const override { return "BKP"; }
  // A system reset: the backup domain keeps its registers; CR and CSR (tamper) are cleared.
  void reset() override { cr_ = csr_ = 0; }
  // A power-on or a backup domain reset: everything cleared.
  void power_on() {
    data_.fill(0);
    rtccr_ = 0;
    noted_ = false;
    reset();
  }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;

  // Data register n (1..42).
  uint16_t data(unsigned n) const { return data_.at(n - 1); }
  // The 1-based data register at a byte offset, 0: none there.
  static unsigned data_index(uint32_t offset);

  std::function<bool()> writable;                   // PWR_CR.DBP
  std::function<void(const std::string&)> on_note;  // a write lost to the write protection

 private:
  std::array<uint16_t, kDataRegisters> data_{};
  uint32_t rtccr_ = 0, cr_ = 0, csr_ = 0;
  bool noted_ = false;
};

}  // namespace vkit
