// A universal synchronous/asynchronous receiver-transmitter in its asynchronous mode: USART1
// (0x40013800, APB2), USART2-3 and UART4-5 (APB1). One model for all five.
//
// Registers: SR (reset 0x00C0: TXE, TC), DR (9 bits), BRR (16 bits), CR1, CR2, CR3, GTPR.
// Timing: a bit lasts BRR PCLK periods (baud = PCLK / BRR, BRR being 16 x USARTDIV), counted in
// core cycles as BRR x (HCLK / PCLK); a frame is a start bit, 8 or 9 data bits (M, the parity
// bit among them when PCE is set) and 1, 0.5, 2 or 1.5 stop bits (CR2 STOP). Setting TE with UE
// sends an idle frame first. A DR write with the shift register free starts a frame at once
// (TXE stays set); otherwise the frame waits in DR (TXE clear) until the shift register frees.
// TC sets when a frame ends with DR empty; it is cleared by an SR read followed by a DR write,
// or by writing 0 to it. The receiver takes bytes from its line (a console, a test) back to
// back at the configured frame: RXNE at each frame's end, ORE when a frame ends with RXNE still
// set (the byte is lost; a line that waits for the reader never sends that soon), IDLE one idle
// frame after the last byte; RXNE is cleared by a DR read
// (or writing 0), ORE and IDLE by an SR read followed by a DR read. The other end is assumed to
// use the same frame; a baud rate it would not understand is the board's note (on_baud).
//
// Interrupts: on_interrupt is called when the block's interrupt output rises: TXE with TXEIE,
// TC with TCIE, RXNE or ORE with RXNEIE, IDLE with IDLEIE (also when an enable bit is set with
// its flag already up). DMA: with DMAT every empty DR asks for the next frame (on_tx_request),
// answered by dma_write at the cycle the DMA gives; with DMAR every received frame asks for a
// read (on_rx_request), answered by dma_read.
//
// Not modelled (the bits are kept, the block behaves as a plain asynchronous port; on_note says
// so once per feature): synchronous mode (CLKEN), LIN (LINEN, break detection and sending),
// IrDA, smartcard, half-duplex, hardware flow control (RTSE, CTSE) and mute mode (RWU, WAKE).
// Noise, framing and parity errors never occur: the line is perfect.
//
// The TX line: high while the transmitter is on and idle; a frame is its start bit (low), the
// data bits least significant first (the parity bit last of them) and its stop bits (high), each
// bit_cycles() long; an idle frame is all high. tx_line() gives its level at a cycle of the frame
// in flight, and on_tx_frame tells of each frame as it starts, for the pin and the waveform.
//
// The model is lazy: sync(now) completes every frame that has ended by `now`; the board calls
// it before register accesses, at its deadlines and after a run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "run/clock.hpp"
#include "vkit/peripheral.hpp"
#include "vkit/serial_line.hpp"

namespace vkit {

// Bits and fields as the reference manual names them.
namespace usart {
namespace sr {
inline constexpr uint32_t PE = 1u << 0, FE = 1u << 1, NE = 1u << 2, ORE = 1u << 3, IDLE = 1u << 4, RXNE = 1u << 5,
                          TC = 1u << 6, TXE = 1u << 7, LBD = 1u << 8, CTS = 1u << 9;
}  // namespace sr
namespace cr1 {
inline constexpr uint32_t SBK = 1u << 0, RWU = 1u << 1, RE = 1u << 2, TE = 1u << 3, IDLEIE = 1u << 4, RXNEIE = 1u << 5,
                          TCIE = 1u << 6, TXEIE = 1u << 7, PEIE = 1u << 8, PS = 1u << 9, PCE = 1u << 10,
                          WAKE = 1u << 11, M = 1u << 12, UE = 1u << 13;
}  // namespace cr1
namespace cr2 {
inline constexpr uint32_t ADD = 0xFu << 0, LBDL = 1u << 5, LBDIE = 1u << 6, LBCL = 1u << 8, CPHA = 1u << 9,
                          CPOL = 1u << 10, CLKEN = 1u << 11, STOP = 3u << 12, LINEN = 1u << 14;
}  // namespace cr2
namespace cr3 {
inline constexpr uint32_t EIE = 1u << 0, IREN = 1u << 1, IRLP = 1u << 2, HDSEL = 1u << 3, NACK = 1u << 4,
                          SCEN = 1u << 5, DMAR = 1u << 6, DMAT = 1u << 7, RTSE = 1u << 8, CTSE = 1u << 9,
                          CTSIE = 1u << 10;
}  // namespace cr3
}  // namespace usart

class Usart final : public Peripheral {
 public:
  enum : uint32_t { SR = 0x00, DR = 0x04, BRR = 0x08, CR1 = 0x0C, CR2 = 0x10, CR3 = 0x14, GTPR = 0x18 };

  // `pclk_divider` gives HCLK / PCLK of the bus the block sits on; `uart` for UART4 and UART5,
  // which lack the synchronous clock, smartcard mode and flow control (their bits reserved).
  Usart(std::string name, uint32_t base, VirtualClock& clock, std::function<uint32_t()> pclk_divider,
        bool uart = false);

  std::string name() const override { return name_; }
  void reset() override;
  std::optional<uint32_t> read(uint32_t offset) override;
  bool write(uint32_t offset, uint32_t value) override;
  std::optional<uint32_t> peek(uint32_t offset) const override;
  // SR changes on its own as frames go and come.
  bool pollable(uint32_t offset) const override { return offset == SR; }
  uint64_t next_change(uint32_t offset) const override { return offset == SR ? next_event() : kNever; }
  std::optional<uint32_t> read_for_dma(uint32_t offset) override;
  bool write_for_dma(uint32_t offset, uint32_t value, uint64_t at) override;

  // Completes what has happened by `now`: frames sent and received, the idle line.
  void sync(uint64_t now) {
    if (now >= next_sync_) advance(now);
  }
  // The first cycle at which SR may change on its own; kNever when nothing is on its way.
  uint64_t next_event() const override;
  // When the frame the transmitter is sending ends; kNever while it sends nothing.
  uint64_t transmit_end() const { return tx_busy_ ? tx_end_ : kNever; }
  // The first cycle at which the interrupt output may rise; kNever while no interrupt is enabled.
  uint64_t next_interrupt() const;

  // The line at the other end (null: nothing is connected, what is sent goes nowhere).
  void connect(SerialLine* line) { line_ = line; }
  SerialLine* line() const { return line_; }
  // Core cycles of one bit and one frame with the current settings (0 while BRR is below 16).
  uint64_t bit_cycles() const;
  uint64_t frame_cycles() const;
  // BRR as the reference manual's USARTDIV x 16: PCLK / baud.
  uint32_t brr() const { return brr_; }
  bool enabled() const { return (cr1_ & usart::cr1::UE) != 0; }
  // UE and TE with a baud rate: the transmitter drives its TX pin.
  bool transmitter_on() const { return tx_on(); }
  // The TX line's level at cycle `now` (synced up to it): high while idle, the frame's bits
  // while one is on its way.
  bool tx_line(uint64_t now) const;
  // Bit k of the frame in flight (0: the start bit, then the data bits, then the stop bits),
  // and the number of bits up to the first stop bit.
  bool frame_bit(unsigned k) const;
  unsigned frame_bits() const { return 2 + (nine_bits() ? 9 : 8); }
  bool nine_bits() const { return (cr1_ & usart::cr1::M) != 0; }
  bool tx_dma_enabled() const { return (cr3_ & usart::cr3::DMAT) != 0; }
  bool rx_dma_enabled() const { return (cr3_ & usart::cr3::DMAR) != 0; }
  uint32_t status() const;
  // The interrupt output is high: a flag set whose enable bit is.
  bool interrupt_high() const;

  // The DMA writes DR; the frame can start from cycle `at` on.
  void dma_write(uint16_t value, uint64_t at);
  // The DMA reads DR (clearing RXNE).
  uint16_t dma_read();
  // A channel was armed: asks again for what the request lines want now.
  void dma_armed(uint64_t now);

  // The interrupt output rose.
  std::function<void()> on_interrupt;
  // DR is empty with DMAT set (at cycle `at`), a frame was received with DMAR set.
  std::function<void(uint64_t at)> on_tx_request, on_rx_request;
  // A frame starts at this cycle, sent or received: for the board's baud-rate note.
  std::function<void(uint64_t at)> on_frame_start;
  // The transmitter starts a frame (an idle frame too) at cycle `begin`; frame_bit() gives its
  // bits from then on.
  std::function<void(uint64_t begin)> on_tx_frame;
  // The block was enabled (UE set) or its settings changed what comes next: the board looks at
  // its deadline again.
  std::function<void()> on_change;
  // A feature the model leaves out was switched on, a line each.
  std::function<void(const std::string&)> on_note;

 private:
  struct Incoming {
    uint8_t byte;
    uint64_t arrived;  // cycle the other end had it ready
  };
  void advance(uint64_t now);
  void start_tx(uint64_t at);
  void load(uint16_t value, uint64_t at);
  void receive(uint64_t end, uint8_t byte);
  uint64_t rx_next_end() const;  // end of the next frame to arrive, kNever when none is queued
  uint64_t idle_at() const;      // when IDLE sets, kNever when it cannot now
  uint16_t data_mask() const;
  void pull(uint64_t now);
  void update_irq();
  void update_next_sync();
  void note_features();
  bool rx_on() const;  // UE and RE with a baud rate
  bool tx_on() const;
  uint16_t with_parity(uint8_t byte) const;
  uint16_t data_of(uint16_t frame) const;

  std::string name_;
  VirtualClock& clock_;
  std::function<uint32_t()> pclk_divider_;
  bool uart_;
  SerialLine* line_ = nullptr;
  uint32_t brr_, cr1_, cr2_, cr3_, gtpr_;
  // Transmitter.
  bool tdr_full_ = false, tx_busy_ = false, tx_idle_frame_ = false, tc_ = true;
  uint16_t tdr_ = 0, tx_value_ = 0;
  uint64_t tdr_at_ = 0, tx_begin_ = 0, tx_end_ = 0;
  // Receiver.
  std::deque<Incoming> incoming_;
  uint16_t rdr_ = 0;
  bool rxne_ = false, ore_ = false, idle_ = false, idle_armed_ = false;
  uint64_t rx_free_ = 0;    // the line is free for the next frame from this cycle
  uint64_t next_pull_ = 0;  // the other end is asked again from this cycle
  uint32_t seen_ = 0;       // flags an SR read returned, for the clearing sequences
  bool irq_level_ = false;
  uint32_t noted_ = 0;  // features already noted
  uint64_t next_sync_ = kNever;
  bool advancing_ = false;  // inside advance(): a DMA transfer it asked for is being served
};

}  // namespace vkit
