// The data watchpoint and trace unit (DWT, 0xE0001000) as firmware uses it: CTRL with
// CYCCNTENA, the cycle counter CYCCNT, the PC sample register and the four comparators' registers.
// CYCCNT counts core cycles while DEMCR.TRCENA and CTRL.CYCCNTENA are both set, exactly as the
// kit's virtual clock counts them (a read inside a block sees the cycle the access happens at);
// it wraps at 32 bits. The event counters, PC sampling, exception tracing and comparator
// matches are not modelled: a write that enables one stops the run.
#pragma once

#include <array>
#include <functional>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

namespace dwt {
inline constexpr uint32_t CYCCNTENA = 1u << 0;
inline constexpr uint32_t kNumComp = 4u << 28;          // NUMCOMP: the Cortex-M3's four comparators
inline constexpr uint32_t kPacketFields = 0x00000FFEu;  // POSTPRESET, POSTINIT, CYCTAP, SYNCTAP
inline constexpr uint32_t kUnmodelled = 0x007F1000u;    // PCSAMPLENA, EXCTRCENA, the *EVTENA bits
}  // namespace dwt

class Dwt : public Peripheral {
 public:
  enum : uint32_t {
    CTRL = 0x000,
    CYCCNT = 0x004,
    CPICNT = 0x008,
    EXCCNT = 0x00C,
    SLEEPCNT = 0x010,
    LSUCNT = 0x014,
    FOLDCNT = 0x018,
    PCSR = 0x01C,
    COMP0 = 0x020,  // COMPn at 0x20 + 16n, MASKn at 0x24 + 16n, FUNCTIONn at 0x28 + 16n
  };

  // `trace_enabled` is DEMCR.TRCENA.
  Dwt(const VirtualClock& clock, std::function<bool()> trace_enabled);
  std::string name() const override { return "DWT"; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override { return peek(offset); }
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  bool unmodelled(uint32_t offset) const override { return offset == CTRL || is_function(offset); }

  // TRCENA or CYCCNTENA may have changed: the counter starts or stops at the present cycle.
  void update_counting();
  bool counting() const { return counting_; }
  uint32_t cyccnt() const;

  // The instruction running now, for PCSR.
  std::function<uint32_t()> pc;

 private:
  static bool is_function(uint32_t offset) { return offset >= COMP0 && offset < COMP0 + 64 && (offset & 0xF) == 8; }
  const VirtualClock& clock_;
  std::function<bool()> trace_enabled_;
  uint32_t ctrl_ = 0;
  uint32_t cyccnt_ = 0;       // the count when it last started or stopped
  uint64_t since_cycle_ = 0;  // the core cycle it started at, while counting
  bool counting_ = false;
  std::array<uint32_t, 12> comparators_{};  // COMP, MASK, FUNCTION of each of the four
};

}  // namespace vkit
