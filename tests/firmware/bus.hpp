// Reading the panel bus back: commands with their data, and point writes.
#pragma once

#include <cstdint>
#include <vector>

#include <vkit/bus_trace.hpp>

namespace fwtest {

// One byte as the panel took it: command (register select low) or data.
struct BusByte {
  bool is_data;
  uint8_t byte;
  bool operator==(const BusByte&) const = default;
};

inline BusByte cmd(uint8_t b) {
  return {false, b};
}
inline BusByte dat(uint8_t b) {
  return {true, b};
}

std::vector<BusByte> bus_bytes(const std::vector<vkit::TraceEntry>& trace);

// A command byte followed by data bytes.
std::vector<BusByte> command(uint8_t code, const std::vector<uint8_t>& params);

struct PointWrite {
  uint16_t x, y, colour;
  bool operator==(const PointWrite&) const = default;
};

// The point writes of a trace made only of point writes (2A xh xl 2B yh yl 2C ch cl). Any
// other shape of traffic fails the calling test.
std::vector<PointWrite> point_writes(const std::vector<vkit::TraceEntry>& trace);

}  // namespace fwtest
