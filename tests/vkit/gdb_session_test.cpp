// The GDB server's protocol on its own, against a fake target: a table of packets and the
// bytes they must answer with (valid, malformed, oversized, bad checksums), the run-and-stop
// flow, and a stream of random bytes that must never crash it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "debug/gdb_session.hpp"
#include "debug/rsp_packet.hpp"

namespace {

using vkit::rsp::frame;

class FakeTarget : public vkit::DebugTarget {
 public:
  static constexpr uint32_t kRam = 0x20000000, kRamSize = 0x100;
  FakeTarget() {
    for (unsigned i = 0; i < kRegisterCount; ++i) regs[i] = 0x11111111u * (i % 16);
    for (unsigned i = 0; i < kRamSize; ++i) ram[i] = static_cast<uint8_t>(i);
  }
  uint32_t read_register(unsigned n) override { return regs.at(n); }
  void write_register(unsigned n, uint32_t v) override { regs.at(n) = v; }
  size_t read_memory(uint32_t a, uint8_t* out, size_t n) override {
    size_t i = 0;
    for (; i < n && a + i >= kRam && a + i < kRam + kRamSize; ++i) out[i] = ram[a + i - kRam];
    return i;
  }
  bool write_memory(uint32_t a, const uint8_t* in, size_t n) override {
    if (a >= 0x08000000 && a < 0x08040000) {
      flash_writes.emplace_back(reinterpret_cast<const char*>(in), n);
      return true;
    }
    if (a < kRam || a + n > kRam + kRamSize) return false;
    for (size_t i = 0; i < n; ++i) ram[a - kRam + i] = in[i];
    return true;
  }
  bool insert_breakpoint(uint32_t a) override {
    breakpoints.push_back(a);
    return true;
  }
  bool remove_breakpoint(uint32_t a) override {
    std::erase(breakpoints, a);
    return true;
  }
  bool insert_watchpoint(vkit::WatchKind, uint32_t, uint32_t) override {
    ++watches;
    return true;
  }
  bool remove_watchpoint(vkit::WatchKind, uint32_t, uint32_t) override {
    --watches;
    return true;
  }
  vkit::TargetStop step() override {
    regs[15] += 2;
    vkit::TargetStop s;
    s.kind = vkit::TargetStop::Stepped;
    return s;
  }
  vkit::TargetStop run_slice() override {
    ++slices;
    if (slices < stop_after) return {};
    return next;
  }
  void reset() override { ++resets; }
  std::string save_png(const std::string& path) override {
    saved = path;
    return "";
  }

  std::array<uint32_t, kRegisterCount> regs{};
  std::array<uint8_t, kRamSize> ram{};
  std::vector<uint32_t> breakpoints;
  std::vector<std::string> flash_writes;
  int watches = 0, slices = 0, stop_after = 3, resets = 0;
  vkit::TargetStop next{vkit::TargetStop::Breakpoint, vkit::WatchKind::Write, 0x08000100, ""};
  std::string saved;
};

struct Session {
  FakeTarget target;
  std::string out;
  vkit::GdbSession gdb{target, [this](std::string_view s) { out += s; }};
  std::string say(const std::string& bytes) {
    out.clear();
    gdb.receive(bytes);
    return out;
  }
};

std::string regs_hex() {
  std::string s;
  for (unsigned i = 0; i < vkit::DebugTarget::kRegisterCount; ++i) s += vkit::rsp::le32_hex(0x11111111u * (i % 16));
  return s;
}

struct PacketCase {
  const char* name;
  std::string in;
  std::string out;
};

class PacketTable : public testing::TestWithParam<PacketCase> {};

TEST_P(PacketTable, AnswersExactly) {
  Session s;
  EXPECT_EQ(s.say(GetParam().in), GetParam().out);
  EXPECT_FALSE(s.gdb.finished());
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string.
std::string ack(const std::string& payload) {
  std::string s(1, '+');
  s += frame(payload);
  return s;
}

// A packet exactly as given, with its checksum and no escaping.
std::string raw(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum += static_cast<uint8_t>(c);
  char cs[3];
  std::snprintf(cs, sizeof cs, "%02x", sum & 0xFF);
  return "$" + body + "#" + cs;
}

INSTANTIATE_TEST_SUITE_P(
    Packets, PacketTable,
    testing::Values(
        PacketCase{
            "supported", frame("qSupported:multiprocess+;swbreak+"),
            ack("PacketSize=1000;qXfer:features:read+;qXfer:memory-map:read+;swbreak+;hwbreak+;QStartNoAckMode+")},
        PacketCase{"why_stopped", frame("?"), ack("S05")}, PacketCase{"all_registers", frame("g"), ack(regs_hex())},
        PacketCase{"pc", frame("pf"), ack("ffffffff")}, PacketCase{"psp", frame("p12"), ack("22222222")},
        PacketCase{"register_past_the_last", frame("p17"), ack("E01")},
        PacketCase{"register_not_hex", frame("pz"), ack("E01")},
        PacketCase{"register_write_too_short", frame("P0=1234"), ack("E01")},
        PacketCase{"registers_write_too_short", frame("G00"), ack("E01")},
        PacketCase{"memory", frame("m20000010,4"), ack("10111213")},
        PacketCase{"memory_partly_readable", frame("m200000fe,8"), ack("feff")},
        PacketCase{"memory_unreadable", frame("m0,4"), ack("E14")},
        PacketCase{"memory_wraps_the_address_space", frame("mffffffff,10"), ack("E14")},
        PacketCase{"memory_without_length", frame("m20000000"), ack("E01")},
        PacketCase{"memory_address_too_long", frame("m120000000,4"), ack("E01")},
        PacketCase{"memory_zero_length", frame("m20000000,0"), ack("")},
        PacketCase{"memory_write", frame("M20000000,2:abcd"), ack("OK")},
        PacketCase{"memory_write_odd_hex", frame("M20000000,2:abc"), ack("E01")},
        PacketCase{"memory_write_length_mismatch", frame("M20000000,3:abcd"), ack("E01")},
        PacketCase{"memory_write_no_colon", frame("M20000000,2"), ack("E01")},
        PacketCase{"memory_write_outside", frame("M10,1:00"), ack("E14")},
        PacketCase{"binary_write_probe", frame("X20000000,0:"), ack("OK")},
        PacketCase{"breakpoint", frame("Z0,8000100,2"), ack("OK")},
        PacketCase{"breakpoint_bad_address", frame("Z0,80g0100,2"), ack("E01")},
        PacketCase{"breakpoint_unknown_type", frame("Z5,8000100,2"), ack("")},
        PacketCase{"watchpoint_zero_length", frame("Z2,20000000,0"), ack("E01")},
        PacketCase{"watchpoint_wraps", frame("Z2,fffffffe,4"), ack("E01")},
        PacketCase{"features", frame("qXfer:features:read:target.xml:0,10"), ack("m<?xml version=\"1")},
        PacketCase{"features_past_the_end", frame("qXfer:features:read:target.xml:ffff,10"), ack("l")},
        PacketCase{"features_other_annex", frame("qXfer:features:read:other.xml:0,10"), ack("E00")},
        PacketCase{"monitor_not_hex", frame("qRcmd,7g"), ack("E01")},
        PacketCase{"resume_actions", frame("vCont?"), ack("vCont;c;C;s;S")},
        PacketCase{"resume_step_action", frame("vCont;s:1;c"), ack("T05")},
        PacketCase{"resume_no_action", frame("vCont;t"), ack("E01")}, PacketCase{"unknown", frame("Y"), ack("")},
        PacketCase{"empty", frame(""), ack("")}, PacketCase{"bad_checksum", "$g#00", "-"},
        PacketCase{"checksum_not_hex", "$g#zz", "-"}, PacketCase{"escape_at_the_end", raw("?}"), ack("E01")},
        PacketCase{"escaped_byte", raw("}\x1f"), ack("S05")},
        PacketCase{"noise_before", "xyz\r\n" + frame("?"), ack("S05")},
        PacketCase{"restart_on_dollar", "$g$?#3f", ack("S05")}, PacketCase{"interrupt_while_stopped", "\x03", ""},
        PacketCase{"acks_are_quiet", "+++", ""},
        PacketCase{"split_checksum", frame("?").substr(0, 3) + frame("?").substr(3), ack("S05")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GdbSession, MemoryWriteReachesTheTargetAndReadsBack) {
  Session s;
  s.say(frame("M20000004,3:a1b2c3"));
  EXPECT_EQ(s.target.ram[4], 0xA1);
  EXPECT_EQ(s.target.ram[6], 0xC3);
  EXPECT_EQ(s.say(frame("m20000004,3")), ack("a1b2c3"));
  s.say(frame("P1=78563412"));
  EXPECT_EQ(s.target.regs[1], 0x12345678u);
}

TEST(GdbSession, BinaryWritesTakeEscapedBytesAndCheckTheirLength) {
  Session s;
  const std::string bytes("\x23\x7d\x00\x2a\x24", 5);  // '#', '}', NUL, '*', '$': escaped or not
  EXPECT_EQ(s.say(frame("X20000010,5:" + bytes)), ack("OK"));
  EXPECT_EQ(std::string(s.target.ram.begin() + 0x10, s.target.ram.begin() + 0x15), bytes);
  EXPECT_EQ(s.say(frame("X20000010,0:")), ack("OK"));  // gdb's probe for the packet
  EXPECT_EQ(s.say(frame("X20000010,6:" + bytes)), ack("E01"));
  EXPECT_EQ(s.say(frame("X10000000,1:a")), ack("E14"));
}

TEST(GdbSession, TheMemoryMapListsFlashWithItsBlocksAndTheOtherRegions) {
  Session s;
  std::string xml;
  for (int guard = 0; guard < 64; ++guard) {  // read in small pieces, as a debugger may
    char req[64];
    std::snprintf(req, sizeof req, "qXfer:memory-map:read::%zx,40", xml.size());
    const std::string out = s.say(frame(req));
    const auto body = out.substr(2, out.size() - 5);  // "+$" ... "#cs"
    xml += body.substr(1);
    if (body[0] == 'l') break;
  }
  for (const char* region :
       {"<memory type=\"flash\" start=\"0x8000000\" length=\"0x40000\"><property name=\"blocksize\">0x800</property>",
        "<memory type=\"ram\" start=\"0x20000000\" length=\"0xc000\"/>",
        "<memory type=\"ram\" start=\"0x40000000\" length=\"0x20000000\"/>",
        "<memory type=\"ram\" start=\"0xe0000000\" length=\"0x20000000\"/>",
        "<memory type=\"rom\" start=\"0x1ffff000\""})
    EXPECT_NE(xml.find(region), std::string::npos) << region;
  EXPECT_NE(xml.rfind("</memory-map>\n"), std::string::npos);
  EXPECT_EQ(s.say(frame("qXfer:memory-map:read:other:0,40")), ack("E00"));
}

TEST(GdbSession, FlashLoadErasesWholeBlocksAndWritesBinaryData) {
  struct Case {
    std::string packet, reply;
  };
  const std::string bytes("\x01\x23\x7d", 3);
  for (const Case& c : std::vector<Case>{{"vFlashErase:8000800,800", "OK"},
                                         {"vFlashErase:8000801,800", "E01"},   // not on a block
                                         {"vFlashErase:803f800,1000", "E01"},  // past the flash's end
                                         {"vFlashErase:20000000,800", "E01"},  // not flash
                                         {"vFlashWrite:8000800:" + bytes, "OK"},
                                         {"vFlashWrite:2000000:" + bytes, "E01"},
                                         {"vFlashDone", "OK"}}) {
    Session s;
    s.target.flash_writes.clear();
    EXPECT_EQ(s.say(frame(c.packet)), ack(c.reply)) << c.packet;
    if (c.reply != "OK" || c.packet == "vFlashDone") continue;
    EXPECT_EQ(s.target.flash_writes, std::vector<std::string>{c.packet[6] == 'E' ? std::string(0x800, '\xff') : bytes});
  }
}

TEST(GdbSession, BreakpointAndWatchpointLimitsFollowTheDebugUnit) {
  Session s;
  for (size_t i = 0; i < vkit::GdbSession::kMaxHardwareBreakpoints; ++i)
    EXPECT_EQ(s.say(frame("Z1," + std::to_string(8000000 + 2 * i) + ",2")), ack("OK"));
  EXPECT_EQ(s.say(frame("Z1,9000000,2")), ack("E0c"));
  EXPECT_EQ(s.say(frame("Z0,9000000,2")), ack("OK"));  // software ones are counted apart
  EXPECT_EQ(s.say(frame("Z0,8000000,2")), ack("OK"));  // the same address twice: one target breakpoint
  EXPECT_EQ(s.target.breakpoints.size(), vkit::GdbSession::kMaxHardwareBreakpoints + 1);
  s.say(frame("z1,8000000,2"));
  EXPECT_EQ(s.target.breakpoints.size(), vkit::GdbSession::kMaxHardwareBreakpoints + 1);  // still a software one
  s.say(frame("z0,8000000,2"));
  EXPECT_EQ(s.target.breakpoints.size(), vkit::GdbSession::kMaxHardwareBreakpoints);
  for (size_t i = 0; i < vkit::GdbSession::kMaxWatchpoints; ++i)
    EXPECT_EQ(s.say(frame("Z2,2000000" + std::to_string(i) + ",1")), ack("OK"));
  EXPECT_EQ(s.say(frame("Z4,20000010,4")), ack("E0c"));
  EXPECT_EQ(s.say(frame("z2,20000000,1")), ack("OK"));
  EXPECT_EQ(s.say(frame("Z4,20000010,4")), ack("OK"));
  EXPECT_EQ(s.target.watches, static_cast<int>(vkit::GdbSession::kMaxWatchpoints));
}

TEST(GdbSession, ContinueRunsSlicesUntilABreakpointAndReportsIt) {
  Session s;
  s.say(frame("Z1,8000100,2"));
  EXPECT_EQ(s.say(frame("c")), "+");
  EXPECT_TRUE(s.gdb.running());
  s.out.clear();
  while (s.gdb.running()) s.gdb.advance();
  EXPECT_EQ(s.target.slices, s.target.stop_after);
  EXPECT_EQ(s.out, frame("T05hwbreak:;"));
  EXPECT_EQ(s.say(frame("?")), ack("T05hwbreak:;"));
}

TEST(GdbSession, InterruptStopsARunningTargetWithSigint) {
  Session s;
  s.target.stop_after = 1000;
  s.say(frame("c"));
  s.gdb.advance();
  EXPECT_EQ(s.say(frame("?")), "+");  // no stale stop reply while it runs
  EXPECT_EQ(s.say("\x03"), frame("T02"));
  EXPECT_FALSE(s.gdb.running());
}

TEST(GdbSession, StopRepliesNameTheWatchpointAndExplainTheEnd) {
  Session s;
  s.target.stop_after = 1;
  s.target.next = {vkit::TargetStop::Watchpoint, vkit::WatchKind::Access, 0x40010C10, ""};
  s.say(frame("c"));
  s.out.clear();
  s.gdb.advance();
  EXPECT_EQ(s.out, frame("T05awatch:40010c10;"));
  s.target.next = {vkit::TargetStop::TimeLimit, vkit::WatchKind::Write, 0, "time limit reached"};
  s.say(frame("c"));
  s.out.clear();
  s.gdb.advance();
  std::string console(1, 'O');
  console += vkit::rsp::to_hex("vkit: time limit reached\n");
  EXPECT_EQ(s.out, frame(console) + frame("T18"));
}

TEST(GdbSession, StepExecutesOneInstructionAtTheGivenAddress) {
  Session s;
  EXPECT_EQ(s.say(frame("s8000200")), ack("T05"));
  EXPECT_EQ(s.target.regs[15], 0x08000202u);
}

TEST(GdbSession, MonitorResetsAndSavesThePanel) {
  Session s;
  const std::string out = s.say(frame("qRcmd," + vkit::rsp::to_hex("reset")));
  EXPECT_EQ(s.target.resets, 1);
  EXPECT_EQ(out.substr(out.size() - frame("OK").size()), frame("OK"));
  s.say(frame("qRcmd," + vkit::rsp::to_hex("png /tmp/x.png")));
  EXPECT_EQ(s.target.saved, "/tmp/x.png");
  const std::string unknown = s.say(frame("qRcmd," + vkit::rsp::to_hex("frobnicate")));
  EXPECT_NE(unknown.find(vkit::rsp::to_hex("monitor help")), std::string::npos);
}

TEST(GdbSession, NoAckModeDropsTheAcknowledgements) {
  Session s;
  EXPECT_EQ(s.say(frame("QStartNoAckMode")), ack("OK"));
  EXPECT_EQ(s.say(frame("?")), frame("S05"));
  EXPECT_EQ(s.say("$g#00"), "");  // no '-' either
}

TEST(GdbSession, NakResendsTheLastReply) {
  Session s;
  s.say(frame("?"));
  EXPECT_EQ(s.say("-"), frame("S05"));
}

TEST(GdbSession, DetachAndKillEndTheSession) {
  Session a;
  EXPECT_EQ(a.say(frame("D")), ack("OK"));
  EXPECT_EQ(a.gdb.state(), vkit::GdbSession::State::Detached);
  Session b;
  EXPECT_EQ(b.say(frame("k")), "+");
  EXPECT_EQ(b.gdb.state(), vkit::GdbSession::State::Killed);
}

TEST(GdbSession, ADroppedDebuggersPointsAreTakenOutAndTheNextStartsAfresh) {
  Session s;
  s.say(frame("QStartNoAckMode"));
  s.say(frame("Z0,8000100,2"));
  s.say(frame("Z2,20000010,4"));
  s.say(frame("c"));
  s.say("$c#0");  // half a packet, then the line drops
  s.gdb.release();
  EXPECT_TRUE(s.target.breakpoints.empty());
  EXPECT_EQ(s.target.watches, 0);
  s.gdb.restart();
  EXPECT_FALSE(s.gdb.running());
  EXPECT_EQ(s.say(frame("?")), ack("S05"));  // acknowledged again: a new debugger
  EXPECT_EQ(s.say(frame("Z0,8000100,2")), ack("OK"));
  EXPECT_EQ(s.target.breakpoints, std::vector<uint32_t>{0x08000100});
}

TEST(GdbSession, AnOversizedPacketClosesTheConnection) {
  Session s;
  const std::string big = "$" + std::string(vkit::rsp::kMaxPacket + 1, 'm') + "#00";
  EXPECT_EQ(s.say(big + frame("?")), "");
  EXPECT_EQ(s.gdb.state(), vkit::GdbSession::State::Closed);
  EXPECT_NE(s.gdb.close_reason().find("longer than"), std::string::npos);
}

TEST(GdbSession, APacketOfExactlyTheLimitIsTaken) {
  Session s;
  EXPECT_EQ(s.say(frame(std::string(vkit::rsp::kMaxPacket, 'Y'))), ack(""));
}

TEST(GdbSession, EndlessBadChecksumsCloseTheConnection) {
  Session s;
  std::string junk;
  for (int i = 0; i <= vkit::GdbSession::kMaxBadChecksums; ++i) junk += "$g#00";
  s.say(junk);
  EXPECT_EQ(s.gdb.state(), vkit::GdbSession::State::Closed);
}

TEST(GdbSession, RandomBytesNeverCrashIt) {
  // Bytes biased towards the protocol's own characters, so packets actually form.
  std::mt19937 rng(11);
  const std::string alphabet = "$#}*+-\x03gGmMpPZzcsqQvDk?0123456789abcdef,:;=";
  for (int round = 0; round < 200; ++round) {
    Session s;
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
      bytes += rng() % 8 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    s.gdb.receive(bytes);
    for (int i = 0; i < 10 && s.gdb.running(); ++i) s.gdb.advance();
  }
}

}  // namespace
