// DMA1 (0x40020000, on AHB): seven channels, each with its configuration (CCR), transfer count
// (CNDTR), peripheral address (CPAR) and memory address (CMAR), and the shared interrupt status
// (ISR) and flag clear (IFCR) registers. Every register resets to 0.
//
// A channel moves one item per request of its peripheral (SPI2 TX asks channel 5, SPI2 RX
// channel 4), or all its items at once in memory-to-memory mode. Each item is read with the
// source's size and written with the destination's, zero-padded or truncated; the memory and
// peripheral pointers step by their own item size when their increment bit is set. CNDTR counts
// down; at half way HTIF sets, at 0 TCIF sets and the channel stops (circular mode reloads the
// count and the pointers instead). A failed access sets TEIF and switches the channel off.
// GIF is the OR of a channel's other three flags. Interrupts: the channel's line is raised
// when a flag sets whose enable bit is set (what the core does with it is the board's business).
//
// Timing (named settings, defaults from the chip maker's application note on the DMA
// controller): an item reaches its destination `service_cycles` core cycles after the request
// (arbitration, address computation, the read, the write across the AHB-to-APB bridge); of
// those, `bus_cycles` hold the bus matrix and stall the core, and the board charges them to it.
// A channel's flags show from the request on. Channel priorities never matter here: requests
// are served as they come. A memory-to-memory transfer completes at once.
//
// Misuse the chip does not report, for the timing checker (on_note, with its kind):
//   - a channel waited on (ISR read) while enabled with items left and its request not enabled
//     (once each time the channel is enabled);
//   - CNDTR, CPAR or CMAR written while the channel is enabled (the chip ignores the write);
//   - a channel enabled again while it is enabled with items left.
// A transfer error is noted too (a bus fault of the DMA, not a misuse of its registers).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

struct DmaTiming {
  uint32_t service_cycles = 8;  // request to item written: 1 arbitration, 1 address, 2 read, 4 bridge write
  uint32_t bus_cycles = 3;      // of those, the core is kept off the bus matrix
};

// The bus as the DMA sees it: memory and peripheral registers, at a given core cycle. false:
// nothing answers there (a transfer error).
struct DmaBus {
  std::function<bool(uint32_t address, unsigned bytes, uint64_t at, uint32_t& value)> read;
  std::function<bool(uint32_t address, unsigned bytes, uint64_t at, uint32_t value)> write;
};

class Dma : public Peripheral {
 public:
  enum class Note { WaitWithoutRequest, RegisterWhileEnabled, EnabledAgainWhileBusy, TransferError };
  static constexpr unsigned kChannels = 7;
  enum : uint32_t { ISR = 0x00, IFCR = 0x04 };
  // Channel n (1..7) registers at kChannelBase + kChannelStride * (n - 1) + the register.
  static constexpr uint32_t kChannelBase = 0x08, kChannelStride = 20;
  enum ChannelRegister : uint32_t { CCR = 0x0, CNDTR = 0x4, CPAR = 0x8, CMAR = 0xC };
  // CCR
  static constexpr uint32_t kEn = 1u << 0, kTcie = 1u << 1, kHtie = 1u << 2, kTeie = 1u << 3, kDir = 1u << 4,
                            kCirc = 1u << 5, kPinc = 1u << 6, kMinc = 1u << 7, kMem2Mem = 1u << 14;
  static constexpr unsigned kPsizeShift = 8, kMsizeShift = 10;
  static constexpr uint32_t kCcrMask = 0x7FFF;
  // ISR / IFCR, four bits per channel from bit 4 * (n - 1).
  static constexpr uint32_t kGif = 1u << 0, kTcif = 1u << 1, kHtif = 1u << 2, kTeif = 1u << 3;

  Dma(std::string name, uint32_t base, VirtualClock& clock, DmaBus bus, DmaTiming timing = {});

  std::string name() const override { return name_; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // ISR changes when an armed channel moves an item, at its peripheral's next request.
  bool pollable(uint32_t offset) const override { return offset == ISR; }
  uint64_t next_change(uint32_t offset) const override;

  // The peripheral of channel n (1..7) asks for one item at core cycle `at`. Returns the cycle
  // at which the item has been written, or 0 when the channel did not serve (disabled, count 0).
  uint64_t request(unsigned channel, uint64_t at);
  // Channel n is enabled with items left and not memory-to-memory: it serves requests.
  bool armed(unsigned channel) const;
  bool any_armed() const {
    for (const Channel& c : ch_)
      if ((c.ccr & kEn) && !(c.ccr & kMem2Mem) && c.cndtr != 0) return true;
    return false;
  }
  // Channel n's interrupt output is high: a flag set whose enable bit is.
  bool interrupt_high(unsigned channel) const;
  // How many items channel n moves, from its next request on, before one that sets a flag
  // (half way or the last), when no other channel is armed: the items a wait on ISR cannot
  // see (0: none). `item` gets where the next one moves from and to.
  struct Item {
    uint32_t source = 0, destination = 0;
    unsigned source_bytes = 0, destination_bytes = 0;
    uint32_t source_step = 0;  // bytes the source pointer steps an item
  };
  uint32_t unseen_items(unsigned channel, Item& item) const;
  // One of those items was moved by the caller (the streamed wait, chip/dma_stream.cpp), its
  // read and write done at the request's cycle: the pointers step, the count goes down and
  // the bus is held, as transfer() does.
  void unseen_item_moved(unsigned channel);

  // Core cycles the transfers held the bus since the last call; the board adds them to the
  // core's time.
  uint64_t take_stall() {
    const uint64_t s = stall_;
    stall_ = 0;
    return s;
  }
  uint64_t stall_pending() const { return stall_; }
  const DmaTiming& timing() const { return timing_; }

  // Channel n was enabled (or its count written while enabled): its request may already be up.
  std::function<void(unsigned channel)> on_armed;
  // Whether channel n's peripheral has its DMA request enabled (for the checker's note).
  std::function<bool(unsigned channel)> request_enabled;
  // A flag set whose interrupt is enabled: channel n's interrupt line.
  std::function<void(unsigned channel)> on_interrupt;
  // The core cycle of the next request any armed channel may get (kNever: none can come).
  std::function<uint64_t()> next_request;
  // Misuse the chip does not report, and transfer errors: the kind and one line.
  std::function<void(Note kind, const std::string& line)> on_note;

 private:
  struct Channel {
    uint32_t ccr = 0, cndtr = 0, cpar = 0, cmar = 0;
    uint32_t reload = 0;           // CNDTR as last written, for circular mode
    uint32_t mem = 0, periph = 0;  // the pointers of the next item
    bool waited_noted = false;     // the wait without a request was noted since the last enable
  };
  void transfer(unsigned n, Channel& c, uint64_t at);
  void raise(unsigned n, uint32_t flags);
  void note(unsigned n, Note kind, const std::string& what);
  void write_channel(unsigned n, uint32_t reg, uint32_t value);

  std::string name_;
  VirtualClock& clock_;
  DmaBus bus_;
  DmaTiming timing_;
  std::array<Channel, kChannels> ch_{};
  uint32_t isr_ = 0;
  uint64_t stall_ = 0;
  bool in_transfer_ = false;
  std::array<uint64_t, kChannels> pending_{};  // a request made during a transfer, cycle + 1
};

}  // namespace vkit
