// The list of models keeping time: only started models are visited, the earliest next event
// leads, and a reset empties the list.
#include <gtest/gtest.h>

#include "chip/timed_models.hpp"

namespace vkit {
namespace {

class Ticker : public Peripheral {
 public:
  explicit Ticker(uint64_t period) : Peripheral(0), period_(period) {}
  std::string name() const override { return "ticker"; }
  void reset() override { now_ = 0; }
  std::optional<uint32_t> read(uint32_t) override { return std::nullopt; }
  bool write(uint32_t, uint32_t) override { return false; }
  std::optional<uint32_t> peek(uint32_t) const override { return std::nullopt; }
  uint64_t next_event() const override { return (now_ / period_ + 1) * period_; }
  void advance_to(uint64_t cycle) override {
    now_ = cycle;
    ++visits;
  }
  uint64_t now_ = 0;
  int visits = 0;

 private:
  uint64_t period_;
};

TEST(TimedModels, VisitsOnlyStartedModelsAndLeadsWithTheEarliestEvent) {
  TimedModels timed;
  int changes = 0;
  timed.on_change = [&] { ++changes; };
  Ticker slow(1000), fast(300), idle(7);
  EXPECT_FALSE(timed.any());
  EXPECT_EQ(timed.next_event(), Peripheral::kNever);
  timed.start(slow);
  timed.start(fast);
  timed.start(fast);  // listed once
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(timed.next_event(), 300u);
  timed.sync(650);
  EXPECT_EQ(fast.visits, 1);
  EXPECT_EQ(slow.visits, 1);
  EXPECT_EQ(idle.visits, 0);
  EXPECT_EQ(timed.next_event(), 900u);
  timed.reset();
  EXPECT_FALSE(timed.any());
  timed.sync(2000);
  EXPECT_EQ(fast.visits, 1);
}

}  // namespace
}  // namespace vkit
