// The board end to end on the tiny test image: calls, stop reports, fast-forwarding, the
// panel's wiring and the optional checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include "board/board.hpp"
#include "vkit/error.hpp"
#include "vkit/harness.hpp"

namespace {

class BoardTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  }
  static vkit::Harness make(vkit::Options o = {}) {
    vkit::Harness h(VKIT_TINY_ELF, o);
    h.prepare_memory();
    return h;
  }
};

TEST_F(BoardTest, CallPassesFourRegisterAndStackArgumentsAndReturnsR0) {
  auto h = make();
  EXPECT_EQ(h.call("add5", {1, 2, 3, 4, 5}), 1u + 4 + 9 + 16 + 25);
  EXPECT_EQ(h.call("get_counter"), 7u);  // .data copied, .bss zeroed
  h.set_value("zeroed", 5);
  EXPECT_EQ(h.call("get_counter"), 12u);
  EXPECT_EQ(h.value_of("counter"), 7u);
}

struct StopCase {
  const char* name;
  const char* function;
  vkit::StopReason reason;
  const char* says;  // part of the message
};

class StopTest : public BoardTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, EndsWithAReportAndNeverHangs) {
  const auto& c = GetParam();
  auto h = make();
  const vkit::StopReport rep = h.try_call(c.function, {}, 10'000'000);
  EXPECT_EQ(rep.reason, c.reason) << rep.message;
  EXPECT_NE(rep.message.find(c.says), std::string::npos) << rep.message;
  EXPECT_NE(rep.message.find("PC 0x"), std::string::npos) << rep.message;
  EXPECT_THROW(h.call("add5", {}), vkit::RunError);  // the board stays stopped
  h.reset();
  h.prepare_memory();
  EXPECT_EQ(h.call("get_counter"), 7u);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopTest,
    testing::Values(
        StopCase{"endless_loop", "spin", vkit::StopReason::EndlessLoop, "endless loop at PC"},
        StopCase{"unmapped", "read_unmapped", vkit::StopReason::UnmappedMemory,
                 "4-byte read at 0x60000000, unmapped memory"},
        StopCase{"unmodelled", "read_dac", vkit::StopReason::UnmodelledRegister, "0x40007400"},
        StopCase{"undefined", "undefined", vkit::StopReason::Fault, "HardFault_Handler (usage fault escalated)"},
        StopCase{"systick_interrupt", "enable_systick_irq", vkit::StopReason::Interrupt, "Default_Handler"}),
    [](const auto& info) { return std::string(info.param.name); });

// The usage faults the core raises before an instruction runs, reported as the others are:
// what, the PC and its function, and the handler the chip entered (an endless loop here).
struct UsageFaultCase {
  const char* name;
  uint32_t ccr, shcsr;
  const char* function;
  std::vector<uint32_t> args;
  const char* says;  // nullptr: the call returns
};

class UsageFaultTest : public BoardTest, public testing::WithParamInterface<UsageFaultCase> {};

TEST_P(UsageFaultTest, StopsBeforeTheInstructionWithItsHandler) {
  const auto& c = GetParam();
  auto h = make();
  h.call("set_ccr", {c.ccr});
  h.call("set_shcsr", {c.shcsr});
  const vkit::StopReport rep = h.try_call(c.function, c.args, 10'000);
  if (!c.says) {
    EXPECT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
    return;
  }
  EXPECT_EQ(rep.reason, vkit::StopReason::Fault);
  EXPECT_NE(rep.message.find(c.says), std::string::npos) << rep.message;
  EXPECT_NE(rep.message.find(std::string(") at PC 0x") + "0800"), std::string::npos) << rep.message;
  EXPECT_NE(rep.message.find(std::string("in ") + c.function + ";"), std::string::npos) << rep.message;
  EXPECT_EQ(rep.function, c.function);
  EXPECT_EQ(rep.pc & 1u, 0u);
}

constexpr uint32_t kUnalignTrp = 1u << 3, kDiv0Trp = 1u << 4, kUsgFaultEna = 1u << 18;
const char* const kEscalated = "the chip entered the HardFault handler HardFault_Handler (usage fault escalated)";

INSTANTIATE_TEST_SUITE_P(
    Faults, UsageFaultTest,
    testing::Values(
        UsageFaultCase{
            "ldm", 0, 0, "load_multiple", {0x20000102}, "unaligned LDM of 0x20000102 (UsageFault, UNALIGNED)"},
        UsageFaultCase{"ldm_escalates", 0, 0, "load_multiple", {0x20000102}, kEscalated},
        UsageFaultCase{
            "ldm_enabled", 0, kUsgFaultEna, "load_multiple", {0x20000102}, "(UsageFault, UNALIGNED) at PC 0x08"},
        UsageFaultCase{"ldm_aligned", kUnalignTrp, 0, "load_multiple", {0x20000100}, nullptr},
        UsageFaultCase{"ldrd", 0, 0, "load_double", {0x20000101}, "unaligned LDRD of 0x20000105"},
        UsageFaultCase{"ldrex", 0, 0, "load_exclusive", {0x20000102}, "unaligned LDREX of 0x20000102"},
        UsageFaultCase{"strex", 0, 0, "store_exclusive", {0x20000103}, "unaligned STREX of 0x20000103"},
        UsageFaultCase{"ldr_allowed", 0, 0, "read_flash", {0x20000101}, nullptr},
        UsageFaultCase{"ldr_trapped",
                       kUnalignTrp,
                       0,
                       "read_flash",
                       {0x20000101},
                       "unaligned LDR of 0x20000101 (UsageFault, UNALIGNED: CCR.UNALIGN_TRP is set)"},
        UsageFaultCase{"ldrh_trapped", kUnalignTrp, 0, "load_half", {0x20000103}, "unaligned LDRH of 0x20000103"},
        UsageFaultCase{"ldrh_aligned", kUnalignTrp, 0, "load_half", {0x20000102}, nullptr},
        UsageFaultCase{"it_condition_fails", kUnalignTrp, 0, "load_when", {0x20000101, 0}, nullptr},
        UsageFaultCase{
            "it_condition_passes", kUnalignTrp, 0, "load_when", {0x20000101, 1}, "unaligned LDR of 0x20000101"},
        UsageFaultCase{"sdiv_by_zero_allowed", 0, 0, "divide", {7, 0}, nullptr},
        UsageFaultCase{"sdiv_by_zero",
                       kDiv0Trp,
                       0,
                       "divide",
                       {7, 0},
                       "SDIV by zero (UsageFault, DIVBYZERO: CCR.DIV_0_TRP is set)"},
        UsageFaultCase{"udiv_by_zero", kDiv0Trp | kUnalignTrp, 0, "divide_unsigned", {7, 0}, "UDIV by zero"},
        UsageFaultCase{"udiv_by_two", kDiv0Trp, 0, "divide_unsigned", {7, 2}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoardTest, UsageFaultHandlerIsNamedWhenEnabled) {
  auto h = make();
  h.call("set_shcsr", {kUsgFaultEna});
  const auto rep = h.try_call("load_double", {0x20000102}, 10'000);
  EXPECT_NE(rep.message.find("the chip entered the UsageFault handler Default_Handler"), std::string::npos)
      << rep.message;
  EXPECT_EQ(rep.message.find("escalated"), std::string::npos) << rep.message;
}

// Clearing the trap bit again lets the same instruction run.
TEST_F(BoardTest, UnalignTrapFollowsCcr) {
  auto h = make();
  h.set_value("zeroed", 0);
  h.call("set_ccr", {kUnalignTrp});
  h.call("set_ccr", {0});
  EXPECT_EQ(h.try_call("read_flash", {0x20000101}, 10'000).reason, vkit::StopReason::Returned);
}

// Straight-line code that reads SysTick CTRL twice, across a block boundary, is no poll loop:
// fast-forwarding leaves it alone (it once jumped to the end of the budget).
TEST_F(BoardTest, TwoReadsInTwoBlocksAreNoPollLoop) {
  auto cycles = [](bool ff) {
    vkit::Options o;
    o.fast_forward = ff;
    auto h = make(o);
    const auto rep = h.try_call("read_ctrl_twice", {}, 1'000'000);
    EXPECT_EQ(rep.reason, vkit::StopReason::Returned) << rep.message;
    return h.cycles();
  };
  const uint64_t plain = cycles(false);
  EXPECT_LT(plain, 100u);
  EXPECT_EQ(cycles(true), plain);
}

// With code hooks in place (the reset path's LDM has a usage check) a run cut into slices ends
// where one run ends: each slice goes on from where the last one stopped.
TEST_F(BoardTest, SlicedRunEndsWhereOneRunEnds) {
  auto run = [](int slices) {
    vkit::Harness h(VKIT_TINY_ELF);
    for (int i = 0; i < slices; ++i) EXPECT_EQ(h.run_for(0.6 / slices).reason, vkit::StopReason::TimeLimit);
    return std::make_tuple(h.cycles(), h.trace().size(), h.trace().back().cycle, h.screen());
  };
  const auto whole = run(1);
  const auto sliced = run(60);
  EXPECT_EQ(std::get<1>(sliced), std::get<1>(whole));
  EXPECT_EQ(std::get<2>(sliced), std::get<2>(whole));
  EXPECT_TRUE(std::get<3>(sliced) == std::get<3>(whole));
}

// An exception from a callback (an output that fails) stops the run at once: the run throws it
// after, reports a host error, and the board stays stopped.
TEST_F(BoardTest, CallbackErrorStopsTheRunAtOnceAndComesOutAfterIt) {
  auto h = make();
  h.reset();
  int bytes = 0;
  h.board().on_byte = [&](const vkit::TraceEntry&) {
    if (++bytes == 3) throw vkit::OutputError("cannot write the trace: disk full");
  };
  EXPECT_THROW(h.board().run_for_ns(1'000'000'000), vkit::OutputError);
  EXPECT_EQ(bytes, 3);
  EXPECT_LT(h.board().clock().now_ns(), 200'000'000u);  // the first bytes come at about 10 ms
  EXPECT_TRUE(h.board().halted());
  EXPECT_EQ(h.board().last_stop().reason, vkit::StopReason::HostError);
  EXPECT_EQ(h.board().last_stop().message, "cannot write the trace: disk full");
}

// A read no model serves stops the run and says which of the two it is: a register of the chip
// the kit leaves out, or an address where the chip has none.
TEST_F(BoardTest, AReadNoModelServesSaysWhetherTheChipHasARegisterThere) {
  const struct {
    uint32_t address;
    const char* says;
  } cases[] = {
      {0x40007400u, "4-byte read of 0x40007400: DAC (0x40007400) is not modelled, at PC"},
      {0x40022004u, "FLASH offset 0x00000004 (0x40022004): not modelled"},    // KEYR
      {0x40021028u, "RCC offset 0x00000028 (0x40021028): no register here"},  // past CSR
      {0xE000E020u, "0xE000E020: no register here"},                          // between SysTick and the NVIC
      {0x40021400u, "0x40021400: no register here"},                          // past the RCC block
      {0xE000ED94u, "0xE000ED94: MPU (0xE000ED90) is not modelled"},
  };
  for (const auto& c : cases) {
    auto h = make();
    const vkit::StopReport rep = h.try_call("read_flash", {c.address}, 10'000'000);
    EXPECT_EQ(rep.reason, vkit::StopReason::UnmodelledRegister) << std::hex << c.address << ": " << rep.message;
    EXPECT_NE(rep.message.find(c.says), std::string::npos) << rep.message;
  }
}

TEST_F(BoardTest, NoCrystalNamesTheHseLoop) {
  vkit::Options o;
  o.no_crystal = true;
  auto h = make(o);
  const auto rep = h.try_call("no_crystal_start", {}, 10'000'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::NoCrystal);
  EXPECT_EQ(rep.message, "no crystal: HSE never became ready, firmware stopped in no_crystal_start");
}

TEST_F(BoardTest, ACallThatNeverReturnsSpendsItsBudget) {
  auto h = make();
  h.call("link_init");
  // A wait of about 16.7 M ticks with a budget of a tenth of it.
  const uint64_t t0 = h.cycles();
  const auto rep = h.try_call("wait_ticks", {0xFFFFFF}, 13'000'000);
  EXPECT_EQ(rep.reason, vkit::StopReason::CycleBudget);
  EXPECT_LE(h.cycles() - t0, 13'000'000u + 100);
  EXPECT_NE(rep.message.find("in wait_ticks"), std::string::npos) << rep.message;
}

TEST_F(BoardTest, ByteOnAnUnclockedSpiNeverCompletesAndSaysWhy) {
  auto h = make();
  const auto rep = h.try_call("send", {0x2C, 0}, 720'000'000);  // ten virtual seconds at 72 MHz
  EXPECT_EQ(rep.reason, vkit::StopReason::CycleBudget);
  EXPECT_NE(rep.message.find("SPI2 is polled"), std::string::npos) << rep.message;
  // GPIOB's clock is off too: the register-select write was lost as well.
  ASSERT_EQ(h.board().notes().size(), 2u);
  EXPECT_EQ(h.board().notes()[0].rfind("GPIOB accessed while its clock is off", 0), 0u) << h.board().notes()[0];
  EXPECT_EQ(h.board().notes()[1].rfind("SPI2 accessed while its clock is off", 0), 0u) << h.board().notes()[1];
  EXPECT_EQ(h.bytes_sent(), 0u);
}

TEST_F(BoardTest, WaitLastsLoadPlusOneTicks) {
  auto h = make();
  h.call("wait_ticks", {9'000'000});
  ASSERT_EQ(h.waits().size(), 1u);
  EXPECT_EQ(h.waits()[0].load, 9'000'000u);
  EXPECT_EQ(h.waits()[0].ticks_to_flag, 9'000'001u);
  EXPECT_TRUE(h.waits()[0].finished);
  EXPECT_EQ(h.peek(0xE000E010), 0u);  // CTRL and VAL 0 after the wait
  EXPECT_EQ(h.peek(0xE000E018), 0u);
}

// Fast-forwarding changes nothing: the same bytes at the same cycles, the same end time.
TEST_F(BoardTest, FastForwardChangesNothingObservable) {
  auto run = [](bool ff) {
    vkit::Options o;
    o.fast_forward = ff;
    vkit::Harness h(VKIT_TINY_ELF, o);
    h.run_for(0.9);
    return std::make_tuple(h.cycles(), h.trace().size(), h.trace().back().cycle, h.screen(), h.systick_ticks());
  };
  const auto fast = run(true);
  const auto slow = run(false);
  EXPECT_EQ(std::get<0>(fast), std::get<0>(slow));
  EXPECT_EQ(std::get<1>(fast), std::get<1>(slow));
  EXPECT_EQ(std::get<2>(fast), std::get<2>(slow));
  EXPECT_TRUE(std::get<3>(fast) == std::get<3>(slow));
  EXPECT_EQ(std::get<4>(fast), std::get<4>(slow));
}

// A call cut short by its budget while it polls ends on the same cycle with the shortcut as
// without: during a byte (the budget ending before or after the byte's end, or inside the poll's
// own block) and on an unclocked SPI2 that can never change.
TEST_F(BoardTest, FastForwardEndsACallCutShortWhereThePlainRunEndsIt) {
  auto end_of = [](bool ff, bool clocked, uint64_t budget) {
    vkit::Options o;
    o.fast_forward = ff;
    auto h = make(o);
    if (clocked) {
      h.call("link_init");
      h.call("send", {0x2C, 0});
    }
    const auto rep = h.try_call("send", {0x2C, 0}, budget);
    return std::make_pair(rep.reason, h.cycles());
  };
  for (uint64_t budget = 1; budget <= 40; ++budget)
    EXPECT_EQ(end_of(true, true, budget), end_of(false, true, budget)) << "budget " << budget;
  for (uint64_t budget : {100'000u, 100'001u, 100'002u, 100'003u}) {
    const auto fast = end_of(true, false, budget);
    EXPECT_EQ(fast.first, vkit::StopReason::CycleBudget);
    EXPECT_EQ(fast, end_of(false, false, budget)) << "budget " << budget;
  }
}

// The same on the firmware image, where the shortcut does most of its work: a full-panel clear
// (an SPI status wait per byte), the start of the demo (SysTick waits, drawing), and the
// streamed drawers, whose waits on SPI status (room in the buffer, the last frame out) follow
// the byte writers' waits on the same register with the same value.
TEST(FirmwareFastForward, ChangesNothingObservable) {
  if (!std::filesystem::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " KIT_FIRMWARE_ELF;
  struct Run {
    uint64_t cycles, ticks;
    std::vector<std::tuple<uint64_t, bool, uint8_t, bool>> trace;
    vkit::Image screen;
  };
  auto observe = [](vkit::Harness& h) {
    Run r{h.cycles(), h.systick_ticks(), {}, h.screen()};
    for (const auto& e : h.trace()) r.trace.emplace_back(e.cycle, e.is_data, e.byte, e.selected);
    return r;
  };
  auto clear = [&](bool ff) {
    vkit::Options o;
    o.fast_forward = ff;
    vkit::Harness h(KIT_FIRMWARE_ELF, o);
    h.prepare_memory();
    h.call("SystemInit");
    h.call("delay_init", {72});
    h.call("Lcd_Init");
    h.call("Lcd_Clear", {0x1234});
    h.call("delay_ms", {3});
    h.call("Lcd_Clear", {0xFFFF});
    return observe(h);
  };
  auto demo = [&](bool ff) {
    vkit::Options o;
    o.fast_forward = ff;
    vkit::Harness h(KIT_FIRMWARE_ELF, o);
    EXPECT_EQ(h.run_for(1.5).reason, vkit::StopReason::TimeLimit);
    return observe(h);
  };
  auto streamed = [&](bool ff) {
    vkit::Options o;
    o.fast_forward = ff;
    vkit::Harness h(KIT_FIRMWARE_ELF, o);
    h.prepare_memory();
    h.call("SystemInit");
    h.call("delay_init", {72});
    h.call("Lcd_Init");
    h.call("Lcd_Clear_Fast", {0x1234});
    h.write_bytes(0x20001000, {'A', 'B', 0});
    h.call("Gui_DrawFont_GBK16_Fast", {0, 0, 0xF800, 0x001F, 0x20001000});
    h.call("Gui_DrawPoint", {5, 40, 0x07E0});
    h.call("Gui_DrawFont_GBK16_Fast", {0, 20, 0xF800, 0xF800, 0x20001000});
    h.call("Lcd_SetWindow", {0, 60, 239, 319});
    h.call("Lcd_Fill", {0x07E0, 20});
    return observe(h);
  };
  for (auto& run :
       {std::function<Run(bool)>(clear), std::function<Run(bool)>(demo), std::function<Run(bool)>(streamed)}) {
    const Run fast = run(true), slow = run(false);
    EXPECT_EQ(fast.cycles, slow.cycles);
    EXPECT_EQ(fast.ticks, slow.ticks);
    EXPECT_GT(fast.trace.size(), 150'000u);
    EXPECT_TRUE(fast.trace == slow.trace);
    EXPECT_TRUE(fast.screen == slow.screen);
  }
}

// Runs cut short a few cycles at a time through code whose instructions carry usage checks
// (the firmware's pushes), translated with their hooks in the demo's first cycle: each run ends
// before a block, and the next goes on from there.
TEST(FirmwareRuns, AShortRunEndsBeforeABlockAndTheNextGoesOnFromThere) {
  if (!std::filesystem::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " KIT_FIRMWARE_ELF;
  vkit::Options o;
  o.record_trace = false;
  vkit::Harness h(KIT_FIRMWARE_ELF, o);
  ASSERT_EQ(h.run_until("Lcd_Init").reason, vkit::StopReason::ReachedSymbol);
  ASSERT_EQ(h.run_for(1e-6).reason, vkit::StopReason::TimeLimit);
  ASSERT_EQ(h.run_until("Lcd_Init").reason, vkit::StopReason::ReachedSymbol);  // the second cycle
  for (int i = 0; i < 40; ++i) {
    const vkit::StopReport r = h.run_for(15e-9);
    ASSERT_EQ(r.reason, vkit::StopReason::TimeLimit) << r.message;
    ASSERT_EQ(h.pc(), r.pc) << "run " << i;
  }
}

TEST_F(BoardTest, SameImageSameTraceEveryRun) {
  vkit::Harness a(VKIT_TINY_ELF), b(VKIT_TINY_ELF);
  a.run_for(1.5);
  b.run_for(1.5);
  ASSERT_EQ(a.trace().size(), b.trace().size());
  for (size_t i = 0; i < a.trace().size(); ++i) {
    ASSERT_EQ(a.trace()[i].cycle, b.trace()[i].cycle);
    ASSERT_EQ(a.trace()[i].byte, b.trace()[i].byte);
  }
}

TEST_F(BoardTest, ResetPathDrivesThePanelThroughTheWiring) {
  vkit::Harness h(VKIT_TINY_ELF);
  const auto rep = h.run_for(0.5);
  EXPECT_EQ(rep.reason, vkit::StopReason::TimeLimit);
  EXPECT_NEAR(h.seconds(), 0.5, 1e-6);
  EXPECT_EQ(h.pin(10).mode, vkit::PinMode::OutputPushPull);
  EXPECT_EQ(h.pin(13).mode, vkit::PinMode::AltPushPull);
  EXPECT_TRUE(h.panel().backlight());
  EXPECT_TRUE(h.panel().shows_picture());
  EXPECT_EQ(h.panel().madctl(), 0x48);
  EXPECT_EQ(h.panel().pixel(0, 0), 0xF800);
  EXPECT_EQ(h.screen().at(0, 0), 0xFF0000u);
  // draw_point's nine bytes with their register-select levels.
  std::vector<std::pair<bool, uint8_t>> first;
  for (const auto& e : h.trace()) {
    if (first.size() == 0 && e.byte != 0x2A) continue;
    first.emplace_back(e.is_data, e.byte);
    if (first.size() == 9) break;
  }
  const std::vector<std::pair<bool, uint8_t>> expected = {{false, 0x2A}, {true, 0},    {true, 0},
                                                          {false, 0x2B}, {true, 0},    {true, 0},
                                                          {false, 0x2C}, {true, 0xF8}, {true, 0x00}};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(h.hclk_hz(), 8'000'000u);
}

TEST_F(BoardTest, SpiByteTakesEightPrescaledPeripheralClocks) {
  auto h = make();
  h.call("link_init");
  h.clear_trace();
  const uint64_t t0 = h.cycles();
  h.call("send", {0x2C, 0});
  ASSERT_EQ(h.trace().size(), 1u);
  // 8 MHz core, APB1 undivided, prescaler 2: 16 core cycles from the DR write, after the
  // function's own cycles up to it.
  EXPECT_GE(h.trace()[0].cycle - t0, 16u);
  EXPECT_LT(h.trace()[0].cycle - t0, 64u);
  EXPECT_FALSE(h.trace()[0].is_data);
  EXPECT_TRUE(h.trace()[0].selected);
}

TEST_F(BoardTest, FlashReadsOutsideTheImageAreFlaggedWhenAsked) {
  vkit::Options o;
  o.flag_flash_reads_outside_image = true;
  auto h = make(o);
  const uint32_t inside = h.address_of("add5");
  EXPECT_EQ(h.call("read_flash", {inside}), h.read32(inside));
  const auto rep = h.try_call("read_flash", {0x08010000});
  EXPECT_EQ(rep.reason, vkit::StopReason::FlashReadOutsideImage);
  EXPECT_NE(rep.message.find("0x08010000"), std::string::npos) << rep.message;
  // Without the option, erased flash reads as ones.
  auto plain = make();
  EXPECT_EQ(plain.call("read_flash", {0x08010000}), 0xFFFFFFFFu);
}

TEST_F(BoardTest, RunUntilStopsAtTheSymbol) {
  vkit::Harness h(VKIT_TINY_ELF);
  const auto rep = h.run_until("panel_on");
  EXPECT_EQ(rep.reason, vkit::StopReason::ReachedSymbol);
  EXPECT_EQ(h.pc(), h.address_of("panel_on"));
  EXPECT_EQ(h.peek(0x40003800), 0x0347u);  // link_init ran before
}

}  // namespace
