// The jump over a busy wait (poll_forward.hpp), taken where the block hook has done its work for
// the loop's block: the clock stands where that pass of the loop starts, its cost and the
// taken branch before it paid, and the poll of the pass is `poll.stall` cycles on.
#include <algorithm>

#include "chip/memory_map.hpp"
#include "run/poll_loop.hpp"
#include "run/run_loop.hpp"

namespace vkit {

namespace mm = memory_map;

void RunLoop::forward_wait(uint32_t address, uint32_t size, const BlockCost::Entry& block,
                           const PollForwarder::Poll& poll) {
  // The block before ran this loop's code up to its branch back (the caller saw that it ends
  // where the loop ends and holds the loop's first instruction), so its last register access was
  // this loop's poll.
  if (run_.stopping() || step_count_ != 0) return;
  // A debugger's breakpoints and watchpoints see every pass; a run to an address inside the
  // loop ends in its first pass.
  if (debug_.armed() || (until_ > address && until_ < address + size)) return;
  // Code in flash only: its literal pool cannot change while the loop runs.
  if (!mm::in_flash(address, size) && !mm::in_flash_alias(address, size)) return;
  const PollLoop* loop = waits_.loop_at(chip_.memory.at(address, size), address, size);
  if (!loop || loop->load_bytes != poll.bytes) return;
  auto reg = [&](uint8_t r) { return run_.reg(r); };
  const uint32_t at = reg(loop->base) + (loop->index != PollLoop::kNoIndex ? reg(loop->index) : 0u) + loop->offset;
  if (at != poll.address) return;
  // The register still reads what made the loop branch back.
  const Peripheral& model = *poll.slot->model;
  if (!poll.unclocked && model.peek(poll.reg) != std::optional<uint32_t>(poll.value)) return;
  const uint64_t period = block.taken_extra + (block.cost & BlockCost::kCycleMask) + poll.stall;
  learn(address, size, *loop, poll, period, block.taken_extra);
  // A wait on DMA1's ISR while it streams into SPI2: the items it cannot see are served at the
  // polls that would find them (chip/dma_stream.cpp).
  if (&model == &chip_.dma1 && poll.reg == Dma::ISR && chip_.dma1.any_armed()) {
    const Chip::StreamedWait w = chip_.stream_under_wait(chip_.clock.cycles, poll.stall, period, run_.deadline);
    if (w.block_start != chip_.clock.cycles) waits_.jumped();
    chip_.clock.cycles = w.block_start;
    if (w.polled) return;
  }
  const uint64_t change = poll.unclocked ? Peripheral::kNever : model.next_change(poll.reg);
  uint64_t until = std::min(change, run_.deadline);
  // An armed DMA channel moves items at SPI2's frame ends and holds the bus then.
  if (chip_.dma1.any_armed()) until = std::min(until, chip_.spi2.next_change(Spi::SR));
  const uint64_t passes = PollForwarder::passes_before(chip_.clock.cycles + poll.stall, until, period);
  if (passes == 0) return;
  chip_.clock.cycles += passes * period;
  waits_.jumped();
  if (change == Peripheral::kNever)
    run_.stuck = model.name() + " is polled " + run_.where(address) + " and can no longer change";
}

void RunLoop::learn(uint32_t address, uint32_t size, const PollLoop& loop, const PollForwarder::Poll& poll,
                    uint64_t period, uint32_t taken_extra) {
  PollForwarder::Learned l;
  l.start = address;
  l.size = size;
  l.poll = poll;
  l.period = period;
  l.taken_extra = taken_extra;
  for (uint8_t r = 0; r < 15; ++r) {
    if (!(loop.invariants & (1u << r))) continue;
    if (l.invariants == l.regs.size()) return;  // too many to compare at each first poll
    l.regs[l.invariants] = r;
    l.values[l.invariants] = run_.reg(r);
    ++l.invariants;
  }
  waits_.learn(l);
}

}  // namespace vkit
