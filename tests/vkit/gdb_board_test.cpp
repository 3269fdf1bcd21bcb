// The GDB server's session on the board itself (the tiny image in flash), as a debugger drives
// it: breakpoints and watchpoints of every kind put in and taken out at one address; the
// exception masks and CONTROL read and written as the core has them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "debug/board_debug_target.hpp"
#include "debug/gdb_session.hpp"
#include "debug/rsp_packet.hpp"
#include "vkit/harness.hpp"

namespace {

constexpr uint64_t kRunNs = 2'000'000'000;  // the image sends its bytes in bursts 110 and 400 ms apart

// A debugger's side without the socket, in no-acknowledgement mode.
class BoardSession {
 public:
  explicit BoardSession(const char* elf = VKIT_TINY_ELF)
      : h_(elf), target_(h_.board(), h_.board().clock().now_ns() + kRunNs) {
    ask("QStartNoAckMode");
  }
  vkit::Harness& harness() { return h_; }
  // One packet and its reply.
  std::string ask(const std::string& packet) {
    out_.clear();
    gdb_.receive(vkit::rsp::frame(packet));
    return payloads();
  }
  // Continues and returns the stop reply (console output dropped).
  std::string resume() {
    ask("c");
    out_.clear();
    for (int i = 0; i < 10'000 && gdb_.running(); ++i) gdb_.advance();
    if (gdb_.running()) return "still running";
    const std::string all = payloads();
    return all.substr(all.rfind('|') + 1);
  }

 private:
  // The packets sent since the last look, their payloads joined by '|'.
  std::string payloads() {
    std::string joined;
    vkit::rsp::Decoder d;
    for (char c : out_) {
      const auto e = d.feed(c);
      if (!e || e->kind != vkit::rsp::Event::Packet) continue;
      if (!joined.empty()) joined += '|';
      joined += e->payload;
    }
    if (joined.empty()) return joined;
    const size_t plus = joined.find_first_not_of('+');
    return plus == std::string::npos ? joined : joined.substr(plus);
  }
  vkit::Harness h_;
  vkit::BoardDebugTarget target_;
  std::string out_;
  vkit::GdbSession gdb_{target_, [this](std::string_view s) { out_ += s; }};
};

// Packets in order, each with its reply; '@' is the address. "c" continues and gives the stop.
struct PointCase {
  const char* name;
  const char* symbol;  // the address: a function, or SPI2 DR
  std::vector<std::pair<std::string, std::string>> steps;
};

class PointsAtOneAddress : public testing::TestWithParam<PointCase> {};

TEST_P(PointsAtOneAddress, FireAsTheyStandAfterEachChange) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  BoardSession s;
  const PointCase& c = GetParam();
  char at[16];
  std::snprintf(at, sizeof at, "%x", std::string(c.symbol) == "DR" ? 0x4000380Cu : s.harness().address_of(c.symbol));
  int n = 0;
  for (auto [packet, want] : c.steps) {
    for (size_t p; (p = packet.find('@')) != std::string::npos;) packet.replace(p, 1, at);
    for (size_t p; (p = want.find('@')) != std::string::npos;) want.replace(p, 1, at);
    EXPECT_EQ(packet == "c" ? s.resume() : s.ask(packet), want) << "step " << n << ": " << packet;
    ++n;
  }
}

const std::string kSw = "T05swbreak:;", kHw = "T05hwbreak:;", kEnd = "T18";

INSTANTIATE_TEST_SUITE_P(
    GdbBoard, PointsAtOneAddress,
    testing::Values(
        PointCase{"HardwareAfterSoftware",
                  "send",
                  {{"Z0,@,2", "OK"}, {"c", kSw}, {"z0,@,2", "OK"}, {"Z1,@,2", "OK"}, {"c", kHw}, {"c", kHw}}},
        PointCase{"SoftwareAfterHardware",
                  "send",
                  {{"Z1,@,2", "OK"}, {"c", kHw}, {"z1,@,2", "OK"}, {"Z0,@,2", "OK"}, {"c", kSw}}},
        PointCase{"HardwareAfterSoftwareNeverHit",
                  "send",
                  {{"Z0,@,2", "OK"}, {"z0,@,2", "OK"}, {"Z1,@,2", "OK"}, {"c", kHw}}},
        PointCase{"BothThenOneOut",
                  "send",
                  {{"Z0,@,2", "OK"},
                   {"Z1,@,2", "OK"},
                   {"c", kSw},
                   {"z0,@,2", "OK"},
                   {"c", kHw},
                   {"Z0,@,2", "OK"},
                   {"z1,@,2", "OK"},
                   {"c", kSw}}},
        PointCase{
            "BothOut", "send", {{"Z0,@,2", "OK"}, {"Z1,@,2", "OK"}, {"z1,@,2", "OK"}, {"z0,@,2", "OK"}, {"c", kEnd}}},
        PointCase{"RemovedTwice", "send", {{"Z1,@,2", "OK"}, {"z1,@,2", "OK"}, {"z1,@,2", "OK"}, {"c", kEnd}}},
        // send writes DR, then reads it.
        PointCase{"WriteAndReadWatches",
                  "DR",
                  {{"Z2,@,4", "OK"},
                   {"Z3,@,4", "OK"},
                   {"c", "T05watch:@;"},
                   {"c", "T05rwatch:@;"},
                   {"z2,@,4", "OK"},
                   {"c", "T05rwatch:@;"},
                   {"c", "T05rwatch:@;"}}},
        PointCase{"AccessAfterWriteOut",
                  "DR",
                  {{"Z2,@,4", "OK"}, {"c", "T05watch:@;"}, {"z2,@,4", "OK"}, {"Z4,@,4", "OK"}, {"c", "T05awatch:@;"}}},
        PointCase{"WatchesOut",
                  "DR",
                  {{"Z2,@,4", "OK"},
                   {"Z3,@,4", "OK"},
                   {"Z4,@,4", "OK"},
                   {"z3,@,4", "OK"},
                   {"z4,@,4", "OK"},
                   {"z2,@,4", "OK"},
                   {"c", kEnd}}}),
    [](const testing::TestParamInfo<PointCase>& i) { return std::string(i.param.name); });

// The special registers as gdb numbers them after psp (17, 18): written, then read back with
// the bits the Cortex-M3 has.
struct RegisterCase {
  const char* name;
  unsigned number;
  uint32_t written, read;
};

class SpecialRegisters : public testing::TestWithParam<RegisterCase> {};

TEST_P(SpecialRegisters, ReadBackWithTheirBits) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  BoardSession s;
  const RegisterCase& c = GetParam();
  char packet[32];
  std::snprintf(packet, sizeof packet, "P%x=%s", c.number, vkit::rsp::le32_hex(c.written).c_str());
  EXPECT_EQ(s.ask(packet), "OK");
  std::snprintf(packet, sizeof packet, "p%x", c.number);
  EXPECT_EQ(s.ask(packet), vkit::rsp::le32_hex(c.read));
  // 'g' carries them too, after the others.
  EXPECT_EQ(s.ask("g").substr(8 * c.number, 8), vkit::rsp::le32_hex(c.read));
}

INSTANTIATE_TEST_SUITE_P(GdbBoard, SpecialRegisters,
                         testing::Values(RegisterCase{"Primask", 19, 0xFFFFFFFFu, 1},
                                         RegisterCase{"PrimaskClear", 19, 2, 0},
                                         RegisterCase{"Basepri", 20, 0x1234u, 0x30u},
                                         RegisterCase{"Faultmask", 21, 0xFFu, 1},
                                         RegisterCase{"ControlUnprivileged", 22, 0xFDu, 1}),
                         [](const testing::TestParamInfo<RegisterCase>& i) { return std::string(i.param.name); });

TEST(GdbBoard, TheTargetDescriptionNamesTheMasksAndControl) {
  const std::string& xml = vkit::GdbSession::target_xml();
  size_t at = xml.find("name=\"psp\"");
  ASSERT_NE(at, std::string::npos);
  for (const char* reg : {"primask", "basepri", "faultmask", "control"}) {  // in the debugger's order
    const size_t next = xml.find(std::string("name=\"") + reg + "\"");
    EXPECT_GT(next, at) << reg;
    at = next;
  }
}

// CONTROL.SPSEL from the debugger puts the process stack pointer in sp, as on the core.
TEST(GdbBoard, ControlFromTheDebuggerSwitchesTheStackPointer) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  BoardSession s;
  const std::string msp = s.ask("p11");
  EXPECT_EQ(s.ask("P12=" + vkit::rsp::le32_hex(0x20000200u)), "OK");
  EXPECT_EQ(s.ask("P16=" + vkit::rsp::le32_hex(2)), "OK");
  EXPECT_EQ(s.ask("pd"), vkit::rsp::le32_hex(0x20000200u));
  EXPECT_EQ(s.ask("p11"), msp);
  EXPECT_EQ(s.ask("P16=" + vkit::rsp::le32_hex(0)), "OK");
  EXPECT_EQ(s.ask("pd"), msp);
}

// PRIMASK set from the debugger holds the firmware's interrupts back, cleared it lets them in.
TEST(GdbBoard, PrimaskFromTheDebuggerMasksTheFirmwaresInterrupts) {
  if (std::string(VKIT_EXCEPTIONS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  vkit::Harness h(VKIT_EXCEPTIONS_ELF);
  h.prepare_memory();
  vkit::BoardDebugTarget target(h.board(), kRunNs);
  target.write_register(vkit::DebugTarget::kPrimask, 1);
  EXPECT_EQ(h.call("nested"), 1u);  // only the thread's note: IRQ0 pending, held back
  EXPECT_EQ(target.read_register(vkit::DebugTarget::kPrimask), 1u);
  target.write_register(vkit::DebugTarget::kPrimask, 0);
  EXPECT_EQ(h.call("nested"), 6u);  // all three handlers ran
}

}  // namespace
