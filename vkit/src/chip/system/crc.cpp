#include "chip/system/crc.hpp"

namespace vkit {

uint32_t Crc::feed(uint32_t crc, uint32_t word) {
  crc ^= word;
  for (unsigned i = 0; i < 32; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
  return crc;
}

bool Crc::write(uint32_t offset, uint32_t value) {
  switch (offset) {
    case DR: dr_ = feed(dr_, value); return true;
    case IDR: idr_ = value & 0xFFu; return true;
    case CR:
      if (value & crc::cr::RESET) dr_ = 0xFFFFFFFFu;
      return true;
    default: return false;
  }
}

std::optional<uint32_t> Crc::peek(uint32_t offset) const {
  switch (offset) {
    case DR: return dr_;
    case IDR: return idr_;
    case CR: return 0u;  // RESET is write-only
    default: return std::nullopt;
  }
}

}  // namespace vkit
