// Reset path, vector table, memory layout, clock set-up and trap handlers.
#include <string>

#include "panel_fixture.hpp"

namespace fwtest {
namespace {

class StartupTest : public BoardTest {};

TEST_F(StartupTest, VectorTableHasTheCoreEntriesThenSixtyInterrupts) {
  auto word = [&](unsigned n) { return h.read32(kFlash + 4 * n); };
  auto entry = [&](const char* name) { return h.symbol(name).value; };  // Thumb bit set

  EXPECT_EQ(word(0), 0x20000400u);
  const std::pair<unsigned, const char*> core[] = {
      {1, "Reset_Handler"},    {2, "NMI_Handler"},        {3, "HardFault_Handler"}, {4, "MemManage_Handler"},
      {5, "BusFault_Handler"}, {6, "UsageFault_Handler"}, {11, "SVC_Handler"},      {12, "DebugMon_Handler"},
      {14, "PendSV_Handler"},  {15, "SysTick_Handler"},   {53, "USART1_IRQHandler"}};
  for (const auto& [n, name] : core) {
    EXPECT_EQ(word(n), entry(name)) << "word " << n << " " << name;
    EXPECT_EQ(word(n) & 1u, 1u) << name << " must be a Thumb address";
  }
  for (unsigned n : {7u, 8u, 9u, 10u, 13u}) EXPECT_EQ(word(n), 0u) << "reserved word " << n;
  for (unsigned n = 16; n < 76; ++n) {
    if (n != 53) {
      EXPECT_EQ(word(n), entry("Default_Handler")) << "interrupt word " << n;
    }
  }
  // The table is 76 words: code follows it.
  EXPECT_EQ(h.address_of("g_vectors"), kFlash);
  EXPECT_EQ(h.symbol("g_vectors").size, 76u * 4);
}

TEST_F(StartupTest, SramHoldsGlobalsThenTheStackRegion) {
  EXPECT_EQ(h.address_of("_sdata"), kSram);
  const uint32_t stack = h.address_of("_sstack");
  EXPECT_EQ(stack % 8, 0u);
  EXPECT_EQ(h.address_of("_estack") - stack, 512u);
  for (const char* global : {"Num", "ID", "GPIO_InitStructure", "fac_us", "fac_ms"}) {
    EXPECT_GE(h.address_of(global), kSram) << global;
    EXPECT_LT(h.address_of(global), stack) << global;
  }
}

class ResetPathTest : public BoardTest {
 protected:
  ResetPathTest() : BoardTest(dirty_sram()) {}
  static vkit::Options dirty_sram() {
    vkit::Options o;
    o.sram_fill = 0xA5;  // so that the copy and the fills are seen to happen
    return o;
  }
};

TEST_F(ResetPathTest, GlobalsAndStackAreInPlaceWhenMainStarts) {
  const auto stop = h.run_until("main", 1.0);
  ASSERT_EQ(stop.reason, vkit::StopReason::ReachedSymbol) << stop.message;

  const auto num = h.read_bytes(h.address_of("Num"), 10);
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(num[i], i);
  EXPECT_EQ(h.value_of("ID"), 0u);
  EXPECT_EQ(h.value_of("fac_us"), 0u);
  EXPECT_EQ(h.value_of("fac_ms"), 0u);
  const auto init = h.symbol("GPIO_InitStructure");
  for (uint8_t b : h.read_bytes(init.address(), init.size)) EXPECT_EQ(b, 0);

  const uint32_t stack = h.address_of("_sstack");
  for (uint8_t b : h.read_bytes(stack, 512)) ASSERT_EQ(b, 0) << "stack region not zero-filled";
  EXPECT_EQ(h.sp(), h.address_of("_estack"));
  // All of this ran on the internal oscillator.
  EXPECT_EQ(h.hclk_hz(), 8'000'000u);
}

class ClockTest : public BoardTest {};

TEST_F(ClockTest, SystemInitRunsTheCoreAt72MHzFromTheCrystal) {
  h.prepare_memory();
  h.call("SystemInit");
  EXPECT_EQ(h.hclk_hz(), 72'000'000u);
  EXPECT_EQ(h.pclk2_hz(), 72'000'000u);
  EXPECT_EQ(h.pclk1_hz(), 36'000'000u);
  const uint32_t cfgr = h.peek(0x40021004);
  EXPECT_EQ(cfgr & 0x3u, 0x2u) << "PLL selected";
  EXPECT_EQ((cfgr >> 2) & 0x3u, 0x2u) << "PLL in use";
  EXPECT_EQ((cfgr >> 16) & 0x3u, 0x1u) << "HSE undivided feeds the PLL";
  EXPECT_EQ((cfgr >> 18) & 0xFu, 7u) << "PLL x 9";
  const uint32_t acr = h.peek(0x40022000);
  EXPECT_EQ(acr & 0x7u, 2u) << "two wait states";
  EXPECT_NE(acr & 0x10u, 0u) << "prefetch on";
}

class NoCrystalTest : public BoardTest {
 protected:
  NoCrystalTest() : BoardTest(no_crystal()) {}
  static vkit::Options no_crystal() {
    vkit::Options o;
    o.no_crystal = true;
    return o;
  }
};

TEST_F(NoCrystalTest, FirmwareStopsBeforeTheDelaysAndThePanel) {
  const auto stop = h.run_for(2.0);
  EXPECT_EQ(stop.reason, vkit::StopReason::NoCrystal) << stop.message;
  EXPECT_EQ(stop.function, "SystemInit");
  EXPECT_EQ(h.bytes_sent(), 0u);
  EXPECT_EQ(h.value_of("fac_ms"), 0u);
  EXPECT_EQ(h.hclk_hz(), 8'000'000u);
  // The backlight pin was never configured: still the reset state, a floating input.
  EXPECT_EQ(h.pin(9).mode, vkit::PinMode::InputFloating);
  EXPECT_FALSE(h.panel().backlight());
}

struct TrapCase {
  const char* handler;
  bool returns;
};

class TrapHandlerTest : public BoardTest, public ::testing::WithParamInterface<TrapCase> {};

TEST_P(TrapHandlerTest, ReturnsOrStopsForGood) {
  h.prepare_memory();
  const auto& c = GetParam();
  const auto stop = h.try_call(c.handler, {}, 100'000);
  if (c.returns) {
    EXPECT_EQ(stop.reason, vkit::StopReason::Returned) << stop.message;
  } else {
    EXPECT_EQ(stop.reason, vkit::StopReason::EndlessLoop) << stop.message;
    EXPECT_EQ(h.bytes_sent(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Handlers, TrapHandlerTest,
                         ::testing::Values(TrapCase{"NMI_Handler", true}, TrapCase{"SVC_Handler", true},
                                           TrapCase{"DebugMon_Handler", true}, TrapCase{"PendSV_Handler", true},
                                           TrapCase{"SysTick_Handler", true}, TrapCase{"HardFault_Handler", false},
                                           TrapCase{"MemManage_Handler", false}, TrapCase{"BusFault_Handler", false},
                                           TrapCase{"UsageFault_Handler", false}, TrapCase{"USART1_IRQHandler", false},
                                           TrapCase{"Default_Handler", false}),
                         [](const auto& info) { return std::string(info.param.handler); });

TEST_F(StartupTest, RccConfigurationIsTheClockSetUp) {
  h.prepare_memory();
  h.call("RCC_Configuration");
  EXPECT_EQ(h.hclk_hz(), 72'000'000u);
}

TEST_F(StartupTest, DelaymsCountsDownAndReturns) {
  h.prepare_memory();
  const uint64_t start = h.cycles();
  h.call("Delayms", {1000});
  const uint64_t spent = h.cycles() - start;
  EXPECT_GT(spent, 1000u);
  EXPECT_EQ(h.bytes_sent(), 0u);
}

}  // namespace
}  // namespace fwtest
