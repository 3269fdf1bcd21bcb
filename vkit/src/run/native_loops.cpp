#include "run/native_loops.hpp"

#include <algorithm>

#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
constexpr unsigned kMaxDepth = 12;     // blocks a loop may span
constexpr uint32_t kJudgedAfter = 32;  // native runs from a start before its worth is judged
constexpr uint64_t kWorthBlocks = 16;  // blocks a run must average to be worth its start
}  // namespace

NativeLoops::NativeLoops(const BlockCost& sizes, CodeAt code_at) : sizes_(sizes), code_at_(std::move(code_at)) {}

uint32_t NativeLoops::index(uint32_t address) {
  return (address - mm::kFlashBase) / 2;  // outside flash: far beyond the table
}

void NativeLoops::clear() {
  entries_.clear();
  std::fill(heads_.begin(), heads_.end(), kUnknown);
}

NativeLoops::Entry* NativeLoops::entry(uint32_t address, uint32_t size) {
  if (size == 0 || !mm::in_flash(address, size)) return nullptr;
  auto [it, added] = entries_.try_emplace(address);
  Entry& e = it->second;
  if (!added && e.block.size == size) return &e;
  std::optional<native::Block> b = native::decode(code_at_(address, size), address, size);
  e.ok = b.has_value();
  e.block = b ? std::move(*b) : native::Block{};
  e.block.start = address;
  e.block.size = size;
  e.next[0] = e.next[1] = nullptr;
  e.page.fill(nullptr);
  const std::vector<uint8_t>& accesses = e.block.accesses;
  e.accesses = accesses.size() > kMaxAccesses ? Entry::kTooMany : static_cast<uint8_t>(accesses.size());
  for (size_t k = 0; k < accesses.size() && k < kMaxAccesses; ++k) {
    const native::Insn& i = e.block.code[accesses[k]];
    e.base[k] = i.n;
    e.bytes[k] = i.bytes;
    e.offset[k] = i.imm;
  }
  return &e;
}

bool NativeLoops::loops_back(uint32_t head, Entry& from, unsigned depth) {
  if (depth > kMaxDepth) return false;
  const bool can_fall = !from.block.branches || from.block.cond != native::Block::kAlways;
  for (int taken = 0; taken < 2; ++taken) {
    if (taken ? !from.block.branches : !can_fall) continue;
    const uint32_t at = taken ? from.block.target : from.block.fallthrough();
    // Forward only, except for the branch back to the start: every loop has one.
    if (at == head) return true;
    if (at <= from.block.start) continue;
    Entry* e = next(from, taken != 0);
    if (e && loops_back(head, *e, depth + 1)) return true;
  }
  return false;
}

NativeLoops::Entry* NativeLoops::look_at_start(uint32_t address, uint32_t size) {
  if (heads_.empty()) heads_.assign(kHeads, kUnknown);
  uint8_t& head = heads_[index(address)];
  if (head > kYes) {  // looked at again after a while
    if (--head > kYes) return nullptr;
    head = kUnknown;
  }
  Entry* e = entry(address, size);
  if (!e || !e->ok) {
    head = kNo;
    return nullptr;
  }
  if (head != kYes) head = loops_back(address, *e, 0) ? kYes : kRetry;
  return head == kYes ? e : nullptr;
}

void NativeLoops::ran(Entry& e, uint32_t address, uint64_t blocks) {
  ++e.runs;
  e.blocks += blocks;
  if (e.runs >= kJudgedAfter && e.blocks < kWorthBlocks * e.runs) heads_[index(address)] = kNo;
}

}  // namespace vkit
