// A write to CCR that turns a usage trap on while a block runs. The block's divides and single
// loads and stores were decoded with the traps it had when it started, so when the block holds
// an instruction of the kind the new trap checks, it ends right after the store: the run goes
// on from the next instruction with the block's translation dropped and decoded anew. The block
// was charged whole at its start; what it did not run is given back, and the rest is charged
// when it runs as a block of its own.
#include <array>

#include "cpu/store_site.hpp"
#include "cpu/usage_checks.hpp"
#include "run/run_loop.hpp"

namespace vkit {

namespace {

constexpr uint32_t kCcrAddress = 0xE000ED14u;

// Whether a block holds an instruction that a trap in `traps` checks and did not before.
bool checks_for(const uint8_t* code, uint32_t size, uint32_t traps) {
  for (uint32_t at = 0; at + 2 <= size;) {
    const uint16_t hw1 = static_cast<uint16_t>(code[at] | code[at + 1] << 8);
    const bool wide = usage::is_wide(hw1) && at + 4 <= size;
    const uint16_t hw2 = wide ? static_cast<uint16_t>(code[at + 2] | code[at + 3] << 8) : 0;
    const usage::Check check = usage::decode(hw1, hw2).check;
    if ((check == usage::Check::Divide && (traps & usage::kCcrDiv0Trp)) ||
        (check == usage::Check::TrapAligned && (traps & usage::kCcrUnalignTrp)))
      return true;
    at += wide ? 4 : 2;
  }
  return false;
}

}  // namespace

void RunLoop::ccr_written(uint32_t before, uint32_t after) {
  const unsigned nth = ++ccr_writes_;
  if (!((before ^ after) & Scb::kCcrTraps)) return;
  usage_.ccr_traps_changed();
  // Outside a block (a debugger's write) and in a debugger's step the next block sees it.
  const uint32_t gained = after & ~before & Scb::kCcrTraps;
  if (!gained || !emulating_ || step_count_ != 0 || resume_ || run_.stopping()) return;
  const uint32_t start = run_.block_pc, size = fallthrough_ - start;
  const uint8_t* code = chip_.memory.at(start, size);
  if (fallthrough_ <= start || !code || !checks_for(code, size, gained)) return;
  std::array<uint32_t, 16> r{};
  for (unsigned i = 0; i < 15; ++i) r[i] = run_.reg(i);
  const auto site = find_store(code, start, size, r, kCcrAddress, 4, nth);
  if (!site) return;  // the next block sees it
  const uint32_t resume = site->resume();
  end_block_at(resume);  // the rest runs as a block of its own, reached by falling through
  retranslate_ = {resume, uint64_t{resume} + 2};
  retranslate_all_ = true;
  resume_ = true;
  uc_emu_stop(cpu_.uc());
}

}  // namespace vkit
