// The instructions the run loop runs itself do what the CPU emulator does: each encoding of the
// set, on registers and flags drawn at random (with the values at the edges of carry and
// overflow among them), leaves the same registers and flags as one instruction run by the
// emulator; a conditional branch goes where the emulator goes. Encodings outside the set, and
// a block whose access takes its address from a register the block wrote, do not decode.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "run/native_code.hpp"

namespace {

constexpr uint32_t kCode = 0x08000000u;

class Emulator {
 public:
  Emulator() {
    uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_);
    uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M3);
    uc_mem_map(uc_, kCode, 0x1000, UC_PROT_ALL);
  }
  ~Emulator() { uc_close(uc_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // One instruction at kCode from `core`; the registers, flags and PC after it.
  vkit::native::Core run(uint16_t hw, const vkit::native::Core& core, uint32_t* pc) {
    uc_mem_write(uc_, kCode, &hw, 2);
    uc_ctl_remove_cache(uc_, kCode, kCode + 2);
    for (int r = 0; r < 13; ++r) uc_reg_write(uc_, UC_ARM_REG_R0 + r, &core.r[r]);
    uint32_t apsr = core.apsr();
    uc_reg_write(uc_, UC_ARM_REG_APSR_NZCV, &apsr);
    uc_emu_start(uc_, kCode | 1u, kCode + 0x800, 0, 1);
    vkit::native::Core after;
    for (int r = 0; r < 13; ++r) uc_reg_read(uc_, UC_ARM_REG_R0 + r, &after.r[r]);
    uc_reg_read(uc_, UC_ARM_REG_APSR, &apsr);
    after.set_apsr(apsr);
    uc_reg_read(uc_, UC_ARM_REG_PC, pc);
    return after;
  }

 private:
  uc_engine* uc_ = nullptr;
};

constexpr std::array<uint32_t, 8> kEdges = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFu, 0x8000u, 0xFFFFFF80u};

vkit::native::Core random_core(std::mt19937& rng) {
  vkit::native::Core c;
  for (int r = 0; r < 13; ++r) c.r[r] = (rng() & 3) == 0 ? kEdges[rng() % kEdges.size()] : static_cast<uint32_t>(rng());
  c.set_apsr(rng());
  return c;
}

uint16_t rd_rm(unsigned top, unsigned d, unsigned m) {
  return static_cast<uint16_t>(top | (m << 3) | d);
}

// Every form of the set with a few operands each.
std::vector<uint16_t> encodings() {
  std::vector<uint16_t> e;
  for (unsigned imm : {0u, 1u, 8u, 30u, 31u}) {
    e.push_back(static_cast<uint16_t>(0x0000 | (imm << 6) | (1 << 3) | 0));  // LSLS r0, r1, #imm
    e.push_back(static_cast<uint16_t>(0x0800 | (imm << 6) | (2 << 3) | 3));  // LSRS r3, r2, #imm
    e.push_back(static_cast<uint16_t>(0x1000 | (imm << 6) | (4 << 3) | 4));  // ASRS r4, r4, #imm
  }
  e.push_back(0x1888);  // ADDS r0, r1, r2
  e.push_back(0x1A8B);  // SUBS r3, r1, r2
  e.push_back(0x1DCD);  // ADDS r5, r1, #7
  e.push_back(0x1E4E);  // SUBS r6, r1, #1
  for (unsigned imm : {0u, 1u, 0x80u, 0xFFu}) {
    e.push_back(static_cast<uint16_t>(0x2000 | (2 << 8) | imm));  // MOVS r2, #imm
    e.push_back(static_cast<uint16_t>(0x2800 | (2 << 8) | imm));  // CMP r2, #imm
    e.push_back(static_cast<uint16_t>(0x3000 | (7 << 8) | imm));  // ADDS r7, #imm
    e.push_back(static_cast<uint16_t>(0x3800 | (1 << 8) | imm));  // SUBS r1, #imm
  }
  for (unsigned op : {0x0u, 0x1u, 0x8u, 0x9u, 0xAu, 0xBu, 0xCu, 0xEu, 0xFu})
    e.push_back(rd_rm(0x4000 | (op << 6), 1, 5));                                    // AND ... MVN r1, r5
  e.push_back(0x4461);                                                               // ADD r1, r12
  e.push_back(0x4660);                                                               // MOV r0, r12
  e.push_back(0x46A4);                                                               // MOV r12, r4
  for (unsigned op = 0; op < 4; ++op) e.push_back(rd_rm(0xB200 | (op << 6), 2, 6));  // SXTH ... UXTB r2, r6
  e.push_back(0xBF00);                                                               // NOP
  return e;
}

TEST(NativeCode, EveryInstructionAsTheEmulatorRunsIt) {
  Emulator emu;
  std::mt19937 rng(20261220);
  for (uint16_t hw : encodings()) {
    const auto block = vkit::native::decode(reinterpret_cast<const uint8_t*>(&hw), kCode, 2);
    ASSERT_TRUE(block.has_value()) << std::hex << hw;
    ASSERT_EQ(block->code.size(), 1u);
    for (int k = 0; k < 40; ++k) {
      const vkit::native::Core before = random_core(rng);
      vkit::native::Core native = before;
      vkit::native::execute(block->code[0], native);
      uint32_t pc = 0;
      const vkit::native::Core emulated = emu.run(hw, before, &pc);
      ASSERT_EQ(native.r, emulated.r) << std::hex << "0x" << hw << " from r1=" << before.r[1];
      ASSERT_EQ(native.apsr(), emulated.apsr()) << std::hex << "0x" << hw << " from r1=" << before.r[1];
    }
  }
}

TEST(NativeCode, BranchesGoWhereTheEmulatorGoes) {
  Emulator emu;
  std::mt19937 rng(7);
  std::vector<uint16_t> branches = {0xE7FE, 0xE010, 0xE400};  // B . ; B +0x24 ; B back 0x7FC
  for (unsigned cond = 0; cond < 14; ++cond) branches.push_back(static_cast<uint16_t>(0xD000 | (cond << 8) | 0xFC));
  for (uint16_t hw : branches) {
    const auto block = vkit::native::decode(reinterpret_cast<const uint8_t*>(&hw), kCode + 0x400, 2);
    ASSERT_TRUE(block.has_value()) << std::hex << hw;
    ASSERT_TRUE(block->branches);
    ASSERT_TRUE(block->code.empty());
    for (int k = 0; k < 32; ++k) {
      vkit::native::Core before = random_core(rng);
      // The emulator runs the branch at kCode: the same offset from there.
      const auto at_base = vkit::native::decode(reinterpret_cast<const uint8_t*>(&hw), kCode, 2);
      uint32_t pc = 0;
      emu.run(hw, before, &pc);
      const uint32_t expected = before.passes(at_base->cond) ? at_base->target : at_base->fallthrough();
      ASSERT_EQ(pc, expected) << std::hex << "0x" << hw << " apsr " << before.apsr();
    }
    // The target follows the branch's own address.
    EXPECT_EQ(block->target, vkit::native::decode(reinterpret_cast<const uint8_t*>(&hw), kCode, 2)->target + 0x400u);
  }
}

TEST(NativeCode, WhatDoesNotDecode) {
  struct Case {
    const char* what;
    std::vector<uint16_t> code;
  };
  const std::vector<Case> cases = {
      {"a 32-bit instruction", {0xF8D0, 0x0008}},
      {"PUSH", {0xB510}},
      {"BX LR", {0x4770}},
      {"a literal load", {0x4B02}},
      {"a load from SP", {0x9801}},
      {"a load with a register offset", {0x5888}},
      {"IT", {0xBF18, 0x2001}},
      {"CBZ", {0xB108}},
      {"ADC", {0x4148}},
      {"MUL", {0x4348}},
      {"MOV from the PC", {0x4678}},
      {"ADD to SP", {0x44ED}},
      {"SVC", {0xDF00}},
      {"a branch before the block's end", {0xD1FC, 0x2000}},
      // LDR r0, [r0, #8]; LDR r1, [r0, #12]: the second address depends on the first load.
      {"an address from a register the block wrote", {0x6880, 0x68C1}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.code.size() * 2);
    std::memcpy(bytes.data(), c.code.data(), bytes.size());
    EXPECT_FALSE(vkit::native::decode(bytes.data(), kCode, static_cast<uint32_t>(bytes.size())).has_value()) << c.what;
  }
}

TEST(NativeCode, ALoopBlockDecodesWithItsAccesses) {
  // STRB r2, [r3, #12]; LDR r1, [r3, #8]; LSLS r1, r1, #31; BPL back to the load.
  const std::vector<uint16_t> code = {0x731A, 0x6899, 0x07C9, 0xD5FC};
  const auto b = vkit::native::decode(reinterpret_cast<const uint8_t*>(code.data()), kCode, 8);
  ASSERT_TRUE(b.has_value());
  ASSERT_EQ(b->code.size(), 3u);
  EXPECT_EQ(b->accesses, (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(b->code[0].op, vkit::native::Op::Store);
  EXPECT_EQ(b->code[0].bytes, 1u);
  EXPECT_EQ(b->code[0].imm, 12u);
  EXPECT_EQ(b->code[1].op, vkit::native::Op::Load);
  EXPECT_EQ(b->code[1].bytes, 4u);
  EXPECT_EQ(b->code[1].imm, 8u);
  EXPECT_EQ(b->cond, 5u);  // PL
  EXPECT_EQ(b->target, kCode + 2);
  EXPECT_EQ(b->fallthrough(), kCode + 8);
}

}  // namespace
