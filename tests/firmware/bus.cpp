#include "bus.hpp"

#include <gtest/gtest.h>

namespace fwtest {

std::vector<BusByte> bus_bytes(const std::vector<vkit::TraceEntry>& trace) {
  std::vector<BusByte> out;
  out.reserve(trace.size());
  for (const auto& e : trace) out.push_back({e.is_data, e.byte});
  return out;
}

std::vector<BusByte> command(uint8_t code, const std::vector<uint8_t>& params) {
  std::vector<BusByte> out{cmd(code)};
  for (uint8_t p : params) out.push_back(dat(p));
  return out;
}

std::vector<PointWrite> point_writes(const std::vector<vkit::TraceEntry>& trace) {
  static const bool kShape[9] = {false, true, true, false, true, true, false, true, true};
  std::vector<PointWrite> out;
  if (trace.size() % 9 != 0) {
    ADD_FAILURE() << "trace of " << trace.size() << " bytes is not made of point writes";
    return out;
  }
  for (size_t i = 0; i < trace.size(); i += 9) {
    for (size_t k = 0; k < 9; ++k) {
      if (trace[i + k].is_data != kShape[k]) {
        ADD_FAILURE() << "byte " << i + k << " has the wrong register-select level";
        return out;
      }
    }
    if (trace[i].byte != 0x2A || trace[i + 3].byte != 0x2B || trace[i + 6].byte != 0x2C) {
      ADD_FAILURE() << "bytes " << i << ".. are not a point write";
      return out;
    }
    auto word = [&](size_t k) { return static_cast<uint16_t>((trace[i + k].byte << 8) | trace[i + k + 1].byte); };
    out.push_back({word(1), word(4), word(7)});
  }
  return out;
}

}  // namespace fwtest
