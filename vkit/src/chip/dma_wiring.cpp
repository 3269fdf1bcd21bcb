// DMA1 on the board: what its transfers read and write, the requests of SPI2 (transmit on
// channel 5, receive on channel 4; the serial blocks' are in serial_wiring.cpp) and those of
// TIM1-TIM4 (the reference manual's table of DMA1 requests; TIM5-TIM8 ask DMA2, not modelled). An item written
// to a data register lands at the cycle the DMA gives, so a frame it fills starts exactly then;
// other registers and memory take the item as it comes. A transfer's notes join the board's notes; its interrupt lines
// are those of the NVIC (DMA1 channel n is line 10 + n).
#include <algorithm>

#include "chip/chip.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
constexpr unsigned kSpiRxChannel = 4, kSpiTxChannel = 5;
constexpr unsigned kFirstChannelIrq = 11;
// The DMA1 channel of each request of TIM1-TIM4: update, CH1-CH4 (0: the timer has none).
constexpr unsigned kTimerChannels[4][5] = {
    {5, 2, 3, 6, 4},  // TIM1
    {2, 5, 7, 1, 7},  // TIM2
    {3, 6, 0, 2, 3},  // TIM3
    {7, 1, 4, 5, 0},  // TIM4
};
}  // namespace

DmaBus Chip::dma_bus() {
  DmaBus bus;
  bus.read = [this](uint32_t address, unsigned bytes, uint64_t, uint32_t& value) {
    value = 0;
    if (memory.read(address, &value, bytes)) return true;
    if (address == mm::kSpi2 + Spi::DR) {
      value = spi2.dma_read();
      return true;
    }
    const Slot* s = map.slot(address);
    if (!s || !s->model) return false;  // nothing answers: a transfer error
    if (!s->clocked()) return true;     // a block without its clock reads 0
    auto v = s->model->read_for_dma((address - s->model->base()) & ~3u);
    if (!v) return false;
    value = *v >> (8 * (address & 3u));
    return true;
  };
  bus.write = [this](uint32_t address, unsigned bytes, uint64_t at, uint32_t value) {
    if (address == mm::kSpi2 + Spi::DR) {
      spi2.dma_write(static_cast<uint16_t>(value), at);
      return true;
    }
    if (memory.write_sram(address, &value, bytes)) return true;
    const Slot* s = map.slot(address);
    if (!s || !s->model) return false;
    if (!s->clocked()) return true;  // lost, as on the chip
    const uint32_t reg = (address - s->model->base()) & ~3u;
    if (bytes < 4) {  // a narrow write: merged into the register's other byte lanes
      auto current = s->model->peek(reg);
      if (!current) return false;
      const uint32_t shift = 8 * (address & 3u), mask = (bytes == 1 ? 0xFFu : 0xFFFFu) << shift;
      value = (*current & ~mask) | ((value << shift) & mask);
    }
    return s->model->write_for_dma(reg, value, at);
  };
  return bus;
}

void Chip::wire_dma() {
  spi2.on_tx_request = [this](uint64_t at) { dma1.request(kSpiTxChannel, at); };
  spi2.on_rx_request = [this](uint64_t at) { dma1.request(kSpiRxChannel, at); };
  dma_requesters_.push_back(
      {kSpiTxChannel, [this] { return spi2.tx_dma_enabled(); }, [this](uint64_t now) { spi2.dma_armed(now); }});
  dma_requesters_.push_back(
      {kSpiRxChannel, [this] { return spi2.rx_dma_enabled(); }, [this](uint64_t now) { spi2.dma_armed(now); }});
  // Several peripherals share a channel (their requests are ORed on the chip).
  dma1.on_armed = [this](unsigned channel) {
    for (const DmaRequester& r : dma_requesters_)
      if (r.channel == channel) r.armed(clock.now());
  };
  dma1.request_enabled = [this](unsigned channel) {
    for (const DmaRequester& r : dma_requesters_)
      if (r.channel == channel && r.enabled()) return true;
    return false;
  };
  // SPI2 asks at its frame ends (a received frame, the next one starting from the buffer), and
  // so do the USARTs and SPI1 once set up.
  dma1.next_request = [this] {
    uint64_t t = spi2.next_change(Spi::SR);
    if (serial_live) t = std::min(t, serial_next_change());
    return timed.any() ? std::min(t, timed.next_event()) : t;  // a timer's request
  };
  dma1.on_interrupt = [this](unsigned channel) { nvic.raise(kFirstChannelIrq + channel - 1); };
  for (unsigned channel = 1; channel <= Dma::kChannels; ++channel)
    nvic.level_source(kFirstChannelIrq + channel - 1, [this, channel] { return dma1.interrupt_high(channel); });
  dma1.on_note = [this](Dma::Note, const std::string& note) { notes.push_back(note); };
  spi2.on_note = [this](const std::string& note) { notes.push_back(note); };
}

void Chip::wire_timer_dma() {
  static const char* const kSource[] = {"update", "CH1", "CH2", "CH3", "CH4"};
  for (unsigned n = 1; n <= 8; ++n) {
    Timer& t = *timers_[n - 1];
    if (n <= 4) {
      t.on_dma_request = [this, n](unsigned source, uint64_t at) {
        if (const unsigned channel = kTimerChannels[n - 1][source]) dma1.request(channel, at);
      };
      for (unsigned source = 0; source < 5; ++source)
        if (const unsigned channel = kTimerChannels[n - 1][source])
          dma_requesters_.push_back({channel, [&t, source] { return t.dma_enabled(source); }, [](uint64_t) {}});
    } else {
      t.on_dma_request = [this, n](unsigned source, uint64_t) {
        std::string note = "TIM" + std::to_string(n) + ": its " + kSource[source];
        note += " DMA request goes to DMA2, which the kit does not model; nothing serves it";
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
      };
    }
  }
}

}  // namespace vkit
