// The panel bus as the firmware drove it: one entry per byte shifted out of SPI2.
#pragma once

#include <cstdint>
#include <vector>

namespace vkit {

struct TraceEntry {
  uint64_t cycle;  // core cycle at which the byte's last bit was shifted
  bool is_data;    // LCD_RS level sampled with the byte: true = data/parameter, false = command
  uint8_t byte;
  bool selected;  // LCD_CS was low, so the panel took the byte
};

class BusTrace {
 public:
  bool enabled = true;
  void add(const TraceEntry& e) {
    ++count_;
    if (enabled) entries_.push_back(e);
  }
  const std::vector<TraceEntry>& entries() const { return entries_; }
  void clear() { entries_.clear(); }
  // Bytes shifted since power-on, recorded or not.
  uint64_t count() const { return count_; }
  void reset() {
    entries_.clear();
    count_ = 0;
  }

 private:
  std::vector<TraceEntry> entries_;
  uint64_t count_ = 0;
};

}  // namespace vkit
