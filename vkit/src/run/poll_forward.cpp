#include "run/poll_forward.hpp"

#include "run/poll_loop.hpp"

namespace vkit {

PollForwarder::PollForwarder() : loops_(std::make_unique<PollLoops>()) {}
PollForwarder::~PollForwarder() = default;

void PollForwarder::reset() {
  last_ = {};
  counts_ = {};
  valid_ = false;
  blocks_ = poll_block_ = 0;
  loops_->clear();
}

const PollLoop* PollForwarder::loop_at(const uint8_t* code, uint32_t address, uint32_t size) {
  return loops_->at(code, address, size);
}

}  // namespace vkit
