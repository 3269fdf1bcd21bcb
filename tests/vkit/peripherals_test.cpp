// The peripheral models alone: SysTick, SPI, RCC and GPIO behaviours the firmware relies on.
#include <gtest/gtest.h>

#include "run/clock.hpp"
#include "vkit/gpio.hpp"
#include "chip/system/rcc.hpp"
#include "chip/io/spi.hpp"
#include "chip/cortex/systick.hpp"

namespace {

using vkit::Spi;
using vkit::SysTick;

struct SysTickCase {
  const char* name;
  uint32_t ctrl;  // value written to start the count
  uint32_t load;
  uint64_t cycles_to_flag;  // from a start at cycle 0
};

class SysTickTest : public testing::TestWithParam<SysTickCase> {};

TEST_P(SysTickTest, CountsLoadPlusOneTicksAndCountflagClearsOnRead) {
  const auto& c = GetParam();
  vkit::VirtualClock clk(72'000'000);
  SysTick st(clk);
  st.write(SysTick::LOAD, c.load);
  st.write(SysTick::VAL, 12345);  // any write clears the counter
  EXPECT_EQ(*st.peek(SysTick::VAL), 0u);
  st.write(SysTick::CTRL, c.ctrl);
  clk.cycles = c.cycles_to_flag - 1;
  EXPECT_FALSE(*st.read(SysTick::CTRL) & vkit::systick::ctrl::COUNTFLAG);
  EXPECT_EQ(st.next_flag_cycle(), c.cycles_to_flag);
  clk.cycles = c.cycles_to_flag;
  EXPECT_TRUE(*st.peek(SysTick::CTRL) & vkit::systick::ctrl::COUNTFLAG);  // peeking clears nothing
  EXPECT_TRUE(*st.read(SysTick::CTRL) & vkit::systick::ctrl::COUNTFLAG);
  EXPECT_FALSE(*st.read(SysTick::CTRL) & vkit::systick::ctrl::COUNTFLAG);  // the read that returned it cleared it
  ASSERT_EQ(st.waits().size(), 1u);
  EXPECT_EQ(st.waits()[0].ticks_to_flag, uint64_t{c.load} + 1);
  EXPECT_EQ(st.waits()[0].expected_ticks, uint64_t{c.load} + 1);
}

INSTANTIATE_TEST_SUITE_P(Sources, SysTickTest,
                         testing::Values(SysTickCase{"hclk_div8", 1, 9, 80}, SysTickCase{"core_clock", 5, 9, 10},
                                         SysTickCase{"one_second", 1, 9'000'000, 72'000'008}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SysTickModel, ReloadIs24BitsAndValWriteClearsTheFlag) {
  vkit::VirtualClock clk;
  SysTick st(clk);
  st.write(SysTick::LOAD, 0xFFFFFFFFu);
  EXPECT_EQ(*st.peek(SysTick::LOAD), 0x00FFFFFFu);
  st.write(SysTick::LOAD, 3);
  st.write(SysTick::CTRL, 5);
  clk.cycles = 100;  // many periods: the flag is set
  st.write(SysTick::VAL, 0);
  EXPECT_FALSE(*st.read(SysTick::CTRL) & vkit::systick::ctrl::COUNTFLAG);
  EXPECT_EQ(*st.peek(SysTick::CALIB), 9000u);
}

TEST(SysTickModel, TicksCountOnlyWhileEnabled) {
  vkit::VirtualClock clk;
  SysTick st(clk);
  st.write(SysTick::LOAD, 1000);
  st.write(SysTick::CTRL, 1);
  clk.cycles = 800;
  st.write(SysTick::CTRL, 0);
  clk.cycles = 8000;
  EXPECT_EQ(st.ticks_counted(), 100u);
  EXPECT_EQ(st.waits()[0].enabled_ticks, 100u);
  EXPECT_TRUE(st.waits()[0].finished);
}

struct SpiCase {
  const char* name;
  uint32_t cr1;
  uint32_t apb_divider;
  uint64_t frame_cycles;
};

class SpiTimingTest : public testing::TestWithParam<SpiCase> {};

TEST_P(SpiTimingTest, RxneSetsWhenTheFrameHasShifted) {
  const auto& c = GetParam();
  vkit::VirtualClock clk(72'000'000);
  Spi spi("SPI2", 0x40003800u, clk, [&] { return c.apb_divider; });
  std::vector<uint16_t> sent;
  spi.on_frame = [&](uint16_t v, unsigned, uint64_t end) {
    sent.push_back(v);
    EXPECT_EQ(end, c.frame_cycles * sent.size());
  };
  spi.write(Spi::CR1, c.cr1);
  EXPECT_EQ(*spi.peek(Spi::SR), vkit::spi::sr::TXE);
  spi.write(Spi::DR, 0xA5);
  EXPECT_EQ(spi.frame_cycles(), c.frame_cycles);
  // A second byte waits in the buffer: TXE clear until the first frame ends.
  spi.write(Spi::DR, 0x5A);
  EXPECT_FALSE(*spi.read(Spi::SR) & vkit::spi::sr::TXE);
  clk.cycles = c.frame_cycles - 1;
  EXPECT_EQ(*spi.read(Spi::SR) & (vkit::spi::sr::RXNE | vkit::spi::sr::BSY), vkit::spi::sr::BSY);
  clk.cycles = c.frame_cycles;
  EXPECT_EQ(*spi.read(Spi::SR) & (vkit::spi::sr::RXNE | vkit::spi::sr::TXE), vkit::spi::sr::RXNE | vkit::spi::sr::TXE);
  EXPECT_EQ(spi.next_change(Spi::SR), 2 * c.frame_cycles);
  clk.cycles = 2 * c.frame_cycles;
  EXPECT_TRUE(*spi.read(Spi::SR) & vkit::spi::sr::OVR);  // RXNE was never read between the two frames
  spi.read(Spi::DR);
  EXPECT_FALSE(*spi.read(Spi::SR) & vkit::spi::sr::RXNE);
  EXPECT_EQ(sent, (std::vector<uint16_t>{0xA5, 0x5A}));
}

INSTANTIATE_TEST_SUITE_P(Prescalers, SpiTimingTest,
                         testing::Values(SpiCase{"div2_apb1_half", 0x0347, 2, 32},
                                         SpiCase{"div32_apb1_half", 0x0367, 2, 512},
                                         SpiCase{"div256_apb_full", 0x037F, 1, 2048},
                                         SpiCase{"div2_16bit", 0x0B47, 2, 64}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpiModel, AnOverrunKeepsTheUnreadFrame) {
  vkit::VirtualClock clk;
  Spi spi("SPI1", 0x40013000u, clk, [] { return 1u; });
  uint16_t answer = 0x11;
  spi.exchange = [&](uint16_t, unsigned) { return answer++; };
  spi.write(Spi::CR1, 0x0347);  // master, SPE, fPCLK/2: 16 cycles a byte
  spi.write(Spi::DR, 0xA0);
  spi.write(Spi::DR, 0xA1);
  clk.cycles = 32;  // both frames shifted, the first never read
  EXPECT_TRUE(*spi.read(Spi::SR) & vkit::spi::sr::OVR);
  EXPECT_EQ(*spi.read(Spi::DR), 0x11u);  // the first answer; the second (0x12) is lost
  EXPECT_FALSE(*spi.read(Spi::SR) & (vkit::spi::sr::OVR | vkit::spi::sr::RXNE));
  spi.write(Spi::DR, 0xA2);
  clk.cycles = 48;
  EXPECT_EQ(*spi.read(Spi::DR), 0x13u);  // read in time: the frame's own answer
}

TEST(SpiModel, NothingShiftsWhileDisabledOrInModeFault) {
  vkit::VirtualClock clk;
  Spi spi("SPI2", 0x40003800u, clk, [] { return 1u; });
  int frames = 0;
  spi.on_frame = [&](uint16_t, unsigned, uint64_t) { ++frames; };
  spi.write(Spi::CR1, 0x0307);  // master, SPE clear
  spi.write(Spi::DR, 1);
  clk.cycles = 100000;
  spi.sync(clk.cycles);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(spi.next_change(Spi::SR), Spi::kNever);
  spi.write(Spi::CR1, 0x0347);  // enabling starts the waiting byte
  clk.cycles += spi.frame_cycles();
  spi.sync(clk.cycles);
  EXPECT_EQ(frames, 1);
  spi.write(Spi::CR1, 0x0246);  // SSM with SSI low: mode fault drops MSTR and SPE
  EXPECT_TRUE(*spi.peek(Spi::SR) & vkit::spi::sr::MODF);
  EXPECT_EQ(*spi.peek(Spi::CR1) & (vkit::spi::cr1::MSTR | vkit::spi::cr1::SPE), 0u);
  EXPECT_EQ(*spi.peek(Spi::CRCPR), 7u);
}

TEST(RccModel, ClockSwitchFollowsTheFirmwareWithACrystal) {
  vkit::Rcc rcc(true);
  EXPECT_EQ(rcc.hclk_hz(), 8'000'000u);
  rcc.write(vkit::Rcc::CR, *rcc.peek(vkit::Rcc::CR) | vkit::rcc::cr::HSEON);
  EXPECT_TRUE(*rcc.read(vkit::Rcc::CR) & vkit::rcc::cr::HSERDY);
  rcc.write(vkit::Rcc::CFGR, (7u << 18) | (1u << 16) | (4u << 8));  // PLL x9 from HSE, APB1 /2
  rcc.write(vkit::Rcc::CR, *rcc.peek(vkit::Rcc::CR) | vkit::rcc::cr::PLLON);
  EXPECT_TRUE(*rcc.read(vkit::Rcc::CR) & vkit::rcc::cr::PLLRDY);
  rcc.write(vkit::Rcc::CFGR, *rcc.peek(vkit::Rcc::CFGR) | 2u);  // SW = PLL
  EXPECT_EQ((*rcc.read(vkit::Rcc::CFGR) >> 2) & 3u, 2u);        // SWS = PLL
  EXPECT_EQ(rcc.sysclk_hz(), 72'000'000u);
  EXPECT_EQ(rcc.pclk1_hz(), 36'000'000u);
  EXPECT_EQ(rcc.pclk2_hz(), 72'000'000u);
}

TEST(RccModel, WithoutACrystalHseNeverBecomesReadyAndTheSwitchStaysOnHsi) {
  vkit::Rcc rcc(false);
  rcc.write(vkit::Rcc::CR, *rcc.peek(vkit::Rcc::CR) | vkit::rcc::cr::HSEON);
  for (int i = 0; i < 2000; ++i) ASSERT_FALSE(*rcc.read(vkit::Rcc::CR) & vkit::rcc::cr::HSERDY);
  EXPECT_TRUE(rcc.hse_waiting());
  rcc.write(vkit::Rcc::CFGR, (7u << 18) | (1u << 16) | 1u);  // SW = HSE
  rcc.write(vkit::Rcc::CR, *rcc.peek(vkit::Rcc::CR) | vkit::rcc::cr::PLLON);
  EXPECT_FALSE(*rcc.read(vkit::Rcc::CR) & vkit::rcc::cr::PLLRDY);
  EXPECT_EQ((*rcc.read(vkit::Rcc::CFGR) >> 2) & 3u, 0u);
  EXPECT_EQ(rcc.hclk_hz(), 8'000'000u);
}

TEST(GpioModel, PinModesAndTheSetAndResetRegisters) {
  vkit::GpioPort b('B', 0x40010C00u);
  EXPECT_EQ(b.pin(9).mode, vkit::PinMode::InputFloating);
  b.write(0x04, 0xB8B33333u);  // CRH
  EXPECT_EQ(b.pin(9).mode, vkit::PinMode::OutputPushPull);
  EXPECT_EQ(b.pin(9).speed_mhz, 50u);
  EXPECT_EQ(b.pin(13).mode, vkit::PinMode::AltPushPull);
  EXPECT_EQ(b.pin(14).mode, vkit::PinMode::InputPullDown);  // pull direction from ODR
  b.write(0x10, (1u << 14) | (1u << 9));                    // BSRR set
  EXPECT_EQ(b.pin(14).mode, vkit::PinMode::InputPullUp);
  EXPECT_TRUE(b.pin(9).level);
  b.write(0x10, (1u << (16 + 9)) | (1u << 9));  // set and reset together: set wins
  EXPECT_TRUE(b.pin(9).level);
  b.write(0x14, 1u << 9);  // BRR
  EXPECT_FALSE(b.pin(9).level);
  EXPECT_EQ(*b.peek(0x08) & (1u << 14), 1u << 14);  // IDR reads the pulled-up input
  EXPECT_FALSE(b.peek(0x1C).has_value());           // beyond LCKR: not a register
}

}  // namespace
