// Debugging the tiny image on the board: breakpoints stop before their instruction and let a
// resume pass, a step runs one instruction, watchpoints on registers and SRAM stop after the
// access and name the instruction that made it, and the debugger's reads of SPI2 change
// nothing the firmware will see.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "board/board.hpp"
#include "debug/board_debug_target.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint32_t kGpioBBsrr = 0x40010C10, kSpi2Sr = 0x40003808, kSpi2Dr = 0x4000380C;
constexpr uint64_t kSecond = 1'000'000'000;

class BoardDebugTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    h_ = std::make_unique<vkit::Harness>(VKIT_TINY_ELF);
  }
  vkit::Board& board() { return h_->board(); }
  // Length of the Thumb instruction at `address`.
  uint32_t length_at(uint32_t address) {
    uint16_t hw = 0;
    board().read_memory(address, &hw, 2);
    return (hw >> 11) >= 0x1D ? 4 : 2;
  }
  std::unique_ptr<vkit::Harness> h_;
};

TEST_F(BoardDebugTest, ABreakpointStopsBeforeItsInstructionAndAResumePassesIt) {
  const uint32_t send = h_->address_of("send");
  board().add_breakpoint(send);
  vkit::StopReport r = board().run_for_ns(kSecond);
  ASSERT_EQ(r.reason, vkit::StopReason::Breakpoint) << r.message;
  EXPECT_EQ(r.pc, send);
  EXPECT_EQ(board().reg(15), send);
  const uint64_t bytes = board().trace().count();
  const uint64_t cycle = board().clock().now();
  r = board().run_for_ns(kSecond);  // from the breakpoint: one call of send, one byte
  ASSERT_EQ(r.reason, vkit::StopReason::Breakpoint) << r.message;
  EXPECT_EQ(board().trace().count(), bytes + 1);
  EXPECT_GT(board().clock().now(), cycle);
  board().remove_breakpoint(send);
  EXPECT_EQ(board().run_for_ns(kSecond / 10).reason, vkit::StopReason::TimeLimit);
  EXPECT_GT(board().trace().count(), bytes + 10);
}

TEST_F(BoardDebugTest, AStepRunsOneInstruction) {
  const uint32_t send = h_->address_of("send");
  board().add_breakpoint(send);
  ASSERT_EQ(board().run_for_ns(kSecond).reason, vkit::StopReason::Breakpoint);
  for (int i = 0; i < 3; ++i) {
    const uint32_t pc = board().reg(15);
    const uint32_t next = pc + length_at(pc);
    const vkit::StopReport r = board().step();
    ASSERT_EQ(r.reason, vkit::StopReason::Stepped) << r.message;
    if (board().reg(15) != next) break;  // a branch taken: somewhere else, one instruction on
    EXPECT_EQ(board().reg(15), next);
  }
  EXPECT_EQ(board().image().function_at(board().reg(15)), "send");
}

TEST_F(BoardDebugTest, AWatchpointOnARegisterStopsAfterTheWriteAndNamesTheStore) {
  board().add_watchpoint(vkit::WatchKind::Write, kGpioBBsrr, 4);
  const vkit::StopReport r = board().run_for_ns(kSecond);
  ASSERT_EQ(r.reason, vkit::StopReason::Watchpoint) << r.message;
  const auto& hit = board().watch_hit();
  EXPECT_EQ(hit.address, kGpioBBsrr);
  EXPECT_TRUE(hit.write);
  EXPECT_EQ(board().image().function_at(hit.pc), "link_init");
  EXPECT_EQ(board().reg(15), hit.pc + length_at(hit.pc));  // stopped before the next instruction
  EXPECT_TRUE(board().gpio('B').odr() & (1u << 14));       // the write has happened: MISO's pull-up
  // A read of the same register is no write: the next stop is the next write.
  board().remove_watchpoint(vkit::WatchKind::Write, kGpioBBsrr, 4);
  board().add_watchpoint(vkit::WatchKind::Read, kGpioBBsrr, 4);
  EXPECT_EQ(board().run_for_ns(kSecond / 100).reason, vkit::StopReason::TimeLimit);
}

TEST_F(BoardDebugTest, AWatchpointOnSramStopsAReadInsideACall) {
  h_->prepare_memory();
  const uint32_t counter = h_->address_of("counter");
  board().add_watchpoint(vkit::WatchKind::Access, counter + 1, 1);  // a word read touches it
  uint32_t r0 = 0;
  const vkit::StopReport r = board().call(h_->address_of("get_counter"), {}, 1'000'000, &r0);
  ASSERT_EQ(r.reason, vkit::StopReason::Watchpoint) << r.message;
  EXPECT_EQ(board().watch_hit().address, counter + 1);
  EXPECT_FALSE(board().watch_hit().write);
  EXPECT_EQ(board().image().function_at(board().watch_hit().pc), "get_counter");
}

TEST_F(BoardDebugTest, TheDebuggersReadsOfSpiLeaveItsFlagsAsTheyAre) {
  vkit::BoardDebugTarget target(board(), kSecond);
  board().add_watchpoint(vkit::WatchKind::Write, kSpi2Dr, 4);
  ASSERT_EQ(board().run_for_ns(kSecond).reason, vkit::StopReason::Watchpoint);
  board().remove_watchpoint(vkit::WatchKind::Write, kSpi2Dr, 4);
  // Step through the status poll until the frame is in.
  for (int i = 0; i < 200 && !(board().spi2().status() & vkit::spi::sr::RXNE); ++i) board().step();
  ASSERT_TRUE(board().spi2().status() & vkit::spi::sr::RXNE);
  uint8_t sr[4] = {}, dr[4] = {};
  EXPECT_EQ(target.read_memory(kSpi2Sr, sr, 4), 4u);
  EXPECT_EQ(target.read_memory(kSpi2Dr, dr, 4), 4u);
  EXPECT_EQ(target.read_memory(kSpi2Dr, dr, 4), 4u);
  EXPECT_TRUE(sr[0] & vkit::spi::sr::RXNE);
  EXPECT_TRUE(board().spi2().status() & vkit::spi::sr::RXNE);  // a read of DR by the firmware clears it
  EXPECT_EQ(dr[0], 0xFF);                                      // MISO's pull-up
}

TEST_F(BoardDebugTest, DebuggerWritesReachRegistersAndTheThumbBitStays) {
  vkit::BoardDebugTarget target(board(), kSecond);
  board().add_breakpoint(h_->address_of("panel_on"));
  ASSERT_EQ(board().run_for_ns(kSecond).reason, vkit::StopReason::Breakpoint);
  const uint8_t led[4] = {0x00, 0x02, 0x00, 0x00};  // BSRR: PB9 high
  ASSERT_TRUE(target.write_memory(kGpioBBsrr, led, 4));
  EXPECT_TRUE(board().panel().backlight());
  EXPECT_FALSE(target.write_memory(0x60000000, led, 4));  // nothing answers there
  target.write_register(vkit::DebugTarget::kXpsr, 0);
  EXPECT_EQ(target.read_register(vkit::DebugTarget::kXpsr) & (1u << 24), 1u << 24);
  target.write_register(1, 0x12345678);
  EXPECT_EQ(board().reg(1), 0x12345678u);
  EXPECT_EQ(board().step().reason, vkit::StopReason::Stepped);  // still runs Thumb code
}

// A step costs what it runs and nothing after: a board that steps translates no more code than
// its twin that does not, but for the few blocks around each step (the emulator's own counting
// of instructions drops every translation at the next run that does not count: 1 GiB of memory
// and a slow second, and every block translated again).
TEST_F(BoardDebugTest, StepsLeaveTheTranslatedCodeInPlace) {
  vkit::Harness plain(VKIT_TINY_ELF);
  const uint32_t send = h_->address_of("send");
  board().add_breakpoint(send);
  plain.board().add_breakpoint(send);
  int steps = 0;
  for (int byte = 0; byte < 40; ++byte) {
    const int now = byte % 10 == 5 ? byte / 10 + 1 : 0;  // 1, 2, 3 and 4 steps
    for (int i = 0; i < now; ++i, ++steps) ASSERT_EQ(board().step().reason, vkit::StopReason::Stepped);
    // Both run to the next byte's send, the same code.
    ASSERT_EQ(board().run_for_ns(kSecond).reason, vkit::StopReason::Breakpoint);
    ASSERT_EQ(plain.board().run_for_ns(kSecond).reason, vkit::StopReason::Breakpoint);
    EXPECT_EQ(board().trace().count(), plain.board().trace().count()) << "byte " << byte;
  }
  // The block a step starts in is translated again to hook its next instruction, and once more
  // without the hook: two translations a step.
  EXPECT_LE(board().translations(), plain.board().translations() + 2 * steps);
}

// A watchpoint set before a breakpoint (its every-instruction hook comes first) still lets a
// resume from the breakpoint pass it once: each run from `send` sends one more byte.
TEST_F(BoardDebugTest, AResumeFromABreakpointPassesItWhateverWasSetBefore) {
  const uint32_t send = h_->address_of("send");
  board().add_watchpoint(vkit::WatchKind::Write, 0x20003000, 4);  // never written
  board().add_breakpoint(send);
  ASSERT_EQ(board().run_for_ns(kSecond).reason, vkit::StopReason::Breakpoint);
  for (int i = 0; i < 3; ++i) {
    const uint64_t bytes = board().trace().count();
    const vkit::StopReport r = board().run_for_ns(kSecond);
    ASSERT_EQ(r.reason, vkit::StopReason::Breakpoint) << r.message;
    EXPECT_EQ(board().trace().count(), bytes + 1) << "resume " << i;
  }
}

// A breakpoint that is never reached changes nothing: runs cut into slices (as the debugger and
// the window run them) go exactly as without it. The emulator's code hooks must not move the PC
// a slice ends on; on the firmware, whose waits end slices inside their poll loops.
TEST(BoardDebugFirmware, ABreakpointNotReachedChangesNoSlicedRun) {
  if (!std::filesystem::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " << KIT_FIRMWARE_ELF;
  vkit::Options o;
  o.record_trace = false;
  o.record_commands = false;
  vkit::Harness plain(KIT_FIRMWARE_ELF, o), watched(KIT_FIRMWARE_ELF, o);
  watched.board().add_breakpoint(watched.address_of("Font_Test"));  // first reached at 7.8 s
  for (int i = 0; i < 250; ++i) {
    const vkit::StopReport a = plain.board().run_for_ns(2'000'000), b = watched.board().run_for_ns(2'000'000);
    ASSERT_EQ(b.reason, vkit::StopReason::TimeLimit) << "slice " << i << ": " << b.message;
    ASSERT_EQ(watched.board().reg(15), plain.board().reg(15)) << "slice " << i;
    ASSERT_EQ(watched.board().clock().now(), plain.board().clock().now()) << "slice " << i;
  }
  EXPECT_EQ(watched.board().trace().count(), plain.board().trace().count());
}

}  // namespace

TEST_F(BoardDebugTest, MonitorPngWritesOnlyANewFileOrAnExistingPng) {
  vkit::BoardDebugTarget target(board(), kSecond);
  const auto dir = std::filesystem::temp_directory_path() / ("vkit_png_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "panel.png").string(), text = (dir / "notes.txt").string();
  EXPECT_EQ(target.save_png(png), "");  // new
  EXPECT_EQ(target.save_png(png), "");  // a PNG already there
  { std::ofstream(text) << "keep me\n"; }
  EXPECT_NE(target.save_png(text).find("not a PNG"), std::string::npos);
  std::ifstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "keep me");
  EXPECT_NE(target.save_png(dir.string()).find("not a PNG"), std::string::npos);  // a folder
  std::filesystem::remove_all(dir);
}
