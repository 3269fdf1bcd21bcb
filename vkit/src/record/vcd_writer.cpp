#include "record/vcd_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace vkit {

namespace {
// One printable identifier character per wire, from '!' on.
constexpr char id(unsigned w) {
  return static_cast<char>('!' + w);
}
}  // namespace

const char* VcdWriter::name(unsigned w) {
  static const char* const panel[kPanelWires] = {"SCK", "MOSI", "MISO", "CS", "RS", "RST", "LED"};
  static const char* const timers[4 * kTimers] = {
      "TIM1_CH1", "TIM1_CH2", "TIM1_CH3", "TIM1_CH4", "TIM2_CH1", "TIM2_CH2", "TIM2_CH3", "TIM2_CH4",
      "TIM3_CH1", "TIM3_CH2", "TIM3_CH3", "TIM3_CH4", "TIM4_CH1", "TIM4_CH2", "TIM4_CH3", "TIM4_CH4",
      "TIM5_CH1", "TIM5_CH2", "TIM5_CH3", "TIM5_CH4", "TIM8_CH1", "TIM8_CH2", "TIM8_CH3", "TIM8_CH4"};
  static const char* const serial[kUsarts] = {"USART1_TX", "USART2_TX", "USART3_TX", "UART4_TX", "UART5_TX"};
  if (w < kPanelWires) return panel[w];
  return w < kPanelWires + 4 * kTimers ? timers[w - kPanelWires] : serial[w - kPanelWires - 4 * kTimers];
}

VcdWriter::VcdWriter(const std::string& path, uint64_t from_ns, uint64_t to_ns)
    : file_(path, "the waveform"), from_(from_ns), to_(to_ns) {
  buf_.reserve(1 << 16);
  std::string head =
      "$version vkit: the panel wires, timer outputs and serial lines of the virtual kit $end\n"
      "$comment SPI mode 3, MSB first; CS, RS (low = command) and RST active low $end\n"
      "$timescale 1ns $end\n$scope module panel $end\n";
  for (unsigned w = 0; w < kWires; ++w) {
    if (w == kPanelWires) head += "$upscope $end\n$scope module timers $end\n";
    if (w == kPanelWires + 4 * kTimers) head += "$upscope $end\n$scope module serial $end\n";
    head += "$var wire 1 ";
    head += id(w);
    head += ' ';
    head += name(w);
    head += " $end\n";
  }
  head += "$upscope $end\n$enddefinitions $end\n";
  put(head.data(), head.size());
}

void VcdWriter::put(const char* s, size_t n) {
  buf_.insert(buf_.end(), s, s + n);
  if (buf_.size() > (1 << 16) - 64) drain();
}

void VcdWriter::drain() {
  if (!error_ && !buf_.empty()) {
    try {
      file_.write(buf_.data(), buf_.size());
    } catch (...) {
      // The run stops here (the hooks hand the error to it); the rest is dropped, and commit()
      // says why again.
      error_ = std::current_exception();
      buf_.clear();
      throw;
    }
  }
  buf_.clear();
}

void VcdWriter::open_dump() {
  opened_ = true;
  char line[40];
  put(line, static_cast<size_t>(
                std::snprintf(line, sizeof line, "#%llu\n$dumpvars\n", static_cast<unsigned long long>(from_))));
  for (unsigned w = 0; w < kWires; ++w) {
    const char v[3] = {level_[w] ? '1' : '0', id(w), '\n'};
    put(v, 3);
  }
  put("$end\n", 5);
  stamp_ = from_;
  stamped_ = true;
}

void VcdWriter::write_out(const Change& c) {
  if (c.ns >= to_) return;
  if (c.ns < from_ || (c.ns == from_ && !opened_)) {  // the levels the dump opens with
    level_[c.wire] = c.level;
    return;
  }
  if (!opened_) open_dump();
  if (level_[c.wire] == c.level) return;
  level_[c.wire] = c.level;
  if (!stamped_ || c.ns != stamp_) {
    char line[24];
    put(line, static_cast<size_t>(std::snprintf(line, sizeof line, "#%llu\n", static_cast<unsigned long long>(c.ns))));
    stamp_ = c.ns;
    stamped_ = true;
  }
  const char v[3] = {c.level ? '1' : '0', id(c.wire), '\n'};
  put(v, 3);
}

void VcdWriter::set(unsigned w, bool level, uint64_t ns, uint64_t present_ns) {
  if (w >= kWires) return;
  present_ = std::max(present_, present_ns);
  // In time order, a change of the same time after those already held.
  auto at = held_.end();
  while (at != held_.begin() && std::prev(at)->ns > ns) --at;
  held_.insert(at, Change{ns, w, level});
  while (!held_.empty() && held_.front().ns + kReorderNs < present_) {
    write_out(held_.front());
    held_.pop_front();
  }
}

void VcdWriter::commit(uint64_t end_ns) {
  for (const Change& c : held_) write_out(c);
  held_.clear();
  if (!opened_ && from_ <= end_ns) open_dump();
  const uint64_t end = std::min(end_ns, to_ == kForever ? end_ns : to_);
  if (opened_ && end > stamp_) {
    char line[24];
    put(line, static_cast<size_t>(std::snprintf(line, sizeof line, "#%llu\n", static_cast<unsigned long long>(end))));
  }
  drain();
  if (error_) std::rethrow_exception(error_);
  file_.commit();
}

}  // namespace vkit
