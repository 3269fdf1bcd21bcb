#include "chip/system/dma.hpp"

#include <cstdio>

namespace vkit {

namespace {
// Item size in bytes of a PSIZE or MSIZE field; 3 is reserved and taken as 4.
unsigned item_bytes(uint32_t ccr, unsigned shift) {
  const uint32_t field = (ccr >> shift) & 3u;
  return field == 0 ? 1u : (field == 1 ? 2u : 4u);
}

uint32_t size_mask(unsigned bytes) {
  return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}
}  // namespace

Dma::Dma(std::string name, uint32_t base, VirtualClock& clock, DmaBus bus, DmaTiming timing)
    : Peripheral(base), name_(std::move(name)), clock_(clock), bus_(std::move(bus)), timing_(timing) {
  reset();
}

void Dma::reset() {
  ch_.fill(Channel{});
  isr_ = 0;
  stall_ = 0;
  pending_.fill(0);
  in_transfer_ = false;
}

bool Dma::armed(unsigned n) const {
  if (n < 1 || n > kChannels) return false;
  const Channel& c = ch_[n - 1];
  return (c.ccr & kEn) && !(c.ccr & kMem2Mem) && c.cndtr != 0;
}

bool Dma::interrupt_high(unsigned n) const {
  if (n < 1 || n > kChannels) return false;
  const uint32_t flags = isr_ >> (4 * (n - 1)), ccr = ch_[n - 1].ccr;
  return ((flags & kTcif) && (ccr & kTcie)) || ((flags & kHtif) && (ccr & kHtie)) || ((flags & kTeif) && (ccr & kTeie));
}

uint32_t Dma::unseen_items(unsigned n, Item& item) const {
  if (!armed(n) || in_transfer_) return 0;
  for (unsigned k = 1; k <= kChannels; ++k)
    if (k != n && (armed(k) || pending_[k - 1] != 0)) return 0;
  const Channel& c = ch_[n - 1];
  // Counting down from cndtr - 1 after the next item, the first count that sets a flag.
  const uint32_t half = c.reload / 2, flagged = half > 0 && half < c.cndtr ? half : 0;
  const unsigned psize = item_bytes(c.ccr, kPsizeShift), msize = item_bytes(c.ccr, kMsizeShift);
  const bool to_peripheral = (c.ccr & kDir) != 0;
  item.source = to_peripheral ? c.mem : c.periph;
  item.destination = to_peripheral ? c.periph : c.mem;
  item.source_bytes = to_peripheral ? msize : psize;
  item.destination_bytes = to_peripheral ? psize : msize;
  item.source_step = (c.ccr & (to_peripheral ? kMinc : kPinc)) ? item.source_bytes : 0;
  return c.cndtr - 1 - flagged;
}

void Dma::unseen_item_moved(unsigned n) {
  Channel& c = ch_[n - 1];
  stall_ += timing_.bus_cycles;
  if (c.ccr & kPinc) c.periph += item_bytes(c.ccr, kPsizeShift);
  if (c.ccr & kMinc) c.mem += item_bytes(c.ccr, kMsizeShift);
  --c.cndtr;
}

void Dma::note(unsigned n, Note kind, const std::string& what) {
  if (on_note) on_note(kind, name_ + " channel " + std::to_string(n) + ": " + what);
}

void Dma::raise(unsigned n, uint32_t flags) {
  const unsigned shift = 4 * (n - 1);
  isr_ |= (flags | kGif) << shift;
  const uint32_t ccr = ch_[n - 1].ccr;
  const bool wanted =
      ((flags & kTcif) && (ccr & kTcie)) || ((flags & kHtif) && (ccr & kHtie)) || ((flags & kTeif) && (ccr & kTeie));
  if (wanted && on_interrupt) on_interrupt(n);
}

void Dma::transfer(unsigned n, Channel& c, uint64_t at) {
  const unsigned psize = item_bytes(c.ccr, kPsizeShift), msize = item_bytes(c.ccr, kMsizeShift);
  // DIR set: from the memory pointer to the peripheral pointer (in memory-to-memory mode too).
  uint32_t src = c.periph, dst = c.mem;
  unsigned src_bytes = psize, dst_bytes = msize;
  if (c.ccr & kDir) {
    src = c.mem;
    dst = c.periph;
    src_bytes = msize;
    dst_bytes = psize;
  }
  const uint64_t done = at + timing_.service_cycles;
  uint32_t value = 0;
  stall_ += timing_.bus_cycles;
  if (!bus_.read || !bus_.read(src, src_bytes, at, value) || !bus_.write ||
      !bus_.write(dst, dst_bytes, done, value & size_mask(src_bytes) & size_mask(dst_bytes))) {
    c.ccr &= ~kEn;  // a transfer error switches the channel off
    note(n, Note::TransferError, "transfer error at " + hex(src) + " -> " + hex(dst) + "; the channel is off");
    raise(n, kTeif);
    return;
  }
  if (c.ccr & kPinc) c.periph += psize;
  if (c.ccr & kMinc) c.mem += msize;
  --c.cndtr;
  uint32_t flags = 0;
  if (c.cndtr == c.reload / 2) flags |= kHtif;
  if (c.cndtr == 0) {
    flags |= kTcif;
    if (c.ccr & kCirc) {
      c.cndtr = c.reload;
      c.mem = c.cmar;
      c.periph = c.cpar;
    }
  }
  if (flags) raise(n, flags);
}

uint64_t Dma::request(unsigned n, uint64_t at) {
  if (!armed(n)) return 0;
  if (in_transfer_) {
    // Asked again from inside an item's write (the item started a frame and emptied the
    // buffer): served right after the item in hand, in order.
    pending_[n - 1] = at + 1;
    return at + timing_.service_cycles;
  }
  in_transfer_ = true;
  transfer(n, ch_[n - 1], at);
  for (bool again = true; again;) {
    again = false;
    for (unsigned k = 0; k < kChannels; ++k)
      if (pending_[k] != 0) {
        const uint64_t when = pending_[k] - 1;
        pending_[k] = 0;
        if (armed(k + 1)) transfer(k + 1, ch_[k], when);
        again = true;
      }
  }
  in_transfer_ = false;
  return at + timing_.service_cycles;
}

std::optional<uint32_t> Dma::peek(uint32_t offset) const {
  if (offset == ISR) return isr_;
  if (offset == IFCR) return 0u;  // write-only
  if (offset < kChannelBase || offset >= kChannelBase + kChannelStride * kChannels) return std::nullopt;
  const Channel& c = ch_[(offset - kChannelBase) / kChannelStride];
  switch ((offset - kChannelBase) % kChannelStride) {
    case CCR: return c.ccr;
    case CNDTR: return c.cndtr;
    case CPAR: return c.cpar;
    case CMAR: return c.cmar;
    default: return std::nullopt;
  }
}

uint64_t Dma::next_change(uint32_t offset) const {
  if (offset != ISR) return kNever;
  if (any_armed()) return next_request ? next_request() : 0;
  return kNever;
}

std::optional<uint32_t> Dma::read(uint32_t offset) {
  if (offset == ISR) {
    for (unsigned n = 1; n <= kChannels; ++n) {
      Channel& c = ch_[n - 1];
      if (armed(n) && !c.waited_noted && request_enabled && !request_enabled(n)) {
        c.waited_noted = true;
        note(n, Note::WaitWithoutRequest,
             "waited on while its peripheral's DMA request is off (" + std::to_string(c.cndtr) +
                 " items left): it will never transfer");
      }
    }
  }
  return peek(offset);
}

void Dma::write_channel(unsigned n, uint32_t reg, uint32_t v) {
  Channel& c = ch_[n - 1];
  const bool enabled = c.ccr & kEn;
  if (reg != CCR && enabled) {
    static constexpr const char* kNames[] = {"CCR", "CNDTR", "CPAR", "CMAR"};
    note(n, Note::RegisterWhileEnabled,
         std::string(kNames[reg / 4]) + " written while the channel is enabled; the chip ignores it");
    return;
  }
  switch (reg) {
    case CCR: {
      const bool enabling = (v & kEn) && !enabled;
      if ((v & kEn) && enabled && c.cndtr != 0)
        note(n, Note::EnabledAgainWhileBusy,
             "enabled again while busy with " + std::to_string(c.cndtr) + " items left");
      c.ccr = v & kCcrMask;
      if (!enabling) return;
      c.mem = c.cmar;
      c.periph = c.cpar;
      c.waited_noted = false;
      if (c.ccr & kMem2Mem) {
        const uint64_t at = clock_.now();
        while ((c.ccr & kEn) && c.cndtr != 0) transfer(n, c, at);
        return;
      }
      if (on_armed) on_armed(n);
      return;
    }
    case CNDTR:
      c.cndtr = v & 0xFFFFu;
      c.reload = c.cndtr;
      return;
    case CPAR: c.cpar = v; return;
    case CMAR: c.cmar = v; return;
    default: return;
  }
}

bool Dma::write(uint32_t offset, uint32_t v) {
  if (offset == ISR) return true;  // read-only
  if (offset == IFCR) {
    isr_ &= ~(v & 0x0FFFFFFFu);
    // Clearing a channel's GIF clears all four of its flags.
    for (unsigned n = 0; n < kChannels; ++n)
      if (v & (kGif << (4 * n))) isr_ &= ~(0xFu << (4 * n));
    return true;
  }
  if (offset < kChannelBase || offset >= kChannelBase + kChannelStride * kChannels) return false;
  const uint32_t reg = (offset - kChannelBase) % kChannelStride;
  if (reg > CMAR) return false;
  write_channel((offset - kChannelBase) / kChannelStride + 1, reg, v);
  return true;
}

}  // namespace vkit
