// Register accesses from the core: the slot of the memory map answers, through its model, when
// its clock is on. Lazy models are brought up to the access's cycle first, so pin changes and
// status reads see the right order. SPI status and data take a fast path without virtual calls.
// Busy waits on a status register are jumped over here (poll_forward.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "chip/chip.hpp"
#include "run/poll_forward.hpp"
#include "run/run_state.hpp"
#include "vkit/options.hpp"
#include "vkit/timing_checker.hpp"

namespace vkit {

class Bus {
 public:
  Bus(Chip& chip, RunState& run, TimingChecker& checker, const Options& options);
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  void reset();
  uint64_t read(Page& page, uint32_t address, unsigned size);
  void write(Page& page, uint32_t address, unsigned size, uint64_t value);
  RunState& run() { return run_; }
  // The waits the block hook jumps over (poll_forward.hpp) are seen here.
  PollForwarder& waits() { return forwarder_; }
  const PollForwarder& waits() const { return forwarder_; }

 private:
  uint64_t read_general(Slot& slot, uint32_t address, unsigned size);  // all but the SPI fast path
  bool clocked(const Slot& s) { return s.clocked() || unclocked_note(s); }
  bool unclocked_note(const Slot& s);  // notes the access once; false
  // What an access no model serves reached: "RCC offset 0x28 (0x40021028): no register here",
  // "0x40004404: USART2 (0x40004400) is not modelled".
  std::string unserved(const Slot& s, uint32_t address) const;
  // A read of a pollable register that returned `value`; true when it jumped over a wait.
  bool poll(const Slot& s, uint32_t reg, uint32_t address, unsigned size, uint32_t value, bool unclocked);
  // bus_waits.cpp: the first poll of a wait learned before jumps at once; true when it did.
  bool jump_learned_wait();
  // Core cycles an access to the slot's bus adds, worked out again when RCC's CFGR changes.
  uint32_t apb_stall(const Slot& s) {
    if (chip_.rcc.cfgr() != stall_cfgr_) stalls_for(chip_.rcc.cfgr());
    return stalls_[static_cast<size_t>(s.enable)];
  }
  void stalls_for(uint32_t cfgr);

  Chip& chip_;
  RunState& run_;
  TimingChecker& checker_;
  const Options& options_;
  PollForwarder forwarder_;
  uint32_t noted_unclocked_ = 0;      // bit per slot base already noted
  uint32_t read_stall_ = 0;           // the bridge's cycles for the read being served
  uint32_t stall_cfgr_ = ~0u;         // the CFGR stalls_ follow
  std::array<uint32_t, 4> stalls_{};  // by EnableRegister
};

}  // namespace vkit
