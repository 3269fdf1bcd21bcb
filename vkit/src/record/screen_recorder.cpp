#include "record/screen_recorder.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "board/board.hpp"
#include "vkit/error.hpp"
#include "record/output_file.hpp"
#include "record/png_writer.hpp"

namespace vkit {

namespace {
uint64_t round_ms(uint64_t ns) {
  return (ns + 500'000) / 1'000'000;
}
}  // namespace

ScreenRecorder::ScreenRecorder(Board& board, std::string dir) : board_(board), dir_(std::move(dir)) {}

void ScreenRecorder::attach() {
  board_.on_wait = [this](const SysTickWait&, uint64_t hold_ns) { on_wait(hold_ns); };
}

void ScreenRecorder::on_wait(uint64_t hold_ns) {
  const uint64_t now = board_.clock().now_ns();
  const uint64_t generation = board_.panel().generation();
  const uint64_t bytes = board_.trace().count();
  if (pending_ && generation == pending_generation_ && bytes == pending_bytes_) {
    pending_hold_ns_ += hold_ns;  // back to back with nothing shown in between
    return;
  }
  flush(now);
  pending_ = true;
  pending_start_ns_ = now;
  pending_hold_ns_ = hold_ns;
  pending_generation_ = generation;
  pending_bytes_ = bytes;
  pending_image_ = board_.panel().visible();
}

void ScreenRecorder::flush(uint64_t end_ns) {
  if (!pending_) return;
  pending_ = false;
  // A run that ends during the hold shows the screen only until the end.
  const uint64_t hold = std::min(pending_hold_ns_, end_ns - pending_start_ns_);
  if (pending_hold_ns_ >= kMinHoldNs) emit(pending_start_ns_, hold, pending_image_);
}

void ScreenRecorder::emit(uint64_t start_ns, uint64_t hold_ns, const Image& image) {
  char name[32];
  const unsigned seq = static_cast<unsigned>(rows_.size() + 1);
  std::snprintf(name, sizeof name, "%03u.png", seq);
  try {
    write_png(image, (std::filesystem::path(dir_) / name).string());
  } catch (...) {
    failed_ = true;
    throw;
  }
  rows_.push_back(Row{seq, start_ns, hold_ns, name});
}

void ScreenRecorder::finish() {
  // After a failed screen no more are written, but the timeline lists the ones that were.
  std::exception_ptr error;
  if (!failed_) {
    try {
      const uint64_t end = board_.clock().now_ns();
      flush(end);
      emit(end, 0, board_.panel().visible());
    } catch (const OutputError&) {
      error = std::current_exception();
    }
  }
  OutputFile out((std::filesystem::path(dir_) / "timeline.tsv").string());
  std::string text = "seq\tstart_ms\thold_ms\tfile\n";
  char line[96];
  for (const Row& r : rows_) {
    std::snprintf(line, sizeof line, "%u\t%llu\t%llu\t", r.seq, static_cast<unsigned long long>(round_ms(r.start_ns)),
                  static_cast<unsigned long long>(round_ms(r.hold_ns)));
    text += line + r.file + "\n";
  }
  out.write(text.data(), text.size());
  out.commit();
  if (error) std::rethrow_exception(error);
}

}  // namespace vkit
