// The ADC's registers; the sequencer (conversions in time) is adc_sequencer.cpp.
#include <algorithm>

#include "chip/bits.hpp"
#include "chip/io/adc.hpp"
#include "chip/timed_models.hpp"

namespace vkit {

using namespace adc;

namespace {
constexpr uint32_t kSrMask = 0x1Fu, kCr1Mask = 0x00CFFFFFu, kCr2Mask = 0x00FEF90Fu;
constexpr uint32_t kSwstartSelected = 7;  // EXTSEL and JEXTSEL: SWSTART, JSWSTART
enum Feature : unsigned {
  kExternalTrigger = 1u << 0,
  kInjectedExternalTrigger = 1u << 1,
  kDiscontinuous = 1u << 2,
  kDual = 1u << 3,
  kStartIgnored = 1u << 4,
  kInjectedStartIgnored = 1u << 5,
  kCalibrationOff = 1u << 6,
};
}  // namespace

Adc::Adc(std::string name, uint32_t base, const VirtualClock& clock, TimedModels& timed, Hooks hooks)
    : Peripheral(base), name_(std::move(name)), clock_(clock), timed_(timed), hooks_(std::move(hooks)) {
  reset();
}

void Adc::reset() {
  sr_ = cr1_ = cr2_ = ltr_ = jsqr_ = dr_ = 0;
  htr_ = 0xFFF;
  smpr_.fill(0);
  sqr_.fill(0);
  jofr_.fill(0);
  jdr_.fill(0);
  live_ = false;
  powered_at_ = cal_end_ = rstcal_end_ = 0;
  regular_on_ = injected_on_ = injected_auto_ = false;
  regular_rank_ = injected_rank_ = 0;
  busy_ = Group::None;
  start_ = sampled_ = end_ = 0;
  conversions_ = 0;
  noted_ = 0;
}

bool Adc::interrupt_high() const {
  return ((sr_ & sr::EOC) && (cr1_ & cr1::EOCIE)) || ((sr_ & sr::JEOC) && (cr1_ & cr1::JEOCIE)) ||
         ((sr_ & sr::AWD) && (cr1_ & cr1::AWDIE));
}

void Adc::set_flags(uint32_t flags) {
  const bool was = interrupt_high();
  sr_ |= flags;
  if (!was && interrupt_high() && hooks_.raise) hooks_.raise();
}

void Adc::note_once(unsigned feature, const std::string& text) {
  if (noted_ & feature) return;
  noted_ |= feature;
  if (hooks_.note) hooks_.note(name_ + ": " + text);
}

void Adc::check_unmodelled() {
  if ((cr2_ & cr2::EXTTRIG) && field(cr2_, cr2::EXTSEL) != kSwstartSelected)
    note_once(kExternalTrigger,
              "the regular group's external trigger (EXTSEL " + std::to_string(field(cr2_, cr2::EXTSEL)) +
                  ", a timer or EXTI line 11) is not modelled: it never fires; use SWSTART (EXTSEL 7)");
  if ((cr2_ & cr2::JEXTTRIG) && field(cr2_, cr2::JEXTSEL) != kSwstartSelected)
    note_once(kInjectedExternalTrigger, "the injected group's external trigger (JEXTSEL " +
                                            std::to_string(field(cr2_, cr2::JEXTSEL)) +
                                            ", a timer or EXTI line 15) is not modelled: it never fires; use JSWSTART "
                                            "(JEXTSEL 7)");
  if (cr1_ & (cr1::DISCEN | cr1::JDISCEN))
    note_once(kDiscontinuous,
              "discontinuous mode (DISCEN, JDISCEN) is not modelled: each trigger converts the whole group");
  if (cr1_ & cr1::DUALMOD)
    note_once(kDual, "the dual modes (DUALMOD " + std::to_string(field(cr1_, cr1::DUALMOD)) +
                         ") are not modelled: each ADC converts on its own trigger");
}

std::optional<uint32_t> Adc::peek(uint32_t offset) const {
  const uint64_t now = clock_.now();
  switch (offset) {
    case SR: return sr_;
    case CR1: return cr1_;
    case CR2: return cr2_ | (cal_end_ > now ? cr2::CAL : 0u) | (rstcal_end_ > now ? cr2::RSTCAL : 0u);
    case SMPR1: return smpr_[0];
    case SMPR2: return smpr_[1];
    case HTR: return htr_;
    case LTR: return ltr_;
    case SQR1: return sqr_[0];
    case SQR2: return sqr_[1];
    case SQR3: return sqr_[2];
    case JSQR: return jsqr_;
    case DR: return dr_;
    default:
      if (offset >= JOFR1 && offset < JOFR1 + 16) return jofr_[(offset - JOFR1) / 4];
      if (offset >= JDR1 && offset < JDR1 + 16) return jdr_[(offset - JDR1) / 4];
      return std::nullopt;
  }
}

std::optional<uint32_t> Adc::read(uint32_t offset) {
  auto v = peek(offset);
  if (offset == DR) sr_ &= ~sr::EOC;  // reading the result clears EOC
  return v;
}

bool Adc::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case SR: sr_ &= value | ~kSrMask; return true;  // a 0 clears, a 1 leaves
    case CR1: {
      const bool was = interrupt_high();
      cr1_ = value & kCr1Mask;
      check_unmodelled();
      if (!was && interrupt_high() && hooks_.raise) hooks_.raise();
      if (live_) timed_.changed();
      return true;
    }
    case CR2: write_cr2(value & kCr2Mask); return true;
    case SMPR1: smpr_[0] = value & 0x00FFFFFFu; return true;
    case SMPR2: smpr_[1] = value & 0x3FFFFFFFu; return true;
    case HTR: htr_ = value & 0xFFFu; return true;
    case LTR: ltr_ = value & 0xFFFu; return true;
    case SQR1: sqr_[0] = value & 0x00FFFFFFu; return true;
    case SQR2: sqr_[1] = value & 0x3FFFFFFFu; return true;
    case SQR3: sqr_[2] = value & 0x3FFFFFFFu; return true;
    case JSQR: jsqr_ = value & 0x003FFFFFu; return true;
    case DR: return true;  // read-only
    default:
      if (offset >= JOFR1 && offset < JOFR1 + 16) {
        jofr_[(offset - JOFR1) / 4] = value & 0xFFFu;
        return true;
      }
      return offset >= JDR1 && offset < JDR1 + 16;  // read-only
  }
}

void Adc::write_cr2(uint32_t v) {
  const uint64_t now = clock_.now();
  const uint32_t old = *peek(CR2);
  // ADON written as 1 again with nothing else changed starts the regular group.
  const bool adon_start = (old & cr2::ADON) && (v & cr2::ADON) && ((v ^ old) & ~cr2::ADON) == 0;
  if ((v & cr2::ADON) && !(old & cr2::ADON)) {
    powered_at_ = now + clock_.cycles_for_ns(kStabNs);
    if (cal_end_ == kNever) cal_end_ = 0;
    if (rstcal_end_ == kNever) rstcal_end_ = 0;
    if (!live_) {
      live_ = true;
      timed_.start(*this);
    }
  } else if (!(v & cr2::ADON) && (old & cr2::ADON)) {  // powered down: whatever was under way stops
    regular_on_ = injected_on_ = false;
    busy_ = Group::None;
    if (cal_end_ > now) cal_end_ = 0;
    if (rstcal_end_ > now) rstcal_end_ = 0;
  }
  cr2_ = v & ~(cr2::CAL | cr2::RSTCAL | cr2::SWSTART | cr2::JSWSTART);
  const bool on = v & cr2::ADON;
  const uint64_t clk = hooks_.adc_clock_cycles ? hooks_.adc_clock_cycles() : 2;
  if ((v & cr2::RSTCAL) && !(old & cr2::RSTCAL)) rstcal_end_ = on ? now + kResetCalibrationClocks * clk : kNever;
  if ((v & cr2::CAL) && !(old & cr2::CAL)) {
    cal_end_ = on ? std::max(now, ready_at()) + kCalibrationClocks * clk : kNever;
    dr_ = 0;
  }
  if (!on && (v & (cr2::CAL | cr2::RSTCAL)))
    note_once(kCalibrationOff,
              "CAL or RSTCAL set while ADON is off: the chip calibrates only while powered up, so "
              "the bit stays set; set ADON first");
  check_unmodelled();
  if (v & cr2::SWSTART) {
    if (on && (v & cr2::EXTTRIG) && field(v, cr2::EXTSEL) == kSwstartSelected) {
      start_regular(now);
    } else {
      cr2_ |= cr2::SWSTART;  // left set: nothing takes it
      note_once(kStartIgnored,
                "SWSTART set without ADON, EXTTRIG and EXTSEL 7 (SWSTART) all on: the chip starts "
                "no conversion");
    }
  }
  if (v & cr2::JSWSTART) {
    if (on && (v & cr2::JEXTTRIG) && field(v, cr2::JEXTSEL) == kSwstartSelected) {
      start_injected(now, false);
    } else {
      cr2_ |= cr2::JSWSTART;
      note_once(kInjectedStartIgnored,
                "JSWSTART set without ADON, JEXTTRIG and JEXTSEL 7 (JSWSTART) all on: the "
                "chip starts no injected conversion");
    }
  }
  if (adon_start) start_regular(now);
  if (live_) timed_.changed();
}

uint64_t Adc::next_change(uint32_t offset) const {
  const uint64_t now = clock_.now();
  if (offset == SR) return busy_ != Group::None ? end_ : kNever;
  if (offset != CR2) return kNever;
  uint64_t t = kNever;
  for (uint64_t end : {cal_end_, rstcal_end_})
    if (end > now && end != kNever) t = std::min(t, end);
  return t;
}

uint64_t Adc::next_event() const {
  // Only an interrupt or a DMA request must happen on time; the rest is brought up at the next access.
  const bool told = (cr1_ & (cr1::EOCIE | cr1::JEOCIE | cr1::AWDIE)) || (cr2_ & cr2::DMA);
  return busy_ != Group::None && told ? end_ : kNever;
}

bool Adc::observed() const {
  return (cr1_ & (cr1::EOCIE | cr1::JEOCIE | cr1::AWDIE | cr1::AWDEN | cr1::JAWDEN)) || (cr2_ & cr2::DMA);
}

}  // namespace vkit
