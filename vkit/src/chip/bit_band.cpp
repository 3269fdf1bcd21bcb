#include "chip/bit_band.hpp"

#include "chip/memory_map.hpp"
#include "cpu/cpu.hpp"
#include "cpu/cpu_hooks.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {

BitBand::Target target_in(uint32_t region, uint64_t offset) {
  const uint32_t byte = region + static_cast<uint32_t>(offset >> 5);
  return {byte & ~3u, static_cast<unsigned>(((offset >> 2) & 7u) + 8 * (byte & 3u)), region == mm::kSramBase};
}

uint64_t sram_read(uc_engine*, uint64_t offset, unsigned, void* user) {
  auto* band = static_cast<BitBand*>(user);
  return cpu_hooks::guarded(band->run(), uint64_t{0}, [&] { return band->read_sram(offset); });
}

void sram_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* user) {
  auto* band = static_cast<BitBand*>(user);
  cpu_hooks::guarded(band->run(), [&] { band->write_sram(offset, value); });
}

uint64_t page_read(uc_engine*, uint64_t offset, unsigned, void* user) {
  auto* alias = static_cast<BitBand::PageAlias*>(user);
  return cpu_hooks::guarded(alias->band->run(), uint64_t{0}, [&] { return alias->band->read(*alias->page, offset); });
}

void page_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* user) {
  auto* alias = static_cast<BitBand::PageAlias*>(user);
  cpu_hooks::guarded(alias->band->run(), [&] { alias->band->write(*alias->page, offset, value); });
}

}  // namespace

void BitBand::map(uc_engine* uc) {
  Cpu::check(uc_mmio_map(uc, mm::kSramBitBand, mm::kSramSize * 32, sram_read, this, sram_write, this),
             "map SRAM's bit-band alias");
  page_aliases_.clear();
  for (const auto& p : chip_.map.pages()) {
    const uint32_t from = p->base - mm::kPeripheralBase;
    if (from >= mm::kPeripheralBitBandSize / 32) continue;  // past the region the alias covers
    page_aliases_.push_back(std::make_unique<PageAlias>(PageAlias{this, p.get()}));
    Cpu::check(uc_mmio_map(uc, mm::kPeripheralBitBand + from * 32, uint64_t{p->size} * 32, page_read,
                           page_aliases_.back().get(), page_write, page_aliases_.back().get()),
               "map the peripherals' bit-band alias");
  }
}

BitBand::Target BitBand::target(uint32_t alias) {
  if (alias - mm::kSramBitBand < mm::kSramSize * 32) return target_in(mm::kSramBase, alias - mm::kSramBitBand);
  return target_in(mm::kPeripheralBase, alias - mm::kPeripheralBitBand);
}

uint64_t BitBand::read_sram(uint64_t offset) {
  const Target t = target_in(mm::kSramBase, offset);
  uint32_t word = 0;
  chip_.memory.read(t.word, &word, 4);
  return (word >> t.bit) & 1u;
}

void BitBand::write_sram(uint64_t offset, uint64_t value) {
  const Target t = target_in(mm::kSramBase, offset);
  const uint32_t mask = 1u << t.bit;
  uint32_t word = 0;
  chip_.memory.read(t.word, &word, 4);
  word = (value & 1u) ? word | mask : word & ~mask;
  chip_.memory.write_sram(t.word, &word, 4);
}

uint64_t BitBand::read(Page& page, uint64_t offset) {
  const Target t = target_in(page.base, offset);
  return (static_cast<uint32_t>(bus_.read(page, t.word, 4)) >> t.bit) & 1u;
}

void BitBand::write(Page& page, uint64_t offset, uint64_t value) {
  const Target t = target_in(page.base, offset);
  const uint32_t mask = 1u << t.bit;
  const uint32_t word = static_cast<uint32_t>(bus_.read(page, t.word, 4));
  if (faults_.run().stopping()) return;  // the read stopped the run: no write follows
  bus_.write(page, t.word, 4, (value & 1u) ? word | mask : word & ~mask);
}

}  // namespace vkit
