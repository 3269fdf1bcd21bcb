#include "chip/peripheral_map.hpp"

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

void PeripheralMap::add_pages(uint32_t base, uint32_t count) {
  auto p = std::make_unique<Page>();
  p->base = base;
  p->size = count * 0x1000;
  p->slots.resize(count * 256);
  pages_.push_back(std::move(p));
}

void PeripheralMap::place(const MapEntry& entry, const Rcc& rcc) {
  Peripheral& model = *entry.model;
  if (model.base() != entry.base) throw RunError("memory map: " + model.name() + " is not at its table address");
  const uint32_t* gate = nullptr;
  switch (entry.enable) {
    case EnableRegister::None: break;
    case EnableRegister::AHBENR: gate = rcc.ahbenr_ptr(); break;
    case EnableRegister::APB1ENR: gate = rcc.apb1enr_ptr(); break;
    case EnableRegister::APB2ENR: gate = rcc.apb2enr_ptr(); break;
  }
  bool placed = false;
  for (auto& page : pages_) {
    if (model.base() < page->base || model.base() >= page->base + page->size) continue;
    for (uint32_t off = model.base() - page->base; off < model.base() - page->base + model.size(); off += 16) {
      Slot& s = page->slots[off >> 4];
      s.model = &model;
      s.gate = gate;
      s.gate_bit = entry.enable_bit;
      s.enable = entry.enable;
      s.spi = dynamic_cast<Spi*>(&model);
    }
    placed = true;
  }
  if (!placed) throw RunError("memory map: no mapped page holds " + model.name());
}

void PeripheralMap::attach(Bus* bus) {
  for (auto& page : pages_) page->bus = bus;
}

void PeripheralMap::leave_out(const char* name, uint32_t base, uint32_t size) {
  for (auto& page : pages_) {
    if (base < page->base || base >= page->base + page->size) continue;
    for (uint32_t off = base - page->base; off < base - page->base + size && off < page->size; off += 16)
      page->slots[off >> 4].absent = name;
  }
}

const Slot* PeripheralMap::slot(uint32_t address) const {
  for (auto& p : pages_)
    if (address - p->base < p->size) return &p->slots[(address - p->base) >> 4];
  return nullptr;
}

}  // namespace vkit
