#include "run/poll_forward.hpp"

#include <cstring>

#include "run/poll_loop.hpp"

namespace vkit {

PollForwarder::PollForwarder() : loops_(std::make_unique<PollLoops>()) {}
PollForwarder::~PollForwarder() = default;

void PollForwarder::reset() {
  last_ = {};
  counts_ = {};
  valid_ = false;
  block_start_ = block_end_ = block_taken_extra_ = 0;
  learned_.clear();
  entries_.clear();
  blocks_ = poll_block_ = 0;
  loops_->clear();
}

bool PollForwarder::enters_cleanly(const uint8_t* code, uint32_t loop_start) {
  if (!code || loop_start < block_start_) return false;
  const uint32_t n = loop_start - block_start_;
  if (n == 0) return true;
  const uint64_t key = (uint64_t{block_start_} << 32) | loop_start;
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.code.size() != n || std::memcmp(it->second.code.data(), code, n) != 0)
    it = entries_
             .insert_or_assign(key,
                               Entry{std::vector<uint8_t>(code, code + n), reads_no_registers(code, block_start_, n)})
             .first;
  return it->second.clean;
}

const PollLoop* PollForwarder::loop_at(const uint8_t* code, uint32_t address, uint32_t size) {
  return loops_->at(code, address, size);
}

}  // namespace vkit
