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
  looked_.fill({});
  ++code_changes_;
  blocks_ = poll_block_ = 0;
  loops_->clear();
}

bool PollForwarder::same_wait(const Learned& a, const Learned& b) {
  const Poll &p = a.poll, &q = b.poll;
  return a.start == b.start && a.size == b.size && a.period == b.period && a.taken_extra == b.taken_extra &&
         a.invariants == b.invariants && a.regs == b.regs && a.values == b.values && p.slot == q.slot &&
         p.address == q.address && p.reg == q.reg && p.value == q.value && p.stall == q.stall && p.bytes == q.bytes &&
         p.unclocked == q.unclocked;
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
  // A wait polled again from the same block: its verdict stands while the code is unchanged
  // (a debugger's write of code comes through forget_learned()).
  if (address == loop_address_ && size == loop_size_ && loop_changes_ == code_changes_) return loop_;
  loop_ = loops_->at(code, address, size);
  loop_address_ = address;
  loop_size_ = size;
  loop_changes_ = code_changes_;
  return loop_;
}

}  // namespace vkit
