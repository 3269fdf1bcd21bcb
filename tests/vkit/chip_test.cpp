// The chip on its own: the models the memory-map table places, found by name at their table
// address, and a power-on reset that reaches every one of them.
#include <gtest/gtest.h>

#include <string>

#include "chip/chip.hpp"
#include "chip/memory_map.hpp"
#include "vkit/elf_image.hpp"

namespace {

namespace mm = vkit::memory_map;

class ChipTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    image_ = vkit::ElfImage::load(VKIT_TINY_ELF);
  }
  vkit::ElfImage image_;
};

TEST_F(ChipTest, ModelsAreFoundByNameWhereTheMapPlacesThem) {
  vkit::Chip chip(image_, {});
  const struct {
    const char* name;
    uint32_t base;
  } cases[] = {{"SPI2", mm::kSpi2}, {"DMA1", mm::kDma1}, {"RCC", mm::kRcc}, {"GPIOB", mm::kGpioA + mm::kGpioStride}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vkit::Peripheral* model = chip.model(c.name);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->base(), c.base);
    const vkit::Slot* slot = chip.map.slot(c.base);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->model, model);
  }
  EXPECT_EQ(chip.model("USART9"), nullptr);
}

TEST_F(ChipTest, ResetReturnsEveryModelToItsResetValues) {
  vkit::Chip chip(image_, {});
  ASSERT_TRUE(chip.afio.write(0x04, 0x00000100u));   // MAPR
  ASSERT_TRUE(chip.gpio('B').write(0x0C, 0x0200u));  // ODR
  chip.notes.push_back("a note");
  chip.reset_clock_tree({});
  chip.reset_models();
  EXPECT_EQ(chip.afio.peek(0x04), 0u);
  EXPECT_EQ(chip.gpio('B').peek(0x0C), 0u);
  EXPECT_TRUE(chip.notes.empty());
}

}  // namespace
