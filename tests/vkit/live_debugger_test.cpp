// A live run under a debugger on a real socket, as `vkit run --gdb` serves it: the debugger's
// interrupt stops a target deep in a wait that never ends (asleep, polling, beside a DMA channel)
// within a wall-time bound, and the run keeps its pace after the window's Space or the
// debugger's Ctrl-C and a continue. Rates are virtual seconds per wall second in a wide band:
// a run that lost its pace runs the fixture's waits hundreds of times faster than asked.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "board/board.hpp"
#include "debug/board_debug_target.hpp"
#include "debug/gdb_server.hpp"
#include "debug/gdb_session.hpp"
#include "debug/rsp_packet.hpp"
#include "run/live_run.hpp"
#include "vkit/elf_image.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t kRunNs = 3'600'000'000'000;  // an hour: no run here reaches its end

// The debugger's side: packets out, the replies that are not console output back.
class Client {
 public:
  explicit Client(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  bool connected() const { return connected_; }
  void raw(std::string_view bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void packet(std::string_view payload) { raw(vkit::rsp::frame(payload)); }
  // The next reply within timeout_ms; nullopt when none came.
  std::optional<std::string> reply(int timeout_ms = 30'000) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
      char c;
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0 || ::recv(fd_, &c, 1, 0) != 1) return std::nullopt;
      auto e = decoder_.feed(c);
      if (!e || e->kind != vkit::rsp::Event::Packet) continue;
      const std::string& s = e->payload;
      // Console output ("O" and hex digits) is gdb's to print, not a reply.
      if (s.size() > 1 && s[0] == 'O' && vkit::rsp::from_hex(s.substr(1))) continue;
      return s;
    }
  }
  std::string ask(std::string_view payload) {
    packet(payload);
    return reply().value_or("(no reply)");
  }

 private:
  int fd_;
  bool connected_ = false;
  vkit::rsp::Decoder decoder_;
};

class LiveDebugger : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_LONG_WAITS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    image_ = std::make_unique<vkit::ElfImage>(vkit::ElfImage::load(VKIT_LONG_WAITS_ELF));
    vkit::Options o;
    o.record_trace = false;
    o.record_commands = false;
    board_ = std::make_unique<vkit::Board>(*image_, o);
    loop_ = std::make_unique<vkit::LiveRun>(*board_, kRunNs);
  }
  // The run on its thread, with a debugger attached when `debugger`.
  void start(double speed, bool debugger) {
    loop_->set_speed(speed);
    if (debugger) {
      target_ = std::make_unique<vkit::BoardDebugTarget>(*board_, board_->clock().now_ns() + kRunNs);
      server_ = std::make_unique<vkit::GdbServer>(0);
      session_ = std::make_unique<vkit::GdbSession>(
          *target_, [server = server_.get()](std::string_view bytes) { server->send(bytes); });
      loop_->attach_debugger(*server_, *session_);
    }
    runner_ = std::thread([this] { loop_->run(); });
    if (debugger) {
      client_ = std::make_unique<Client>(server_->port());
      ASSERT_TRUE(client_->connected());
    }
  }
  void TearDown() override {
    if (!runner_.joinable()) return;
    loop_->quit();
    runner_.join();
  }
  // The PC set to a function of the fixture, as `set $pc = name` does.
  void jump_to(const char* function) {
    const auto sym = image_->symbol(function);
    ASSERT_TRUE(sym) << function;
    EXPECT_EQ(client_->ask("Pf=" + vkit::rsp::le32_hex(sym->address())), "OK");
  }
  std::string function_at_pc() {
    const auto hex = vkit::rsp::from_hex(client_->ask("pf"));
    if (!hex || hex->size() != 4) return "(no pc)";
    uint32_t pc = 0;
    for (int i = 3; i >= 0; --i) pc = (pc << 8) | static_cast<uint8_t>((*hex)[static_cast<size_t>(i)]);
    return image_->function_at(pc);
  }
  // Waits until the run shows the target held (the picture of the stop published).
  bool held_by_the_debugger() {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!loop_->snapshot().paused)
      if (Clock::now() > until)
        return false;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }
  // Virtual seconds per wall second over the next `ms` of wall time, from what the run shows.
  double rate_over(int ms) {
    const uint64_t v0 = loop_->snapshot().ns;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const uint64_t v1 = loop_->snapshot().ns;
    return static_cast<double>(v1 - v0) / static_cast<double>((Clock::now() - t0).count());
  }

  std::unique_ptr<vkit::ElfImage> image_;
  std::unique_ptr<vkit::Board> board_;
  std::unique_ptr<vkit::LiveRun> loop_;
  std::unique_ptr<vkit::BoardDebugTarget> target_;
  std::unique_ptr<vkit::GdbServer> server_;
  std::unique_ptr<vkit::GdbSession> session_;
  std::unique_ptr<Client> client_;
  std::thread runner_;
};

// At speed 0.5, a run measured for 0.8 s of wall time after each way of letting it go on.
constexpr double kSpeed = 0.5, kLow = 0.2 * kSpeed, kHigh = 2.0 * kSpeed;

TEST_F(LiveDebugger, ThePaceHoldsAfterSpaceOrCtrlCAndContinue) {
  start(kSpeed, true);
  jump_to("poll_for_ever");
  enum class Stop { None, Space, CtrlC };
  const struct {
    const char* after;
    Stop stop;
  } phases[] = {
      {"the first continue", Stop::None},
      {"the window's Space, then continue", Stop::Space},
      {"the debugger's Ctrl-C, then continue", Stop::CtrlC},
  };
  for (const auto& phase : phases) {
    if (phase.stop != Stop::None) {
      if (phase.stop == Stop::Space) loop_->toggle_pause();
      if (phase.stop == Stop::CtrlC) client_->raw("\x03");
      ASSERT_EQ(client_->reply(), "T02") << phase.after;
      ASSERT_TRUE(held_by_the_debugger()) << phase.after;
      const uint64_t held = loop_->snapshot().ns;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(loop_->snapshot().ns, held) << "virtual time went on while held, " << phase.after;
    }
    client_->packet("c");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the run under way
    const double rate = rate_over(800);
    EXPECT_GT(rate, kLow) << phase.after;
    EXPECT_LT(rate, kHigh) << phase.after;
  }
  client_->raw("\x03");
  EXPECT_EQ(client_->reply(), "T02");
}

TEST_F(LiveDebugger, WithoutADebuggerThePaceHoldsAfterSpaceAndSpace) {
  // Without a debugger to set the PC, the board is set there before the run (the reset path
  // idles in an endless loop, which ends a run).
  board_->set_debug_register(15, image_->symbol("poll_for_ever")->address());
  start(kSpeed, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  loop_->toggle_pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  loop_->toggle_pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double rate = rate_over(800);
  EXPECT_GT(rate, kLow);
  EXPECT_LT(rate, kHigh);
}

// Unpaced, the run goes slice after slice; the interrupt is read between two of them.
class InterruptInALongWait : public LiveDebugger, public testing::WithParamInterface<const char*> {};

TEST_P(InterruptInALongWait, StopsItWithinAFewMillisecondsOfWallTime) {
  start(0, true);
  jump_to(GetParam());
  client_->packet("c");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(loop_->snapshot().ns, 1'000'000u) << "the wait never got going";
  const auto sent = Clock::now();
  client_->raw("\x03");
  const auto stop = client_->reply();
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  ASSERT_EQ(stop, "T02");
  EXPECT_LT(waited, 250) << "ms from the interrupt to the stop reply";
  EXPECT_EQ(function_at_pc(), GetParam()) << "stopped outside the wait";
}

INSTANTIATE_TEST_SUITE_P(LiveDebugger, InterruptInALongWait,
                         testing::Values("sleep_for_minutes", "poll_for_ever", "dma_for_ever"));

}  // namespace
