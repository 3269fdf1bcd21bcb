// The clock set-up on boards whose crystals start at different speeds: every crystal that
// starts within 20 ms is waited for and the boot continues exactly as on any other board; a
// board without one stops in the clock set-up, silent, well within 100 ms.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include <board/board.hpp>
#include <vkit/harness.hpp>

namespace {

constexpr uint64_t kMs = 1'000'000;

vkit::Options crystal(uint64_t startup_ns) {
  vkit::Options o;
  o.hse_startup_ns = startup_ns;
  return o;
}

// What the panel received, without the times.
std::vector<std::pair<bool, uint8_t>> bytes_of(const vkit::Harness& h) {
  std::vector<std::pair<bool, uint8_t>> out;
  for (const auto& e : h.trace()) out.emplace_back(e.is_data, e.byte);
  return out;
}

class CrystalStartUp : public testing::TestWithParam<uint64_t> {};

TEST_P(CrystalStartUp, BootsToTheFirstScreen) {
  vkit::Harness h(KIT_FIRMWARE_ELF, crystal(GetParam()));
  const auto stop = h.run_until("Color_Test", 3.0);  // the main menu is on the panel
  ASSERT_EQ(stop.reason, vkit::StopReason::ReachedSymbol) << stop.message;
  EXPECT_EQ(h.hclk_hz(), 72'000'000u);
  EXPECT_TRUE(h.panel().shows_picture());
  EXPECT_GT(h.bytes_sent(), 150'000u);
}

INSTANTIATE_TEST_SUITE_P(Boards, CrystalStartUp, testing::Values(kMs / 2, 2 * kMs, 5 * kMs, 20 * kMs),
                         [](const auto& info) { return std::to_string(info.param / 1000) + "us"; });

TEST(CrystalStartUpTest, ASlowCrystalDelaysTheBootAndChangesNothingOnTheBus) {
  vkit::Harness quick(KIT_FIRMWARE_ELF, crystal(kMs / 2)), slow(KIT_FIRMWARE_ELF, crystal(20 * kMs));
  for (auto* h : {&quick, &slow}) ASSERT_TRUE(h->run_until("Color_Test", 3.0).ok());
  EXPECT_TRUE(bytes_of(quick) == bytes_of(slow));
  EXPECT_TRUE(quick.screen() == slow.screen());
  // The first byte comes later by the crystal's extra start-up, within a few polls of it.
  const auto first_ns = [](const vkit::Harness& h) { return h.board().clock().ns_at(h.trace().front().cycle); };
  const int64_t later = static_cast<int64_t>(first_ns(slow) - first_ns(quick));
  EXPECT_NEAR(later, static_cast<int64_t>(19.5 * kMs), 10'000);
}

TEST(CrystalStartUpTest, WithoutACrystalTheClockSetUpStopsSilentWithinItsBound) {
  vkit::Options o;
  o.no_crystal = true;
  vkit::Harness h(KIT_FIRMWARE_ELF, o);
  const auto stop = h.run_for(2.0);
  EXPECT_EQ(stop.reason, vkit::StopReason::NoCrystal) << stop.message;
  EXPECT_EQ(stop.function, "SystemInit");
  EXPECT_LT(h.time_ns(), 100 * kMs);
  EXPECT_GT(h.time_ns(), 20 * kMs) << "gave up before a slow crystal could start";
  EXPECT_EQ(h.bytes_sent(), 0u);
  EXPECT_EQ(h.hclk_hz(), 8'000'000u);
  EXPECT_EQ(h.peek(0xE000E010), 0u) << "SysTick left off";
}

}  // namespace
