// The instructions of a block as the refused-access finder (store_site.hpp) weighs them: which
// registers each writes, how its writeback moves its base, and which registers it loads or
// stores, so that one found reaching a refused address can be shown to have run already.
#pragma once

#include <capstone/capstone.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cpu/store_site.hpp"

namespace vkit::refused {

// r0-r12 as 0-12, SP 13, LR 14; -1 for any other register.
int register_number(unsigned capstone_reg);

struct Step {
  StoreSite site;              // set by the finder for a load or store of the kind looked for
  uint32_t lo = 0, bytes = 0;  // what it accesses, from the registers the emulator left
  uint16_t written = 0;        // r0-r14 it writes, bit n for register n
  int8_t base = -1, index = -1;
  std::optional<int32_t> moved;   // its writeback's move of the base, when a known amount
  std::array<int8_t, 16> data{};  // the registers it loads or stores, by slot; -1: none to compare
  uint8_t slots = 0;              // 0: nothing to compare
  uint8_t unit = 4;               // bytes a slot
  bool sign = false;              // a signed byte or halfword load
};

Step step_of(const cs_insn& in);

// Whether steps[c], which reaches the target from the registers left as steps[k] does, ran
// before the emulator stopped at steps[k]: its base moved back by the writebacks from it to k
// (any other write of its address registers between, and nothing can be told), it reached other
// memory, which `peek` reads, and that memory matches the registers it loaded or stored.
bool ran(const std::vector<Step>& steps, size_t c, size_t k, const std::array<uint32_t, 16>& r, uint32_t target,
         uint32_t target_size, const MemoryPeek& peek);

}  // namespace vkit::refused
