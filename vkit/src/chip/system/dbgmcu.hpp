// The chip's debug support block (DBGMCU, 0xE0042000): IDCODE with the high-density line's
// device and revision, and CR with the low-power and counter-stop settings. DBG_IWDG_STOP and
// DBG_WWDG_STOP stop the watchdogs while a debugger holds the core; the other bits are kept
// (the kit has no low-power mode, and its timers stand still with the core anyway). CR is
// reset by a power-on only, not by a system reset.
#pragma once

#include "vkit/peripheral.hpp"

namespace vkit {

class Dbgmcu : public Peripheral {
 public:
  enum : uint32_t { IDCODE = 0x0, CR = 0x4 };
  // REV_ID 0x1003 (revision Y), DEV_ID 0x414 (high-density).
  static constexpr uint32_t kIdcode = 0x10036414u;
  static constexpr uint32_t kCrWritable =
      0x001FFFE7u;  // DBG_SLEEP..DBG_STANDBY, TRACE_IOEN, TRACE_MODE, the *_STOP bits
  static constexpr uint32_t DBG_IWDG_STOP = 1u << 8, DBG_WWDG_STOP = 1u << 9;

  Dbgmcu() : Peripheral(0xE0042000u, 0x10) { reset(); }
  std::string name() const override { return "DBGMCU"; }
  void reset() override { cr_ = 0; }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override {
    if (offset == IDCODE) return true;  // read-only
    if (offset != CR) return false;
    cr_ = v & kCrWritable;
    return true;
  }
  uint32_t cr() const { return cr_; }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    switch (offset) {
      case IDCODE: return kIdcode;
      case CR: return cr_;
      default: return std::nullopt;
    }
  }

 private:
  uint32_t cr_ = 0;
};

}  // namespace vkit
