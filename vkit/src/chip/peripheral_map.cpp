#include "chip/peripheral_map.hpp"

#include <set>

#include "vkit/error.hpp"
#include "chip/io/spi.hpp"

namespace vkit {

const char* to_string(EnableRegister r) {
  switch (r) {
    case EnableRegister::None: return "none";
    case EnableRegister::AHBENR: return "AHBENR";
    case EnableRegister::APB1ENR: return "APB1ENR";
    case EnableRegister::APB2ENR: return "APB2ENR";
  }
  return "?";
}

void PeripheralMap::build(std::span<const MapEntry> table, const Rcc& rcc) {
  pages_.clear();
  std::set<uint32_t> touched;  // 4 KiB pages
  for (const MapEntry& e : table)
    for (uint64_t p = e.base & ~0xFFFu; p < uint64_t{e.base} + e.size; p += 0x1000)
      touched.insert(static_cast<uint32_t>(p));
  for (auto it = touched.begin(); it != touched.end();) {
    auto p = std::make_unique<Page>();
    p->base = *it;
    uint32_t count = 0;
    for (uint32_t next = *it; it != touched.end() && *it == next; ++it, next += 0x1000) ++count;
    p->size = count * 0x1000;
    p->slots.resize(count * 256);
    pages_.push_back(std::move(p));
  }
  for (const MapEntry& e : table) place(e, rcc);
}

void PeripheralMap::place(const MapEntry& entry, const Rcc& rcc) {
  if (entry.model && (entry.model->base() != entry.base || entry.model->size() > entry.size))
    throw RunError(std::string("memory map: ") + entry.name + " does not fit its table row");
  const uint32_t* gate = nullptr;
  switch (entry.enable) {
    case EnableRegister::None: break;
    case EnableRegister::AHBENR: gate = rcc.ahbenr_ptr(); break;
    case EnableRegister::APB1ENR: gate = rcc.apb1enr_ptr(); break;
    case EnableRegister::APB2ENR: gate = rcc.apb2enr_ptr(); break;
  }
  for (uint32_t a = entry.base; a - entry.base < entry.size; a += 16) {
    Slot* s = const_cast<Slot*>(slot(a));
    if (!s) throw RunError(std::string("memory map: no page holds ") + entry.name);
    if (s->block) throw RunError(std::string("memory map: ") + entry.name + " overlaps " + s->block);
    s->block = entry.name;
    s->block_base = entry.base;
    s->gate = gate;
    s->gate_bit = entry.enable_bit;
    s->enable = entry.enable;
    // A model smaller than its block: past its end there is no register.
    if (!entry.model || a - entry.base >= entry.model->size()) continue;
    s->model = entry.model;
    s->spi = dynamic_cast<Spi*>(entry.model);
  }
}

void PeripheralMap::attach(Bus* bus) {
  for (auto& page : pages_) page->bus = bus;
}

const Slot* PeripheralMap::slot(uint32_t address) const {
  for (auto& p : pages_)
    if (address - p->base < p->size) return &p->slots[(address - p->base) >> 4];
  return nullptr;
}

}  // namespace vkit
