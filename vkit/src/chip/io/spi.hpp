// A serial peripheral interface block in master mode: SPI1 (0x40013000, APB2), SPI2 (0x40003800,
// the panel's) and SPI3 (0x40003C00), one model for the three.
//
// Timing: a frame of 8 (or 16) bits takes bits * prescaler PCLK periods, counted in core
// cycles as bits * prescaler * (HCLK / PCLK). DR write with the shift register idle starts a
// frame at once (TXE stays set); with a frame in flight the byte waits in the transmit buffer
// (TXE clear) and starts when the shift register frees. RXNE sets at the end of each frame, OVR
// when a frame ends with RXNE still set. Nothing shifts while SPE or MSTR is clear.
// CRC is not computed (RXCRCR and TXCRCR read 0).
//
// Interrupts: on_interrupt is called when the block's interrupt output rises: TXE with TXEIE,
// RXNE with RXNEIE, OVR or MODF with ERRIE (CR2 bits 7, 6, 5), also when an enable bit is set
// with its flag already up.
//
// DMA: with TXDMAEN (CR2 bit 1) an empty transmit buffer asks the DMA for the next frame
// (on_tx_request), and the item lands with dma_write at the cycle the DMA gives; with RXDMAEN
// (bit 0) every received frame asks for a read (on_rx_request, answered by dma_read). The
// frame size (DFF) is taken when a frame starts; changing it while SPE is set is outside the
// reference manual's rules, and on_note says so each time.
//
// The model is lazy: sync(now) completes every frame that has ended by `now`; the board calls
// it before every register access, so pin changes and status reads see the right order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"

namespace vkit {

// Bits and fields as the reference manual names them.
namespace spi {
namespace cr1 {
inline constexpr uint32_t CPHA = 1u << 0, CPOL = 1u << 1, MSTR = 1u << 2, BR = 7u << 3, SPE = 1u << 6,
                          LSBFIRST = 1u << 7, SSI = 1u << 8, SSM = 1u << 9, DFF = 1u << 11;
}  // namespace cr1
namespace cr2 {
inline constexpr uint32_t RXDMAEN = 1u << 0, TXDMAEN = 1u << 1, ERRIE = 1u << 5, RXNEIE = 1u << 6, TXEIE = 1u << 7;
inline constexpr uint32_t interrupt_enables = ERRIE | RXNEIE | TXEIE;
}  // namespace cr2
namespace sr {
inline constexpr uint32_t RXNE = 1u << 0, TXE = 1u << 1, MODF = 1u << 5, OVR = 1u << 6, BSY = 1u << 7;
}  // namespace sr
}  // namespace spi

class Spi final : public Peripheral {
 public:
  enum : uint32_t {
    CR1 = 0x00,
    CR2 = 0x04,
    SR = 0x08,
    DR = 0x0C,
    CRCPR = 0x10,
    RXCRCR = 0x14,
    TXCRCR = 0x18,
    I2SCFGR = 0x1C,
    I2SPR = 0x20
  };

  // `pclk_divider` gives HCLK / PCLK of the bus the block sits on.
  Spi(std::string name, uint32_t base, VirtualClock& clock, std::function<uint32_t()> pclk_divider);

  std::string name() const override { return name_; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // SR changes on its own when a frame ends.
  bool pollable(uint32_t offset) const override { return offset == SR; }
  uint64_t next_change(uint32_t offset) const override { return offset == SR && busy_ ? shift_end_ : kNever; }
  std::optional<uint32_t> read_for_dma(uint32_t offset) override {
    if (offset == DR) return dma_read();
    return peek(offset);
  }
  bool write_for_dma(uint32_t offset, uint32_t value, uint64_t at) override {
    if (offset != DR) return write(offset, value);
    dma_write(static_cast<uint16_t>(value), at);
    return true;
  }

  // A DR read: the received frame, clearing RXNE (and OVR), for the hot path.
  uint16_t take_rx() {
    sync(clock_.now());
    rxne_ = false;
    ovr_ = false;
    if (cr2_ & spi::cr2::interrupt_enables) update_irq();
    return rx_;
  }
  // SR as a read returns it (no side effect), for the hot path.
  uint32_t status() const {
    uint32_t sr = 0;
    if (rxne_) sr |= spi::sr::RXNE;
    if (!tx_full_) sr |= spi::sr::TXE;
    if (modf_) sr |= spi::sr::MODF;
    if (ovr_) sr |= spi::sr::OVR;
    if (busy_ || tx_full_) sr |= spi::sr::BSY;
    return sr;
  }

  // Completes the frames that have ended by `now`.
  void sync(uint64_t now) {
    if (busy_ && shift_end_ <= now) complete_until(now);
  }
  // Core cycles one frame takes with the current settings.
  uint64_t frame_cycles() const;
  bool enabled() const { return (cr1_ & spi::cr1::SPE) != 0; }
  bool busy() const { return busy_; }
  bool tx_dma_enabled() const { return (cr2_ & spi::cr2::TXDMAEN) != 0; }
  bool rx_dma_enabled() const { return (cr2_ & spi::cr2::RXDMAEN) != 0; }
  // The interrupt output is high: a flag set whose enable bit is.
  bool interrupt_high() const;
  // The first cycle at which the interrupt output may rise on its own (a frame's end: TXE and
  // RXNE); kNever while none can.
  uint64_t next_interrupt() const {
    return busy_ && (cr2_ & (spi::cr2::TXEIE | spi::cr2::RXNEIE | spi::cr2::ERRIE)) ? shift_end_ : kNever;
  }

  // The DMA writes the transmit buffer; the frame can start from cycle `at` on.
  void dma_write(uint16_t value, uint64_t at);
  // The DMA reads the received frame (clearing RXNE).
  uint16_t dma_read();
  // A channel was armed: asks again for what the request lines want now.
  void dma_armed(uint64_t now);
  // A frame shifted out: its bits as they went on the wire (MSB first) and its end cycle.
  struct Frame {
    uint16_t wire;
    uint64_t end;
  };
  // The frame in flight ends, with the transmit buffer full, TXDMAEN set, RXDMAEN and the
  // interrupt enables clear: as sync() completes it, the next frame starting from the buffer,
  // with the DMA's item it asks for (`next`, landing `service_cycles` after the request)
  // served by the caller instead of on_tx_request (chip/dma_stream.cpp). The frame is given
  // back instead of handed on: the caller hands frames on with hand_on(), in order.
  Frame complete_streamed(uint16_t next, uint32_t service_cycles);
  // Frames of the current frame size, to on_frames as one run, or one by one to on_frame.
  void hand_on(const Frame* frames, size_t count) const;
  // While held, frame_cycles() gives `cycles` without working it out (the streamed path holds
  // it while nothing can change the settings or the clock tree); 0 releases it.
  void hold_frame_cycles(uint64_t cycles) { held_frame_cycles_ = cycles; }
  // The frame in flight will start the next one from the buffer when it ends.
  bool tx_full() const { return tx_full_; }
  uint32_t cr2() const { return cr2_; }

  // A frame has left the shift register: value (MSB first on the wire), bits, end cycle.
  std::function<void(uint16_t value, unsigned bits, uint64_t end_cycle)> on_frame;
  // When set, the streamed path hands its frames on here in runs instead (the same frames, in
  // order, each as on_frame would have had it).
  std::function<void(const Frame* frames, size_t count, unsigned bits)> on_frames;
  // The transmit buffer is empty with TXDMAEN set (at cycle `at`).
  std::function<void(uint64_t at)> on_tx_request;
  // A frame was received with RXDMAEN set.
  std::function<void(uint64_t at)> on_rx_request;
  // The interrupt output rose.
  std::function<void()> on_interrupt;
  // With an interrupt enabled, next_interrupt() may have moved (a frame started, CR2 written).
  std::function<void()> on_interrupt_timing;
  // SPE was set (the board then keeps the block up to date).
  std::function<void()> on_enable;
  // Use outside the reference manual's rules (the frame size changed while enabled), a line each.
  std::function<void(const std::string&)> on_note;
  // Level read on MISO while shifting (the panel never drives it: the pull-up gives ones).
  uint16_t miso_value = 0xFFFF;
  // A device on the bus: the frame it shifts back for the frame sent (MSB first); without one
  // the received frame is miso_value.
  std::function<uint16_t(uint16_t sent, unsigned bits)> exchange;

 private:
  void complete_until(uint64_t now);
  Frame end_frame();                         // the frame in flight ends and is received
  uint64_t finish_frame();                   // the same, handed on (on_frame); gives its end
  bool start(uint64_t at, bool ask = true);  // false: nothing to start
  void load(uint16_t value, uint64_t at);
  void update_irq();
  std::string name_;
  VirtualClock& clock_;
  std::function<uint32_t()> pclk_divider_;
  uint32_t cr1_, cr2_, crcpr_, i2scfgr_, i2spr_;
  uint16_t rx_ = 0;
  bool rxne_ = false, ovr_ = false, modf_ = false;
  bool busy_ = false;
  bool irq_level_ = false;
  uint64_t shift_end_ = 0;
  uint16_t shift_value_ = 0;
  unsigned shift_bits_ = 8;
  bool tx_full_ = false;
  uint16_t tx_ = 0;
  uint64_t tx_ready_ = 0;  // the cycle the buffered frame arrived (a DMA write lands later)
  uint64_t held_frame_cycles_ = 0;
};

}  // namespace vkit
