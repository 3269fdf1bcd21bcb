// The chip's system blocks wired to the rest: the watchdogs (their freeze bits in DBGMCU, the
// LSI they force on, their resets and the WWDG's early wake-up line) and the backup domain
// (PWR_CR.DBP's write protection of RCC_BDCR, BKP and the RTC, BDRST, RTCCLK from RCC, the
// RTC's global line 3 and its alarm on EXTI line 17).
#include "chip/chip.hpp"

namespace vkit {

void Chip::wire_watchdogs() {
  iwdg.frozen = [this] { return (dbgmcu.cr() & Dbgmcu::DBG_IWDG_STOP) != 0; };
  iwdg.on_start = [this] { rcc.force_lsi(); };
  iwdg.on_expiry = [this](const std::string& why) {
    if (on_watchdog_reset) on_watchdog_reset("IWDG", rcc::csr::IWDGRSTF, why);
  };
  wwdg.frozen = [this] { return (dbgmcu.cr() & Dbgmcu::DBG_WWDG_STOP) != 0; };
  wwdg.raise = [this](unsigned irq) { nvic.raise(irq); };
  nvic.level_source(Wwdg::kIrq, [this] { return wwdg.interrupt_high(); });
  wwdg.on_expiry = [this](const std::string& why) {
    if (on_watchdog_reset) on_watchdog_reset("WWDG", rcc::csr::WWDGRSTF, why);
  };
}

void Chip::reset_clock_tree(const Options& options) {
  memory.power_on(options.sram_fill);
  clock.reset(Rcc::kHsiHz);
  rcc.set_crystal(!options.no_crystal);
  rcc.set_hse_hz(options.hse_hz);
  rcc.set_start_up(options.hse_startup_ns, options.pll_lock_ns);
  rcc.reset();
  flash_if.reset();
}

void Chip::wire_backup() {
  const auto writable = [this] { return pwr.backup_writable(); };
  const auto note = [this](const std::string& n) { notes.push_back(n); };
  rcc.backup_writable = bkp.writable = rtc.writable = writable;
  rcc.on_note = bkp.on_note = rtc.on_note = note;
  rcc.on_backup_reset = [this] {
    bkp.power_on();
    rtc.power_on();
  };
  rcc.on_rtc_clock = [this] { rtc.clock_sync(); };
  rtc.source = [this] {
    const auto [hz, from] = rcc.rtc_clock();
    return Rtc::Source{hz, from};
  };
  rtc.raise = [this](unsigned irq) { nvic.raise(irq); };
  nvic.level_source(Rtc::kGlobalIrq, [this] { return rtc.interrupt_high(); });
  rtc.on_alarm = [this] { exti.edge(Rtc::kAlarmExtiLine, true); };
  rtc.alarm_listened = [this] {
    const uint32_t rtsr = *exti.peek(Exti::RTSR), masks = *exti.peek(Exti::IMR) | *exti.peek(Exti::EMR);
    return (((rtsr & masks) >> Rtc::kAlarmExtiLine) & 1u) != 0;
  };
  exti.on_listen_change = [this, pins = exti.on_listen_change] {
    if (pins) pins();
    rtc.relist();
  };
}

}  // namespace vkit
