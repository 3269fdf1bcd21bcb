// Which translated blocks are busy-wait loops that can end only on what their one register read
// returns: the proof behind jumping over a wait (poll_forward.hpp).
//
// A block qualifies when it ends in a conditional branch back to its own start and, between
// the two, has exactly one load that is not PC-relative (the poll: LDR, LDRH, LDRB, LDRSH or
// LDRSB with an immediate or register offset and no write-back), no store and no other access
// to memory, no instruction outside plain data processing, and no state carried from one pass to
// the next: every register or flag the loop reads is either never written in the loop or
// written earlier in the same pass (a flag an instruction may leave unchanged counts as not
// written). One pass then leaves the core in a state that depends only on the value the poll
// read and on registers the loop never writes, so passes that read the same value are identical
// and the first one that reads something else is the one that decides.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vkit {

struct PollLoop {
  static constexpr uint8_t kNoIndex = 0xFF;
  uint8_t load_bytes = 4;    // of the poll
  uint8_t base = 0;          // r0..r12: the poll reads [base + index + offset]
  uint8_t index = kNoIndex;  // r0..r12 or kNoIndex
  uint32_t offset = 0;
  uint16_t invariants = 0;  // r0..r14 the loop reads and never writes (the address's among them)
};

// Decodes a block of Thumb code and says whether it is such a loop.
std::optional<PollLoop> analyse_poll_loop(const uint8_t* code, uint32_t address, uint32_t size);
// True when `size` bytes of code from `address` hold no IT and no access to memory but
// PC-relative loads: stores only (no read of a register among them).
bool reads_no_registers(const uint8_t* code, uint32_t address, uint32_t size);

// The verdicts by block, each decoded once (the code's bytes are kept, so code changed by a
// debugger is decoded again).
class PollLoops {
 public:
  static constexpr uint32_t kMaxBytes = 64;  // longer blocks are never taken for a poll loop
  const PollLoop* at(const uint8_t* code, uint32_t address, uint32_t size);
  void clear() { verdicts_.clear(); }

 private:
  struct Verdict {
    std::vector<uint8_t> code;
    std::optional<PollLoop> loop;
  };
  std::unordered_map<uint64_t, Verdict> verdicts_;  // by (address << 8) | size
};

}  // namespace vkit
