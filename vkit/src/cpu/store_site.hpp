// Which instruction of a block made a store the emulator has just performed (or a load or a
// store it refused).
//
// A store to a peripheral reaches the bus while its block runs, and the emulator keeps the PC
// at the block's start there. When such a store must end the block (a write to CCR that turns a
// usage trap on, which the rest of the block was decoded without), the run stops at once: the
// emulator leaves the block right after the store, with every register as the store left it
// (a writeback not done yet, the registers of a multiple store not all stored). What is left is
// to find the instruction: each store of the block has its address worked out from those
// registers, and the n-th one that reaches the target is the one (n: the target's writes in this
// run of the block, counted by the caller).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vkit {

struct StoreSite {
  uint32_t address = 0;  // of the instruction
  uint8_t size = 0;      // its length in bytes, 2 or 4
  // Nothing of it is left once its store to the target is done (a single store without
  // writeback): the core goes on after it. Otherwise it runs again whole.
  bool complete = false;
  bool conditional = false;  // inside an IT block
  // A store's base register writeback (STR with ! or post-indexed, STM with !, PUSH): the
  // register (0-14, -1: none) and its value once the instruction is done.
  int8_t writeback = -1;
  uint32_t written_back = 0;
  uint32_t resume() const { return complete ? address + size : address; }
};

// code: the block's bytes at `address`; r: r0-r12, SP, LR (r[15] unused). The store wrote
// [target, target + target_size). None when no instruction of the block fits, or the one found
// is conditional (inside an IT block the emulator does not stop after the store).
std::optional<StoreSite> find_store(const uint8_t* code, uint32_t address, uint32_t size,
                                    const std::array<uint32_t, 16>& r, uint32_t target, uint32_t target_size,
                                    unsigned nth);

// The same for an access the emulator refused (a load or a store of unmapped memory): it left
// the block before the instruction, with every register as the block's instructions before it
// left them, so the first instruction of the kind whose address covers the target is the one,
// unless one before it could have run and moved the base there: unrolled post-indexed loads
// (`ldr r2, [r1], #4` twice) both reach the target from the registers left when the second is
// refused. Then `peek` (memory that reads without side effects) tells: an earlier one ran when
// the registers it loaded (or stored) match the memory at its own address, its base moved back
// by the writebacks since. Conditional ones count (the emulator stops at any access it refuses).
// A store found has its writeback worked out from the same registers (the emulator did not do it).
enum class Access { Load, Store };
using MemoryPeek = std::function<bool(uint32_t address, uint8_t* out, uint32_t n)>;
std::optional<StoreSite> find_refused_access(const uint8_t* code, uint32_t address, uint32_t size,
                                             const std::array<uint32_t, 16>& r, uint32_t target, uint32_t target_size,
                                             Access kind, const MemoryPeek& peek = {});

}  // namespace vkit
