#include "chip/bus.hpp"

#include "cpu/cortex_m3_timing.hpp"
#include "cpu/cpu_hooks.hpp"
#include "debug/hex.hpp"

namespace vkit {

namespace {
constexpr uint32_t lanes(unsigned size) {
  return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}
}  // namespace

uint64_t cpu_hooks::mmio_read(uc_engine*, uint64_t offset, unsigned size, void* user) {
  auto* page = static_cast<Page*>(user);
  return guarded(page->bus->run(), uint64_t{0},
                 [&] { return page->bus->read(*page, page->base + static_cast<uint32_t>(offset), size); });
}

void cpu_hooks::mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
  auto* page = static_cast<Page*>(user);
  guarded(page->bus->run(), [&] { page->bus->write(*page, page->base + static_cast<uint32_t>(offset), size, value); });
}

Bus::Bus(Chip& chip, RunState& run, TimingChecker& checker, const Options& options)
    : chip_(chip), run_(run), checker_(checker), options_(options) {
  chip_.map.attach(this);
}

void Bus::reset() {
  noted_unclocked_ = 0;
  stall_cfgr_ = ~0u;
  forwarder_.reset();
}

bool Bus::unclocked_note(const Slot& s) {
  const uint32_t note_bit = 1u << ((s.model->base() >> 10) & 31u);
  if (!(noted_unclocked_ & note_bit)) {
    noted_unclocked_ |= note_bit;
    chip_.notes.push_back(s.model->name() + " accessed while its clock is off (RCC " + to_string(s.enable) +
                          "): reads give 0, writes are lost, " + run_.where(run_.pc()));
  }
  return false;
}

bool Bus::poll(const Slot& s, uint32_t reg, uint32_t address, unsigned size, uint32_t value, bool unclocked) {
  forwarder_.polled(&s, address, reg, value, read_stall_, size, unclocked);
  return jump_learned_wait();
}

std::string Bus::unserved(const Slot& s, uint32_t address) const {
  if (!s.model)
    return s.block ? hex(address) + ": " + s.block + " (" + hex(s.block_base) + ") is not modelled"
                   : hex(address) + ": no register here";
  const uint32_t off = address - s.model->base();
  return s.model->name() + " offset " + hex(off) + " (" + hex(address) + ")" +
         (s.model->unmodelled(off & ~3u) ? ": not modelled" : ": no register here");
}

void Bus::stalls_for(uint32_t cfgr) {
  stall_cfgr_ = cfgr;
  stalls_.fill(0);  // the AHB and the core's private bus
  if (options_.core_timing == CoreTiming::OneCyclePerInstruction) return;
  stalls_[static_cast<size_t>(EnableRegister::APB1ENR)] =
      cortex_m3::apb_stall_cycles(options_.apb_access_pclks, chip_.rcc.apb1_divider());
  stalls_[static_cast<size_t>(EnableRegister::APB2ENR)] =
      cortex_m3::apb_stall_cycles(options_.apb_access_pclks, chip_.rcc.apb2_divider());
}

uint64_t Bus::read(Page& page, uint32_t address, unsigned size) {
  forwarder_.access(false);
  Slot& s = page.slot(address);
  read_stall_ = apb_stall(s);
  chip_.clock.cycles += read_stall_;  // the access reaches the register after the bridge
  chip_.sync_lazy_models(chip_.clock.cycles);
  // The fast path: an SPI block's status and data registers with its clock on.
  if (s.spi && s.clocked()) {
    const uint32_t off = address - s.model->base();
    if (off == Spi::DR) return s.spi->take_rx() & lanes(size);
    if ((off & ~3u) == Spi::SR) {
      uint32_t status = s.spi->status();
      if (options_.fast_forward) {
        if (poll(s, Spi::SR, address, size, status, false)) forwarder_.repoll(status = s.spi->status());
      }
      return (status >> ((off & 3u) * 8)) & lanes(size);
    }
  }
  return read_general(s, address, size);
}

uint64_t Bus::read_general(Slot& s, uint32_t address, unsigned size) {
  auto unmodelled = [&] {
    run_.stop(StopReason::UnmodelledRegister,
              std::to_string(size) + "-byte read of " + unserved(s, address) + ", " + run_.where(run_.pc()), run_.pc());
  };
  if (!s.model) {
    unmodelled();
    return 0;
  }
  const uint32_t off = address - s.model->base();
  const uint32_t reg = off & ~3u;
  if (!clocked(s)) {
    // A status poll of an unclocked block reads 0 for ever: fast-forward it like a stuck one.
    if (options_.fast_forward && s.model->pollable(reg)) poll(s, reg, address, size, 0, true);
    return 0;
  }
  auto v = s.model->read(reg);
  if (!v) {
    unmodelled();
    return 0;
  }
  // A poll is known by what the read returned (a lazy model brings itself up to date in it);
  // after a jump it reads again, at the new time.
  if (options_.fast_forward && s.model->pollable(reg) && poll(s, reg, address, size, *v, false)) {
    v = s.model->read(reg);
    forwarder_.repoll(v.value_or(0));
  }
  const uint32_t shift = (off & 3u) * 8;
  return (*v >> shift) & lanes(size);
}

void Bus::write(Page& page, uint32_t address, unsigned size, uint64_t value) {
  forwarder_.access(true);
  Slot& s = page.slot(address);
  chip_.clock.cycles += apb_stall(s);
  chip_.sync_lazy_models(chip_.clock.cycles);
  auto unmodelled = [&] {
    run_.stop(StopReason::UnmodelledRegister,
              std::to_string(size) + "-byte write of " + hex_value(value) + " to " + unserved(s, address) + ", " +
                  run_.where(run_.pc()),
              run_.pc());
  };
  if (!s.model) {
    unmodelled();
    return;
  }
  const uint32_t off = address - s.model->base();
  const uint32_t reg = off & ~3u;
  if (!clocked(s)) return;
  if (s.model == &chip_.itm) {  // a stimulus port sends as many bytes as are written
    chip_.itm.write(reg, static_cast<uint32_t>(value), size);
    return;
  }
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
    if (!(s.spi->status() & spi::sr::TXE)) checker_.spi_write_while_txe_low(chip_.clock.now_ns());
    s.spi->Spi::write(reg, v);  // the fast path, without the virtual call
    return;
  }
  if (!s.model->write(reg, v)) unmodelled();
}

}  // namespace vkit
