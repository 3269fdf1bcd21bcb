// 0x-prefixed hexadecimal for messages. Private to the library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vkit {

inline std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// A stored value as the firmware wrote it, without leading zeros.
inline std::string hex_value(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace vkit
