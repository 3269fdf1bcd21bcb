// The USART model on its own, against a recording line: frame lengths, the transmit and
// receive flags with their clearing sequences, parity, interrupts and reserved bits.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <chip/system/crc.hpp>
#include <chip/io/usart.hpp>

namespace {

using vkit::Usart;
namespace sr = vkit::usart::sr;
namespace cr1 = vkit::usart::cr1;

struct Sent {
  uint16_t data;
  uint64_t end;
};

// The other end: records what the USART sends, hands over `input` when asked.
struct Line : vkit::SerialLine {
  std::vector<Sent> sent_frames;
  std::deque<uint8_t> input;
  bool open = false;  // more input may come after `input` has gone
  void sent(uint16_t data, uint64_t end) override { sent_frames.push_back({data, end}); }
  size_t take(uint8_t* out, size_t max) override {
    size_t n = 0;
    while (n < max && !input.empty()) {
      out[n++] = input.front();
      input.pop_front();
    }
    return n;
  }
  bool more() const override { return open || !input.empty(); }
  bool wait = false;  // sends the next byte once the last has been read
  bool waits_for_reader() const override { return wait; }
};

constexpr uint32_t kBrr = 625;  // 115200 baud at 72 MHz: a bit is 625 cycles
constexpr uint64_t kFrame = 10 * kBrr;

struct Rig {
  vkit::VirtualClock clock{72'000'000};
  Line line;
  Usart usart{"USART1", 0x40013800u, clock, [] { return 1u; }};
  unsigned interrupts = 0;
  std::vector<std::string> notes;
  Rig() {
    usart.connect(&line);
    usart.on_interrupt = [this] { ++interrupts; };
    usart.on_note = [this](const std::string& n) { notes.push_back(n); };
  }
  void at(uint64_t cycle) {
    clock.cycles = cycle;
    usart.sync(cycle);
  }
  uint32_t sr() { return *usart.read(Usart::SR); }
  // Enabled with the transmitter's idle frame already gone.
  void enable(uint32_t extra = 0) {
    usart.write(Usart::BRR, kBrr);
    usart.write(Usart::CR1, cr1::UE | cr1::TE | cr1::RE | extra);
    at(clock.cycles + usart.frame_cycles());
  }
};

TEST(UsartModel, ResetValuesAndReservedBits) {
  Rig r;
  EXPECT_EQ(*r.usart.peek(Usart::SR), sr::TXE | sr::TC);
  for (uint32_t off : {Usart::BRR, Usart::CR1, Usart::CR2, Usart::CR3, Usart::GTPR}) EXPECT_EQ(*r.usart.peek(off), 0u);
  r.usart.write(Usart::BRR, 0xFFFFFFFFu);
  r.usart.write(Usart::CR2, 0xFFFFFFFFu & ~(3u << 12) & ~(1u << 11) & ~(1u << 14));
  r.usart.write(Usart::CR3, 0xFFFFFFFFu & ~0x32Au);  // no IrDA, half-duplex, smartcard, flow control
  EXPECT_EQ(*r.usart.peek(Usart::BRR), 0xFFFFu);
  EXPECT_EQ(*r.usart.peek(Usart::CR2), 0x7F6Fu & ~(3u << 12) & ~(1u << 11) & ~(1u << 14));
  EXPECT_EQ(*r.usart.peek(Usart::CR3), 0x07FFu & ~0x32Au);
  EXPECT_FALSE(r.usart.peek(0x1C).has_value());
  EXPECT_FALSE(r.usart.write(0x1C, 0));
  EXPECT_TRUE(r.notes.empty());

  vkit::VirtualClock clock;
  Usart uart(
      "UART4", 0x40004C00u, clock, [] { return 2u; }, true);
  uart.write(Usart::CR2, 0xFFFFFFFFu);
  uart.write(Usart::CR3, 0xFFFFFFFFu);
  uart.write(Usart::GTPR, 0xFFFFu);
  EXPECT_EQ(*uart.peek(Usart::CR2), 0x706Fu);  // no synchronous clock
  EXPECT_EQ(*uart.peek(Usart::CR3), 0x00CFu);  // no smartcard, no flow control
  EXPECT_EQ(*uart.peek(Usart::GTPR), 0u);
}

struct FrameCase {
  uint32_t cr1, stop;
  uint64_t half_bits;
};
class UsartFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(UsartFrameTest, AFrameLastsItsBitsAtBrrPclkPeriodsEach) {
  Rig r;
  r.usart.write(Usart::CR2, GetParam().stop << 12);
  r.enable(GetParam().cr1);
  const uint64_t frame = (GetParam().half_bits * kBrr + 1) / 2;
  EXPECT_EQ(r.usart.frame_cycles(), frame);
  const uint64_t t0 = r.clock.cycles;
  r.sr();
  r.usart.write(Usart::DR, 0x55);
  EXPECT_EQ(r.sr() & (sr::TXE | sr::TC), sr::TXE) << "the shift register takes the byte at once; TC clears";
  EXPECT_EQ(r.usart.next_change(Usart::SR), t0 + frame);
  r.at(t0 + frame - 1);
  EXPECT_FALSE(r.sr() & sr::TC);
  r.at(t0 + frame);
  EXPECT_TRUE(r.sr() & sr::TC);
  ASSERT_EQ(r.line.sent_frames.size(), 1u);
  EXPECT_EQ(r.line.sent_frames[0].end, t0 + frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, UsartFrameTest,
                         ::testing::Values(FrameCase{0, 0, 20},          // 8N1: 10 bits
                                           FrameCase{cr1::M, 0, 22},     // 9 data bits
                                           FrameCase{0, 2, 22},          // 2 stop bits
                                           FrameCase{0, 3, 21},          // 1.5 stop bits
                                           FrameCase{0, 1, 19},          // 0.5 stop bits
                                           FrameCase{cr1::PCE, 0, 20}),  // parity among the 8
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The TX line in the middle of each bit, as a receiver samples it: the start bit low, the data
// least significant bit first (the parity bit last among them), the stop bit and the idle line
// high.
struct LineCase {
  const char* name;
  uint32_t cr1;
  uint16_t dr;
  const char* bits;  // start, data ..., stop
};
class UsartLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(UsartLineTest, TheTxLineCarriesTheFrameBitByBit) {
  const LineCase& c = GetParam();
  Rig r;
  r.usart.write(Usart::BRR, kBrr);
  r.usart.write(Usart::CR1, cr1::UE | cr1::TE | c.cr1);
  const uint64_t enabled = r.clock.cycles;
  r.at(enabled + kBrr / 2);
  EXPECT_TRUE(r.usart.tx_line(r.clock.cycles)) << "the idle frame is all ones";
  r.at(enabled + r.usart.frame_cycles() + 7);
  EXPECT_TRUE(r.usart.tx_line(r.clock.cycles)) << "idle";
  const uint64_t t0 = r.clock.cycles;
  r.usart.write(Usart::DR, c.dr);
  std::string seen;
  for (size_t k = 0; k < std::string(c.bits).size(); ++k) {
    r.at(t0 + k * kBrr + kBrr / 2);
    seen += r.usart.tx_line(r.clock.cycles) ? '1' : '0';
  }
  EXPECT_EQ(seen, c.bits) << c.name;
  r.at(t0 + r.usart.frame_cycles());
  EXPECT_TRUE(r.usart.tx_line(r.clock.cycles)) << c.name << ": idle again after the frame";
}

INSTANTIATE_TEST_SUITE_P(Lines, UsartLineTest,
                         ::testing::Values(LineCase{"8N1 'A'", 0, 'A', "0100000101"},
                                           LineCase{"8N1 0xF0", 0, 0xF0, "0000011111"},
                                           LineCase{"9 data bits 0x1AA", cr1::M, 0x1AA, "00101010111"},
                                           LineCase{"7E1 'C' (three ones: parity 1)", cr1::PCE, 'C', "0110000111"},
                                           LineCase{"7O1 'C'", cr1::PCE | cr1::PS, 'C', "0110000101"},
                                           LineCase{"8E1: the parity bit in place of 0x103's bit 8", cr1::M | cr1::PCE,
                                                    0x103, "01100000001"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(UsartModel, BytesGoBackToBackAndTcNeedsTheSrReadBeforeTheDrWrite) {
  Rig r;
  r.enable();
  const uint64_t t0 = r.clock.cycles;
  r.usart.write(Usart::DR, 'a');  // no SR read before: TC stays set (the chip's first-byte trap)
  EXPECT_TRUE(r.sr() & sr::TC);
  r.usart.write(Usart::DR, 'b');  // waits in DR
  EXPECT_EQ(r.sr() & (sr::TXE | sr::TC), 0u);
  r.usart.write(Usart::DR, 'c');  // DR was full: 'b' is overwritten, as on the chip
  r.at(t0 + 2 * kFrame);
  ASSERT_EQ(r.line.sent_frames.size(), 2u);
  EXPECT_EQ(r.line.sent_frames[0].data, 'a');
  EXPECT_EQ(r.line.sent_frames[1].data, 'c');
  EXPECT_EQ(r.line.sent_frames[1].end, t0 + 2 * kFrame);
  EXPECT_EQ(r.sr() & (sr::TXE | sr::TC), sr::TXE | sr::TC);
  r.usart.write(Usart::SR, ~sr::TC);  // TC also clears when written 0
  EXPECT_FALSE(r.sr() & sr::TC);
}

TEST(UsartModel, SettingTeSendsAnIdleFrameFirst) {
  Rig r;
  r.usart.write(Usart::BRR, kBrr);
  r.usart.write(Usart::CR1, cr1::UE | cr1::TE);
  r.usart.write(Usart::DR, 'x');
  EXPECT_FALSE(r.sr() & sr::TXE);
  r.at(2 * kFrame);
  ASSERT_EQ(r.line.sent_frames.size(), 1u);
  EXPECT_EQ(r.line.sent_frames[0].end, 2 * kFrame);
}

TEST(UsartModel, ReceivesBackToBackWithOverrunAndIdle) {
  Rig r;
  r.enable();
  const uint64_t t0 = r.clock.cycles;
  r.line.input = {'1', '2', '3'};
  const uint64_t start = t0 + kFrame;  // the line had nothing at t0: it is asked again a frame later
  EXPECT_EQ(r.usart.next_change(Usart::SR), start + kFrame);
  r.at(start + kFrame - 1);
  EXPECT_FALSE(r.sr() & sr::RXNE);
  r.at(start + kFrame);
  EXPECT_EQ(r.sr() & (sr::RXNE | sr::ORE), sr::RXNE);
  EXPECT_EQ(*r.usart.read(Usart::DR), '1');
  EXPECT_FALSE(r.sr() & sr::RXNE);
  r.at(start + 3 * kFrame);  // '2' unread when '3' ends: overrun, '3' lost
  EXPECT_EQ(r.sr() & (sr::RXNE | sr::ORE | sr::IDLE), sr::RXNE | sr::ORE);
  EXPECT_EQ(*r.usart.read(Usart::DR), '2');
  EXPECT_FALSE(r.sr() & sr::ORE) << "cleared by the SR read, DR read sequence";
  r.at(start + 4 * kFrame - 1);
  EXPECT_FALSE(r.sr() & sr::IDLE);
  r.at(start + 4 * kFrame);  // one idle frame after the last stop bit
  EXPECT_TRUE(r.sr() & sr::IDLE);
  r.usart.read(Usart::DR);
  EXPECT_FALSE(r.sr() & sr::IDLE);
  r.at(start + 10 * kFrame);
  EXPECT_FALSE(r.sr() & sr::IDLE) << "IDLE sets once a silence, after a byte";
  EXPECT_EQ(r.usart.next_change(Usart::SR), vkit::Peripheral::kNever) << "the input has ended";
}

TEST(UsartModel, ALineThatWaitsForTheReaderNeverOverruns) {
  Rig r;
  r.line.wait = true;
  r.enable();
  r.line.input = {'1', '2'};
  const uint64_t start = r.clock.cycles + kFrame;  // asked again a frame after it had nothing
  r.at(start + 5 * kFrame);
  EXPECT_EQ(r.sr() & (sr::RXNE | sr::ORE), sr::RXNE);
  EXPECT_EQ(*r.usart.read(Usart::DR), '1');
  const uint64_t read_at = r.clock.cycles;
  EXPECT_EQ(r.usart.next_change(Usart::SR), read_at + kFrame) << "'2' goes once '1' has been read";
  r.at(read_at + kFrame);
  EXPECT_EQ(*r.usart.read(Usart::DR), '2');
  EXPECT_FALSE(r.sr() & sr::ORE);
}

TEST(UsartModel, ParityBitsAreAddedOnReceiveAndTakenOffOnSend) {
  Rig r;
  r.enable(cr1::PCE);    // 7 data bits, even parity
  r.line.input = {'C'};  // 0x43: three ones, parity bit 1
  r.at(r.clock.cycles + 2 * kFrame);
  EXPECT_EQ(*r.usart.read(Usart::DR), 0xC3u);
  r.usart.write(Usart::DR, 0xC3);
  r.at(r.clock.cycles + kFrame);
  ASSERT_EQ(r.line.sent_frames.size(), 1u);
  EXPECT_EQ(r.line.sent_frames[0].data, 'C');
  r.usart.write(Usart::CR1, cr1::UE | cr1::TE | cr1::RE | cr1::PCE | cr1::PS);  // odd
  r.line.input = {'C'};
  r.at(r.clock.cycles + 3 * kFrame);
  EXPECT_EQ(*r.usart.read(Usart::DR), 0x43u);
}

TEST(UsartModel, TheInterruptOutputRisesWithAnEnabledFlag) {
  Rig r;
  r.enable();
  EXPECT_EQ(r.interrupts, 0u);
  r.usart.write(Usart::CR1, cr1::UE | cr1::TE | cr1::RE | cr1::TXEIE);
  EXPECT_EQ(r.interrupts, 1u) << "TXE is already up";
  r.usart.write(Usart::DR, 'a');
  r.usart.write(Usart::DR, 'b');  // TXE falls
  r.at(r.clock.cycles + kFrame);  // and rises as 'b' moves to the shift register
  EXPECT_EQ(r.interrupts, 2u);
  r.usart.write(Usart::CR1, cr1::UE | cr1::TE | cr1::RE | cr1::RXNEIE);
  r.line.input = {'z'};
  const uint64_t now = r.clock.cycles;
  // The board's deadline: the line is asked a frame after it last had nothing, and a byte it
  // has then ends a frame later ('b' ending sooner is no event for RXNEIE).
  EXPECT_EQ(r.usart.next_interrupt(), now + 2 * kFrame);
  r.at(now + 2 * kFrame + 1);
  EXPECT_EQ(r.interrupts, 3u);
  EXPECT_EQ(r.usart.next_interrupt(), vkit::Peripheral::kNever);
  r.usart.write(Usart::CR1, cr1::UE | cr1::TE | cr1::RE);
  EXPECT_EQ(r.usart.next_interrupt(), vkit::Peripheral::kNever);
}

TEST(UsartModel, NothingMovesWithoutABaudRateOrWhileDisabled) {
  Rig r;
  r.usart.write(Usart::CR1, cr1::UE | cr1::TE);  // BRR still 0
  r.usart.write(Usart::DR, 'a');
  EXPECT_EQ(r.usart.next_change(Usart::SR), vkit::Peripheral::kNever);
  r.usart.write(Usart::BRR, kBrr);  // the byte goes once there is a baud rate
  r.at(kFrame);
  EXPECT_EQ(r.line.sent_frames.size(), 1u);
  r.usart.write(Usart::CR1, 0);
  r.line.input = {'q'};
  r.at(10 * kFrame);
  EXPECT_FALSE(r.sr() & sr::RXNE);
  EXPECT_EQ(r.line.input.size(), 1u) << "the other end waits for a receiver";
}

TEST(UsartModel, FeaturesLeftOutAreNotedOnce) {
  Rig r;
  r.usart.write(Usart::CR2, 1u << 14);
  r.usart.write(Usart::CR2, 1u << 14);
  r.usart.write(Usart::CR3, 1u << 9);
  ASSERT_EQ(r.notes.size(), 2u);
  EXPECT_NE(r.notes[0].find("USART1: LIN mode (CR2 LINEN) is not modelled"), std::string::npos);
  EXPECT_NE(r.notes[1].find("flow control"), std::string::npos);
}

TEST(CrcModel, WordsThroughThePolynomialMsbFirstAndResetWithCr) {
  vkit::Crc crc;
  EXPECT_EQ(*crc.peek(vkit::Crc::DR), 0xFFFFFFFFu);
  crc.write(vkit::Crc::DR, 0x12345678u);
  EXPECT_EQ(*crc.read(vkit::Crc::DR), 0xDF8A8A2Bu);
  crc.write(vkit::Crc::IDR, 0x1A5u);
  crc.write(vkit::Crc::CR, 1u);
  EXPECT_EQ(*crc.read(vkit::Crc::DR), 0xFFFFFFFFu);
  EXPECT_EQ(*crc.read(vkit::Crc::IDR), 0xA5u) << "8 bits, left alone by RESET";
  EXPECT_EQ(*crc.read(vkit::Crc::CR), 0u);
  // "12345678" as big-endian words: the bytewise CRC-32/MPEG-2 of the same bytes.
  crc.write(vkit::Crc::DR, 0x31323334u);
  crc.write(vkit::Crc::DR, 0x35363738u);
  EXPECT_EQ(*crc.read(vkit::Crc::DR), 0x49E3C2FBu);
  EXPECT_FALSE(crc.peek(0x0C).has_value());
}

}  // namespace
