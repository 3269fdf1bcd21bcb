// DMA1 streaming into SPI2 under a wait on its ISR (chip.hpp, stream_under_wait). Without the
// shortcut the core polls ISR every pass; the poll that first finds a frame ended completes it,
// which asks channel 5 for the next item, and the item's bus stall delays the next pass. Here
// the same polls are worked out: for each frame end, the first poll at or after it, where the
// frame is completed exactly as that poll's read completes it (sync_lazy_models at the poll's
// cycle); then the stall is charged to the next pass, as its block start charges it. Only items
// that leave ISR as it is are served so (a flag they set ends the wait or changes what it
// reads: that poll is the core's own).
#include <algorithm>
#include <array>

#include "chip/chip.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
constexpr unsigned kSpiTxChannel = 5;

// An item of 1, 2 or 4 bytes, little-endian, as the bus reads memory.
uint32_t read_item(const uint8_t* p, unsigned bytes) {
  if (bytes == 1) return p[0];
  if (bytes == 2) return p[0] | (uint32_t{p[1]} << 8);
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
}  // namespace

Chip::StreamedWait Chip::stream_under_wait(uint64_t block_start, uint32_t poll_offset, uint64_t period,
                                           const uint64_t& deadline) {
  StreamedWait w{block_start, false};
  if (!spi2.busy() || !spi2.tx_full() || !spi2.tx_dma_enabled() || spi2.rx_dma_enabled() ||
      (spi2.cr2() & spi::cr2::interrupt_enables))
    return w;
  Dma::Item item;
  uint32_t items = dma1.unseen_items(kSpiTxChannel, item);
  const uint64_t frame = spi2.frame_cycles();
  const uint32_t service = dma1.timing().service_cycles;
  // Each item lands before the frame it is for starts; a pass is shorter than a frame.
  if (items == 0 || period == 0 || service >= frame || period >= frame || frame > 0xFFFFFFFFu) return w;
  if (item.destination != mm::kSpi2 + Spi::DR || item.destination_bytes > 2) return w;
  const uint64_t span = item.source_step ? uint64_t{item.source_step} * items : item.source_bytes;
  if (span > 0xFFFFFFFFu - item.source) return w;
  const uint8_t* source = memory.at(item.source, static_cast<size_t>(span));
  if (!source) return w;
  const uint32_t mask = item.source_bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * item.source_bytes)) - 1;
  const uint32_t lanes = item.destination_bytes == 1 ? 0xFFu : 0xFFFFu;
  // What else may happen: a USART's or a timer's event (their DMA requests among them).
  uint64_t others = Peripheral::kNever;
  if (serial_live) others = std::min(others, serial_next_change());
  if (timed.any()) others = std::min(others, timed.next_event());
  const uint64_t saved = clock.cycles;
  const uint32_t pass = static_cast<uint32_t>(period), rest = static_cast<uint32_t>(period - poll_offset);
  spi2.hold_frame_cycles(frame);
  // The frames are handed on in runs, in order: nothing between reads what they reach.
  std::array<Spi::Frame, 256> run;
  size_t in_run = 0;
  while (items != 0) {
    const uint64_t end = spi2.next_change(Spi::SR), limit = std::min(deadline, others);
    const uint64_t first = w.block_start + poll_offset;
    // The first poll at or after the frame's end: frames are a frame apart, so the gap to it
    // is less than a frame and a pass (a pass later when the poll is already past it).
    uint64_t seen = first;
    if (end > first) {
      const uint32_t gap = static_cast<uint32_t>(end - first);
      if (gap <= uint64_t{16} * pass)
        while (seen < end) seen += pass;  // a few passes: cheaper than a division
      else
        seen += uint64_t{(gap + pass - 1) / pass} * pass;
    }
    // The pass of the poll that finds it starts before the limit, and so does the pass after;
    // every frame ending by that poll moves an unseen item.
    if (end >= limit || seen >= limit || end + frame <= seen) break;
    // That poll's read: the models brought up to its cycle in sync_lazy_models' order, SPI2
    // first (the frame completed, its item read from memory and written to DR), so the
    // others' sync finds nothing more of it to do.
    clock.cycles = seen;
    const uint32_t value = read_item(source, item.source_bytes);
    source += item.source_step;
    run[in_run++] = spi2.complete_streamed(static_cast<uint16_t>(value & mask & lanes), service);
    if (in_run == run.size()) {
      spi2.hand_on(run.data(), in_run);
      in_run = 0;
    }
    dma1.unseen_item_moved(kSpiTxChannel);
    --items;
    if (serial_live) sync_serial(seen);
    if (timed.any()) timed.sync(seen);
    if (deadline <= seen) {  // something asks the block hook to look: the next pass's is the core's
      w.block_start = seen - poll_offset;
      w.polled = true;
      break;
    }
    // The next pass starts once this one's branch back and block ran and its stall is paid.
    w.block_start = seen + rest + dma1.take_stall();
  }
  spi2.hand_on(run.data(), in_run);
  spi2.hold_frame_cycles(0);
  clock.cycles = saved;
  return w;
}

}  // namespace vkit
