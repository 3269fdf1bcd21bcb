// The peripheral side of the memory map: every block of the chip's register space by name, the
// model that answers there (if the kit has one) and the RCC enable bit that gates its clock.
// The chip lists the blocks in one table (memory_map.cpp); this class turns the table into the
// pages the CPU emulator maps (pages next to each other as one region), one slot per 16 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vkit/peripheral.hpp"
#include "chip/system/rcc.hpp"

namespace vkit {

class Bus;
class Spi;

// The RCC register holding a block's clock enable bit.
enum class EnableRegister { None, AHBENR, APB1ENR, APB2ENR };
const char* to_string(EnableRegister r);

// One line of the memory-map table: a block of the chip, modelled or not.
struct MapEntry {
  const char* name;       // the reference manual's name
  uint32_t base, size;    // the block's boundary addresses
  EnableRegister enable;  // None: always clocked
  uint32_t enable_bit;    // the bit in that register
  Peripheral* model;      // null: the kit does not model the block (an access stops the run)
};

struct Slot {
  Peripheral* model = nullptr;
  const uint32_t* gate = nullptr;  // the enable register's value, or null
  uint32_t gate_bit = 0;
  EnableRegister enable = EnableRegister::None;
  Spi* spi = nullptr;           // an SPI block: its status and data registers take the bus's fast path
  const char* block = nullptr;  // the chip's block here (null: reserved)
  uint32_t block_base = 0;
  bool clocked() const { return !gate || (*gate & gate_bit); }
};

// A run of 4 KiB pages next to each other, mapped as one region of the core's memory map.
struct Page {
  Bus* bus = nullptr;  // serves the page's accesses
  uint32_t base;
  uint32_t size;
  std::vector<Slot> slots;  // by (offset >> 4)
  Slot& slot(uint32_t address) { return slots[(address - base) >> 4]; }
};

class PeripheralMap {
 public:
  // Maps every page a block of the table touches, runs of pages next to each other as one
  // region (the core looks a register's region up on every access: fewer regions, shorter
  // look-ups), and places the blocks. Throws when a model does not fit its row or two rows
  // overlap.
  void build(std::span<const MapEntry> table, const Rcc& rcc);
  // The bus that serves every page's accesses.
  void attach(Bus* bus);

  const Slot* slot(uint32_t address) const;
  const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }

 private:
  void place(const MapEntry& entry, const Rcc& rcc);
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace vkit
