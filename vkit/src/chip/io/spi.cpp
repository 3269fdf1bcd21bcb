#include "chip/io/spi.hpp"

#include "chip/bits.hpp"

#include <algorithm>

namespace vkit {

Spi::Spi(std::string name, uint32_t base, VirtualClock& clock, std::function<uint32_t()> pclk_divider)
    : Peripheral(base), name_(std::move(name)), clock_(clock), pclk_divider_(std::move(pclk_divider)) {
  reset();
}

void Spi::reset() {
  cr1_ = cr2_ = 0;
  crcpr_ = 7;
  i2scfgr_ = 0;
  i2spr_ = 2;
  rx_ = 0;
  rxne_ = ovr_ = modf_ = busy_ = tx_full_ = irq_level_ = false;
  shift_end_ = 0;
  tx_ready_ = 0;
  held_frame_cycles_ = 0;
}

uint64_t Spi::frame_cycles() const {
  if (held_frame_cycles_) return held_frame_cycles_;
  const uint64_t prescaler = 2ull << field(cr1_, spi::cr1::BR);
  const uint64_t bits = (cr1_ & spi::cr1::DFF) ? 16 : 8;
  return bits * prescaler * (pclk_divider_ ? pclk_divider_() : 1);
}

bool Spi::interrupt_high() const {
  return ((cr2_ & spi::cr2::TXEIE) && !tx_full_) || ((cr2_ & spi::cr2::RXNEIE) && rxne_) ||
         ((cr2_ & spi::cr2::ERRIE) && (ovr_ || modf_));
}

void Spi::update_irq() {
  const bool level = interrupt_high();
  const bool rose = level && !irq_level_;
  irq_level_ = level;
  if (rose && on_interrupt) on_interrupt();
}

bool Spi::start(uint64_t at, bool ask) {
  if (!tx_full_ || !(cr1_ & spi::cr1::SPE) || !(cr1_ & spi::cr1::MSTR)) return false;
  const uint64_t begin = std::max(at, tx_ready_);
  busy_ = true;
  shift_value_ = tx_;
  shift_bits_ = (cr1_ & spi::cr1::DFF) ? 16 : 8;
  shift_end_ = begin + frame_cycles();
  tx_full_ = false;
  if (ask && (cr2_ & spi::cr2::TXDMAEN) && on_tx_request) on_tx_request(begin);
  return true;
}

void Spi::load(uint16_t value, uint64_t at) {
  tx_ = static_cast<uint16_t>((cr1_ & spi::cr1::DFF) ? value : (value & 0xFFu));
  tx_full_ = true;
  tx_ready_ = at;
  if (!busy_) start(at);
  if (cr2_ & spi::cr2::interrupt_enables) {
    update_irq();
    if (on_interrupt_timing) on_interrupt_timing();
  }
}

void Spi::dma_write(uint16_t value, uint64_t at) {
  load(value, at);
}

uint16_t Spi::dma_read() {
  rxne_ = false;
  if (cr2_ & spi::cr2::interrupt_enables) update_irq();
  return rx_;
}

void Spi::dma_armed(uint64_t now) {
  sync(now);
  if ((cr2_ & spi::cr2::TXDMAEN) && !tx_full_ && on_tx_request) on_tx_request(now);
  if ((cr2_ & spi::cr2::RXDMAEN) && rxne_ && on_rx_request) on_rx_request(now);
}

Spi::Frame Spi::end_frame() {
  busy_ = false;
  // The far end samples MSB first: with LSBFIRST it sees the bits reversed, and what it sends
  // back arrives reversed too.
  const bool lsb_first = (cr1_ & spi::cr1::LSBFIRST) != 0;
  auto reversed = [&](uint16_t v) {
    uint16_t r = 0;
    for (unsigned i = 0; i < shift_bits_; ++i)
      if (v & (1u << i)) r |= static_cast<uint16_t>(1u << (shift_bits_ - 1 - i));
    return r;
  };
  const uint16_t wire = lsb_first ? reversed(shift_value_) : shift_value_;
  const uint16_t in =
      exchange ? (lsb_first ? reversed(exchange(wire, shift_bits_)) : exchange(wire, shift_bits_)) : miso_value;
  // An overrun keeps the unread frame: DR goes on returning it and the new one is lost.
  if (rxne_)
    ovr_ = true;
  else
    rx_ = static_cast<uint16_t>(shift_bits_ == 16 ? in : (in & 0xFFu));
  rxne_ = true;
  return Frame{wire, shift_end_};
}

uint64_t Spi::finish_frame() {
  const Frame f = end_frame();
  if (on_frame) on_frame(f.wire, shift_bits_, f.end);
  return f.end;
}

void Spi::hand_on(const Frame* frames, size_t count) const {
  if (on_frames) {
    on_frames(frames, count, shift_bits_);
    return;
  }
  if (on_frame)
    for (size_t i = 0; i < count; ++i) on_frame(frames[i].wire, shift_bits_, frames[i].end);
}

void Spi::complete_until(uint64_t now) {
  while (busy_ && shift_end_ <= now) {
    const uint64_t end = finish_frame();
    if ((cr2_ & spi::cr2::RXDMAEN) && on_rx_request) on_rx_request(end);
    start(end);
  }
  if (cr2_ & spi::cr2::interrupt_enables) update_irq();
}

Spi::Frame Spi::complete_streamed(uint16_t next, uint32_t service_cycles) {
  const Frame f = end_frame();
  // The buffer's frame starts at the end (or once its item landed), and asks for the next item.
  const uint64_t begin = std::max(f.end, tx_ready_);
  if (start(f.end, false)) load(next, begin + service_cycles);
  return f;
}

std::optional<uint32_t> Spi::peek(uint32_t offset) const {
  switch (offset) {
    case CR1: return cr1_;
    case CR2: return cr2_;
    case SR: return status();
    case DR: return rx_;
    case CRCPR: return crcpr_;
    case RXCRCR: return 0u;
    case TXCRCR: return 0u;
    case I2SCFGR: return i2scfgr_;
    case I2SPR: return i2spr_;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> Spi::read(uint32_t offset) {
  sync(clock_.now());
  auto v = peek(offset);
  if (offset == DR) {
    rxne_ = false;
    ovr_ = false;  // the DR read of the clearing sequence (SR read, DR read)
    update_irq();
  }
  return v;
}

bool Spi::write(uint32_t offset, uint32_t v) {
  sync(clock_.now());
  switch (offset) {
    case CR1: {
      if (((v ^ cr1_) & spi::cr1::DFF) && ((cr1_ & spi::cr1::SPE) || busy_ || tx_full_)) {
        if (on_note)
          on_note(name_ + ": frame size (DFF) changed while the SPI is enabled" +
                  std::string(busy_ ? ", with a frame in flight" : "") +
                  "; the reference manual allows it only with SPE clear");
      }
      cr1_ = v & 0xFFFFu;
      // Master with software slave management and SSI low: mode fault, the block drops out.
      if ((cr1_ & spi::cr1::MSTR) && (cr1_ & spi::cr1::SSM) && !(cr1_ & spi::cr1::SSI)) {
        modf_ = true;
        cr1_ &= ~(spi::cr1::MSTR | spi::cr1::SPE);
      }
      if ((cr1_ & spi::cr1::SPE) && on_enable) on_enable();
      if (!busy_) start(clock_.now());
      update_irq();
      return true;
    }
    case CR2: {
      const uint32_t raised = (v & ~cr2_) & (spi::cr2::TXDMAEN | spi::cr2::RXDMAEN);
      cr2_ = v & 0xF7u;
      if (raised) dma_armed(clock_.now());
      update_irq();
      if ((cr2_ & spi::cr2::interrupt_enables) && on_interrupt_timing) on_interrupt_timing();
      return true;
    }
    case SR: return true;  // flags are cleared by their sequences, not by writes (CRCERR aside)
    case DR: load(static_cast<uint16_t>(v), clock_.now()); return true;
    case CRCPR: crcpr_ = v & 0xFFFFu; return true;
    case RXCRCR:
    case TXCRCR: return true;  // read-only
    case I2SCFGR: i2scfgr_ = v & 0x0FBFu; return true;
    case I2SPR: i2spr_ = v & 0x03FFu; return true;
    default: return false;
  }
}

}  // namespace vkit
