#include "vkit/timing_checker.hpp"

#include <cstdio>
#include <utility>

#include "cpu/cortex_m3_timing.hpp"

namespace vkit {

namespace {
constexpr uint8_t kSoftwareReset = 0x01, kSleepIn = 0x10, kSleepOut = 0x11, kColumnAddressSet = 0x2A,
                  kPageAddressSet = 0x2B;
constexpr uint16_t kDefaultEndColumn = 0x00EF, kDefaultEndPage = 0x013F;
}  // namespace

const char* to_string(TimingRule rule) {
  switch (rule) {
    case TimingRule::ResetPulseTooShort: return "panel reset (RESX low) shorter than 10 us";
    case TimingRule::CommandTooSoonAfterReset: return "panel command less than 5 ms after a reset's release";
    case TimingRule::SleepOutTooSoonAfterReset:
      return "Sleep Out less than 120 ms after the release of a reset taken while awake";
    case TimingRule::CommandTooSoonAfterSleepOut: return "panel command less than 5 ms after Sleep Out";
    case TimingRule::SleepInTooSoonAfterSleepOut: return "Sleep In less than 120 ms after Sleep Out";
    case TimingRule::SleepOutTooSoonAfterSleepIn: return "Sleep Out less than 120 ms after Sleep In";
    case TimingRule::CommandTooSoonAfterSoftwareReset: return "panel command less than 5 ms after a software reset";
    case TimingRule::SleepOutTooSoonAfterSoftwareReset:
      return "Sleep Out less than 120 ms after a software reset taken while awake";
    case TimingRule::WindowStartAboveEnd: return "panel window with its start above its end";
    case TimingRule::SerialClockAboveWriteRating:
      return "panel serial clock above the controller's 10 MHz write rating";
    case TimingRule::SpiWriteWhileTxeLow: return "byte written to SPI DR while TXE was low (lost on the chip)";
    case TimingRule::PllSelectedBeforeReady:
      return "PLL selected as system clock before PLLRDY (the chip waits for the lock)";
    case TimingRule::UsartBaudRateOff:
      return "USART baud rate outside the receiver's tolerance of the other end's (a terminal shows garbage)";
    case TimingRule::TooFewFlashWaitStates:
      return "system clock (SYSCLK) too fast for the flash wait states (the chip fetches wrong instructions)";
    case TimingRule::ClockAboveMaximum: return "clock above the chip's 72 MHz maximum";
    case TimingRule::Apb1ClockAboveMaximum: return "APB1 clock above the chip's 36 MHz maximum";
  }
  return "unknown rule";
}

std::string describe(const TimingNote& n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "at %.3f ms: ", static_cast<double>(n.first_ns) * 1e-6);
  std::string s = buf + std::string(to_string(n.rule));
  if (!n.detail.empty()) s += " (" + n.detail + ")";
  s += ", " + std::to_string(n.count) + (n.count == 1 ? " time" : " times");
  return s;
}

std::string TimingChecker::ms(uint64_t ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f ms", static_cast<double>(ns) * 1e-6);
  return buf;
}

void TimingChecker::reset() {
  notes_.clear();
  index_.fill(-1);
  in_reset_ = false;
  asleep_ = true;
  reset_while_awake_ = false;
  reset_low_ns_ = 0;
  command_not_before_ = sleep_out_not_before_ = sleep_in_not_before_ = 0;
  command_gate_ = sleep_out_gate_ = Gate::None;
  restore_defaults();
}

void TimingChecker::restore_defaults() {
  column_[0] = page_[0] = 0;
  column_[1] = kDefaultEndColumn;
  page_[1] = kDefaultEndPage;
  window_command_ = -1;
}

void TimingChecker::breach(TimingRule rule, uint64_t ns, const std::string& detail) {
  int& i = index_[static_cast<size_t>(rule)];
  if (i >= 0) {
    ++notes_[static_cast<size_t>(i)].count;
    return;
  }
  i = static_cast<int>(notes_.size());
  notes_.push_back(TimingNote{rule, ns, 1, detail});
}

void TimingChecker::reset_line(bool high, uint64_t ns) {
  if (!high && !in_reset_) {
    end_of_window_command();
    in_reset_ = true;
    reset_low_ns_ = ns;
    reset_while_awake_ = !asleep_;
  } else if (high && in_reset_) {
    in_reset_ = false;
    if (ns - reset_low_ns_ < kMinResetPulseNs)
      breach(TimingRule::ResetPulseTooShort, ns, "low for " + std::to_string(ns - reset_low_ns_) + " ns");
    asleep_ = true;
    restore_defaults();
    command_not_before_ = ns + kCommandGapNs;
    command_gate_ = Gate::Reset;
    command_gate_ns_ = ns;
    sleep_out_gate_ = reset_while_awake_ ? Gate::Reset : Gate::None;
    sleep_out_not_before_ = reset_while_awake_ ? ns + kSleepGapNs : 0;
    sleep_out_gate_ns_ = ns;
    sleep_in_not_before_ = 0;
  }
}

void TimingChecker::panel_byte(bool is_data, uint8_t value, uint64_t ns) {
  if (in_reset_) return;  // the controller takes nothing while held in reset
  if (!is_data) {
    command(value, ns);
    return;
  }
  if (window_command_ < 0) return;
  window_word_ = static_cast<uint16_t>((window_word_ << 8) | value);
  ++window_bytes_;
  uint16_t* w = window_command_ == kColumnAddressSet ? column_ : page_;
  if (window_bytes_ == 2) w[0] = window_word_;
  if (window_bytes_ == 4) w[1] = window_word_;
}

void TimingChecker::end_of_window_command() {
  if (window_command_ < 0) return;
  const uint16_t* w = window_command_ == kColumnAddressSet ? column_ : page_;
  if (w[0] > w[1]) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %u above end %u",
                  window_command_ == kColumnAddressSet ? "start column" : "start page", w[0], w[1]);
    breach(TimingRule::WindowStartAboveEnd, window_command_ns_, buf);
  }
  window_command_ = -1;
}

void TimingChecker::command(uint8_t code, uint64_t ns) {
  end_of_window_command();
  if (ns < command_not_before_) {
    const TimingRule rule = command_gate_ == Gate::SleepOut        ? TimingRule::CommandTooSoonAfterSleepOut
                            : command_gate_ == Gate::SoftwareReset ? TimingRule::CommandTooSoonAfterSoftwareReset
                                                                   : TimingRule::CommandTooSoonAfterReset;
    char buf[48];
    std::snprintf(buf, sizeof buf, "0x%02X after %s", code, ms(ns - command_gate_ns_).c_str());
    breach(rule, ns, buf);
  }
  switch (code) {
    case kSleepOut:
      if (ns < sleep_out_not_before_) {
        const TimingRule rule = sleep_out_gate_ == Gate::SleepIn         ? TimingRule::SleepOutTooSoonAfterSleepIn
                                : sleep_out_gate_ == Gate::SoftwareReset ? TimingRule::SleepOutTooSoonAfterSoftwareReset
                                                                         : TimingRule::SleepOutTooSoonAfterReset;
        breach(rule, ns, "after " + ms(ns - sleep_out_gate_ns_));
      }
      asleep_ = false;
      command_not_before_ = ns + kCommandGapNs;
      command_gate_ = Gate::SleepOut;
      command_gate_ns_ = ns;
      sleep_in_not_before_ = ns + kSleepGapNs;
      break;
    case kSleepIn:
      if (ns < sleep_in_not_before_) breach(TimingRule::SleepInTooSoonAfterSleepOut, ns, "");
      asleep_ = true;
      sleep_out_not_before_ = ns + kSleepGapNs;
      sleep_out_gate_ = Gate::SleepIn;
      sleep_out_gate_ns_ = ns;
      break;
    case kSoftwareReset:
      if (!asleep_) {
        sleep_out_not_before_ = ns + kSleepGapNs;
        sleep_out_gate_ = Gate::SoftwareReset;
        sleep_out_gate_ns_ = ns;
      }
      asleep_ = true;
      restore_defaults();
      command_not_before_ = ns + kCommandGapNs;
      command_gate_ = Gate::SoftwareReset;
      command_gate_ns_ = ns;
      break;
    case kColumnAddressSet:
    case kPageAddressSet:
      window_command_ = code;
      window_command_ns_ = ns;
      window_bytes_ = 0;
      window_word_ = 0;
      break;
    default: break;
  }
}

void TimingChecker::first_serial_clock_breach(uint64_t hz, uint64_t ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f MHz", static_cast<double>(hz) * 1e-6);
  breach(TimingRule::SerialClockAboveWriteRating, ns, buf);
}

void TimingChecker::spi_write_while_txe_low(uint64_t ns) {
  breach(TimingRule::SpiWriteWhileTxeLow, ns, "");
}

void TimingChecker::pll_selected_before_ready(uint64_t ns) {
  breach(TimingRule::PllSelectedBeforeReady, ns, "");
}

void TimingChecker::usart_baud_rate_off(uint64_t ns, const std::string& detail) {
  breach(TimingRule::UsartBaudRateOff, ns, detail);
}

bool TimingChecker::flash_wait_states(uint32_t sysclk_hz, unsigned latency, uint64_t ns) {
  const unsigned needed = cortex_m3::wait_states_needed(sysclk_hz);
  if (latency >= needed) return false;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f MHz with %u wait state%s, %u needed", sysclk_hz * 1e-6, latency,
                latency == 1 ? "" : "s", needed);
  breach(TimingRule::TooFewFlashWaitStates, ns, buf);
  return true;
}

void TimingChecker::clock_tree(uint32_t sysclk_hz, uint32_t hclk_hz, uint32_t pclk1_hz, uint32_t pclk2_hz,
                               uint64_t ns) {
  std::string above;
  char buf[48];
  for (const auto& [name, hz] : {std::pair{"SYSCLK", sysclk_hz}, {"HCLK", hclk_hz}, {"APB2", pclk2_hz}}) {
    if (hz <= kMaxClockHz) continue;
    std::snprintf(buf, sizeof buf, "%s%s %.2f MHz", above.empty() ? "" : ", ", name, hz * 1e-6);
    above += buf;
  }
  if (!above.empty()) breach(TimingRule::ClockAboveMaximum, ns, above);
  if (pclk1_hz > kMaxApb1Hz) {
    std::snprintf(buf, sizeof buf, "%.2f MHz", pclk1_hz * 1e-6);
    breach(TimingRule::Apb1ClockAboveMaximum, ns, buf);
  }
}

}  // namespace vkit
