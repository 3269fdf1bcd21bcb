// The device electronic signature at the end of system memory (0x1FFFF7E0): the flash size in
// KiB (F_SIZE, 256 for the smallest high-density part the image is linked for) and the 96-bit
// unique ID. Every virtual board has the same ID, U_ID[31:0] 0x0A1B2C3D at 0x1FFFF7E8,
// U_ID[63:32] 0x56544B31 at 0x1FFFF7EC and U_ID[95:64] 0x00000001 at 0x1FFFF7F0, so a firmware
// that derives a serial number or a key from it gets the same one on every run. Read-only:
// writes are ignored.
#pragma once

#include "vkit/peripheral.hpp"

namespace vkit {

class DeviceSignature : public Peripheral {
 public:
  enum : uint32_t { F_SIZE = 0x00, U_ID0 = 0x08, U_ID1 = 0x0C, U_ID2 = 0x10 };
  static constexpr uint32_t kFlashKib = 256;
  static constexpr uint32_t kUniqueId[3] = {0x0A1B2C3Du, 0x56544B31u, 0x00000001u};

  DeviceSignature() : Peripheral(0x1FFFF7E0u, 0x20) {}
  std::string name() const override { return "the device signature"; }
  void reset() override {}
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t) override { return offset < 0x20; }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    switch (offset) {
      case F_SIZE: return 0xFFFF0000u | kFlashKib;
      case U_ID0: return kUniqueId[0];
      case U_ID1: return kUniqueId[1];
      case U_ID2: return kUniqueId[2];
      default: return offset < 0x20 ? std::optional<uint32_t>(0xFFFFFFFFu) : std::nullopt;
    }
  }
};

}  // namespace vkit
