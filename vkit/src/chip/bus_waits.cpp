// The first poll of a wait learned before (poll_forward.hpp): the block that enters the loop
// runs the loop's code, and the jump is taken at its read, to the first poll of the loop's
// period that can see a change.
#include <algorithm>

#include "chip/bus.hpp"
#include "chip/memory_map.hpp"
#include "run/poll_loop.hpp"

namespace vkit {

namespace mm = memory_map;

bool Bus::jump_learned_wait() {
  PollForwarder::Learned* l = forwarder_.learned_here();
  if (!l || run_.stopping() || !forwarder_.entry_jumps_allowed()) return false;
  const PollForwarder::Poll& poll = forwarder_.last_poll();
  const PollForwarder::Poll& then = l->poll;
  if (poll.address != then.address || poll.bytes != then.bytes || poll.value != then.value ||
      poll.stall != then.stall || poll.slot != then.slot || poll.unclocked != then.unclocked)
    return false;
  // The entering branch costs what the loop's own branch back costs, and no DMA stall is owed.
  if (forwarder_.block_taken_extra() != l->taken_extra || chip_.dma1.stall_pending() != 0) return false;
  for (uint8_t i = 0; i < l->invariants; ++i)
    if (run_.reg(l->regs[i]) != l->values[i]) return false;
  // This read is the loop's poll: the entering block (in flash, its code unchanged since the
  // loop was learned) reads no register before the loop's first instruction.
  const uint32_t start = forwarder_.block_start_address();
  if (start != l->entry) {
    l->entry = start;
    const uint32_t n = l->start + l->size - start;
    l->entry_clean = (mm::in_flash(start, n) || mm::in_flash_alias(start, n)) &&
                     forwarder_.enters_cleanly(chip_.memory.at(start, l->start - start), l->start);
  }
  if (!l->entry_clean) return false;

  const Peripheral& model = *poll.slot->model;
  const uint64_t change = poll.unclocked ? Peripheral::kNever : model.next_change(poll.reg);
  uint64_t until = std::min(change, run_.deadline);
  // (DMA1's channels are looked at only when SPI2's frame ends first: most waits are on it.)
  const uint64_t frame_end = chip_.spi2.next_change(Spi::SR);
  if (frame_end < until && chip_.dma1.any_armed()) until = frame_end;
  // This poll is the first of the lattice: the ones after it come a period apart.
  const uint64_t passes = PollForwarder::passes_before(chip_.clock.cycles, until, l->period);
  if (passes == 0) return false;
  chip_.clock.cycles += passes * l->period;
  chip_.sync_lazy_models(chip_.clock.cycles);
  forwarder_.jumped();
  if (change == Peripheral::kNever)
    run_.stuck = model.name() + " is polled " + run_.where(run_.pc()) + " and can no longer change";
  return true;  // the caller reads again, at the new time
}

}  // namespace vkit
