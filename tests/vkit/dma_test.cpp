// The DMA1 model on its own (a small memory and a recording peripheral) and wired to SPI2's
// transmit request, as the board wires it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <chip/system/dma.hpp>
#include <chip/cortex/nvic.hpp>
#include <chip/io/spi.hpp>

namespace {

using vkit::Dma;

constexpr uint32_t kDmaBase = 0x40020000u;
constexpr uint32_t kMemory = 0x20000000u;
constexpr uint32_t kDevice = 0x40003800u;  // a peripheral data register
constexpr uint32_t kDeviceDr = kDevice + 0x0C;

constexpr uint32_t ccr(unsigned channel) {
  return Dma::kChannelBase + Dma::kChannelStride * (channel - 1) + Dma::CCR;
}
constexpr uint32_t reg(unsigned channel, uint32_t r) {
  return Dma::kChannelBase + Dma::kChannelStride * (channel - 1) + r;
}
constexpr uint32_t sizes(unsigned psize_bytes, unsigned msize_bytes) {
  auto field = [](unsigned b) { return b == 1 ? 0u : (b == 2 ? 1u : 2u); };
  return (field(psize_bytes) << Dma::kPsizeShift) | (field(msize_bytes) << Dma::kMsizeShift);
}

struct Write {
  uint32_t address;
  unsigned bytes;
  uint64_t at;
  uint32_t value;
  bool operator==(const Write&) const = default;
};

// 256 bytes of memory at kMemory; the peripheral page at kDevice records writes (or hands the
// data register to `spi`, as the board does) and reads 0xA5A5A5A5 at kDeviceDr. Anything else
// fails (a transfer error).
struct Rig {
  vkit::Spi* spi_target = nullptr;
  vkit::VirtualClock clock{72'000'000};
  std::vector<uint8_t> memory = std::vector<uint8_t>(256);
  std::vector<Write> writes;
  std::vector<std::string> notes;
  std::vector<unsigned> interrupts;
  Dma dma{"DMA1", kDmaBase, clock, bus()};

  Rig() {
    dma.on_note = [this](Dma::Note, const std::string& s) { notes.push_back(s); };
    dma.on_interrupt = [this](unsigned ch) { interrupts.push_back(ch); };
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i);
  }
  vkit::DmaBus bus() {
    vkit::DmaBus b;
    b.read = [this](uint32_t a, unsigned n, uint64_t, uint32_t& v) {
      if (a >= kMemory && a + n <= kMemory + memory.size()) {
        v = 0;
        std::memcpy(&v, &memory[a - kMemory], n);
        return true;
      }
      v = 0xA5A5A5A5u;
      return a == kDeviceDr;
    };
    b.write = [this](uint32_t a, unsigned n, uint64_t at, uint32_t v) {
      if (a >= kMemory && a + n <= kMemory + memory.size()) {
        std::memcpy(&memory[a - kMemory], &v, n);
        return true;
      }
      if (a < kDevice || a >= kDevice + 0x400) return false;
      if (spi_target && a == kDeviceDr) {
        spi_target->dma_write(static_cast<uint16_t>(v), at);
        return true;
      }
      writes.push_back({a, n, at, v});
      return true;
    };
    return b;
  }
  // Channel n from memory to the device register, `count` items, enabled last.
  void arm(unsigned n, uint32_t mem, uint32_t count, uint32_t config) {
    dma.write(reg(n, Dma::CPAR), kDeviceDr);
    dma.write(reg(n, Dma::CMAR), mem);
    dma.write(reg(n, Dma::CNDTR), count);
    dma.write(ccr(n), config | Dma::kDir | Dma::kEn);
  }
  uint32_t isr() { return *dma.read(Dma::ISR); }
};

TEST(DmaModel, RegistersResetToZeroAndTheReservedWordIsNotImplemented) {
  Rig r;
  for (unsigned n = 1; n <= 7; ++n)
    for (uint32_t x : {Dma::CCR, Dma::CNDTR, Dma::CPAR, Dma::CMAR}) EXPECT_EQ(*r.dma.peek(reg(n, x)), 0u);
  EXPECT_EQ(*r.dma.peek(Dma::ISR), 0u);
  EXPECT_FALSE(r.dma.peek(reg(1, 0x10)).has_value());
  EXPECT_FALSE(r.dma.write(reg(7, 0x10), 1));
  EXPECT_FALSE(r.dma.peek(0x90).has_value());
}

struct SizeCase {
  const char* name;
  unsigned psize, msize;
  uint32_t increments;
  std::vector<uint32_t> values;  // written to the device, in order
  std::vector<uint32_t> device;  // addresses written
};

class DmaSizes : public testing::TestWithParam<SizeCase> {};

// Memory holds 0x00, 0x01, 0x02, ...: the items show what was read and how far each pointer
// stepped.
TEST_P(DmaSizes, ItemsAreReadWithTheSourceSizeAndWrittenWithTheDestinationSize) {
  const SizeCase& c = GetParam();
  Rig r;
  r.arm(5, kMemory, 3, sizes(c.psize, c.msize) | c.increments);
  for (int i = 0; i < 3; ++i) EXPECT_NE(r.dma.request(5, 100 * (i + 1)), 0u);
  std::vector<uint32_t> values, device;
  for (const Write& w : r.writes) {
    values.push_back(w.value);
    device.push_back(w.address);
    EXPECT_EQ(w.bytes, c.psize);
  }
  EXPECT_EQ(values, c.values);
  EXPECT_EQ(device, c.device);
}

INSTANTIATE_TEST_SUITE_P(
    Items, DmaSizes,
    testing::Values(
        SizeCase{"bytes_memory_increment", 1, 1, Dma::kMinc, {0x00, 0x01, 0x02}, {kDeviceDr, kDeviceDr, kDeviceDr}},
        SizeCase{"halfwords_memory_increment",
                 2,
                 2,
                 Dma::kMinc,
                 {0x0100, 0x0302, 0x0504},
                 {kDeviceDr, kDeviceDr, kDeviceDr}},
        SizeCase{"halfwords_fixed_memory", 2, 2, 0, {0x0100, 0x0100, 0x0100}, {kDeviceDr, kDeviceDr, kDeviceDr}},
        SizeCase{"word_memory_truncated_to_halfword",
                 2,
                 4,
                 Dma::kMinc,
                 {0x0100, 0x0504, 0x0908},
                 {kDeviceDr, kDeviceDr, kDeviceDr}},
        SizeCase{
            "byte_memory_padded_to_halfword", 2, 1, Dma::kMinc, {0x00, 0x01, 0x02}, {kDeviceDr, kDeviceDr, kDeviceDr}},
        SizeCase{"both_increment",
                 2,
                 2,
                 Dma::kMinc | Dma::kPinc,
                 {0x0100, 0x0302, 0x0504},
                 {kDeviceDr, kDeviceDr + 2, kDeviceDr + 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DmaModel, CountsDownSetsHalfAndCompleteFlagsAndThenStops) {
  Rig r;
  r.arm(5, kMemory, 4, sizes(1, 1) | Dma::kMinc);
  const uint32_t shift = 4 * (5 - 1);
  r.dma.request(5, 10);
  EXPECT_EQ(*r.dma.peek(reg(5, Dma::CNDTR)), 3u);
  EXPECT_EQ(r.isr(), 0u);
  r.dma.request(5, 20);
  EXPECT_EQ(r.isr(), (Dma::kGif | Dma::kHtif) << shift);
  r.dma.request(5, 30);
  r.dma.request(5, 40);
  EXPECT_EQ(r.isr(), (Dma::kGif | Dma::kHtif | Dma::kTcif) << shift);
  EXPECT_EQ(*r.dma.peek(reg(5, Dma::CNDTR)), 0u);
  EXPECT_FALSE(r.dma.armed(5));
  EXPECT_EQ(r.dma.request(5, 50), 0u);  // nothing left: the request is not served
  EXPECT_EQ(r.writes.size(), 4u);
  // Each item lands service_cycles after its request; the core lost bus_cycles for each.
  EXPECT_EQ(r.writes[0].at, 10u + r.dma.timing().service_cycles);
  EXPECT_EQ(r.dma.take_stall(), 4u * r.dma.timing().bus_cycles);
  EXPECT_EQ(r.dma.take_stall(), 0u);

  r.dma.write(Dma::IFCR, Dma::kTcif << shift);
  EXPECT_EQ(r.isr(), (Dma::kGif | Dma::kHtif) << shift);
  r.dma.write(Dma::IFCR, Dma::kGif << shift);  // clearing GIF clears the channel's flags
  EXPECT_EQ(r.isr(), 0u);
  EXPECT_TRUE(r.interrupts.empty());  // no interrupt enable bit was set
}

TEST(DmaModel, CircularModeReloadsTheCountAndThePointers) {
  Rig r;
  r.arm(5, kMemory + 8, 2, sizes(1, 1) | Dma::kMinc | Dma::kCirc);
  for (int i = 0; i < 5; ++i) r.dma.request(5, i);
  std::vector<uint32_t> values;
  for (const Write& w : r.writes) values.push_back(w.value);
  EXPECT_EQ(values, (std::vector<uint32_t>{8, 9, 8, 9, 8}));
  EXPECT_EQ(*r.dma.peek(reg(5, Dma::CNDTR)), 1u);
  EXPECT_TRUE(r.dma.armed(5));
}

TEST(DmaModel, ATransferErrorSwitchesTheChannelOffAndSetsTeif) {
  Rig r;
  r.arm(3, 0x30000000u, 2, sizes(1, 1) | Dma::kTeie);
  r.dma.request(3, 1);
  EXPECT_EQ(r.isr(), (Dma::kGif | Dma::kTeif) << 8);
  EXPECT_EQ(*r.dma.peek(ccr(3)) & Dma::kEn, 0u);
  EXPECT_EQ(*r.dma.peek(reg(3, Dma::CNDTR)), 2u);
  EXPECT_EQ(r.interrupts, (std::vector<unsigned>{3}));
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_NE(r.notes[0].find("transfer error"), std::string::npos);
}

TEST(DmaModel, TheCompleteInterruptLineRisesOnlyWithItsEnableBit) {
  Rig r;
  r.arm(5, kMemory, 2, sizes(1, 1) | Dma::kTcie);
  r.dma.request(5, 1);
  EXPECT_TRUE(r.interrupts.empty());  // half transfer, HTIE clear
  r.dma.request(5, 2);
  EXPECT_EQ(r.interrupts, (std::vector<unsigned>{5}));
}

TEST(DmaModel, AnInterruptLineEnabledInTheNvicIsTaken) {
  Rig r;
  vkit::ExceptionState state;
  vkit::Nvic nvic(state);
  r.dma.on_interrupt = [&](unsigned ch) { nvic.raise(10 + ch); };  // as the board wires it
  nvic.write(0x000, 1u << 15);                                     // ISER0: DMA1 channel 5
  r.arm(5, kMemory, 1, sizes(1, 1) | Dma::kTcie);
  EXPECT_EQ(state.highest_pending(), 0u);
  r.dma.request(5, 1);
  EXPECT_EQ(state.highest_pending(), 16u + 15);  // the next exception the core takes
  EXPECT_EQ(*nvic.peek(0x100), 1u << 15);        // ISPR0
}

TEST(DmaModel, MemoryToMemoryCopiesEverythingWhenEnabled) {
  Rig r;
  r.dma.write(reg(1, Dma::CPAR), kMemory + 0x80);
  r.dma.write(reg(1, Dma::CMAR), kMemory);
  r.dma.write(reg(1, Dma::CNDTR), 4);
  r.dma.write(ccr(1), Dma::kMem2Mem | Dma::kDir | Dma::kMinc | Dma::kPinc | sizes(4, 4) | Dma::kEn);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.memory[0x80 + i], i) << i;
  EXPECT_EQ(r.isr() & Dma::kTcif, Dma::kTcif);
  EXPECT_EQ(*r.dma.peek(reg(1, Dma::CNDTR)), 0u);
}

TEST(DmaModel, WritesToAnEnabledChannelAreIgnoredAndNoted) {
  Rig r;
  r.arm(5, kMemory, 10, sizes(2, 2));
  r.dma.write(reg(5, Dma::CNDTR), 99);
  r.dma.write(reg(5, Dma::CMAR), kMemory + 4);
  r.dma.write(ccr(5), *r.dma.peek(ccr(5)));  // enabled again while busy
  EXPECT_EQ(*r.dma.peek(reg(5, Dma::CNDTR)), 10u);
  EXPECT_EQ(*r.dma.peek(reg(5, Dma::CMAR)), kMemory);
  ASSERT_EQ(r.notes.size(), 3u);
  EXPECT_NE(r.notes[0].find("CNDTR written while the channel is enabled"), std::string::npos);
  EXPECT_NE(r.notes[1].find("CMAR written while the channel is enabled"), std::string::npos);
  EXPECT_NE(r.notes[2].find("enabled again while busy with 10 items left"), std::string::npos);
  // Switched off, the channel takes new settings again.
  r.dma.write(ccr(5), 0);
  r.dma.write(reg(5, Dma::CNDTR), 99);
  EXPECT_EQ(*r.dma.peek(reg(5, Dma::CNDTR)), 99u);
}

TEST(DmaModel, WaitingOnAChannelWhoseRequestIsOffIsNoted) {
  Rig r;
  bool request_on = false;
  r.dma.request_enabled = [&](unsigned) { return request_on; };
  r.arm(5, kMemory, 10, sizes(2, 2));
  request_on = true;
  r.isr();
  EXPECT_TRUE(r.notes.empty());
  request_on = false;
  r.isr();
  r.isr();
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0],
            "DMA1 channel 5: waited on while its peripheral's DMA request is off (10 items left): "
            "it will never transfer");
  r.dma.write(ccr(5), 0);  // armed again: noted again
  r.arm(5, kMemory, 3, sizes(2, 2));
  r.isr();
  EXPECT_EQ(r.notes.size(), 2u);
}

// SPI2 at 18 MHz from a 36 MHz APB1 (HCLK / 2): 32 core cycles an 8-bit frame.
struct SpiDmaRig : Rig {
  std::vector<std::pair<uint16_t, uint64_t>> frames;  // value, end cycle
  std::vector<std::string> spi_notes;
  vkit::Spi spi{"SPI2", 0x40003800u, clock, [] { return 2u; }};
  SpiDmaRig() {
    spi.on_frame = [this](uint16_t v, unsigned, uint64_t end) { frames.emplace_back(v, end); };
    spi.on_note = [this](const std::string& s) { spi_notes.push_back(s); };
    spi.on_tx_request = [this](uint64_t at) { dma.request(5, at); };
    dma.on_armed = [this](unsigned ch) {
      if (ch == 5) spi.dma_armed(clock.now());
    };
    dma.request_enabled = [this](unsigned ch) { return ch == 5 && spi.tx_dma_enabled(); };
  }
  // The DMA's writes to the data register go to the SPI, as on the board.
  void route_spi() { spi_target = &spi; }
};

class SpiDma : public testing::TestWithParam<bool> {};

// Frames follow each other with no gap: every frame ends one frame time after the one before,
// and the first one starts when the DMA's first item lands.
TEST_P(SpiDma, TransmitRequestsKeepTheWireBusyUntilTheCountRunsOut) {
  const bool sixteen = GetParam();
  SpiDmaRig r;
  r.route_spi();
  r.clock.cycles = 1000;
  r.spi.write(vkit::Spi::CR1, 0x0347 | (sixteen ? vkit::spi::cr1::DFF : 0u));  // master, mode 3, /2, SPE
  const uint64_t frame = r.spi.frame_cycles();
  EXPECT_EQ(frame, sixteen ? 64u : 32u);
  r.arm(5, kMemory, 6, (sixteen ? sizes(2, 2) : sizes(1, 1)) | Dma::kMinc);
  EXPECT_TRUE(r.frames.empty());  // TXDMAEN still clear: no request
  r.spi.write(vkit::Spi::CR2, vkit::spi::cr2::TXDMAEN);
  r.clock.cycles = 1000 + 10 * frame;
  r.spi.sync(r.clock.cycles);
  ASSERT_EQ(r.frames.size(), 6u);
  for (size_t i = 0; i < r.frames.size(); ++i) {
    const uint16_t expected = sixteen ? static_cast<uint16_t>(0x0100 * (2 * i + 1) + 2 * i) : static_cast<uint16_t>(i);
    EXPECT_EQ(r.frames[i].first, expected) << i;
    EXPECT_EQ(r.frames[i].second, 1000 + r.dma.timing().service_cycles + (i + 1) * frame) << i;
  }
  EXPECT_EQ(r.isr() & (Dma::kTcif << 16), Dma::kTcif << 16);
  EXPECT_EQ(*r.spi.read(vkit::Spi::SR) & (vkit::spi::sr::TXE | vkit::spi::sr::BSY), vkit::spi::sr::TXE);
  EXPECT_TRUE(r.notes.empty());
  EXPECT_TRUE(r.spi_notes.empty());
}

INSTANTIATE_TEST_SUITE_P(FrameSizes, SpiDma, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "16bit" : "8bit"; });

TEST(SpiDmaModel, ChangingTheFrameSizeWhileEnabledIsNoted) {
  SpiDmaRig r;
  r.spi.write(vkit::Spi::CR1, 0x0307);  // master, SPE clear
  r.spi.write(vkit::Spi::CR1, 0x0307 | vkit::spi::cr1::DFF);
  r.spi.write(vkit::Spi::CR1, 0x0307);
  EXPECT_TRUE(r.spi_notes.empty());  // the allowed way: SPE clear
  r.spi.write(vkit::Spi::CR1, 0x0347);
  r.spi.write(vkit::Spi::DR, 0x12);
  r.spi.write(vkit::Spi::CR1, 0x0347 | vkit::spi::cr1::DFF);
  ASSERT_EQ(r.spi_notes.size(), 1u);
  EXPECT_EQ(r.spi_notes[0],
            "SPI2: frame size (DFF) changed while the SPI is enabled, with a frame in flight; the reference "
            "manual allows it only with SPE clear");
  r.clock.cycles += 1000;
  r.spi.sync(r.clock.cycles);
  ASSERT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.frames[0].first, 0x12);  // the frame in flight kept its size
}

}  // namespace
