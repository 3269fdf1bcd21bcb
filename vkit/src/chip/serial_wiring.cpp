// USART1-3, UART4-5, SPI1 and SPI3 on the chip (and SPI2's interrupt line): their interrupt
// lines on the NVIC (held while a flag stays up), their
// DMA1 requests (USART1 TX 4 / RX 5, USART2 TX 7 / RX 6, USART3 TX 2 / RX 3, SPI1 RX 2 / TX 3;
// UART4's and SPI3's go to DMA2, which the kit leaves out, and UART5 has none: a note says
// so), the lines at the USARTs' other ends, the baud-rate check against them, and each
// transmitter's TX pin (AFIO's remap applied) carrying its line while the transmitter is on.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chip/chip.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
struct SerialBlock {
  const char* name;
  uint32_t base;
  bool apb2;
  unsigned irq;
  unsigned tx_channel, rx_channel;  // on DMA1, 0: none there
  const char* dma_elsewhere;        // where the requests go instead
};
constexpr SerialBlock kUsarts[5] = {
    {"USART1", mm::kUsart1, true, 37, 4, 5, nullptr},
    {"USART2", mm::kUsart2, false, 38, 7, 6, nullptr},
    {"USART3", mm::kUsart3, false, 39, 2, 3, nullptr},
    {"UART4", mm::kUart4, false, 52, 0, 0, "go to DMA2 (channels 5 and 3), which the kit does not model"},
    {"UART5", mm::kUart5, false, 53, 0, 0, "do not exist on UART5"},
};
constexpr unsigned kSpi1RxChannel = 2, kSpi1TxChannel = 3;
constexpr unsigned kSpi1Irq = 35, kSpi2Irq = 36, kSpi3Irq = 51;
constexpr uint32_t kStandardBauds[] = {1200,  2400,   4800,   9600,   14400,  19200,   38400,
                                       57600, 115200, 230400, 460800, 921600, 2250000, 4500000};

uint32_t nearest_standard(double baud) {
  uint32_t best = kStandardBauds[0];
  for (uint32_t b : kStandardBauds)
    if (std::fabs(std::log(baud / b)) < std::fabs(std::log(baud / best))) best = b;
  return best;
}
}  // namespace

void Chip::wire_serial() {
  auto note_once = [this](const std::string& note) {
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
  };
  for (unsigned i = 0; i < usarts_.size(); ++i) {
    const SerialBlock& b = kUsarts[i];
    std::function<uint32_t()> divider = [this] { return rcc.apb1_divider(); };
    if (b.apb2) divider = [this] { return rcc.apb2_divider(); };
    usarts_[i] = std::make_unique<Usart>(b.name, b.base, clock, std::move(divider), i >= 3);
    Usart& u = *usarts_[i];
    u.on_interrupt = [this, irq = b.irq] { nvic.raise(irq); };
    nvic.level_source(b.irq, [&u] { return u.interrupt_high(); });
    u.on_change = [this] {
      serial_live = true;
      update_tx_pins();
      if (on_serial_change) on_serial_change();
    };
    u.on_note = [this](const std::string& note) { notes.push_back(note); };
    u.on_frame_start = [this, i](uint64_t at) { check_baud(i, at); };
    u.on_tx_frame = [this, i](uint64_t begin) {
      for (const auto& listener : on_usart_frame) listener(i + 1, begin);
    };
    if (b.tx_channel) {
      u.on_tx_request = [this, ch = b.tx_channel](uint64_t at) { dma1.request(ch, at); };
      u.on_rx_request = [this, ch = b.rx_channel](uint64_t at) { dma1.request(ch, at); };
      dma_requesters_.push_back(
          {b.tx_channel, [&u] { return u.tx_dma_enabled(); }, [&u](uint64_t now) { u.dma_armed(now); }});
      dma_requesters_.push_back(
          {b.rx_channel, [&u] { return u.rx_dma_enabled(); }, [&u](uint64_t now) { u.dma_armed(now); }});
    } else {
      u.on_tx_request = u.on_rx_request = [note_once, &b](uint64_t) {
        note_once(std::string(b.name) + ": its DMA requests " + b.dma_elsewhere + "; nothing serves them");
      };
    }
  }
  spi1.on_tx_request = [this](uint64_t at) { dma1.request(kSpi1TxChannel, at); };
  spi1.on_rx_request = [this](uint64_t at) { dma1.request(kSpi1RxChannel, at); };
  dma_requesters_.push_back(
      {kSpi1TxChannel, [this] { return spi1.tx_dma_enabled(); }, [this](uint64_t now) { spi1.dma_armed(now); }});
  dma_requesters_.push_back(
      {kSpi1RxChannel, [this] { return spi1.rx_dma_enabled(); }, [this](uint64_t now) { spi1.dma_armed(now); }});
  spi3.on_tx_request = spi3.on_rx_request = [note_once](uint64_t) {
    note_once(
        "SPI3: its DMA requests go to DMA2 (channels 2 and 1), which the kit does not model; nothing serves them");
  };
  for (Spi* s : {&spi1, &spi3}) {
    s->on_enable = [this] { serial_live = true; };
    s->on_note = [this](const std::string& note) { notes.push_back(note); };
  }
  // The SPIs' interrupt lines; with one enabled, a block's frame ends join the run's deadline.
  const std::pair<Spi*, unsigned> spis[] = {{&spi1, kSpi1Irq}, {&spi2, kSpi2Irq}, {&spi3, kSpi3Irq}};
  for (const auto& [s, irq] : spis) {
    s->on_interrupt = [this, irq = irq] { nvic.raise(irq); };
    nvic.level_source(irq, [s = s] { return s->interrupt_high(); });
    s->on_interrupt_timing = [this] {
      serial_live = true;
      if (on_serial_change) on_serial_change();
    };
  }
}

Chip::PinRef Chip::usart_tx_pin(unsigned n, uint32_t mapr) {
  auto pin = [](char port, uint8_t p) { return PinRef{static_cast<int8_t>(port - 'A'), p}; };
  switch (n) {
    case 1: return (mapr & (1u << 2)) ? pin('B', 6) : pin('A', 9);
    case 2: return (mapr & (1u << 3)) ? pin('D', 5) : pin('A', 2);
    case 3:
      switch ((mapr >> 4) & 3u) {
        case 1: return pin('C', 10);
        case 3: return pin('D', 8);
        default: return pin('B', 10);  // 2 is reserved
      }
    case 4: return pin('C', 10);
    case 5: return pin('C', 12);
    default: return {};
  }
}

void Chip::update_tx_pins() {
  const uint32_t mapr = afio.mapr();
  for (unsigned i = 0; i < usarts_.size(); ++i) {
    Usart& u = *usarts_[i];
    const PinRef now = u.transmitter_on() ? usart_tx_pin(i + 1, mapr) : PinRef{};
    const PinRef was = tx_pins_[i];
    if (now.port == was.port && now.pin == was.pin) continue;
    if (was.port >= 0) gpio_[static_cast<size_t>(was.port)]->clear_alternate(was.pin);
    // With the transmitter off the pin is the port's again (its latch, as the chip's pin
    // returns to its I/O configuration).
    if (now.port >= 0)
      gpio_[static_cast<size_t>(now.port)]->set_alternate_source(now.pin, [this, &u] {
        const uint64_t t = clock.now();
        u.sync(t);
        return u.tx_line(t);
      });
    tx_pins_[i] = now;
  }
}

void Chip::connect_serial(unsigned n, SerialLine* line, uint32_t baud) {
  usarts_.at(n - 1)->connect(line);
  serial_baud_.at(n - 1) = baud;
  if (on_serial_change) on_serial_change();
}

void Chip::sync_serial(uint64_t now) {
  for (auto& u : usarts_) u->sync(now);
  spi1.sync(now);
  spi2.sync(now);
  spi3.sync(now);
}

void Chip::finish_transmits(uint64_t limit) {
  // A byte in DR follows the frame in flight: at most two frames a USART, unless DMA feeds it.
  for (int frames = 0; serial_live && frames < 4096; ++frames) {
    uint64_t end = Peripheral::kNever;
    for (const auto& u : usarts_) end = std::min(end, u->transmit_end());
    if (end == Peripheral::kNever || end > limit) return;
    clock.cycles = std::max(clock.cycles, end);
    sync_serial(clock.now());
  }
}

uint64_t Chip::serial_deadline() const {
  uint64_t t = Peripheral::kNever;
  for (const auto& u : usarts_) t = std::min(t, u->next_interrupt());
  for (const Spi* s : {&spi1, &spi2, &spi3}) t = std::min(t, s->next_interrupt());
  return t;
}

uint64_t Chip::serial_next_change() const {
  uint64_t t = std::min(spi1.next_change(Spi::SR), spi3.next_change(Spi::SR));
  for (const auto& u : usarts_) t = std::min(t, u->next_change(Usart::SR));
  return t;
}

void Chip::check_baud(unsigned i, uint64_t at) {
  const Usart& u = *usarts_[i];
  const uint32_t pclk = kUsarts[i].apb2 ? rcc.pclk2_hz() : rcc.pclk1_hz();
  const double baud = static_cast<double>(pclk) / u.brr();
  const uint32_t other = serial_baud_[i] ? serial_baud_[i] : nearest_standard(baud);
  const double off = baud / other - 1.0;
  // The receiver's tolerance to clock deviation (the reference manual's table, for a line
  // without noise): less with a fractional divider and with 9 data bits.
  const bool whole = (u.brr() & 0xFu) == 0;
  const double tolerance = u.nine_bits() ? (whole ? 0.0341 : 0.0303) : (whole ? 0.0375 : 0.0333);
  if (std::fabs(off) <= tolerance) return;
  std::string detail;
  if (!checker) return;
  if (!checker->noted(TimingRule::UsartBaudRateOff)) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s at %.0f baud (BRR 0x%04X, PCLK%d %.3f MHz), %+.1f%% from the %s %u baud",
                  kUsarts[i].name, baud, u.brr(), kUsarts[i].apb2 ? 2 : 1, pclk * 1e-6, off * 100,
                  serial_baud_[i] ? "other end's" : "nearest standard rate,", other);
    detail = buf;
  }
  checker->usart_baud_rate_off(clock.ns_at(at), detail);
}

}  // namespace vkit
