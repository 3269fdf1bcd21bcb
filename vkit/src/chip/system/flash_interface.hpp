// The flash memory interface (0x40022000): ACR with latency, half-cycle access and prefetch,
// plus the read-only status, control and option registers at their reset values. Programming
// flash is not modelled: any write other than ACR stops the run.
#pragma once

#include <functional>

#include "vkit/peripheral.hpp"

namespace vkit {

class FlashInterface : public Peripheral {
 public:
  enum : uint32_t { ACR = 0x00, KEYR = 0x04, OPTKEYR = 0x08, SR = 0x0C, CR = 0x10, AR = 0x14, OBR = 0x1C, WRPR = 0x20 };

  FlashInterface() : Peripheral(0x40022000u) { reset(); }
  std::string name() const override { return "FLASH"; }
  void reset() override { acr_ = 0x30; }  // prefetch enabled and running, zero wait states
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool unmodelled(uint32_t offset) const override {
    switch (offset) {
      case KEYR:
      case OPTKEYR:
      case SR:
      case CR:
      case AR:
      case OBR:
      case WRPR: return true;  // programming and option bytes
      default: return false;
    }
  }
  bool write(uint32_t offset, uint32_t value) override {
    if (offset != ACR) return false;
    acr_ = value & 0x1Fu;
    if (acr_ & 0x10u) acr_ |= 0x20u;  // PRFTBS follows PRFTBE
    if (on_change) on_change();
    return true;
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    switch (offset) {
      case ACR: return acr_;
      case SR: return 0u;
      case CR: return 0x80u;  // LOCK
      case AR: return 0u;
      case OBR: return 0x03FFFFFCu;
      case WRPR: return 0xFFFFFFFFu;
      default: return std::nullopt;
    }
  }
  unsigned latency() const { return acr_ & 7u; }
  bool prefetch() const { return acr_ & 0x10u; }

  // ACR was written (the wait states and the prefetch buffer change instruction timing).
  std::function<void()> on_change;

 private:
  uint32_t acr_ = 0x30;
};

}  // namespace vkit
