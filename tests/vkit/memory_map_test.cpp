// The chip's memory map on the board: every block of the register space has its name, so an
// access to one the kit does not model says which block it is, never "unmapped memory".
#include <gtest/gtest.h>

#include <string>

#include "board/board.hpp"
#include "vkit/harness.hpp"

namespace {

class MemoryMapTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  // A word read of `address` by the firmware: the value, or the stop's report.
  static vkit::StopReport read(uint32_t address, uint32_t* value = nullptr) {
    vkit::Harness h(VKIT_TINY_ELF);
    h.prepare_memory();
    return h.try_call("read_flash", {address}, 10'000'000, value);
  }
};

// The blocks of the reference manual's register boundary table for the high-density line, and
// the core's own: each either answers (a model) or stops the run naming itself.
TEST_F(MemoryMapTest, EveryBlockOfTheChipIsNamed) {
  const struct {
    const char* name;
    uint32_t base;
  } blocks[] = {
      {"TIM2", 0x40000000u},         {"TIM3", 0x40000400u},        {"TIM4", 0x40000800u},
      {"TIM5", 0x40000C00u},         {"TIM6", 0x40001000u},        {"TIM7", 0x40001400u},
      {"RTC", 0x40002800u},          {"WWDG", 0x40002C00u},        {"IWDG", 0x40003000u},
      {"SPI2", 0x40003800u},         {"SPI3", 0x40003C00u},        {"USART2", 0x40004400u},
      {"USART3", 0x40004800u},       {"UART4", 0x40004C00u},       {"UART5", 0x40005000u},
      {"I2C1", 0x40005400u},         {"I2C2", 0x40005800u},        {"USB", 0x40005C00u},
      {"USB/CAN", 0x40006000u},      {"bxCAN", 0x40006400u},       {"BKP", 0x40006C00u},
      {"PWR", 0x40007000u},          {"DAC", 0x40007400u},         {"AFIO", 0x40010000u},
      {"EXTI", 0x40010400u},         {"GPIOA", 0x40010800u},       {"GPIOG", 0x40012000u},
      {"ADC1", 0x40012400u},         {"ADC2", 0x40012800u},        {"TIM1", 0x40012C00u},
      {"SPI1", 0x40013000u},         {"TIM8", 0x40013400u},        {"USART1", 0x40013800u},
      {"ADC3", 0x40013C00u},         {"SDIO", 0x40018000u},        {"DMA1", 0x40020000u},
      {"DMA2", 0x40020400u},         {"RCC", 0x40021000u},         {"FLASH", 0x40022000u},
      {"CRC", 0x40023000u},          {"FSMC", 0xA0000000u},        {"ITM", 0xE0000E00u},
      {"DWT", 0xE0001000u},          {"FPB", 0xE0002000u},         {"SysTick", 0xE000E010u},
      {"NVIC", 0xE000E100u},         {"SCB", 0xE000ED00u},         {"MPU", 0xE000ED90u},
      {"TPIU", 0xE0040000u},         {"ETM", 0xE0041000u},         {"DBGMCU", 0xE0042000u},
      {"ROM table", 0xE00FF000u},    {"boot loader", 0x1FFFF000u}, {"signature", 0x1FFFF7E0u},
      {"option bytes", 0x1FFFF800u},
  };
  for (const auto& b : blocks) {
    const vkit::StopReport rep = read(b.base);
    if (rep.reason == vkit::StopReason::Returned) continue;  // a model answers
    EXPECT_EQ(rep.reason, vkit::StopReason::UnmodelledRegister) << b.name << ": " << rep.message;
    EXPECT_NE(rep.message.find(b.name), std::string::npos) << rep.message;
    EXPECT_NE(rep.message.find("is not modelled"), std::string::npos) << rep.message;
  }
}

TEST_F(MemoryMapTest, AnUnmodelledBlockIsNamedWithItsBaseWhereverItIsTouched) {
  const struct {
    uint32_t address;
    const char* says;
  } cases[] = {
      {0x40018000u, "4-byte read of 0x40018000: SDIO (0x40018000) is not modelled, at PC"},
      {0x40006410u, "4-byte read of 0x40006410: bxCAN (0x40006400) is not modelled, at PC"},
      {0x400077FCu, "4-byte read of 0x400077FC: DAC (0x40007400) is not modelled, at PC"},  // its last word
      {0x1FFFF800u, "the option bytes (0x1FFFF800) is not modelled"},
  };
  for (const auto& c : cases) {
    const vkit::StopReport rep = read(c.address);
    EXPECT_EQ(rep.reason, vkit::StopReason::UnmodelledRegister) << rep.message;
    EXPECT_NE(rep.message.find(c.says), std::string::npos) << rep.message;
  }
}

// Between the blocks the chip has nothing: reserved space on a mapped page has no register, and
// space outside every page is unmapped memory, as before.
TEST_F(MemoryMapTest, ReservedSpaceIsNoBlock) {
  const struct {
    uint32_t address;
    vkit::StopReason reason;
    const char* says;
  } cases[] = {
      {0x40001800u, vkit::StopReason::UnmodelledRegister, "0x40001800: no register here"},  // after TIM7
      {0x40020800u, vkit::StopReason::UnmodelledRegister, "0x40020800: no register here"},  // after DMA2
      {0x40024000u, vkit::StopReason::UnmappedMemory, "unmapped memory"},                   // after CRC's page
      {0x50000000u, vkit::StopReason::UnmappedMemory, "unmapped memory"},                   // no USB OTG on this line
  };
  for (const auto& c : cases) {
    const vkit::StopReport rep = read(c.address);
    EXPECT_EQ(rep.reason, c.reason) << rep.message;
    EXPECT_NE(rep.message.find(c.says), std::string::npos) << rep.message;
  }
}

}  // namespace
