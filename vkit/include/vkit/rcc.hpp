// Reset and clock control (RCC, 0x40021000). HSE, PLL and the clock switch follow what the
// firmware asks: HSERDY follows HSEON (never, without a crystal), PLLRDY follows PLLON once
// its source runs, SWS follows SW once the selected source is ready. Frequencies derive from
// the state: 8 MHz HSI and an 8 MHz crystal.
#pragma once

#include <cstdint>
#include <functional>

#include "vkit/peripheral.hpp"

namespace vkit {

class Rcc : public Peripheral {
 public:
  static constexpr uint32_t kHsiHz = 8'000'000;
  static constexpr uint32_t kHseHz = 8'000'000;

  // Register offsets.
  enum : uint32_t {
    CR = 0x00,
    CFGR = 0x04,
    CIR = 0x08,
    APB2RSTR = 0x0C,
    APB1RSTR = 0x10,
    AHBENR = 0x14,
    APB2ENR = 0x18,
    APB1ENR = 0x1C,
    BDCR = 0x20,
    CSR = 0x24,
  };
  // Bits used by the models.
  static constexpr uint32_t kHsiOn = 1u << 0, kHsiRdy = 1u << 1, kHseOn = 1u << 16, kHseRdy = 1u << 17,
                            kHseByp = 1u << 18, kPllOn = 1u << 24, kPllRdy = 1u << 25;

  // Clock enable bits of the blocks the kit models.
  struct Apb2enr {
    static constexpr uint32_t AFIOEN = 1u << 0, IOPAEN = 1u << 2, IOPBEN = 1u << 3, IOPCEN = 1u << 4, IOPDEN = 1u << 5,
                              IOPEEN = 1u << 6, IOPFEN = 1u << 7, IOPGEN = 1u << 8;
  };
  struct Apb1enr {
    static constexpr uint32_t SPI2EN = 1u << 14;
  };

  explicit Rcc(bool crystal = true) : Peripheral(0x40021000u), crystal_(crystal) { reset(); }

  std::string name() const override { return "RCC"; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;

  void set_crystal(bool present) {
    crystal_ = present;
    update();
  }
  bool crystal() const { return crystal_; }
  // The firmware switched HSE on and it is not (yet) ready.
  bool hse_waiting() const { return (cr_ & kHseOn) && !(cr_ & kHseRdy); }

  uint32_t sysclk_hz() const;
  uint32_t hclk_hz() const { return sysclk_hz() / ahb_divider(); }
  uint32_t pclk1_hz() const { return hclk_hz() / apb1_divider(); }
  uint32_t pclk2_hz() const { return hclk_hz() / apb2_divider(); }
  uint32_t ahb_divider() const;
  uint32_t apb1_divider() const;
  uint32_t apb2_divider() const;
  uint32_t apb1enr() const { return apb1enr_; }
  uint32_t apb2enr() const { return apb2enr_; }
  const uint32_t* ahbenr_ptr() const { return &ahbenr_; }
  const uint32_t* apb1enr_ptr() const { return &apb1enr_; }
  const uint32_t* apb2enr_ptr() const { return &apb2enr_; }

  // Called after any change that may change HCLK.
  std::function<void()> on_clock_change;

 private:
  void update();
  bool crystal_;
  uint32_t last_hclk_ = kHsiHz;
  uint32_t cr_, cfgr_, cir_, apb2rstr_, apb1rstr_, ahbenr_, apb2enr_, apb1enr_, bdcr_, csr_;
};

}  // namespace vkit
