// Which blocks of flash the run loop runs itself (native_code.hpp) and from where: a block
// that qualifies and starts a loop of qualifying blocks, each already translated by the CPU
// emulator (its size is the one the emulator gave the block hook; a block never run is never run
// natively), is where a native run starts. A start whose runs end after a few blocks (a loop left
// for a call, an exit taken at once) is dropped: leaving the emulator and starting it again would
// cost more than the run saves. Whatever is chosen, a run is the same cycles and accesses; the
// choice only decides where the time goes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "chip/memory_map.hpp"
#include "cpu/block_cost.hpp"
#include "run/native_code.hpp"

namespace vkit {

struct Page;

class NativeLoops {
 public:
  // The sizes the emulator last gave the blocks (the costs kept of them) and the code there.
  using CodeAt = std::function<const uint8_t*(uint32_t address, uint32_t size)>;
  NativeLoops(const BlockCost& sizes, CodeAt code_at);

  static constexpr size_t kMaxAccesses = 8;  // register accesses of a block run natively
  struct Entry {
    native::Block block;
    bool ok = false;
    // Its loads and stores in order, as their addresses are made (kTooMany: more than kept here).
    static constexpr uint8_t kTooMany = 0xFF;
    uint8_t accesses = 0;
    std::array<uint8_t, kMaxAccesses> base{}, bytes{};
    std::array<uint32_t, kMaxAccesses> offset{};
    // The pages of their latest addresses (null: not looked up yet, or not a page).
    std::array<uint32_t, kMaxAccesses> at{};
    std::array<Page*, kMaxAccesses> page{};
    Entry* next[2] = {nullptr, nullptr};  // the block it falls through to and the one it branches to
    uint32_t runs = 0;                    // native runs started here
    uint64_t blocks = 0;                  // blocks they ran
  };

  // Everything decoded is dropped (the code or the block sizes may have changed).
  void clear();
  // The entry where a native run should start, when the block at `address` is one; null otherwise.
  Entry* start(uint32_t address, uint32_t size) {
    const uint32_t i = index(address);
    if (i >= kHeads || (!heads_.empty() && heads_[i] == kNo)) return nullptr;
    return look_at_start(address, size);
  }
  // The qualifying block the run goes on with from `from` (taken or not), null when there is none.
  Entry* next(Entry& from, bool taken) {
    const uint32_t at = taken ? from.block.target : from.block.fallthrough();
    Entry* e = from.next[taken];
    const uint32_t size = sizes_.known_size(at);
    if (e && e->block.size == size) return e->ok ? e : nullptr;
    e = entry(at, size);
    from.next[taken] = e;
    return e && e->ok ? e : nullptr;
  }
  // A native run from `e` ran `blocks` blocks.
  void ran(Entry& e, uint32_t address, uint64_t blocks);

 private:
  static constexpr uint8_t kUnknown = 0, kNo = 1, kYes = 2, kRetry = 250;
  static constexpr uint32_t kHeads = memory_map::kFlashSize / 2;  // halfwords of flash
  static uint32_t index(uint32_t address);
  Entry* look_at_start(uint32_t address, uint32_t size);
  Entry* entry(uint32_t address, uint32_t size);  // decoded once; null when the size is unknown
  bool loops_back(uint32_t head, Entry& from, unsigned depth);

  const BlockCost& sizes_;
  CodeAt code_at_;
  std::unordered_map<uint32_t, Entry> entries_;  // by address
  std::vector<uint8_t> heads_;                   // by halfword of flash: kUnknown, kNo, kYes or a retry count
};

}  // namespace vkit
