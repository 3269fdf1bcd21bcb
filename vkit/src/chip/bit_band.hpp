// The Cortex-M3's bit-band aliases: every word of 0x22000000 onwards is one bit of SRAM and every
// word of 0x42000000 onwards one bit of the peripheral region, the bit (alias offset >> 2) & 7 of
// the byte at region + (alias offset >> 5). A read reads the word that holds the bit; a write
// is a read-modify-write of that word, as the core's bus does it: for a register, a read and a
// write through its model (Bus), each with its side effects and its bridge cost. The peripheral
// alias is mapped only over the chip's pages: an alias word of a gap between them is unmapped
// memory to the emulator, so its bus fault is taken at the instruction, as any other
// (faults.cpp).
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "chip/bus.hpp"
#include "chip/chip.hpp"
#include "cpu/faults.hpp"

namespace vkit {

class BitBand {
 public:
  BitBand(Chip& chip, Bus& bus, FaultReporter& faults) : chip_(chip), bus_(bus), faults_(faults) {}

  // Maps both aliases on a new engine: SRAM's whole, the peripherals' over each page of the chip.
  void map(uc_engine* uc);

  struct Target {
    uint32_t word;  // the address of the word holding the bit
    unsigned bit;   // in that word
    bool sram;      // else a peripheral register
  };
  // The bit an alias address stands for (the address must lie in an alias: in_bit_band()).
  static Target target(uint32_t alias);

  // From the emulator: an access `offset` bytes into SRAM's alias, or into the alias of `page`.
  uint64_t read_sram(uint64_t offset);
  void write_sram(uint64_t offset, uint64_t value);
  uint64_t read(Page& page, uint64_t offset);
  void write(Page& page, uint64_t offset, uint64_t value);
  RunState& run() { return faults_.run(); }

  struct PageAlias {  // what the emulator's callbacks for one page's alias get
    BitBand* band;
    Page* page;
  };

 private:
  Chip& chip_;
  Bus& bus_;
  FaultReporter& faults_;
  std::vector<std::unique_ptr<PageAlias>> page_aliases_;
};

}  // namespace vkit
