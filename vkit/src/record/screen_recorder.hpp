// Screens of a run: a PNG of what the module shows at the start of every wait of 100 ms or
// longer and at the end of the run, and timeline.tsv (seq, virtual start ms, hold ms, file).
//
// Waits that follow each other with no panel traffic and no visible change in between are one
// screen: the entry starts with the first and holds for their total (the firmware makes a
// 3000 ms hold of two calls, for example). A group shorter than 100 ms in all gets no entry.
// The end-of-run screen holds 0 ms. Each PNG is written when its hold is known, through a
// temporary name; timeline.tsv is written by finish().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vkit/image.hpp"

namespace vkit {

class Board;

class ScreenRecorder {
 public:
  static constexpr uint64_t kMinHoldNs = 100'000'000;

  ScreenRecorder(Board& board, std::string dir);
  // Hooks itself into the board's wait notifications.
  void attach();
  // Flushes the last group, adds the end-of-run screen and writes timeline.tsv. Once a screen
  // failed no more are written, and the timeline lists those that were. A screen written during
  // the run throws OutputError from inside it (the board stops the run and rethrows it), and
  // finish() throws it for its own.
  void finish();
  size_t screens() const { return rows_.size(); }

  struct Row {
    unsigned seq;
    uint64_t start_ns;
    uint64_t hold_ns;
    std::string file;
  };
  const std::vector<Row>& rows() const { return rows_; }

 private:
  void on_wait(uint64_t hold_ns);
  void flush(uint64_t end_ns);
  void emit(uint64_t start_ns, uint64_t hold_ns, const Image& image);

  Board& board_;
  std::string dir_;
  bool pending_ = false;
  uint64_t pending_start_ns_ = 0;
  uint64_t pending_hold_ns_ = 0;
  uint64_t pending_generation_ = 0;
  uint64_t pending_bytes_ = 0;
  Image pending_image_;
  bool failed_ = false;  // a screen could not be written
  std::vector<Row> rows_;
};

}  // namespace vkit
