#include "vkit/gpio.hpp"

#include <utility>

namespace vkit {

namespace {
enum : uint32_t { CRL = 0x00, CRH = 0x04, IDR = 0x08, ODR = 0x0C, BSRR = 0x10, BRR = 0x14, LCKR = 0x18 };
constexpr uint32_t LCKK = 1u << 16;  // LCKR: the lock key, set once the pins are locked
}  // namespace

const char* to_string(PinMode mode) {
  switch (mode) {
    case PinMode::Analog: return "analog";
    case PinMode::InputFloating: return "input floating";
    case PinMode::InputPullUp: return "input pull-up";
    case PinMode::InputPullDown: return "input pull-down";
    case PinMode::OutputPushPull: return "output push-pull";
    case PinMode::OutputOpenDrain: return "output open-drain";
    case PinMode::AltPushPull: return "alternate push-pull";
    case PinMode::AltOpenDrain: return "alternate open-drain";
  }
  return "?";
}

GpioPort::GpioPort(char letter, uint32_t base) : Peripheral(base), letter_(letter) {
  reset();
}

void GpioPort::reset() {
  crl_ = crh_ = 0x44444444u;  // every pin a floating input
  odr_ = 0;
  lckr_ = 0;
  alternate_ = alt_level_ = live_ = 0;  // the peripherals are reset too; what drives the pins from outside stays
  seen_ = static_cast<uint16_t>(idr());
}

void GpioPort::drive(unsigned n, bool level) {
  driven_ |= static_cast<uint16_t>(1u << n);
  outside_ = static_cast<uint16_t>(level ? outside_ | (1u << n) : outside_ & ~(1u << n));
  levels_may_change();
}

void GpioPort::release(unsigned n) {
  driven_ &= static_cast<uint16_t>(~(1u << n));
  levels_may_change();
}

void GpioPort::set_alternate(unsigned n, bool level) {
  alternate_ |= static_cast<uint16_t>(1u << n);
  live_ &= static_cast<uint16_t>(~(1u << n));
  alt_level_ = static_cast<uint16_t>(level ? alt_level_ | (1u << n) : alt_level_ & ~(1u << n));
  levels_may_change();
}

void GpioPort::set_alternate_source(unsigned n, std::function<bool()> level) {
  alternate_ |= static_cast<uint16_t>(1u << n);
  live_ |= static_cast<uint16_t>(1u << n);
  live_level_[n] = std::move(level);
  levels_may_change();
}

void GpioPort::clear_alternate(unsigned n) {
  alternate_ &= static_cast<uint16_t>(~(1u << n));
  live_ &= static_cast<uint16_t>(~(1u << n));
  levels_may_change();
}

void GpioPort::watch(uint16_t pins) {
  watched_ = pins;
  seen_ = static_cast<uint16_t>(idr());
}

void GpioPort::levels_may_change() {
  if (!watched_) return;
  const auto now = static_cast<uint16_t>(idr());
  const auto changed = static_cast<uint16_t>((now ^ seen_) & watched_);
  seen_ = now;
  if (changed && on_levels) on_levels(changed, now);
}

uint32_t GpioPort::idr() const {
  uint32_t v = 0;
  for (unsigned n = 0; n < 16; ++n)
    if (pin(n).level) v |= 1u << n;
  return v;
}

std::optional<uint32_t> GpioPort::peek(uint32_t offset) const {
  switch (offset) {
    case CRL: return crl_;
    case CRH: return crh_;
    case IDR: return idr();
    case ODR: return odr_;
    case BSRR: return 0u;  // write-only
    case BRR: return 0u;   // write-only
    case LCKR: return lckr_;
    default: return std::nullopt;
  }
}

std::optional<uint32_t> GpioPort::read(uint32_t offset) {
  return peek(offset);
}

bool GpioPort::write(uint32_t offset, uint32_t v) {
  const uint16_t locked = (lckr_ & LCKK) ? static_cast<uint16_t>(lckr_) : 0;
  auto cfg_write = [&](uint32_t old, uint32_t neu, unsigned first_pin) {
    for (unsigned i = 0; i < 8; ++i)
      if (locked & (1u << (first_pin + i))) neu = (neu & ~(0xFu << (4 * i))) | (old & (0xFu << (4 * i)));
    return neu;
  };
  switch (offset) {
    case CRL: crl_ = cfg_write(crl_, v, 0); break;
    case CRH: crh_ = cfg_write(crh_, v, 8); break;
    case IDR: return true;  // read-only: the write is ignored, as on the chip
    case ODR: odr_ = static_cast<uint16_t>(v); break;
    case BSRR: odr_ = static_cast<uint16_t>((odr_ & ~(v >> 16)) | v); break;  // set wins over reset
    case BRR: odr_ = static_cast<uint16_t>(odr_ & ~v); break;
    case LCKR:
      // The key sequence is not modelled: writing LCKK with pin bits locks those pins at once.
      if (!(lckr_ & LCKK)) lckr_ = v & (LCKK | 0xFFFFu);
      return true;
    default: return false;
  }
  levels_may_change();
  if (on_change) on_change();
  return true;
}

}  // namespace vkit
