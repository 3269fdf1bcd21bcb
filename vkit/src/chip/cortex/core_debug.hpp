// The core's debug registers (0xE000EDF0): DHCSR, DCRSR, DCRDR and DEMCR as the firmware sees
// them with no debugger holding the core. Halting debug is the debug port's to enable: the
// firmware's writes of DHCSR change nothing (C_DEBUGEN reads 0), DCRDR is a plain data word, and
// DEMCR keeps its vector-catch and monitor bits and TRCENA, which switches the DWT and the ITM on.
#pragma once

#include <functional>

#include "vkit/peripheral.hpp"

namespace vkit {

namespace demcr {
inline constexpr uint32_t TRCENA = 1u << 24;
inline constexpr uint32_t kWritable = 0x010F07F1u;  // VC_* catches, MON_EN/PEND/STEP/REQ, TRCENA
}  // namespace demcr

class CoreDebug : public Peripheral {
 public:
  enum : uint32_t { DHCSR = 0x0, DCRSR = 0x4, DCRDR = 0x8, DEMCR = 0xC };

  CoreDebug() : Peripheral(0xE000EDF0u, 0x10) { reset(); }
  std::string name() const override { return "CoreDebug"; }
  void reset() override { dcrdr_ = demcr_ = 0; }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override {
    switch (offset) {
      case DHCSR:
      case DCRSR: return true;  // the core is never halted by the firmware itself
      case DCRDR: dcrdr_ = v; return true;
      case DEMCR: set_demcr(v); return true;
      default: return false;
    }
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    switch (offset) {
      case DHCSR:
      case DCRSR: return 0u;
      case DCRDR: return dcrdr_;
      case DEMCR: return demcr_;
      default: return std::nullopt;
    }
  }
  bool trace_enabled() const { return demcr_ & demcr::TRCENA; }
  // DEMCR as the debug port writes it (a trace capture switching TRCENA on).
  void set_demcr(uint32_t v) {
    const bool before = trace_enabled();
    demcr_ = v & demcr::kWritable;
    if (before != trace_enabled() && on_trace_enable) on_trace_enable();
  }

  // TRCENA changed.
  std::function<void()> on_trace_enable;

 private:
  uint32_t dcrdr_ = 0, demcr_ = 0;
};

}  // namespace vkit
