#include "chip/io/usart.hpp"

#include <algorithm>
#include <bit>

#include "chip/bits.hpp"

namespace vkit {

namespace {
namespace cr1 = usart::cr1;
namespace cr2 = usart::cr2;
namespace cr3 = usart::cr3;
namespace sr = usart::sr;

// The other end is asked for more input while fewer bytes than this wait, this many at a time.
constexpr size_t kLowWater = 16, kPullBytes = 64;

// Reserved bits: UART4 and UART5 lack the synchronous clock, smartcard and flow control.
constexpr uint32_t kCr1Mask = 0x3FFF;
constexpr uint32_t kCr2Mask = 0x7F6F, kCr2UartMask = 0x706F;
constexpr uint32_t kCr3Mask = 0x07FF, kCr3UartMask = 0x00CF;
}  // namespace

Usart::Usart(std::string name, uint32_t base, VirtualClock& clock, std::function<uint32_t()> pclk_divider, bool uart)
    : Peripheral(base), name_(std::move(name)), clock_(clock), pclk_divider_(std::move(pclk_divider)), uart_(uart) {
  reset();
}

void Usart::reset() {
  brr_ = cr1_ = cr2_ = cr3_ = gtpr_ = 0;
  tdr_full_ = tx_busy_ = tx_idle_frame_ = false;
  tc_ = true;
  tdr_ = tx_value_ = 0;
  tdr_at_ = tx_begin_ = tx_end_ = 0;
  incoming_.clear();
  rdr_ = 0;
  rxne_ = ore_ = idle_ = idle_armed_ = false;
  rx_free_ = next_pull_ = 0;
  seen_ = 0;
  irq_level_ = false;
  noted_ = 0;
  next_sync_ = kNever;
  advancing_ = false;
}

uint64_t Usart::bit_cycles() const {
  if (brr_ < 16) return 0;  // USARTDIV below 1: no baud rate
  return uint64_t{brr_} * (pclk_divider_ ? pclk_divider_() : 1);
}

uint64_t Usart::frame_cycles() const {
  static constexpr unsigned kStopHalves[4] = {2, 1, 4, 3};  // 1, 0.5, 2, 1.5 stop bits
  const uint64_t bit = bit_cycles();
  const unsigned halves = 2 * (1 + (nine_bits() ? 9 : 8)) + kStopHalves[field(cr2_, cr2::STOP)];
  return (halves * bit + 1) / 2;
}

bool Usart::tx_on() const {
  return (cr1_ & cr1::UE) && (cr1_ & cr1::TE) && brr_ >= 16;
}
bool Usart::rx_on() const {
  return (cr1_ & cr1::UE) && (cr1_ & cr1::RE) && brr_ >= 16;
}

uint32_t Usart::status() const {
  uint32_t s = 0;
  if (!tdr_full_) s |= sr::TXE;
  if (tc_) s |= sr::TC;
  if (rxne_) s |= sr::RXNE;
  if (idle_) s |= sr::IDLE;
  if (ore_) s |= sr::ORE;
  return s;
}

uint16_t Usart::data_mask() const {
  return nine_bits() ? 0x1FF : 0xFF;
}

uint16_t Usart::with_parity(uint8_t byte) const {
  if (!(cr1_ & cr1::PCE)) return byte;
  const unsigned bits = nine_bits() ? 8 : 7;
  const uint16_t data = static_cast<uint16_t>(byte & ((1u << bits) - 1));
  const bool odd_ones = (std::popcount(unsigned{data}) & 1) != 0;
  const bool parity = (cr1_ & cr1::PS) ? !odd_ones : odd_ones;  // PS: odd parity
  return static_cast<uint16_t>(data | (parity ? 1u << bits : 0u));
}

uint16_t Usart::data_of(uint16_t frame) const {
  if (cr1_ & cr1::PCE) return static_cast<uint16_t>(frame & ((1u << (nine_bits() ? 8 : 7)) - 1));
  return static_cast<uint16_t>(frame & data_mask());
}

bool Usart::frame_bit(unsigned k) const {
  if (tx_idle_frame_) return true;  // an idle frame is all ones
  if (k == 0) return false;         // the start bit
  const unsigned data_bits = nine_bits() ? 9 : 8;
  if (k > data_bits) return true;  // the stop bits
  // The data on the wire: with PCE the parity bit takes the place of the last data bit.
  const uint16_t wire = (cr1_ & cr1::PCE) ? with_parity(static_cast<uint8_t>(tx_value_)) : tx_value_ & data_mask();
  return (wire >> (k - 1)) & 1u;
}

bool Usart::tx_line(uint64_t now) const {
  const uint64_t bit = bit_cycles();
  if (!tx_busy_ || bit == 0 || now < tx_begin_ || now >= tx_end_) return true;
  const uint64_t k = (now - tx_begin_) / bit;
  return k >= frame_bits() || frame_bit(static_cast<unsigned>(k));
}

uint64_t Usart::rx_next_end() const {
  if (!rx_on() || incoming_.empty()) return kNever;
  if (rxne_ && line_ && line_->waits_for_reader()) return kNever;  // until DR is read
  return std::max(rx_free_, incoming_.front().arrived) + frame_cycles();
}

uint64_t Usart::idle_at() const {
  if (!idle_armed_ || !rx_on()) return kNever;
  const uint64_t at = rx_free_ + frame_cycles();
  if (!incoming_.empty() && std::max(rx_free_, incoming_.front().arrived) < at) return kNever;  // no gap
  return at;
}

uint64_t Usart::next_event() const {
  uint64_t t = tx_busy_ ? tx_end_ : kNever;
  if (rx_on()) {
    t = std::min({t, rx_next_end(), idle_at()});
    // Nothing waits yet but the other end may send: a byte asked for then ends a frame later.
    if (incoming_.empty() && line_ && line_->more()) t = std::min(t, next_pull_ + frame_cycles());
  }
  return t;
}

uint64_t Usart::next_interrupt() const {
  uint64_t t = kNever;
  if ((cr1_ & (cr1::TXEIE | cr1::TCIE)) && tx_busy_) t = tx_end_;
  if (!rx_on()) return t;
  if (cr1_ & cr1::RXNEIE) {
    t = std::min(t, rx_next_end());
    if (incoming_.empty() && line_ && line_->more()) t = std::min(t, next_pull_ + frame_cycles());
  }
  if (cr1_ & cr1::IDLEIE) t = std::min(t, idle_at());
  return t;
}

bool Usart::interrupt_high() const {
  const uint32_t s = status();
  return ((cr1_ & cr1::TXEIE) && (s & sr::TXE)) || ((cr1_ & cr1::TCIE) && (s & sr::TC)) ||
         ((cr1_ & cr1::RXNEIE) && (s & (sr::RXNE | sr::ORE))) || ((cr1_ & cr1::IDLEIE) && (s & sr::IDLE));
}

void Usart::update_irq() {
  const bool level = interrupt_high();
  const bool rose = level && !irq_level_;
  irq_level_ = level;
  if (rose && on_interrupt) on_interrupt();
}

void Usart::update_next_sync() {
  next_sync_ = next_event();
  // Input is asked for while the receiver runs low, not only when its line falls silent.
  if (rx_on() && line_ && incoming_.size() < kLowWater && !incoming_.empty())
    next_sync_ = std::min(next_sync_, next_pull_);
}

void Usart::pull(uint64_t now) {
  uint8_t buf[kPullBytes];
  const size_t n = line_->take(buf, sizeof buf);
  // The bytes were there when they were first asked for: a file's all at once, back to back.
  for (size_t i = 0; i < n; ++i) incoming_.push_back({buf[i], next_pull_});
  if (n == 0) next_pull_ = now + std::max<uint64_t>(frame_cycles(), 1);
}

void Usart::start_tx(uint64_t at) {
  if (tx_busy_ || !tdr_full_ || !tx_on()) return;
  const uint64_t begin = std::max(at, tdr_at_);
  tx_busy_ = true;
  tx_idle_frame_ = false;
  tx_value_ = tdr_;
  tdr_full_ = false;
  tx_begin_ = begin;
  tx_end_ = begin + frame_cycles();
  if (on_frame_start) on_frame_start(begin);
  if (on_tx_frame) on_tx_frame(begin);
  if ((cr3_ & cr3::DMAT) && on_tx_request) on_tx_request(begin);
}

void Usart::load(uint16_t value, uint64_t at) {
  tdr_ = static_cast<uint16_t>(value & 0x1FFu);
  tdr_full_ = true;
  tdr_at_ = at;
  start_tx(at);
}

void Usart::receive(uint64_t end, uint8_t byte) {
  rx_free_ = end;
  idle_armed_ = true;
  if (on_frame_start) on_frame_start(end - frame_cycles());
  if (rxne_) {
    ore_ = true;  // the byte in the shift register is lost; DR keeps the one before
    return;
  }
  rdr_ = with_parity(byte);
  rxne_ = true;
  if ((cr3_ & cr3::DMAR) && on_rx_request) on_rx_request(end);
}

void Usart::advance(uint64_t now) {
  if (advancing_) return;  // a DMA transfer this model asked for, served from inside
  advancing_ = true;
  for (;;) {
    if (rx_on() && line_ && incoming_.size() < kLowWater && now >= next_pull_) pull(now);
    const uint64_t t_tx = tx_busy_ ? tx_end_ : kNever;
    const uint64_t t_rx = rx_next_end(), t_idle = idle_at();
    const uint64_t t = std::min({t_tx, t_rx, t_idle});
    if (t > now) break;
    if (t == t_tx) {
      tx_busy_ = false;
      const uint64_t end = tx_end_;
      if (!tx_idle_frame_ && line_) line_->sent(data_of(tx_value_), end);
      start_tx(end);
      if (!tx_busy_) tc_ = true;
    } else if (t == t_rx) {
      const uint8_t byte = incoming_.front().byte;
      incoming_.pop_front();
      receive(t, byte);
    } else {
      idle_ = true;  // set once per silence after a byte
      idle_armed_ = false;
    }
    update_irq();
  }
  advancing_ = false;
  update_irq();
  update_next_sync();
}

void Usart::note_features() {
  struct Feature {
    bool on;
    const char* what;
  };
  const Feature features[] = {
      {(cr1_ & cr1::SBK) != 0, "sending a break (CR1 SBK)"},
      {(cr1_ & cr1::RWU) != 0, "mute mode (CR1 RWU)"},
      {(cr2_ & cr2::LINEN) != 0, "LIN mode (CR2 LINEN)"},
      {(cr2_ & cr2::CLKEN) != 0, "synchronous mode (CR2 CLKEN)"},
      {(cr3_ & cr3::IREN) != 0, "IrDA (CR3 IREN)"},
      {(cr3_ & cr3::HDSEL) != 0, "half-duplex (CR3 HDSEL)"},
      {(cr3_ & cr3::SCEN) != 0, "smartcard mode (CR3 SCEN)"},
      {(cr3_ & (cr3::RTSE | cr3::CTSE)) != 0, "hardware flow control (CR3 RTSE, CTSE)"},
  };
  for (unsigned i = 0; i < std::size(features); ++i) {
    if (!features[i].on || (noted_ & (1u << i))) continue;
    noted_ |= 1u << i;
    if (on_note)
      on_note(name_ + ": " + features[i].what + " is not modelled; the block works as a plain asynchronous port");
  }
}

std::optional<uint32_t> Usart::peek(uint32_t offset) const {
  switch (offset) {
    case SR: return status();
    case DR: return rdr_ & data_mask();
    case BRR: return brr_;
    case CR1: return cr1_;
    case CR2: return cr2_;
    case CR3: return cr3_;
    case GTPR: return gtpr_;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> Usart::read(uint32_t offset) {
  advance(clock_.now());
  auto v = peek(offset);
  if (offset == SR) {
    seen_ = status();
  } else if (offset == DR) {
    if (rxne_ && line_ && line_->waits_for_reader()) rx_free_ = std::max(rx_free_, clock_.now());
    rxne_ = false;
    if (seen_ & sr::ORE) ore_ = false;  // the SR read, DR read sequence
    if (seen_ & sr::IDLE) idle_ = false;
    seen_ &= ~(sr::ORE | sr::IDLE);
    update_irq();
    update_next_sync();
  }
  return v;
}

bool Usart::write(uint32_t offset, uint32_t v) {
  const uint64_t now = clock_.now();
  advance(now);
  switch (offset) {
    case SR:  // TC and RXNE clear when written 0; the other flags are read-only (LBD, CTS: not modelled)
      if (!(v & sr::TC)) tc_ = false;
      if (!(v & sr::RXNE)) rxne_ = false;
      break;
    case DR:
      if (seen_ & sr::TC) tc_ = false;  // the SR read, DR write sequence
      seen_ &= ~sr::TC;
      load(static_cast<uint16_t>(v), now);
      break;
    case BRR:
      brr_ = v & 0xFFFFu;
      start_tx(now);
      break;
    case CR1: {
      const bool tx_was = tx_on(), rx_was = rx_on();
      cr1_ = v & kCr1Mask;
      if (!tx_was && tx_on() && !tx_busy_) {  // TE set: an idle frame goes first
        tx_busy_ = tx_idle_frame_ = true;
        tx_begin_ = now;
        tx_end_ = now + frame_cycles();
        if (on_tx_frame) on_tx_frame(now);
      }
      if (!rx_was && rx_on()) {  // the receiver listens from now on
        rx_free_ = next_pull_ = now;
        idle_armed_ = false;
      }
      start_tx(now);
      note_features();
      break;
    }
    case CR2:
      cr2_ = v & (uart_ ? kCr2UartMask : kCr2Mask);
      note_features();
      break;
    case CR3: {
      const uint32_t raised = (v & ~cr3_) & (cr3::DMAT | cr3::DMAR);
      cr3_ = v & (uart_ ? kCr3UartMask : kCr3Mask);
      note_features();
      if (raised) dma_armed(now);
      break;
    }
    case GTPR:
      if (!uart_) gtpr_ = v & 0xFFFFu;  // reserved on UART4 and UART5
      break;
    default: return false;
  }
  update_irq();
  update_next_sync();
  if (on_change) on_change();
  return true;
}

void Usart::dma_write(uint16_t value, uint64_t at) {
  load(value, at);
  if (!advancing_) {
    update_irq();
    update_next_sync();
  }
}

uint16_t Usart::dma_read() {
  rxne_ = false;
  const uint16_t v = rdr_ & data_mask();
  if (!advancing_) {
    update_irq();
    update_next_sync();
  }
  return v;
}

void Usart::dma_armed(uint64_t now) {
  advance(now);
  if ((cr3_ & cr3::DMAT) && !tdr_full_ && on_tx_request) on_tx_request(now);
  if ((cr3_ & cr3::DMAR) && rxne_ && on_rx_request) on_rx_request(now);
  update_irq();
  update_next_sync();
}

std::optional<uint32_t> Usart::read_for_dma(uint32_t offset) {
  if (offset == DR) return dma_read();
  return peek(offset);
}

bool Usart::write_for_dma(uint32_t offset, uint32_t value, uint64_t at) {
  if (offset == DR) {
    dma_write(static_cast<uint16_t>(value), at);
    return true;
  }
  return write(offset, value);
}

}  // namespace vkit
