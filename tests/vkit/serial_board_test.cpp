// USART1, SPI1 and the CRC unit on the board, driven by a small firmware of our own
// (fixtures/serial.c) at 72 MHz: what it prints and when, an echo, DMA both ways, the interrupt
// line, the baud-rate note, a CRC and SPI1 transfers.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <board/board.hpp>
#include <vkit/harness.hpp>
#include <chip/memory_map.hpp>

namespace {

namespace mm = vkit::memory_map;

// At 72 MHz and 115200 baud (BRR 0x271 = 625): 10 bits of 625 cycles a frame.
constexpr uint64_t kFrame = 6250;
constexpr uint32_t kBuffer = mm::kSramBase + 0x4000;

struct Line : vkit::SerialLine {
  std::string text;
  std::vector<uint64_t> ends;
  std::deque<uint8_t> input;
  void sent(uint16_t data, uint64_t end) override {
    text += static_cast<char>(data);
    ends.push_back(end);
  }
  size_t take(uint8_t* out, size_t max) override {
    size_t n = 0;
    for (; n < max && !input.empty(); ++n) {
      out[n] = input.front();
      input.pop_front();
    }
    return n;
  }
  bool more() const override { return !input.empty(); }
};

class SerialBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_SERIAL_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    h_ = std::make_unique<vkit::Harness>(VKIT_SERIAL_ELF);
    h_->connect_serial(1, &line_, 115200);
    h_->prepare_memory();
    h_->call("clock_72mhz");
  }
  void TearDown() override {
    if (h_) h_->connect_serial(1, nullptr);
  }
  void input(const std::string& s) { line_.input.assign(s.begin(), s.end()); }
  vkit::Harness& h() { return *h_; }
  Line line_;
  std::unique_ptr<vkit::Harness> h_;
};

TEST_F(SerialBoard, PrintfAppearsOnTheLineOneFrameApartFromTheIdleFrameOn) {
  h().call("usart1_init", {0x271});
  const uint64_t enabled = h().cycles();  // CR1 is written in the last instructions
  h().call("hello");
  EXPECT_EQ(line_.text, "Hello from USART1, 40 + 2 = 42 (0x2a)\r\n");
  ASSERT_EQ(line_.ends.size(), line_.text.size());
  // TE sends an idle frame first; the first byte follows it, the others back to back.
  EXPECT_GT(line_.ends[0], enabled + kFrame);
  EXPECT_LE(line_.ends[0], enabled + 2 * kFrame);
  for (size_t i = 1; i < line_.ends.size(); ++i) EXPECT_EQ(line_.ends[i] - line_.ends[i - 1], kFrame) << i;
  EXPECT_GE(h().cycles(), line_.ends.back()) << "hello returns once TC is set";
  EXPECT_LT(h().cycles(), line_.ends.back() + 100);
  EXPECT_TRUE(h().timing_notes().empty());
  EXPECT_TRUE(h().board().notes().empty());
}

// A firmware that ends in an endless loop has its last bytes on the line all the same.
TEST_F(SerialBoard, BytesStillOnTheirWayReachTheLineWhenTheFirmwareStopsForGood) {
  h().call("usart1_init", {0x271});
  const vkit::StopReport rep = h().try_call("put_two_and_stop", {'A'}, 1'000'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::EndlessLoop) << rep.message;
  EXPECT_EQ(line_.text, "AB");
  ASSERT_EQ(line_.ends.size(), 2u);
  EXPECT_EQ(h().cycles(), line_.ends.back());  // the clock went as far as the last frame
}

TEST_F(SerialBoard, TheEchoReturnsWhatTheOtherEndSends) {
  h().call("usart1_init", {0x271});
  input("echo me\n");
  const uint32_t sum = h().call("echo", {8});
  EXPECT_EQ(line_.text, "echo me\n");
  uint32_t expected = 0;
  for (char c : std::string("echo me\n")) expected += static_cast<uint8_t>(c);
  EXPECT_EQ(sum, expected);
  // A byte is sent back once it has come in: its frame ends at least a frame after.
  for (size_t i = 1; i < line_.ends.size(); ++i) EXPECT_GE(line_.ends[i] - line_.ends[i - 1], kFrame);
}

TEST_F(SerialBoard, DmaSendsABufferAndReceivesIntoOne) {
  h().call("usart1_init", {0x271});
  const std::string text = "sent by DMA1 channel 4";
  h().write_bytes(kBuffer, std::vector<uint8_t>(text.begin(), text.end()));
  h().call("send_dma", {kBuffer, static_cast<uint32_t>(text.size())});
  EXPECT_EQ(line_.text, text);
  for (size_t i = 1; i < line_.ends.size(); ++i) EXPECT_EQ(line_.ends[i] - line_.ends[i - 1], kFrame) << i;

  input("into SRAM");
  h().call("receive_dma", {kBuffer + 0x100, 9});
  const auto got = h().read_bytes(kBuffer + 0x100, 9);
  EXPECT_EQ(std::string(got.begin(), got.end()), "into SRAM");
  EXPECT_EQ(h().peek(mm::kUsart1) & vkit::usart::sr::ORE, 0u) << "DMA kept up with every byte";
}

TEST_F(SerialBoard, AReceivedByteRaisesUsart1sInterruptLine) {
  h().call("usart1_init", {0x271});
  h().call("enable_rx_interrupt", {0});
  constexpr uint32_t kIspr1 = 0xE000E204u;
  EXPECT_EQ(h().peek(kIspr1) & (1u << 5), 0u);
  input("!");
  h().call("get");
  EXPECT_NE(h().peek(kIspr1) & (1u << 5), 0u) << "line 37 pending";
}

TEST_F(SerialBoard, ABaudRateTheOtherEndDoesNotUnderstandIsATimingNote) {
  h().call("usart1_init", {0x138});  // 230400 at 72 MHz (a divider for a 36 MHz clock)
  h().call("hello");
  ASSERT_EQ(h().timing_notes().size(), 1u);
  const vkit::TimingNote& n = h().timing_notes()[0];
  EXPECT_EQ(n.rule, vkit::TimingRule::UsartBaudRateOff);
  EXPECT_EQ(n.count, line_.text.size());
  EXPECT_NE(n.detail.find("USART1 at 230769 baud (BRR 0x0138, PCLK2 72.000 MHz), +100.3% from the other end's "
                          "115200 baud"),
            std::string::npos)
      << n.detail;
}

TEST_F(SerialBoard, TheCrcOfAKnownBuffer) {
  h().write32(kBuffer, 0x12345678u);
  EXPECT_EQ(h().call("crc_words", {kBuffer, 1}), 0xDF8A8A2Bu);
  // "12345678" as big-endian words: the CRC-32/MPEG-2 check of those bytes; RESET first.
  h().write32(kBuffer, 0x31323334u);
  h().write32(kBuffer + 4, 0x35363738u);
  EXPECT_EQ(h().call("crc_words", {kBuffer, 2}), 0x49E3C2FBu);
}

TEST_F(SerialBoard, Spi1ShiftsWithADeviceOnItsBusByCpuAndByDma) {
  vkit::Spi& spi1 = h().board().spi1();
  spi1.exchange = [](uint16_t sent, unsigned) { return static_cast<uint16_t>(sent ^ 0xFF); };
  h().call("spi1_init");
  EXPECT_EQ(spi1.frame_cycles(), 8u * 8u) << "8 bits of PCLK2 / 8";
  EXPECT_EQ(h().call("spi1_transfer", {0xA5}), 0x5Au);

  spi1.exchange = [](uint16_t sent, unsigned) { return sent; };  // MISO tied to MOSI
  std::vector<uint8_t> out(32);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
  h().write_bytes(kBuffer, out);
  h().call("spi1_transfer_dma", {kBuffer, kBuffer + 0x100, 32});
  EXPECT_EQ(h().read_bytes(kBuffer + 0x100, 32), out);
  EXPECT_TRUE(h().board().notes().empty());
}

TEST_F(SerialBoard, I2cIsNotModelledAndSaysSo) {
  const vkit::StopReport r = h().try_call("read_register", {0x40005400u});
  EXPECT_EQ(r.reason, vkit::StopReason::UnmodelledRegister);
  EXPECT_NE(r.message.find("I2C1 (0x40005400) is not modelled"), std::string::npos) << r.message;
}

}  // namespace
