// The instrumentation trace macrocell (ITM, 0xE0000000): 32 stimulus ports, their enables (TER),
// privilege (TPR), the control register (TCR) and the lock access registers. A write to stimulus
// port 0 with DEMCR.TRCENA, TCR.ITMENA and TER bit 0 set is text the kit hands on (on_text), one
// byte per byte written, as a trace probe on SWO would capture it; the other ports' writes are
// dropped. A read of a stimulus port says 1: its FIFO can take a word (the kit's never fills).
// TER, TPR and TCR take the firmware's writes only after the key 0xC5ACCE55 went to LAR, as on the
// chip; a debug probe writes them without the key (probe_enable).
#pragma once

#include <functional>
#include <string_view>

#include "vkit/peripheral.hpp"

namespace vkit {

namespace itm {
inline constexpr uint32_t ITMENA = 1u << 0;
inline constexpr uint32_t kTcrWritable = 0x007F031Fu;  // ITMENA, TSENA, SYNCENA, TXENA, SWOENA, TSPrescale, TraceBusID
inline constexpr uint32_t kUnlockKey = 0xC5ACCE55u;
}  // namespace itm

class Itm : public Peripheral {
 public:
  enum : uint32_t { STIM0 = 0x000, TER = 0xE00, TPR = 0xE40, TCR = 0xE80, LAR = 0xFB0, LSR = 0xFB4 };

  // `trace_enabled` is DEMCR.TRCENA.
  explicit Itm(std::function<bool()> trace_enabled)
      : Peripheral(0xE0000000u, 0x1000), trace_enabled_(std::move(trace_enabled)) {
    reset();
  }
  std::string name() const override { return "ITM"; }
  void reset() override {
    ter_ = tpr_ = tcr_ = 0;
    locked_ = true;
  }
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t v) override { return write(offset, v, 4); }
  // A write of `bytes` bytes (a stimulus port sends as many as it is written).
  bool write(uint32_t offset, uint32_t v, unsigned bytes) {
    if (offset < 0x80) {
      if (offset == STIM0 && enabled(0) && on_text) {
        char text[4];
        for (unsigned i = 0; i < bytes && i < 4; ++i) text[i] = static_cast<char>(v >> (8 * i));
        on_text(std::string_view(text, bytes < 4 ? bytes : 4));
      }
      return true;
    }
    switch (offset) {
      case TER:
        if (!locked_) ter_ = v;
        return true;
      case TPR:
        if (!locked_) tpr_ = v & 0xFu;
        return true;
      case TCR:
        if (!locked_) tcr_ = v & itm::kTcrWritable;
        return true;
      case LAR: locked_ = v != itm::kUnlockKey; return true;
      case LSR: return true;  // read-only
      default: return false;
    }
  }
  std::optional<uint32_t> peek(uint32_t offset) const override {
    if (offset < 0x80) return (offset & 3u) ? std::nullopt : std::optional<uint32_t>(1u);
    switch (offset) {
      case TER: return ter_;
      case TPR: return tpr_;
      case TCR: return tcr_;
      case LAR: return 0u;                     // write-only
      case LSR: return locked_ ? 0x3u : 0x1u;  // lock present; locked
      default: return std::nullopt;
    }
  }
  // A probe set up to capture port 0 (the debug port's writes need no key).
  void probe_enable() {
    tcr_ |= itm::ITMENA;
    ter_ |= 1u;
  }
  bool enabled(unsigned port) const { return trace_enabled_() && (tcr_ & itm::ITMENA) && (ter_ >> port & 1u); }

  // Text written to stimulus port 0.
  std::function<void(std::string_view)> on_text;

 private:
  std::function<bool()> trace_enabled_;
  uint32_t ter_ = 0, tpr_ = 0, tcr_ = 0;
  bool locked_ = true;
};

}  // namespace vkit
