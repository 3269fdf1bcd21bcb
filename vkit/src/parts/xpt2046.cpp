#include "parts/xpt2046.hpp"

#include <algorithm>
#include <cmath>

#include "parts/panel_module.hpp"

namespace vkit {

namespace {
constexpr int kColumns = 240, kRows = 320;
constexpr unsigned kX = 5, kY = 1, kZ1 = 3, kZ2 = 4;  // A2-A0
// The busy clock and the result's first 6 bits: the 15-clock conversion's next start bit comes
// on the clock after them.
constexpr unsigned kQuietClocks = 7;
int along(int lo, int hi, int at, int span) {
  return static_cast<int>(std::lround(lo + static_cast<double>(hi - lo) * at / (span - 1)));
}
}  // namespace

Xpt2046::Xpt2046(Chip& chip, PartSpec spec)
    : TouchScreen(std::move(spec)),
      chip_(chip),
      cs_(pin_line(chip, this->spec().cs)),
      irq_(pin_line(chip, this->spec().irq)) {
  power_on();
}

void Xpt2046::power_on() {
  selected_ = false;
  in_bits_ = 0;
  out_left_ = 0;
  control_ = pd_ = 0;
  quiet_ = 0;
  update_irq();
}

TouchScreen::Readings Xpt2046::readings() const {
  if (!touched_) return {0, 0, 0, 4095};
  const TouchCalibration& c = spec().calibration;
  const int col = std::clamp(x_, 0, kColumns - 1), row = std::clamp(y_, 0, kRows - 1);
  int x = along(c.x_min, c.x_max, c.swap_xy ? row : col, c.swap_xy ? kRows : kColumns);
  int y = along(c.y_min, c.y_max, c.swap_xy ? col : row, c.swap_xy ? kColumns : kRows);
  x = std::clamp(x, 0, 4095);
  y = std::clamp(y, 0, 4095);
  // The current from Y+ runs through the Y plate to the touch point, through the pen's contact
  // and the X plate to X-: Z1 reads X+ (the X plate's part), Z2 reads Y- (the pen's and the X
  // plate's parts), both against the whole drop.
  const double rx = c.x_plate_ohms * x / 4096.0, ry = c.y_plate_ohms * (1.0 - y / 4096.0);
  const double total = rx + c.touch_ohms + ry;
  auto code = [](double fraction) {
    return static_cast<uint16_t>(std::clamp(std::lround(fraction * 4096.0), 0l, 4095l));
  };
  Readings r;
  r.x = static_cast<uint16_t>(x);
  r.y = static_cast<uint16_t>(y);
  r.z1 = total > 0 ? code(rx / total) : 0;
  r.z2 = total > 0 ? code((rx + c.touch_ohms) / total) : 4095;
  return r;
}

uint16_t Xpt2046::conversion(uint8_t control) const {
  const Readings r = readings();
  uint16_t v = 0;
  switch ((control >> 4) & 7u) {
    case kX: v = r.x; break;
    case kY: v = r.y; break;
    case kZ1: v = r.z1; break;
    case kZ2: v = r.z2; break;
    default: v = 0; break;
  }
  return (control & 0x08u) ? static_cast<uint16_t>(v >> 4) : v;
}

void Xpt2046::touch(int x, int y) {
  touched_ = true;
  x_ = x;
  y_ = y;
  update_irq();
}

void Xpt2046::lift() {
  touched_ = false;
  update_irq();
}

void Xpt2046::update_irq() {
  const bool converting = out_left_ > 0;
  const bool high = !(touched_ && !(pd_ & 1u) && !converting);
  if (high == irq_high_ && irq_.port && irq_.port->driven(irq_.pin)) return;
  irq_high_ = high;
  if (irq_.port) irq_.port->drive(irq_.pin, high);
}

bool Xpt2046::cs_changed() {
  const PinState cs = cs_.port->pin(cs_.pin);
  const bool now = cs.is_output() && !cs.level;
  if (now == selected_) return selected_;
  selected_ = now;
  if (!selected_) {  // the serial interface starts again; a conversion under way is dropped
    in_bits_ = 0;
    out_left_ = 0;
    quiet_ = 0;
    update_irq();
  }
  return selected_;
}

uint16_t Xpt2046::exchange(uint16_t sent, unsigned bits) {
  uint16_t back = 0;
  const bool was_converting = out_left_ > 0;
  for (unsigned i = bits; i-- > 0;) {
    // DOUT for this clock, then DIN taken on it.
    unsigned dout = 0;
    if (out_left_ > 0) {
      --out_left_;
      dout = (out_ >> out_left_) & 1u;
      if (out_left_ == 0) pd_ = control_ & 3u;  // the conversion is finished
    }
    back = static_cast<uint16_t>((back << 1) | dout);
    const unsigned din = (sent >> i) & 1u;
    if (in_bits_ == 0) {
      if (quiet_ > 0) {
        --quiet_;
        continue;
      }
      if (!din) continue;
      in_bits_ = 1;
      in_byte_ = 1;
      continue;
    }
    in_byte_ = static_cast<uint8_t>((in_byte_ << 1) | din);
    if (++in_bits_ < 8) continue;
    in_bits_ = 0;
    control_ = in_byte_;
    const unsigned result_bits = (control_ & 0x08u) ? 8 : 12;
    out_ = conversion(control_);  // the busy clock's 0 above the result
    out_left_ = result_bits + 1;
    quiet_ = kQuietClocks;
  }
  if (was_converting != (out_left_ > 0) || out_left_ > 0) update_irq();
  return back;
}

}  // namespace vkit
