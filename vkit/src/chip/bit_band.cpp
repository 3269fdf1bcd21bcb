#include "chip/bit_band.hpp"

#include <cstring>

#include "chip/memory_map.hpp"
#include "cpu/cpu.hpp"
#include "cpu/cpu_hooks.hpp"
#include "debug/hex.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {

constexpr unsigned kBusFault = 5;

BitBand::Target target_in(uint32_t region, uint64_t offset) {
  const uint32_t byte = region + static_cast<uint32_t>(offset >> 5);
  return {byte & ~3u, static_cast<unsigned>(((offset >> 2) & 7u) + 8 * (byte & 3u)), region == mm::kSramBase};
}

template <uint32_t kRegion>
uint64_t alias_read(uc_engine*, uint64_t offset, unsigned, void* user) {
  auto* band = static_cast<BitBand*>(user);
  return cpu_hooks::guarded(band->run(), uint64_t{0}, [&] { return band->read(kRegion, offset); });
}

template <uint32_t kRegion>
void alias_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* user) {
  auto* band = static_cast<BitBand*>(user);
  cpu_hooks::guarded(band->run(), [&] { band->write(kRegion, offset, value); });
}

}  // namespace

void BitBand::map(uc_engine* uc) {
  Cpu::check(uc_mmio_map(uc, mm::kSramBitBand, mm::kSramSize * 32, alias_read<mm::kSramBase>, this,
                         alias_write<mm::kSramBase>, this),
             "map SRAM's bit-band alias");
  Cpu::check(uc_mmio_map(uc, mm::kPeripheralBitBand, mm::kPeripheralBitBandSize, alias_read<mm::kPeripheralBase>, this,
                         alias_write<mm::kPeripheralBase>, this),
             "map the peripherals' bit-band alias");
}

BitBand::Target BitBand::target(uint32_t alias) {
  if (alias - mm::kSramBitBand < mm::kSramSize * 32) return target_in(mm::kSramBase, alias - mm::kSramBitBand);
  return target_in(mm::kPeripheralBase, alias - mm::kPeripheralBitBand);
}

Page* BitBand::page_of(uint32_t alias, uint32_t word, bool write) {
  for (const auto& p : chip_.map.pages())
    if (word - p->base < p->size) return p.get();
  // Nothing of the chip there: the access to the word faults as a direct one would.
  faults_.fault(std::string("4-byte ") + (write ? "write" : "read") + " at " + hex(word) +
                    " through the bit-band alias " + hex(alias) + ", unmapped memory,",
                kBusFault, faults_.run().pc(), StopReason::UnmappedMemory);
  return nullptr;
}

uint64_t BitBand::read(uint32_t region, uint64_t offset) {
  const Target t = target_in(region, offset);
  uint32_t word = 0;
  if (t.sram) {
    chip_.memory.read(t.word, &word, 4);
  } else {
    Page* page = page_of(static_cast<uint32_t>(mm::kPeripheralBitBand + offset), t.word, false);
    if (!page) return 0;
    word = static_cast<uint32_t>(bus_.read(*page, t.word, 4));
  }
  return (word >> t.bit) & 1u;
}

void BitBand::write(uint32_t region, uint64_t offset, uint64_t value) {
  const Target t = target_in(region, offset);
  const uint32_t mask = 1u << t.bit;
  auto apply = [&](uint32_t word) { return (value & 1u) ? word | mask : word & ~mask; };
  if (t.sram) {
    uint32_t word = 0;
    chip_.memory.read(t.word, &word, 4);
    word = apply(word);
    chip_.memory.write_sram(t.word, &word, 4);
    return;
  }
  Page* page = page_of(static_cast<uint32_t>(mm::kPeripheralBitBand + offset), t.word, true);
  if (!page) return;
  const uint32_t word = static_cast<uint32_t>(bus_.read(*page, t.word, 4));
  if (faults_.run().stopping()) return;  // the read stopped the run: no write follows
  bus_.write(*page, t.word, 4, apply(word));
}

}  // namespace vkit
