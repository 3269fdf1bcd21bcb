// The CRC calculation unit (0x40023000, on AHB): DR, IDR and CR.
//
// DR reads the running CRC; each 32-bit write to it feeds one word, most significant bit
// first, through the polynomial 0x04C11DB7, with no reflection and no final XOR (the
// Ethernet polynomial as the reference manual fixes it). CR.RESET (bit 0) loads 0xFFFFFFFF
// and reads 0. IDR is a free byte of storage that RESET leaves alone. The unit is fed words;
// a narrower store feeds the word the bus merges it into (the running CRC's other bytes).
// The unit computes in 4 AHB cycles, before the next access can reach it: no timing modelled.
#pragma once

#include <cstdint>

#include "vkit/peripheral.hpp"

namespace vkit {

namespace crc {
namespace cr {
inline constexpr uint32_t RESET = 1u << 0;
}  // namespace cr
}  // namespace crc

class Crc final : public Peripheral {
 public:
  enum : uint32_t { DR = 0x00, IDR = 0x04, CR = 0x08 };
  static constexpr uint32_t kPolynomial = 0x04C11DB7u;

  explicit Crc(uint32_t base = 0x40023000u) : Peripheral(base) { reset(); }

  std::string name() const override { return "CRC"; }
  void reset() override {
    dr_ = 0xFFFFFFFFu;
    idr_ = 0;
  }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;

  // One word through the polynomial from `crc`, MSB first.
  static uint32_t feed(uint32_t crc, uint32_t word);

 private:
  uint32_t dr_ = 0xFFFFFFFFu, idr_ = 0;
};

}  // namespace vkit
