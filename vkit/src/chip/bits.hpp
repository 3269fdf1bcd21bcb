// Reading and writing a register field given by its mask, as the models name their fields.
#pragma once

#include <bit>
#include <cstdint>

namespace vkit {

constexpr uint32_t field(uint32_t reg, uint32_t mask) {
  return (reg & mask) >> std::countr_zero(mask);
}
constexpr uint32_t with_field(uint32_t reg, uint32_t mask, uint32_t value) {
  return (reg & ~mask) | ((value << std::countr_zero(mask)) & mask);
}

}  // namespace vkit
