#include "debug/gdb_session.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "chip/memory_map.hpp"
#include "debug/memory_map_xml.hpp"

namespace vkit {

namespace {

// Splits "a,b" (or "a,b:c" at the first ':' when `colon`) into its fields.
struct Fields {
  std::string_view first, second, rest;
  bool ok = false;
};
Fields split(std::string_view s, bool colon) {
  Fields f;
  const size_t comma = s.find(',');
  if (comma == std::string_view::npos) return f;
  f.first = s.substr(0, comma);
  std::string_view tail = s.substr(comma + 1);
  if (colon) {
    const size_t c = tail.find(':');
    if (c == std::string_view::npos) return f;
    f.rest = tail.substr(c + 1);
    tail = tail.substr(0, c);
  }
  f.second = tail;
  f.ok = true;
  return f;
}

bool starts(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

const std::string& GdbSession::target_xml() {
  static const std::string xml = [] {
    std::string x =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n<target version=\"1.0\">\n"
        "<architecture>arm</architecture>\n<feature name=\"org.gnu.gdb.arm.m-profile\">\n";
    for (int i = 0; i <= 12; ++i)
      x += "<reg name=\"r" + std::to_string(i) + "\" bitsize=\"32\"" + (i == 0 ? " regnum=\"0\"" : "") + "/>\n";
    x += "<reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n<reg name=\"lr\" bitsize=\"32\"/>\n"
         "<reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n<reg name=\"xpsr\" bitsize=\"32\"/>\n</feature>\n"
         "<feature name=\"org.gnu.gdb.arm.m-system\">\n<reg name=\"msp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
         "<reg name=\"psp\" bitsize=\"32\" type=\"data_ptr\"/>\n</feature>\n"
         // The exception masks and CONTROL: a feature of their own, which gdb lists with the others.
         "<feature name=\"org.tarnwick.vkit.m3-special\">\n<reg name=\"primask\" bitsize=\"32\" type=\"uint32\"/>\n"
         "<reg name=\"basepri\" bitsize=\"32\" type=\"uint32\"/>\n<reg name=\"faultmask\" bitsize=\"32\" "
         "type=\"uint32\"/>\n"
         "<reg name=\"control\" bitsize=\"32\" type=\"uint32\"/>\n</feature>\n</target>\n";
    return x;
  }();
  return xml;
}

GdbSession::GdbSession(DebugTarget& target, std::function<void(std::string_view)> send)
    : target_(target), send_(std::move(send)) {}

void GdbSession::receive(std::string_view bytes) {
  for (char c : bytes) {
    if (finished()) return;
    auto e = decoder_.feed(c);
    if (!e) continue;
    switch (e->kind) {
      case rsp::Event::Packet:
        bad_checksums_ = 0;
        if (ack_) send_("+");
        on_packet(e->payload);
        break;
      case rsp::Event::BadChecksum:
        if (++bad_checksums_ > kMaxBadChecksums) {
          close("more than " + std::to_string(kMaxBadChecksums) + " packets in a row with a bad checksum");
        } else if (ack_) {
          send_("-");  // asks for the packet again
        }
        break;
      case rsp::Event::BadEscape:
        if (ack_) send_("+");
        reply("E01");
        break;
      case rsp::Event::Oversized: close("a packet longer than " + std::to_string(rsp::kMaxPacket) + " bytes"); break;
      case rsp::Event::Interrupt: interrupt(); break;
      case rsp::Event::Ack: break;
      case rsp::Event::Nak:
        if (!last_sent_.empty()) send_(last_sent_);
        break;
    }
  }
}

void GdbSession::release() {
  for (const auto& [address, kinds] : breakpoints_) target_.remove_breakpoint(address);
  breakpoints_.clear();
  for (const Watch& w : watches_) target_.remove_watchpoint(w.kind, w.address, w.length);
  watches_.clear();
  target_.release();
}

void GdbSession::restart() {
  decoder_ = rsp::Decoder();
  state_ = State::Stopped;
  ack_ = true;
  bad_checksums_ = 0;
  last_sent_.clear();
  last_stop_ = "S05";
  close_reason_.clear();
}

void GdbSession::close(std::string why) {
  close_reason_ = std::move(why);
  state_ = State::Closed;
}

void GdbSession::reply(std::string_view payload) {
  last_sent_ = rsp::frame(payload);
  send_(last_sent_);
}

void GdbSession::console(std::string_view text) {
  std::string packet(1, 'O');
  packet += rsp::to_hex(text);
  reply(packet);
}

void GdbSession::interrupt() {
  if (state_ != State::Running) return;
  TargetStop s;
  s.kind = TargetStop::Interrupted;
  stopped(s);
}

void GdbSession::advance() {
  if (state_ != State::Running) return;
  const TargetStop s = target_.run_slice();
  if (s.kind != TargetStop::Running) stopped(s);
}

void GdbSession::stopped(const TargetStop& s) {
  state_ = State::Stopped;
  if (!s.message.empty()) console("vkit: " + s.message + "\n");
  last_stop_ = stop_reply(s);
  reply(last_stop_);
}

std::string GdbSession::stop_reply(const TargetStop& s) const {
  char buf[48];
  switch (s.kind) {
    case TargetStop::Breakpoint: {
      auto it = breakpoints_.find(s.address);
      const bool hw = it != breakpoints_.end() && it->second.hardware && !it->second.software;
      return hw ? "T05hwbreak:;" : "T05swbreak:;";
    }
    case TargetStop::Watchpoint: {
      const char* what = s.watch == WatchKind::Write ? "watch" : s.watch == WatchKind::Read ? "rwatch" : "awatch";
      std::snprintf(buf, sizeof buf, "T05%s:%x;", what, static_cast<unsigned>(s.address));
      return buf;
    }
    case TargetStop::Interrupted: return "T02";
    // SIGXCPU, "CPU time limit exceeded": the run's time is up (SIGALRM would not stop gdb).
    case TargetStop::TimeLimit: return "T18";
    case TargetStop::Halted: return "T0b";  // SIGSEGV: the board stopped on a fault
    case TargetStop::Stepped:
    case TargetStop::Running: break;
  }
  return "T05";
}

void GdbSession::on_packet(const std::string& p) {
  if (p.empty()) return reply("");
  const std::string_view v(p);
  const std::string_view args = v.substr(1);
  switch (p[0]) {
    case '?':
      if (state_ == State::Running) return;  // the stop reply comes when the target stops
      return reply(last_stop_);
    case 'g': return reply(read_registers());
    case 'G': return reply(write_registers(args));
    case 'p': {
      const auto n = rsp::parse_hex(args);
      if (!n || *n >= DebugTarget::kRegisterCount) return reply("E01");
      return reply(rsp::le32_hex(target_.read_register(*n)));
    }
    case 'P': {
      const size_t eq = args.find('=');
      const auto n = rsp::parse_hex(args.substr(0, eq));
      const auto bytes = eq == std::string_view::npos ? std::nullopt : rsp::from_hex(args.substr(eq + 1));
      if (!n || *n >= DebugTarget::kRegisterCount || !bytes || bytes->size() != 4) return reply("E01");
      uint32_t value = 0;
      for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>((*bytes)[static_cast<size_t>(i)]);
      target_.write_register(*n, value);
      return reply("OK");
    }
    case 'm': return reply(read_memory(args));
    case 'M': return reply(write_memory(args, false));
    case 'X': return reply(write_memory(args, true));
    case 'Z':
    case 'z': return reply(breakpoint(v, p[0] == 'Z'));
    case 'c': return resume(args, false);
    case 's': return resume(args, true);
    case 'C':
    case 'S': {  // the signal is dropped: the board has no signals to deliver
      const size_t semi = args.find(';');
      return resume(semi == std::string_view::npos ? std::string_view{} : args.substr(semi + 1), p[0] == 'S');
    }
    case 'D':
      reply("OK");
      release();
      state_ = State::Detached;
      return;
    case 'k': state_ = State::Killed; return;
    case 'H':
    case 'T': return reply("OK");  // one thread
    case 'q':
    case 'Q':
    case 'v': break;
    default: return reply("");
  }
  if (starts(v, "qSupported")) {
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "PacketSize=%zx;qXfer:features:read+;qXfer:memory-map:read+;swbreak+;hwbreak+;QStartNoAckMode+",
                  rsp::kMaxPacket);
    return reply(buf);
  }
  if (v == "QStartNoAckMode") {
    reply("OK");
    ack_ = false;
    return;
  }
  if (v == "vCont?") return reply("vCont;c;C;s;S");
  if (starts(v, "vCont;")) return vcont(v.substr(6));
  if (starts(v, "qXfer:features:read:")) return reply(xfer(v.substr(20), "target.xml", target_xml()));
  if (starts(v, "qXfer:memory-map:read:")) return reply(xfer(v.substr(22), "", memory_map_xml()));
  if (starts(v, "vFlash")) return reply(flash(v.substr(6)));
  if (starts(v, "qRcmd,")) return reply(monitor(v.substr(6)));
  if (v == "qAttached") return reply("1");
  if (v == "qC") return reply("QC1");
  if (v == "qfThreadInfo") return reply("m1");
  if (v == "qsThreadInfo") return reply("l");
  if (starts(v, "qSymbol")) return reply("OK");
  reply("");
}

std::string GdbSession::read_registers() {
  std::string out;
  for (unsigned n = 0; n < DebugTarget::kRegisterCount; ++n) out += rsp::le32_hex(target_.read_register(n));
  return out;
}

std::string GdbSession::write_registers(std::string_view hex) {
  const auto bytes = rsp::from_hex(hex);
  if (!bytes || bytes->size() != 4 * DebugTarget::kRegisterCount) return "E01";
  for (unsigned n = 0; n < DebugTarget::kRegisterCount; ++n) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
      value = (value << 8) | static_cast<uint8_t>((*bytes)[4 * n + static_cast<unsigned>(i)]);
    target_.write_register(n, value);
  }
  return "OK";
}

std::string GdbSession::read_memory(std::string_view args) {
  const Fields f = split(args, false);
  const auto addr = f.ok ? rsp::parse_hex(f.first) : std::nullopt;
  const auto len = f.ok ? rsp::parse_hex(f.second) : std::nullopt;
  if (!addr || !len) return "E01";
  // A reply holds two hex digits a byte; a longer request gets what fits, as the protocol allows.
  const size_t n = std::min<size_t>(*len, rsp::kMaxPacket / 2);
  if (n == 0) return "";
  std::vector<uint8_t> buf(n);
  const size_t got = target_.read_memory(*addr, buf.data(), std::min<uint64_t>(n, 0x100000000ull - *addr));
  if (got == 0) return "E14";
  return rsp::to_hex(buf.data(), got);
}

std::string GdbSession::write_memory(std::string_view args, bool binary) {
  // Maddr,length:hex or Xaddr,length:bytes (the packet's escapes already undone).
  const Fields f = split(args, true);
  const auto addr = f.ok ? rsp::parse_hex(f.first) : std::nullopt;
  const auto len = f.ok ? rsp::parse_hex(f.second) : std::nullopt;
  const auto bytes = !f.ok    ? std::nullopt
                     : binary ? std::optional<std::string>(std::string(f.rest))
                              : rsp::from_hex(f.rest);
  if (!addr || !len || !bytes || bytes->size() != *len) return "E01";
  if (*len == 0) return "OK";
  if (uint64_t{*addr} + *len > 0x100000000ull) return "E14";
  return target_.write_memory(*addr, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()) ? "OK" : "E14";
}

std::string GdbSession::breakpoint(std::string_view p, bool insert) {
  // Ztype,addr,kind
  if (p.size() < 3 || p[2] != ',' || p[1] < '0' || p[1] > '4') return "";
  const int type = p[1] - '0';
  const Fields f = split(p.substr(3), false);
  std::string_view kind = f.second;
  const size_t semi = kind.find(';');  // conditions and commands are not supported; ignored
  if (semi != std::string_view::npos) kind = kind.substr(0, semi);
  const auto addr = f.ok ? rsp::parse_hex(f.first) : std::nullopt;
  const auto length = f.ok ? rsp::parse_hex(kind) : std::nullopt;
  if (!addr || !length) return "E01";
  if (type <= 1) {
    const bool hw = type == 1;
    auto it = breakpoints_.find(*addr);
    if (insert) {
      size_t used = 0;
      for (const auto& [a, k] : breakpoints_) used += hw ? k.hardware : k.software;
      const bool have = it != breakpoints_.end() && (hw ? it->second.hardware : it->second.software);
      if (have) return "OK";
      if (used >= (hw ? kMaxHardwareBreakpoints : kMaxSoftwareBreakpoints)) return "E0c";
      if (it == breakpoints_.end()) {
        if (!target_.insert_breakpoint(*addr)) return "E01";
        it = breakpoints_.emplace(*addr, Kinds{}).first;
      }
      (hw ? it->second.hardware : it->second.software) = true;
      return "OK";
    }
    if (it == breakpoints_.end()) return "OK";
    (hw ? it->second.hardware : it->second.software) = false;
    if (!it->second.hardware && !it->second.software) {
      target_.remove_breakpoint(*addr);
      breakpoints_.erase(it);
    }
    return "OK";
  }
  const WatchKind wk = type == 2 ? WatchKind::Write : type == 3 ? WatchKind::Read : WatchKind::Access;
  if (*length == 0 || *length > 4096 || uint64_t{*addr} + *length > 0x100000000ull) return "E01";
  auto same = [&](const Watch& w) { return w.kind == wk && w.address == *addr && w.length == *length; };
  auto it = std::find_if(watches_.begin(), watches_.end(), same);
  if (insert) {
    if (it != watches_.end()) return "OK";
    if (watches_.size() >= kMaxWatchpoints) return "E0c";
    if (!target_.insert_watchpoint(wk, *addr, *length)) return "E01";
    watches_.push_back({wk, *addr, *length});
    return "OK";
  }
  if (it != watches_.end()) {
    target_.remove_watchpoint(wk, *addr, *length);
    watches_.erase(it);
  }
  return "OK";
}

std::string GdbSession::xfer(std::string_view args, std::string_view annex, const std::string& xml) {
  // annex:offset,length
  const size_t colon = args.find(':');
  if (colon == std::string_view::npos || args.substr(0, colon) != annex) return "E00";
  const Fields f = split(args.substr(colon + 1), false);
  const auto off = f.ok ? rsp::parse_hex(f.first) : std::nullopt;
  const auto len = f.ok ? rsp::parse_hex(f.second) : std::nullopt;
  if (!off || !len) return "E01";
  if (*off >= xml.size()) return "l";
  const size_t n = std::min<size_t>({*len, rsp::kMaxPacket - 1, xml.size() - *off});
  std::string chunk(1, *off + n < xml.size() ? 'm' : 'l');
  chunk.append(xml, *off, n);
  return chunk;
}

std::string GdbSession::flash(std::string_view p) {
  // Erase:addr,length (whole blocks), Write:addr:bytes, Done; what `load` sends for the flash.
  namespace mm = memory_map;
  auto in_flash = [](uint64_t a, uint64_t n) {
    return a >= mm::kFlashBase && a + n <= mm::kFlashBase + mm::kFlashSize;
  };
  if (p == "Done") return "OK";
  if (starts(p, "Erase:")) {
    const Fields f = split(p.substr(6), false);
    const auto addr = f.ok ? rsp::parse_hex(f.first) : std::nullopt;
    const auto len = f.ok ? rsp::parse_hex(f.second) : std::nullopt;
    if (!addr || !len || *addr % kFlashBlock || *len % kFlashBlock || !in_flash(*addr, *len)) return "E01";
    const std::vector<uint8_t> erased(*len, 0xFF);
    return target_.write_memory(*addr, erased.data(), erased.size()) ? "OK" : "E14";
  }
  if (starts(p, "Write:")) {
    const std::string_view rest = p.substr(6);
    const size_t colon = rest.find(':');
    const auto addr = colon == std::string_view::npos ? std::nullopt : rsp::parse_hex(rest.substr(0, colon));
    if (!addr) return "E01";
    const std::string_view bytes = rest.substr(colon + 1);
    if (!in_flash(*addr, bytes.size())) return "E01";
    return target_.write_memory(*addr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ? "OK" : "E14";
  }
  return "";
}

std::string GdbSession::monitor(std::string_view hex) {
  const auto text = rsp::from_hex(hex);
  if (!text) return "E01";
  std::string_view cmd(*text);
  while (!cmd.empty() && cmd.back() == ' ') cmd.remove_suffix(1);
  while (!cmd.empty() && cmd.front() == ' ') cmd.remove_prefix(1);
  if (cmd == "reset") {
    target_.reset();
    last_stop_ = "S05";
    console("vkit: power-on reset; the CPU waits at the reset vector\n");
    return "OK";
  }
  if (starts(cmd, "png ") || cmd == "png") {
    std::string_view path = cmd.substr(3);
    while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
    if (path.empty()) {
      console("vkit: monitor png needs a file name: monitor png FILE.png\n");
      return "OK";
    }
    const std::string err = target_.save_png(std::string(path));
    std::error_code ec;
    const std::string where = std::filesystem::absolute(std::string(path), ec).string();
    console(err.empty() ? "vkit: the panel saved as " + (ec ? std::string(path) : where) + "\n"
                        : "vkit: " + err + "\n");
    return "OK";
  }
  if (cmd == "help" || cmd.empty()) {
    console(
        "vkit monitor commands:\n  monitor reset          power-on reset of the board and the panel\n"
        "  monitor png FILE.png   save what the panel shows\n");
    return "OK";
  }
  console("vkit: no monitor command '" + std::string(cmd) + "'; 'monitor help' lists them\n");
  return "OK";
}

void GdbSession::vcont(std::string_view actions) {
  // "s:1;c": one thread, so the first step or continue decides; a signal is dropped.
  while (!actions.empty()) {
    const size_t semi = actions.find(';');
    const std::string_view action = actions.substr(0, semi);
    if (!action.empty() && (action[0] == 's' || action[0] == 'S')) return resume({}, true);
    if (!action.empty() && (action[0] == 'c' || action[0] == 'C')) return resume({}, false);
    if (semi == std::string_view::npos) break;
    actions.remove_prefix(semi + 1);
  }
  reply("E01");
}

void GdbSession::resume(std::string_view addr, bool step) {
  if (!addr.empty()) {
    const auto a = rsp::parse_hex(addr);
    if (!a) return reply("E01");
    target_.write_register(15, *a);
  }
  if (step) {
    stopped(target_.step());
    return;
  }
  state_ = State::Running;
}

}  // namespace vkit
