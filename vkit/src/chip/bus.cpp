// Register accesses from the core: the slot of the memory map answers, through its model, when
// its clock is on. Lazy models are brought up to the access's cycle first, so pin changes and
// status reads see the right order. SPI status and data take a fast path without virtual calls.
#include "cpu/cpu_hooks.hpp"
#include "debug/hex.hpp"
#include "board/board.hpp"
#include "cpu/cortex_m3_timing.hpp"

namespace vkit {

namespace {
constexpr uint32_t lanes(unsigned size) {
  return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}
}  // namespace

uint64_t cpu_hooks::mmio_read(uc_engine*, uint64_t offset, unsigned size, void* user) {
  auto* page = static_cast<Page*>(user);
  return guarded(*page->board, uint64_t{0},
                 [&] { return page->board->bus_read(*page, page->base + static_cast<uint32_t>(offset), size); });
}

void cpu_hooks::mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
  auto* page = static_cast<Page*>(user);
  guarded(*page->board,
          [&] { page->board->bus_write(*page, page->base + static_cast<uint32_t>(offset), size, value); });
}

bool Board::unclocked_note(const Slot& s) {
  const uint32_t note_bit = 1u << ((s.model->base() >> 10) & 31u);
  if (!(noted_unclocked_ & note_bit)) {
    noted_unclocked_ |= note_bit;
    notes_.push_back(s.model->name() + " accessed while its clock is off (RCC " + to_string(s.enable) +
                     "): reads give 0, writes are lost, " + where(current_pc()));
  }
  return false;
}

void Board::poll(const Slot& s, uint32_t reg, uint32_t address, bool unclocked) {
  const Peripheral& m = *s.model;
  auto read = [&] { return unclocked ? 0u : m.peek(reg).value_or(0); };
  auto ready = [&] { return unclocked ? Peripheral::kNever : m.next_change(reg); };
  if (forwarder_.poll(address, block_pc_, deadline_, read, ready)) note_stuck(s);
}

void Board::note_stuck(const Slot& s) {
  stuck_ = s.model->name() + " is polled " + where(current_pc()) + " and can no longer change";
}

std::string Board::unserved(const Slot& s, uint32_t address) const {
  if (!s.model)
    return s.absent ? std::string(s.absent) + " (" + hex(address) + "): not modelled"
                    : hex(address) + ": no register here";
  const uint32_t off = address - s.model->base();
  return s.model->name() + " offset " + hex(off) + " (" + hex(address) + ")" +
         (s.model->unmodelled(off & ~3u) ? ": not modelled" : ": no register here");
}

uint32_t Board::apb_stall(const Slot& s) const {
  if (options_.core_timing == CoreTiming::OneCyclePerInstruction) return 0;
  switch (s.enable) {
    case EnableRegister::APB1ENR: return cortex_m3::apb_stall_cycles(options_.apb_access_pclks, rcc_.apb1_divider());
    case EnableRegister::APB2ENR: return cortex_m3::apb_stall_cycles(options_.apb_access_pclks, rcc_.apb2_divider());
    default: return 0;  // the AHB and the core's private bus
  }
}

uint64_t Board::bus_read(Page& page, uint32_t address, unsigned size) {
  forwarder_.begin_access();
  Slot& s = page.slot(address);
  clock_.cycles += apb_stall(s);  // the access reaches the register after the bridge
  sync_lazy_models(clock_.cycles);
  // The fast path: an SPI block's status and data registers with its clock on.
  if (s.spi && s.clocked()) {
    const uint32_t off = address - s.model->base();
    if (off == Spi::DR) {
      forwarder_.end_access(address, false);
      return s.spi->take_rx() & lanes(size);
    }
    if ((off & ~3u) == Spi::SR) {
      if (options_.fast_forward) {
        Spi& spi = *s.spi;
        if (forwarder_.poll(
                address, block_pc_, deadline_, [&] { return spi.status(); },
                [&] { return spi.Spi::next_change(Spi::SR); }))
          note_stuck(s);
      }
      forwarder_.end_access(address, false);
      return (s.spi->status() >> ((off & 3u) * 8)) & lanes(size);
    }
  }
  const uint64_t v = bus_read_general(s, address, size);
  forwarder_.end_access(address, false);
  return v;
}

uint64_t Board::bus_read_general(Slot& s, uint32_t address, unsigned size) {
  auto unmodelled = [&] {
    stop(StopReason::UnmodelledRegister,
         std::to_string(size) + "-byte read of " + unserved(s, address) + ", " + where(current_pc()), current_pc());
  };
  if (!s.model) {
    unmodelled();
    return 0;
  }
  const uint32_t off = address - s.model->base();
  const uint32_t reg = off & ~3u;
  if (!clocked(s)) {
    // A status poll of an unclocked block reads 0 for ever: fast-forward it like a stuck one.
    if (options_.fast_forward && s.model->pollable(reg)) poll(s, reg, address, true);
    return 0;
  }
  if (options_.fast_forward && s.model->pollable(reg)) poll(s, reg, address, false);
  auto v = s.model->read(reg);
  if (!v) {
    unmodelled();
    return 0;
  }
  const uint32_t shift = (off & 3u) * 8;
  return (*v >> shift) & lanes(size);
}

void Board::bus_write(Page& page, uint32_t address, unsigned size, uint64_t value) {
  forwarder_.begin_access();
  Slot& s = page.slot(address);
  clock_.cycles += apb_stall(s);
  sync_lazy_models(clock_.cycles);
  forwarder_.end_access(address, true);
  auto unmodelled = [&] {
    stop(StopReason::UnmodelledRegister,
         std::to_string(size) + "-byte write of " + hex_value(value) + " to " + unserved(s, address) + ", " +
             where(current_pc()),
         current_pc());
  };
  if (!s.model) {
    unmodelled();
    return;
  }
  const uint32_t off = address - s.model->base();
  const uint32_t reg = off & ~3u;
  if (!clocked(s)) return;
  uint32_t v = static_cast<uint32_t>(value);
  if (size < 4) {  // narrow store: merge into the register's other byte lanes
    auto cur = s.model->peek(reg);
    if (!cur) {
      unmodelled();
      return;
    }
    const uint32_t shift = (off & 3u) * 8;
    const uint32_t mask = ((size == 1) ? 0xFFu : 0xFFFFu) << shift;
    v = (*cur & ~mask) | ((v << shift) & mask);
  }
  if (s.spi && reg == Spi::DR) {
    if (!(s.spi->status() & spi::sr::TXE)) checker_.spi_write_while_txe_low(clock_.now_ns());
    s.spi->Spi::write(reg, v);  // the fast path, without the virtual call
    return;
  }
  if (!s.model->write(reg, v)) unmodelled();
}

}  // namespace vkit
