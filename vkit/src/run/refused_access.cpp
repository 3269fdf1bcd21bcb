// A load or store the emulator refused: unmapped memory, a precise bus fault for a load and an
// imprecise one after the store. The emulator leaves the block at the access with its PC at the
// block's start (or at the last instruction a code hook saw), so the instruction is found among
// the block's own from the registers it left; the fault is then taken at that instruction (or
// after the store), with the block charged only up to there.
#include <array>

#include "run/run_loop.hpp"

namespace vkit {

std::optional<StoreSite> RunLoop::refused_access(uint32_t target, uint32_t size, Access kind) {
  const uint32_t start = run_.block_pc, end = fallthrough_;
  if (!emulating_ || end <= start) return std::nullopt;
  // Code hooks (usage checks, a debugger's) leave the PC at the last one that ran: never past
  // the access.
  uint32_t from = cpu_.pc();
  if (from < start || from >= end) from = start;
  const uint8_t* code = chip_.memory.at(from, end - from);
  if (!code) return std::nullopt;
  std::array<uint32_t, 16> r{};
  for (unsigned i = 0; i < 15; ++i) r[i] = run_.reg(i);
  const auto site =
      find_refused_access(code, from, end - from, r, target, size, kind,
                          [this](uint32_t a, uint8_t* out, uint32_t n) { return chip_.memory.read(a, out, n); });
  if (site) end_block_at(kind == Access::Store ? site->address + site->size : site->address);
  return site;
}

void RunLoop::end_block_at(uint32_t at) {
  const uint32_t start = run_.block_pc, size = fallthrough_ - start;
  const uint32_t whole = costs_.of(start, size).cost & BlockCost::kCycleMask;
  const uint32_t ran = at > start ? costs_.cycles_of(start, at - start) : 0;
  if (whole > ran) chip_.clock.cycles -= whole - ran;
  fallthrough_ = at;
  taken_extra_ = 0;
  last_block_ = 0;
}

}  // namespace vkit
