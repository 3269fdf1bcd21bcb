// The Cortex-M3's bit-band aliases: every word of 0x22000000 onwards is one bit of SRAM and every
// word of 0x42000000 onwards one bit of the peripheral region, the bit (alias offset >> 2) & 7 of
// the byte at region + (alias offset >> 5). A read reads the word that holds the bit; a write
// is a read-modify-write of that word, as the core's bus does it: for a register, a read and a
// write through its model (Bus), each with its side effects and its bridge cost.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>

#include "chip/bus.hpp"
#include "chip/chip.hpp"
#include "cpu/faults.hpp"

namespace vkit {

class BitBand {
 public:
  BitBand(Chip& chip, Bus& bus, FaultReporter& faults) : chip_(chip), bus_(bus), faults_(faults) {}

  // Maps both aliases on a new engine.
  void map(uc_engine* uc);

  struct Target {
    uint32_t word;  // the address of the word holding the bit
    unsigned bit;   // in that word
    bool sram;      // else a peripheral register
  };
  // The bit an alias address stands for (the address must lie in an alias: in_bit_band()).
  static Target target(uint32_t alias);

  // From the emulator: an access `offset` bytes into the alias of `region`.
  uint64_t read(uint32_t region, uint64_t offset);
  void write(uint32_t region, uint64_t offset, uint64_t value);
  RunState& run() { return faults_.run(); }

 private:
  Page* page_of(uint32_t alias, uint32_t word, bool write);  // null (and a fault) where nothing is

  Chip& chip_;
  Bus& bus_;
  FaultReporter& faults_;
};

}  // namespace vkit
