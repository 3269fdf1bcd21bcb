// Reset and clock control (RCC, 0x40021000). HSE, PLL and the clock switch follow what the
// firmware asks, in virtual time as on the chip: HSERDY rises a crystal start-up time after
// HSEON (never, without a crystal), PLLRDY a lock time after PLLON once its source runs, and
// SWS follows SW once the selected source is ready (a switch asked early waits for it);
// LSIRDY rises 85 us after LSION (the data sheet's maximum) or after a started independent
// watchdog forced the LSI on. Frequencies derive from the state: 8 MHz HSI and the board's crystal (8 MHz unless set, 4
// to 16 MHz as the chip takes), through the PLL's source, divider and multiplier.
//
// BDCR is in the backup domain: a system reset keeps it, a power-on or BDRST clears it, and its
// LSEON, LSEBYP, RTCSEL and RTCEN take writes only with PWR_CR.DBP set (BDRST always). LSERDY
// rises 3 s after LSEON (the data sheet's typical start-up of the 32.768 kHz crystal; at once
// with LSEBYP); RTCSEL is chosen once until BDRST; rtc_clock() is RTCCLK as they set it.
//
// The model is lazy: reads see the flags as they are at the clock's present time, and the
// board calls update() at next_event_ns() so that a waiting switch happens on time. Without an
// attached clock the oscillators and the PLL are ready at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "chip/bits.hpp"
#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

// Bits and fields as the reference manual names them.
namespace rcc {
namespace cr {
inline constexpr uint32_t HSION = 1u << 0, HSIRDY = 1u << 1, HSITRIM = 0x1Fu << 3, HSICAL = 0xFFu << 8,
                          HSEON = 1u << 16, HSERDY = 1u << 17, HSEBYP = 1u << 18, CSSON = 1u << 19, PLLON = 1u << 24,
                          PLLRDY = 1u << 25;
}  // namespace cr
namespace cfgr {
inline constexpr uint32_t SW = 3u << 0, SWS = 3u << 2, HPRE = 0xFu << 4, PPRE1 = 7u << 8, PPRE2 = 7u << 11,
                          PLLSRC = 1u << 16, PLLXTPRE = 1u << 17, PLLMUL = 0xFu << 18;
// SW and SWS settings.
inline constexpr uint32_t SW_HSI = 0, SW_HSE = 1, SW_PLL = 2;
}  // namespace cfgr
namespace apb2enr {
inline constexpr uint32_t AFIOEN = 1u << 0, IOPAEN = 1u << 2, IOPBEN = 1u << 3, IOPCEN = 1u << 4, IOPDEN = 1u << 5,
                          IOPEEN = 1u << 6, IOPFEN = 1u << 7, IOPGEN = 1u << 8, ADC1EN = 1u << 9, ADC2EN = 1u << 10,
                          TIM1EN = 1u << 11, SPI1EN = 1u << 12, TIM8EN = 1u << 13, USART1EN = 1u << 14,
                          ADC3EN = 1u << 15;
}  // namespace apb2enr
namespace apb1enr {
inline constexpr uint32_t TIM2EN = 1u << 0, TIM3EN = 1u << 1, TIM4EN = 1u << 2, TIM5EN = 1u << 3, TIM6EN = 1u << 4,
                          TIM7EN = 1u << 5, WWDGEN = 1u << 11, SPI2EN = 1u << 14, SPI3EN = 1u << 15,
                          USART2EN = 1u << 17, USART3EN = 1u << 18, UART4EN = 1u << 19, UART5EN = 1u << 20,
                          I2C1EN = 1u << 21, I2C2EN = 1u << 22, USBEN = 1u << 23, CANEN = 1u << 25, BKPEN = 1u << 27,
                          PWREN = 1u << 28, DACEN = 1u << 29;
}  // namespace apb1enr
namespace ahbenr {
inline constexpr uint32_t DMA1EN = 1u << 0, DMA2EN = 1u << 1, SRAMEN = 1u << 2, FLITFEN = 1u << 4, CRCEN = 1u << 6,
                          FSMCEN = 1u << 8, SDIOEN = 1u << 10;
}  // namespace ahbenr
namespace bdcr {
inline constexpr uint32_t LSEON = 1u << 0, LSERDY = 1u << 1, LSEBYP = 1u << 2, RTCSEL = 3u << 8, RTCEN = 1u << 15,
                          BDRST = 1u << 16;
}  // namespace bdcr
namespace csr {
inline constexpr uint32_t LSION = 1u << 0, LSIRDY = 1u << 1, RMVF = 1u << 24, PINRSTF = 1u << 26, PORRSTF = 1u << 27,
                          SFTRSTF = 1u << 28, IWDGRSTF = 1u << 29, WWDGRSTF = 1u << 30;
inline constexpr uint32_t RESET_FLAGS = 0xFEu << 24;  // PINRSTF ... LPWRRSTF
}  // namespace csr
}  // namespace rcc

class Rcc : public Peripheral {
 public:
  static constexpr uint32_t kHsiHz = 8'000'000;
  static constexpr uint32_t kDefaultHseHz = 8'000'000;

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

  explicit Rcc(bool crystal = true) : Peripheral(0x40021000u), crystal_(crystal) { reset(); }

  std::string name() const override { return "RCC"; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override {
    update();
    return peek(offset);
  }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // The ready flags (CR) and the switch status (CFGR) change on their own, at next_event_ns().
  bool pollable(uint32_t offset) const override {
    return offset == CR || offset == CFGR || offset == CSR || offset == BDCR;
  }
  uint64_t next_change(uint32_t offset) const override;

  void set_crystal(bool present) {
    crystal_ = present;
    update();
  }
  bool crystal() const { return crystal_; }
  void set_hse_hz(uint32_t hz) { hse_hz_ = hz; }
  uint32_t hse_hz() const { return hse_hz_; }
  // When HSEON was last set and when HSERDY rises (or rose) after it, in ns (kNever: it cannot).
  uint64_t hse_on_ns() const { return hse_on_ns_; }
  uint64_t hse_ready_ns() const;
  // Virtual time for the start-ups; null makes them instant.
  void attach_clock(const VirtualClock* clock) { clock_ = clock; }
  // Crystal start-up (HSEON to HSERDY) and PLL lock (PLLON to PLLRDY) in ns.
  void set_start_up(uint64_t hse_ns, uint64_t pll_ns) {
    hse_startup_ns_ = hse_ns;
    pll_lock_ns_ = pll_ns;
  }
  // A system reset keeps the reset flags RCC_CSR had and adds its own (reset() is the power-on's).
  // BDCR is in the backup domain: kept too.
  void reset_keeping_flags(uint32_t added) {
    if (on_rtc_clock) on_rtc_clock();  // the LSI and HSE stop
    const uint32_t flags = csr_ & rcc::csr::RESET_FLAGS, bdcr = bdcr_;
    const uint64_t lse_on = lse_on_ns_, rtcen = rtcen_ns_;
    const bool noted = bdcr_noted_;
    reset();
    csr_ = (csr_ & ~rcc::csr::RESET_FLAGS) | flags | added;
    bdcr_ = bdcr;
    lse_on_ns_ = lse_on;
    rtcen_ns_ = rtcen;
    bdcr_noted_ = noted;
    update();
    if (on_rtc_clock) on_rtc_clock();
  }
  // The LSE crystal's start-up (LSEON to LSERDY): the data sheet's typical 3 s (none with LSEBYP).
  static constexpr uint64_t kLseStartupNs = 3'000'000'000ull;
  static constexpr uint32_t kLseHz = 32768, kLsiHz = 40000;
  // RTCCLK as BDCR selects and enables it: its frequency (0: none) and since when it runs.
  std::pair<uint32_t, uint64_t> rtc_clock() const;
  // PWR_CR.DBP: BDCR takes writes (null: always).
  std::function<bool()> backup_writable;
  // BDRST was set: the backup domain (BKP, the RTC) resets.
  std::function<void()> on_backup_reset;
  // Called just before and just after anything that may change RTCCLK (a write of CR, BDCR or
  // CSR, the LSI forced on, a system reset).
  std::function<void()> on_rtc_clock;
  std::function<void(const std::string&)> on_note;
  // The LSI runs whatever LSION says (a started independent watchdog forces it on).
  void force_lsi() {
    if (on_rtc_clock) on_rtc_clock();
    if (!lsi_forced_ && !(csr_ & rcc::csr::LSION)) lsi_on_ns_ = now_ns();
    lsi_forced_ = true;
    if (on_rtc_clock) on_rtc_clock();
  }
  // The LSI's start-up (LSION to LSIRDY): the data sheet's maximum.
  static constexpr uint64_t kLsiStartupNs = 85'000;
  // Brings the flags and the switch up to the present time.
  void update();
  // When a ready flag next rises (in the clock's ns), kNever when none is on its way.
  uint64_t next_event_ns() const;
  // The firmware switched HSE on and it is not (yet) ready.
  bool hse_waiting() const { return (cr_ & rcc::cr::HSEON) && !(cr_ & rcc::cr::HSERDY); }

  uint32_t sysclk_hz() const;
  uint32_t hclk_hz() const { return sysclk_hz() / ahb_divider(); }
  uint32_t pclk1_hz() const { return hclk_hz() / apb1_divider(); }
  uint32_t pclk2_hz() const { return hclk_hz() / apb2_divider(); }
  uint32_t ahb_divider() const;
  uint32_t cfgr() const { return cfgr_; }
  // Every register access asks (the bridge's stall): kept inline.
  uint32_t apb1_divider() const { return apb_divider(field(cfgr_, rcc::cfgr::PPRE1)); }
  uint32_t apb2_divider() const { return apb_divider(field(cfgr_, rcc::cfgr::PPRE2)); }
  uint32_t apb1enr() const { return apb1enr_; }
  uint32_t apb2enr() const { return apb2enr_; }
  const uint32_t* ahbenr_ptr() const { return &ahbenr_; }
  const uint32_t* apb1enr_ptr() const { return &apb1enr_; }
  const uint32_t* apb2enr_ptr() const { return &apb2enr_; }

  // Called after any change of SYSCLK, HCLK, PCLK1 or PCLK2.
  std::function<void()> on_clock_change;
  // The firmware selected the PLL as system clock while PLLRDY was still low (the chip keeps
  // the old clock until the PLL locks).
  std::function<void()> on_early_pll_switch;

 private:
  static constexpr uint32_t apb_divider(uint32_t ppre) { return (ppre & 4u) ? (2u << (ppre & 3u)) : 1; }
  uint64_t now_ns() const { return clock_ ? clock_->now_ns() : 0; }
  uint64_t pll_ready_ns() const;
  uint64_t lsi_ready_ns() const;
  uint64_t lse_ready_ns() const;
  void write_bdcr(uint32_t v);
  bool crystal_;
  uint64_t lse_on_ns_ = 0, rtcen_ns_ = 0;  // when LSEON and RTCEN were set
  bool bdcr_noted_ = false;
  bool lsi_forced_ = false;
  uint64_t lsi_on_ns_ = 0;  // when the LSI was switched on
  const VirtualClock* clock_ = nullptr;
  uint64_t hse_startup_ns_ = 0, pll_lock_ns_ = 0;
  uint64_t hse_on_ns_ = 0, pll_on_ns_ = 0;  // when HSEON and PLLON were last set
  uint32_t hse_hz_ = kDefaultHseHz;
  uint64_t last_clocks_ = uint64_t{kHsiHz} << 32;  // SYSCLK and the HCLK, PCLK1 and PCLK2 dividers, as last reported
  uint32_t cr_, cfgr_, cir_, apb2rstr_, apb1rstr_, ahbenr_, apb2enr_, apb1enr_, bdcr_, csr_;
};

}  // namespace vkit
