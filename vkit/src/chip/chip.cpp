#include "chip/chip.hpp"

#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
std::array<std::unique_ptr<GpioPort>, 7> make_ports() {
  std::array<std::unique_ptr<GpioPort>, 7> ports;
  for (unsigned i = 0; i < ports.size(); ++i)
    ports[i] = std::make_unique<GpioPort>(static_cast<char>('A' + i), mm::kGpioA + i * mm::kGpioStride);
  return ports;
}
}  // namespace

Chip::Chip(const ElfImage& image, const Options& options)
    : memory(image, options.sram_fill),
      rcc(!options.no_crystal),
      spi2("SPI2", mm::kSpi2, clock, [this] { return rcc.apb1_divider(); }),
      spi1("SPI1", mm::kSpi1, clock, [this] { return rcc.apb2_divider(); }),
      spi3("SPI3", mm::kSpi3, clock, [this] { return rcc.apb1_divider(); }),
      dma1("DMA1", mm::kDma1, clock, dma_bus()),
      systick(clock),
      scb(exceptions),
      nvic(exceptions),
      dwt(clock, [this] { return core_debug.trace_enabled(); }),
      itm([this] { return core_debug.trace_enabled(); }),
      iwdg(mm::kIwdg, clock, timed),
      wwdg(
          mm::kWwdg, clock, timed, [this] { return rcc.apb1_divider(); },
          [this] { return (rcc.apb1enr() & rcc::apb1enr::WWDGEN) != 0; }),
      rtc(mm::kRtc, clock, timed),
      gpio_(make_ports()) {
  rcc.attach_clock(&clock);
  core_debug.on_trace_enable = [this] { dwt.update_counting(); };
  wire_dma();
  wire_serial();
  wire_pins();
  wire_timer_dma();
  wire_adcs();
  wire_watchdogs();
  wire_backup();
  map_peripherals();
}

void Chip::reset_models(bool power_on) {
  timed.reset();
  if (power_on) dbgmcu.reset();
  iwdg.reset();
  wwdg.reset();
  pwr.reset();
  bkp.reset();
  rtc.reset();
  if (power_on) {  // the backup domain: no battery on VBAT
    bkp.power_on();
    rtc.power_on();
  }
  afio.reset();
  exti.reset();
  for (auto& t : timers_) t->reset();
  for (auto& a : adcs_) a->reset();
  alt_pins_.fill(0);
  for (auto& g : gpio_) g->reset();
  spi2.reset();
  spi1.reset();
  spi3.reset();
  for (auto& u : usarts_) u->reset();
  serial_live = false;
  dma1.reset();
  systick.reset();
  exceptions.reset();
  scb.reset();
  nvic.reset();
  core_debug.reset();
  dwt.reset();
  itm.reset();
  for (auto& m : owned_) m->reset();
  notes.clear();
  tx_pins_.fill(PinRef{});
  update_pins();
}

Peripheral* Chip::model(const std::string& name) const {
  for (Peripheral* m : placed_)
    if (m->name() == name) return m;
  return nullptr;
}

}  // namespace vkit
