// The ADC's sequencer: the regular and injected groups in virtual time (adc.hpp describes what
// is modelled).
#include <algorithm>

#include "chip/bits.hpp"
#include "chip/io/adc.hpp"
#include "vkit/analog_inputs.hpp"

namespace vkit {

using namespace adc;

namespace {
// The sample times of SMPx (1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5 ADC clocks) in half clocks.
constexpr uint64_t kSampleHalfClocks[8] = {3, 15, 27, 57, 83, 111, 143, 479};
constexpr uint64_t kConversionHalfClocks = 25;  // 12.5 ADC clocks
}  // namespace

unsigned Adc::regular_length() const {
  return (cr1_ & cr1::SCAN) ? field(sqr_[0], 0xFu << 20) + 1 : 1;
}

unsigned Adc::injected_length() const {
  return (cr1_ & cr1::SCAN) ? field(jsqr_, 3u << 20) + 1 : 1;
}

unsigned Adc::regular_channel(unsigned rank) const {
  // SQ1-SQ6 in SQR3, SQ7-SQ12 in SQR2, SQ13-SQ16 in SQR1, five bits each.
  return (sqr_[2 - rank / 6] >> (5 * (rank % 6))) & 0x1Fu;
}

unsigned Adc::injected_channel(unsigned rank) const {
  // JL + 1 conversions from JSQ(4 - JL) to JSQ4.
  const unsigned first = 3 - field(jsqr_, 3u << 20);
  return (jsqr_ >> (5 * (first + rank))) & 0x1Fu;
}

uint64_t Adc::conversion_cycles(unsigned channel) const {
  const uint64_t clk = hooks_.adc_clock_cycles ? hooks_.adc_clock_cycles() : 2;
  const unsigned smp = channel < 10 ? (smpr_[1] >> (3 * channel)) & 7u : (smpr_[0] >> (3 * (channel - 10))) & 7u;
  return (kSampleHalfClocks[smp] + kConversionHalfClocks) * clk / 2;
}

uint64_t Adc::ready_at() const {
  uint64_t t = powered_at_;
  if (cal_end_ != kNever && cal_end_ > t) t = cal_end_;
  return t;
}

void Adc::start_regular(uint64_t at) {
  if (regular_on_) return;  // a trigger while the group converts is ignored
  regular_on_ = true;
  regular_rank_ = 0;
  sr_ |= sr::STRT;
  if (busy_ == Group::None) begin(std::max(at, ready_at()));  // else after the injected group
}

void Adc::start_injected(uint64_t at, bool automatic) {
  if (injected_on_) return;
  injected_on_ = true;
  injected_auto_ = automatic;
  injected_rank_ = 0;
  sr_ |= sr::JSTRT;
  begin(std::max(at, ready_at()));  // a regular conversion in hand is done again after the group
}

void Adc::begin(uint64_t at) {
  unsigned channel = 0;
  if (injected_on_) {
    busy_ = Group::Injected;
    channel = injected_channel(injected_rank_);
  } else if (regular_on_) {
    busy_ = Group::Regular;
    channel = regular_channel(regular_rank_);
  } else {
    busy_ = Group::None;
    return;
  }
  const uint64_t clk = hooks_.adc_clock_cycles ? hooks_.adc_clock_cycles() : 2;
  const unsigned smp = channel < 10 ? (smpr_[1] >> (3 * channel)) & 7u : (smpr_[0] >> (3 * (channel - 10))) & 7u;
  start_ = at;
  sampled_ = at + kSampleHalfClocks[smp] * clk / 2;
  end_ = at + (kSampleHalfClocks[smp] + kConversionHalfClocks) * clk / 2;
}

uint32_t Adc::sample(unsigned channel) {
  ++conversions_;
  const double v = hooks_.volts ? hooks_.volts(channel, clock_.ns_at(sampled_)) : 0.0;
  return AnalogInputs::code(v);
}

void Adc::watch(unsigned channel, uint32_t code, bool injected) {
  if (!(cr1_ & (injected ? cr1::JAWDEN : cr1::AWDEN))) return;
  if ((cr1_ & cr1::AWDSGL) && channel != field(cr1_, cr1::AWDCH)) return;
  if (code > htr_ || code < ltr_) set_flags(sr::AWD);
}

void Adc::complete() {
  const uint64_t at = end_;
  const bool left = cr2_ & cr2::ALIGN;
  if (busy_ == Group::Injected) {
    const unsigned channel = injected_channel(injected_rank_);
    const uint32_t code = sample(channel);
    // Less the rank's offset, as a signed 16-bit value (its sign extended, or in bit 15 when left-aligned).
    const int32_t v = static_cast<int32_t>(code) - static_cast<int32_t>(jofr_[injected_rank_]);
    jdr_[injected_rank_] = (static_cast<uint32_t>(v) << (left ? 3 : 0)) & 0xFFFFu;
    watch(channel, code, true);
    if (++injected_rank_ < injected_length())
      begin(at);
    else
      finish_injected(at);
    return;
  }
  const unsigned channel = regular_channel(regular_rank_);
  const uint32_t code = sample(channel);
  dr_ = left ? code << 4 : code;
  set_flags(sr::EOC);
  watch(channel, code, false);
  if ((cr2_ & cr2::DMA) && hooks_.dma_request) hooks_.dma_request(at);
  if (++regular_rank_ < regular_length())
    begin(at);
  else
    finish_regular(at);
}

void Adc::finish_regular(uint64_t at) {
  regular_on_ = false;
  busy_ = Group::None;
  if (cr1_ & cr1::JAUTO)
    start_injected(at, true);  // then the regular group again with CONT
  else if (cr2_ & cr2::CONT)
    start_regular(at);
}

void Adc::finish_injected(uint64_t at) {
  injected_on_ = false;
  busy_ = Group::None;
  set_flags(sr::JEOC | sr::EOC);
  if (regular_on_)
    begin(at);  // the regular conversion it interrupted, from its start
  else if (injected_auto_ && (cr2_ & cr2::CONT))
    start_regular(at);
}

// With nothing to see each conversion (no interrupt, DMA or watchdog), a continuous group that
// goes round many times before `cycle` leaves only its last rounds to be worked out: the rounds
// before are skipped whole, which changes nothing the firmware can read.
void Adc::skip_whole_rounds(uint64_t cycle) {
  if (busy_ != Group::Regular || regular_rank_ != 0 || injected_on_ || !(cr2_ & cr2::CONT) || observed()) return;
  uint64_t round = 0, ranks = regular_length();
  for (unsigned r = 0; r < regular_length(); ++r) round += conversion_cycles(regular_channel(r));
  if (cr1_ & cr1::JAUTO) {
    ranks += injected_length();
    for (unsigned r = 0; r < injected_length(); ++r) round += conversion_cycles(injected_channel(r));
  }
  if (round == 0 || cycle < start_ + 2 * round) return;
  const uint64_t n = (cycle - start_) / round - 1;
  start_ += n * round;
  sampled_ += n * round;
  end_ += n * round;
  conversions_ += n * ranks;
}

void Adc::advance_to(uint64_t cycle) {
  while (busy_ != Group::None && end_ <= cycle) {
    skip_whole_rounds(cycle);
    complete();
  }
}

}  // namespace vkit
