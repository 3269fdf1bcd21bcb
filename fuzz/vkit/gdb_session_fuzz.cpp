// The GDB server's packet handling on a real board (every model, the tiny test image in flash):
// any bytes from the debugger, arriving in pieces as over a socket, get well-formed replies,
// never a crash; a session that closed or ended takes nothing more.
//
// Input: pieces, each a length byte (1 to 64 bytes follow) and its bytes. After each piece a
// running target gets a few slices of virtual time and is then interrupted, as a debugger's
// Ctrl-C would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../fuzz_check.hpp"
#include "board/board.hpp"
#include "debug/board_debug_target.hpp"
#include "debug/gdb_session.hpp"
#include "debug/rsp_packet.hpp"
#include "vkit/elf_image.hpp"

namespace {

// The board as the server drives it, except that "monitor png FILE" writes no file: a fuzzed
// name could be any path on the machine.
class FuzzTarget : public vkit::BoardDebugTarget {
 public:
  using BoardDebugTarget::BoardDebugTarget;
  std::string save_png(const std::string& path) override { return path.empty() ? "no file name" : ""; }
};

// Every reply is an acknowledgement or one whole packet with a good checksum.
void check_sent(std::string_view bytes) {
  FUZZ_CHECK(!bytes.empty());
  if (bytes == "+" || bytes == "-") return;
  FUZZ_CHECK(bytes.front() == '$');
  vkit::rsp::Decoder decoder;
  int packets = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto e = decoder.feed(bytes[i]);
    if (!e) continue;
    FUZZ_CHECK(e->kind == vkit::rsp::Event::Packet);
    FUZZ_CHECK(i + 1 == bytes.size());
    ++packets;
  }
  FUZZ_CHECK(packets == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vkit::ElfImage image = vkit::ElfImage::load(GDB_FUZZ_IMAGE);
  vkit::Options options;
  options.record_trace = false;
  vkit::Board board(image, options);
  FuzzTarget target(board, board.clock().now_ns() + 20'000'000);
  vkit::GdbSession session(target, check_sent);
  int slices = 0;
  for (size_t i = 0; i < size && !session.finished();) {
    const size_t want = 1 + data[i] % 64;
    ++i;
    const size_t n = std::min(want, size - i);
    session.receive(std::string_view(reinterpret_cast<const char*>(data + i), n));
    i += n;
    for (int k = 0; k < 4 && session.running() && slices < 64; ++k, ++slices) session.advance();
    if (session.running()) session.interrupt();
    FUZZ_CHECK(!session.running());
  }
  if (session.state() == vkit::GdbSession::State::Closed) FUZZ_CHECK(!session.close_reason().empty());
  session.release();
  return 0;
}
