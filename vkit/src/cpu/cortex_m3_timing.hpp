// Cycle counts of the Cortex-M3 core and of the STM32F103's memories, as the kit's cycle model
// uses them. Instruction figures are the processor technical reference manual's instruction
// set summary (cycle counts at zero wait states); flash figures are the reference manual's
// FLASH_ACR description; where the documents give a range or no figure, the comment says which
// value was chosen and how far the truth can lie from it.
#pragma once

#include <cstdint>

namespace vkit::cortex_m3 {

// Data processing, MOV/MOVW/MOVT, compare, shifts, MUL: 1 cycle (TRM).
inline constexpr uint32_t kAluCycles = 1;
// MLA, MLS: 2 (TRM).
inline constexpr uint32_t kMultiplyAccumulateCycles = 2;
// UMULL, SMULL, UMLAL, SMLAL: 3 to 5 by the operands (the TRM gives the range, the multiplier
// ends early on small operands). The kit cannot see the operands when it costs a block: 4,
// off by at most 1.
inline constexpr uint32_t kLongMultiplyCycles = 4;
// SDIV, UDIV: 2 to 12 by the operands' sizes (TRM). 7, off by at most 5 a divide.
inline constexpr uint32_t kDivideCycles = 7;

// LDR (single, any width): 2 (TRM). STR (single): 2 (TRM; the write buffer often hides the
// second cycle, so a store can be one cycle faster on the chip).
inline constexpr uint32_t kLoadCycles = 2;
inline constexpr uint32_t kStoreCycles = 2;
// Neighbouring single loads and stores pipeline their address and data phases: a load or store
// right after a single load costs one cycle less. Nothing pipelines after a store (TRM).
inline constexpr uint32_t kPipelinedSaving = 1;
// LDRD, STRD: 1 + N with N = 2 registers (TRM, as a two-register multiple transfer).
inline constexpr uint32_t kDoubleTransferCycles = 3;
// LDM, STM, PUSH, POP: 1 + N for N registers (TRM).
inline constexpr uint32_t kMultipleBaseCycles = 1;
// A load or store whose address register the instruction just before wrote as a data
// processing result waits a cycle: the address generation has no forwarding path (TRM).
// One whose address is the data of the single load just before does not pipeline with it.
inline constexpr uint32_t kAddressDependencyStall = 1;

// The pipeline refill P after a taken branch or any other write of the PC: 1 to 3 by the
// target's alignment and width and whether the core speculated the target early (TRM). 2,
// off by at most 1 a branch.
inline constexpr uint32_t kPipelineRefill = 2;
// B, BL, BX, BLX, CBZ/CBNZ: 1 + P taken, 1 not taken (TRM).
inline constexpr uint32_t kBranchCycles = 1;
// LDR PC: 2 + P. POP/LDM with the PC: 1 + N + P, N counting the PC (TRM).
// TBB, TBH: 2 + P plus the table read, a literal load (TRM): 6 at 72 MHz from flash with two
// wait states.
inline constexpr uint32_t kTableBranchCycles = 2;
// IT: 1 (the TRM allows it to fold into the instruction before; the kit never folds it, so a
// block with IT can be 1 cycle slower than the chip).
inline constexpr uint32_t kItCycles = 1;

// Flash (reference manual, FLASH_ACR): LATENCY wait states for every flash access that is not
// served by the prefetch buffer: 0 up to 24 MHz, 1 up to 48 MHz, 2 up to 72 MHz of SYSCLK. The prefetch
// buffer (PRFTBE, two 64-bit lines) fetches ahead on straight-line code and hides the wait
// states there; a taken branch and a literal load from flash pay them in full. Without the
// buffer, every 64-bit line the code runs through pays them.
inline constexpr uint32_t kFlashLineBytes = 8;
// One read of the flash, a 64-bit line or a literal, takes LATENCY + 1 cycles: the prefetch
// buffer can fetch ahead, but straight-line code cannot run faster than one line each
// LATENCY + 1 cycles (at two wait states, 8 bytes every 3 cycles; a run of 32-bit one-cycle
// instructions, 2 to a line, waits a cycle a line).
constexpr uint32_t flash_read_cycles(uint32_t wait_states) {
  return wait_states + 1;
}
inline constexpr uint32_t kZeroWaitMaxHz = 24'000'000;
inline constexpr uint32_t kOneWaitMaxHz = 48'000'000;
// Wait states SYSCLK needs: LATENCY must be at least this.
constexpr unsigned wait_states_needed(uint32_t sysclk_hz) {
  return sysclk_hz <= kZeroWaitMaxHz ? 0u : sysclk_hz <= kOneWaitMaxHz ? 1u : 2u;
}

// Peripheral registers on the APB buses cross the AHB-to-APB bridge. The documents give no
// cycle count; an APB transfer has a set-up and an access phase of one peripheral clock each
// (the bus protocol without wait states), which puts a load at 3 core cycles on APB2 at HCLK/1
// and 5 on APB1 at HCLK/2, inside the few cycles that published measurements report (2-3 on
// APB2, 4-6 on APB1). The kit adds kApbAccessPclks x (HCLK / PCLK) - 1 core cycles to each
// such access, on top of the instruction's own cycles. Registers on the AHB (RCC, the flash
// interface) and the core's private bus (SysTick, NVIC, SCB) add nothing.
inline constexpr uint32_t kApbAccessPclks = 2;
constexpr uint32_t apb_stall_cycles(uint32_t access_pclks, uint32_t hclk_per_pclk) {
  return access_pclks * hclk_per_pclk > 0 ? access_pclks * hclk_per_pclk - 1 : 0;
}

// Exceptions (TRM, "exception model"): 12 cycles from the request to the handler's first
// instruction (stacking and the vector fetch in parallel), 10 from the return to the code it
// goes back to, 6 from one handler to the next when the return tail-chains. Flash wait states
// on the vector fetch are not added.
inline constexpr uint32_t kExceptionEntryCycles = 12;
inline constexpr uint32_t kExceptionReturnCycles = 10;
inline constexpr uint32_t kTailChainCycles = 6;

}  // namespace vkit::cortex_m3
