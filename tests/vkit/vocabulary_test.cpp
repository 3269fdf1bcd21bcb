// The firmware's platform layer and the kit's models each write the chip's and the panel's
// numbers from the documents; here both are compiled side by side and must agree.
// The kit's headers come first: the firmware's name its register blocks with macros
// (SysTick, RCC, SPI2, ...) that would rename the kit's classes.
#include <gtest/gtest.h>

#include <cstddef>

#include <vkit/ili9341_commands.hpp>
#include <chip/memory_map.hpp>
#include <parts/panel_wiring.hpp>
#include <chip/system/rcc.hpp>
#include <chip/io/spi.hpp>
#include <chip/cortex/systick.hpp>

// The kit's SysTick offsets, taken before the firmware's SysTick macro hides the class.
namespace kit_systick {
constexpr uint32_t CTRL = vkit::SysTick::CTRL, LOAD = vkit::SysTick::LOAD, VAL = vkit::SysTick::VAL;
}

#include "LCD_Config.h"
#include "core_m3.h"
#include "ili9341_commands.h"
#include "memory_map.h"
#include "rcc.h"
#include "spi.h"

namespace {

namespace kit = vkit;

// Register offsets: the firmware's block layouts against the models' offset enums.
static_assert(offsetof(SPI_TypeDef, CR1) == kit::Spi::CR1 && offsetof(SPI_TypeDef, CR2) == kit::Spi::CR2 &&
              offsetof(SPI_TypeDef, SR) == kit::Spi::SR && offsetof(SPI_TypeDef, DR) == kit::Spi::DR &&
              offsetof(SPI_TypeDef, CRCPR) == kit::Spi::CRCPR && offsetof(SPI_TypeDef, I2SPR) == kit::Spi::I2SPR);
static_assert(offsetof(RCC_TypeDef, CR) == kit::Rcc::CR && offsetof(RCC_TypeDef, CFGR) == kit::Rcc::CFGR &&
              offsetof(RCC_TypeDef, CIR) == kit::Rcc::CIR && offsetof(RCC_TypeDef, APB2ENR) == kit::Rcc::APB2ENR &&
              offsetof(RCC_TypeDef, APB1ENR) == kit::Rcc::APB1ENR && offsetof(RCC_TypeDef, CSR) == kit::Rcc::CSR);
static_assert(offsetof(SysTick_TypeDef, CTRL) == kit_systick::CTRL &&
              offsetof(SysTick_TypeDef, LOAD) == kit_systick::LOAD &&
              offsetof(SysTick_TypeDef, VAL) == kit_systick::VAL);

// Where the blocks are.
static_assert(memory_map::kFlash == kit::memory_map::kFlashBase && memory_map::kSram == kit::memory_map::kSramBase);
static_assert(memory_map::kSpi2 == kit::memory_map::kSpi2 && memory_map::kAfio == kit::memory_map::kAfio &&
              memory_map::kGpioA == kit::memory_map::kGpioA &&
              memory_map::kGpioPortStride == kit::memory_map::kGpioStride &&
              memory_map::kRcc == kit::memory_map::kRcc &&
              memory_map::kFlashInterface == kit::memory_map::kFlashInterface &&
              memory_map::kSysTick == kit::memory_map::kSysTick && memory_map::kScb == kit::memory_map::kScb);

// Register bits.
static_assert(spi::cr1::CPHA == kit::spi::cr1::CPHA && spi::cr1::CPOL == kit::spi::cr1::CPOL &&
              spi::cr1::MSTR == kit::spi::cr1::MSTR && spi::cr1::BR == kit::spi::cr1::BR &&
              spi::cr1::SPE == kit::spi::cr1::SPE && spi::cr1::LSBFIRST == kit::spi::cr1::LSBFIRST &&
              spi::cr1::SSI == kit::spi::cr1::SSI && spi::cr1::SSM == kit::spi::cr1::SSM &&
              spi::cr1::DFF == kit::spi::cr1::DFF);
static_assert(spi::sr::TXE == kit::spi::sr::TXE && spi::sr::RXNE == kit::spi::sr::RXNE);
static_assert(rcc::cr::HSION == kit::rcc::cr::HSION && rcc::cr::HSEON == kit::rcc::cr::HSEON &&
              rcc::cr::HSERDY == kit::rcc::cr::HSERDY && rcc::cr::HSEBYP == kit::rcc::cr::HSEBYP &&
              rcc::cr::CSSON == kit::rcc::cr::CSSON && rcc::cr::PLLON == kit::rcc::cr::PLLON &&
              rcc::cr::PLLRDY == kit::rcc::cr::PLLRDY);
static_assert(rcc::cfgr::SW == kit::rcc::cfgr::SW && rcc::cfgr::SWS == kit::rcc::cfgr::SWS &&
              rcc::cfgr::HPRE == kit::rcc::cfgr::HPRE && rcc::cfgr::PPRE1 == kit::rcc::cfgr::PPRE1 &&
              rcc::cfgr::PPRE2 == kit::rcc::cfgr::PPRE2 && rcc::cfgr::PLLSRC == kit::rcc::cfgr::PLLSRC &&
              rcc::cfgr::PLLXTPRE == kit::rcc::cfgr::PLLXTPRE && rcc::cfgr::PLLMUL == kit::rcc::cfgr::PLLMUL);
static_assert(rcc::cfgr::SW_PLL == kit::rcc::cfgr::SW_PLL && rcc::cfgr::SWS_PLL == kit::rcc::cfgr::SW_PLL << 2);
static_assert(rcc::apb2enr::AFIOEN == kit::rcc::apb2enr::AFIOEN && rcc::apb2enr::IOPAEN == kit::rcc::apb2enr::IOPAEN &&
              rcc::apb2enr::IOPBEN == kit::rcc::apb2enr::IOPBEN && rcc::apb2enr::IOPCEN == kit::rcc::apb2enr::IOPCEN &&
              rcc::apb1enr::SPI2EN == kit::rcc::apb1enr::SPI2EN);
static_assert(systick::ctrl::ENABLE == kit::systick::ctrl::ENABLE &&
              systick::ctrl::TICKINT == kit::systick::ctrl::TICKINT &&
              systick::ctrl::CLKSOURCE == kit::systick::ctrl::CLKSOURCE &&
              systick::ctrl::COUNTFLAG == kit::systick::ctrl::COUNTFLAG &&
              systick::load::RELOAD == kit::systick::load::RELOAD);

// The panel module's lines.
static_assert(LCD_LED == 1u << kit::PanelWiring::kLcdLed && LCD_RS == 1u << kit::PanelWiring::kLcdRs &&
              LCD_CS == 1u << kit::PanelWiring::kLcdCs && LCD_RST == 1u << kit::PanelWiring::kLcdRst &&
              LCD_SCL == 1u << kit::PanelWiring::kLcdScl && LCD_SDO == 1u << kit::PanelWiring::kLcdSdo &&
              LCD_SDA == 1u << kit::PanelWiring::kLcdSda);

// Memory Access Control and Pixel Format Set.
static_assert(kMadctlMx == static_cast<u8>(kit::Madctl::MX) && kMadctlBgr == static_cast<u8>(kit::Madctl::BGR));
static_assert(kit::mcu_format(kPixelFormat16Bit) == kit::PixelFormat::Bits16);

// Every command the firmware names is the kit's command of that name, with the same code.
#define SAME_COMMAND(name) \
  { to_byte(::Ili9341Command::name), static_cast<uint8_t>(kit::Ili9341Command::name), #name }
struct Pair {
  uint8_t firmware, kit;
  const char* name;
};
constexpr Pair kCommands[] = {
    SAME_COMMAND(SoftwareReset),
    SAME_COMMAND(SleepIn),
    SAME_COMMAND(SleepOut),
    SAME_COMMAND(GammaSet),
    SAME_COMMAND(DisplayOff),
    SAME_COMMAND(DisplayOn),
    SAME_COMMAND(ColumnAddressSet),
    SAME_COMMAND(PageAddressSet),
    SAME_COMMAND(MemoryWrite),
    SAME_COMMAND(MemoryRead),
    SAME_COMMAND(MemoryAccessControl),
    SAME_COMMAND(PixelFormatSet),
    SAME_COMMAND(WriteMemoryContinue),
    SAME_COMMAND(FrameRateControlNormal),
    SAME_COMMAND(DisplayFunctionControl),
    SAME_COMMAND(PowerControl1),
    SAME_COMMAND(PowerControl2),
    SAME_COMMAND(VcomControl1),
    SAME_COMMAND(VcomControl2),
    SAME_COMMAND(PowerControlA),
    SAME_COMMAND(PowerControlB),
    SAME_COMMAND(PositiveGammaCorrection),
    SAME_COMMAND(NegativeGammaCorrection),
    SAME_COMMAND(DriverTimingControlA),
    SAME_COMMAND(DriverTimingControlB),
    SAME_COMMAND(PowerOnSequenceControl),
    SAME_COMMAND(Enable3Gamma),
    SAME_COMMAND(PumpRatioControl),
};
#undef SAME_COMMAND

TEST(Vocabulary, EveryFirmwareCommandIsInTheKitsTableWithItsCode) {
  for (const Pair& c : kCommands) {
    EXPECT_EQ(c.firmware, c.kit) << c.name;
    const kit::CommandInfo* info = kit::command_info(c.firmware);
    ASSERT_NE(info, nullptr) << c.name << " is missing from the kit's command table";
    EXPECT_EQ(static_cast<uint8_t>(info->code), c.firmware) << c.name;
  }
}

}  // namespace
