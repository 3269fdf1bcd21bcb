// The peripheral side of the memory map: which model answers at which address and which RCC
// enable bit gates its clock. The chip lists its models in one table (memory_map.cpp); this
// class turns the table into pages the CPU emulator maps, one slot per 16 bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vkit/peripheral.hpp"
#include "chip/system/rcc.hpp"

namespace vkit {

class Bus;
class Spi;

// The RCC register holding a block's clock enable bit.
enum class EnableRegister { None, AHBENR, APB1ENR, APB2ENR };
const char* to_string(EnableRegister r);

// One line of the memory-map table.
struct MapEntry {
  Peripheral* model;
  uint32_t base;          // must be the model's own base
  EnableRegister enable;  // None: always clocked
  uint32_t enable_bit;    // the bit in that register
};

struct Slot {
  Peripheral* model = nullptr;
  const uint32_t* gate = nullptr;  // the enable register's value, or null
  uint32_t gate_bit = 0;
  EnableRegister enable = EnableRegister::None;
  Spi* spi = nullptr;            // an SPI block: its status and data registers take the bus's fast path
  const char* absent = nullptr;  // without a model: the chip's block the kit leaves out, if any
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
  // `count` pages from `base`. Pages next to each other belong in one call: the core looks a
  // register's region up on every access, and fewer regions make that shorter.
  void add_pages(uint32_t base, uint32_t count);
  // The bus that serves every page's accesses.
  void attach(Bus* bus);
  // Places a model on its pages; throws when its base is not the table's or no page holds it.
  void place(const MapEntry& entry, const Rcc& rcc);
  // A block of the chip on a mapped page that the kit does not model.
  void leave_out(const char* name, uint32_t base, uint32_t size);

  const Slot* slot(uint32_t address) const;
  const std::vector<std::unique_ptr<Page>>& pages() const { return pages_; }

 private:
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace vkit
