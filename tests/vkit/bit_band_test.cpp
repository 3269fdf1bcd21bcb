// The bit-band aliases: a word of the alias is one bit of SRAM or of a peripheral register, and
// an access through it reaches the register's model with its side effects.
#include <gtest/gtest.h>

#include <string>

#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kSramAlias = 0x22000000u, kPeripheralAlias = 0x42000000u;
constexpr uint32_t sram_bit(uint32_t address, unsigned bit) {
  return kSramAlias + (address - 0x20000000u) * 32 + bit * 4;
}
constexpr uint32_t peripheral_bit(uint32_t address, unsigned bit) {
  return kPeripheralAlias + (address - 0x40000000u) * 32 + bit * 4;
}
constexpr uint32_t kRccCr = 0x40021000u, kRccApb1enr = 0x4002101Cu, kRccApb2enr = 0x40021018u;
constexpr uint32_t kGpiobOdr = 0x40010C0Cu, kGpiobBsrr = 0x40010C10u;
constexpr uint32_t kSpi2Cr1 = 0x40003800u, kSpi2Sr = 0x40003808u, kSpi2Dr = 0x4000380Cu;

class BitBandTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_CHIP_ACCESS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness make() {
    vkit::Harness h(VKIT_CHIP_ACCESS_ELF);
    h.prepare_memory();
    return h;
  }
};

TEST_F(BitBandTest, AnSramBitIsOneWordOfTheAlias) {
  const struct {
    uint32_t byte;
    unsigned bit;
  } cases[] = {{0x20002000u, 0}, {0x20002000u, 7}, {0x20002002u, 5}, {0x20002003u, 7}, {0x2000BFFFu, 7}};
  for (const auto& c : cases) {
    auto h = make();
    h.write32(c.byte & ~3u, 0x5A5A5A5Au);
    const uint32_t word_bit = (c.byte & 3u) * 8 + c.bit;
    const uint32_t before = h.read32(c.byte & ~3u);
    h.call("write32", {sram_bit(c.byte, c.bit), 1u});
    EXPECT_EQ(h.read32(c.byte & ~3u), before | (1u << word_bit)) << std::hex << c.byte << " bit " << c.bit;
    EXPECT_EQ(h.call("read32", {sram_bit(c.byte, c.bit)}), 1u);
    EXPECT_EQ(h.peek(sram_bit(c.byte, c.bit)), 1u);      // as a debugger reads it
    h.call("write8", {sram_bit(c.byte, c.bit), 0xFEu});  // only bit 0 of the value counts, at any width
    EXPECT_EQ(h.read32(c.byte & ~3u), before & ~(1u << word_bit));
    EXPECT_EQ(h.call("read8", {sram_bit(c.byte, c.bit)}), 0u);
  }
}

// What the chip maker's library does: RCC's bits through the alias (0x42420060 is PLLON).
TEST_F(BitBandTest, RegisterBitsReachTheModels) {
  auto h = make();
  EXPECT_EQ(h.call("read32", {peripheral_bit(kRccCr, 0)}), 1u);  // HSION from reset
  EXPECT_EQ(h.call("read32", {peripheral_bit(kRccCr, 1)}), 1u);  // HSIRDY
  EXPECT_EQ(peripheral_bit(kRccCr, 24), 0x42420060u);
  h.call("write32", {0x42420060u, 1u});
  EXPECT_EQ(h.peek(kRccCr) & (1u << 24), 1u << 24);
  EXPECT_EQ(h.peek(0x42420060u), 1u);
  // A write-only register: the write sets the pin (the read of BSRR gives 0, so no other bit
  // is written back).
  h.call("write32", {peripheral_bit(kRccApb2enr, 3), 1u});  // GPIOB's clock
  h.call("write32", {peripheral_bit(kGpiobBsrr, 9), 1u});
  EXPECT_EQ(h.peek(kGpiobOdr), 1u << 9);
  h.call("write32", {peripheral_bit(kGpiobBsrr, 25), 1u});  // BR9
  EXPECT_EQ(h.peek(kGpiobOdr), 0u);
}

// A read through the alias is a read of the register, with its side effect: SPI2's data
// register hands over the received byte and RXNE falls.
TEST_F(BitBandTest, AReadThroughTheAliasHasTheRegistersSideEffect) {
  auto h = make();
  h.call("write32", {peripheral_bit(kRccApb1enr, 14), 1u});  // SPI2's clock
  h.call("write32", {kSpi2Cr1, 0x0347u});                    // master, software NSS, enabled
  h.call("write32", {kSpi2Dr, 0xA5u});
  for (int i = 0; i < 20 && !(h.call("read32", {kSpi2Sr}) & 1u); ++i) {
  }  // until the frame is in
  ASSERT_EQ(h.peek(kSpi2Sr) & 1u, 1u) << "RXNE";
  EXPECT_EQ(h.peek(peripheral_bit(kSpi2Sr, 0)), 1u);  // the debugger's read changes nothing
  ASSERT_EQ(h.peek(kSpi2Sr) & 1u, 1u);
  h.call("read32", {peripheral_bit(kSpi2Dr, 0)});
  EXPECT_EQ(h.peek(kSpi2Sr) & 1u, 0u) << "the DR read through the alias clears RXNE";
}

TEST_F(BitBandTest, AnAliasOfNothingStopsAsTheWordItselfWould) {
  const struct {
    uint32_t alias;
    vkit::StopReason reason;
    const char* says;
  } cases[] = {
      {peripheral_bit(0x40005400u, 3), vkit::StopReason::UnmodelledRegister, "I2C1 (0x40005400) is not modelled"},
      {peripheral_bit(0x40024000u, 0), vkit::StopReason::UnmappedMemory,
       "at 0x40024000 through the bit-band alias 0x42480000, unmapped memory"},
  };
  for (const auto& c : cases) {
    for (const char* access : {"read32", "write32"}) {
      auto h = make();
      const vkit::StopReport rep = h.try_call(access, {c.alias, 1u}, 10'000'000);
      EXPECT_EQ(rep.reason, c.reason) << access << ": " << rep.message;
      EXPECT_NE(rep.message.find(c.says), std::string::npos) << access << ": " << rep.message;
    }
  }
}

}  // namespace
