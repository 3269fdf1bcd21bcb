// Random Thumb code against the board's models: the input's first byte picks the board's
// options, the rest is code in flash after a vector table, called like a firmware function with
// the bases of SPI2, GPIOB, RCC and SysTick in r0-r3 and a small cycle budget.
//
// Properties: every run ends with a report of one line (a stop that names the PC when the
// firmware is at fault), and a stopped board stays stopped until reset. Fast-forwarding changes
// nothing, loops or not: the same stop, on the same cycle, at the same PC, with the same panel
// bytes as the run without it.
#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../fuzz_check.hpp"
#include "board/board.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/error.hpp"
#include "chip/memory_map.hpp"

namespace {

namespace mm = vkit::memory_map;

constexpr uint32_t kCode = mm::kFlashBase + 0x40;  // after the 16 words of the vector table
constexpr size_t kMaxCode = 4096;
constexpr uint64_t kBudgetCycles = 200'000;

// A linked image of one segment: the vector table (every handler at `hang`, a branch to itself
// after the code), then the code.
std::vector<uint8_t> image_of(const uint8_t* code, size_t n) {
  std::vector<uint8_t> seg(0x40 + n + 2, 0);
  const uint32_t hang = kCode + static_cast<uint32_t>((n + 1) & ~size_t{1});
  seg.resize(hang - mm::kFlashBase + 2);
  uint32_t vectors[16];
  vectors[0] = mm::kSramBase + 0x2000;
  for (int i = 1; i < 16; ++i) vectors[i] = (i == 1 ? kCode : hang) | 1u;
  std::memcpy(seg.data(), vectors, sizeof vectors);
  if (n) std::memcpy(seg.data() + 0x40, code, n);
  seg[hang - mm::kFlashBase] = 0xFE;  // b .
  seg[hang - mm::kFlashBase + 1] = 0xE7;

  Elf32_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS32;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_EXEC;
  eh.e_machine = EM_ARM;
  eh.e_version = EV_CURRENT;
  eh.e_entry = kCode | 1u;
  eh.e_phoff = sizeof eh;
  eh.e_ehsize = sizeof eh;
  eh.e_phentsize = sizeof(Elf32_Phdr);
  eh.e_phnum = 1;
  Elf32_Phdr ph{};
  ph.p_type = PT_LOAD;
  ph.p_offset = sizeof eh + sizeof ph;
  ph.p_vaddr = ph.p_paddr = mm::kFlashBase;
  ph.p_filesz = ph.p_memsz = static_cast<uint32_t>(seg.size());
  ph.p_flags = PF_R | PF_X;
  // One allocation and copies (GCC 12 warns falsely about an insert here at -O2).
  std::vector<uint8_t> file(sizeof eh + sizeof ph + seg.size());
  std::memcpy(file.data(), &eh, sizeof eh);
  std::memcpy(file.data() + sizeof eh, &ph, sizeof ph);
  std::memcpy(file.data() + sizeof eh + sizeof ph, seg.data(), seg.size());
  return file;
}

struct Outcome {
  vkit::StopReport stop;
  uint64_t panel_bytes;
  uint64_t panel_generation;
};

Outcome run(const vkit::ElfImage& image, vkit::Options options) {
  vkit::Board board(image, options);
  Outcome out{};
  out.stop =
      board.call(kCode, {mm::kSpi2, mm::kGpioA + mm::kGpioStride, mm::kRcc, mm::kSysTick}, kBudgetCycles, nullptr);
  const auto& s = out.stop;
  FUZZ_CHECK(s.reason != vkit::StopReason::None);
  FUZZ_CHECK(!s.message.empty() && s.message.find('\n') == std::string::npos);
  if (!s.ok() && s.reason != vkit::StopReason::CycleBudget) {
    FUZZ_CHECK(board.halted());
    bool refused = false;
    try {
      board.call(kCode, {}, 100, nullptr);
    } catch (const vkit::RunError&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
  }
  if (s.reason == vkit::StopReason::Fault || s.reason == vkit::StopReason::UnmappedMemory)
    FUZZ_CHECK(s.message.find("at PC 0x") != std::string::npos &&
               (s.message.find(" handler") != std::string::npos || s.message.find("lock") != std::string::npos));
  out.panel_bytes = board.trace().count();
  out.panel_generation = board.panel().generation();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 + kMaxCode) return -1;
  const uint8_t flags = data[0];
  const vkit::ElfImage image = vkit::ElfImage::parse(image_of(data + 1, size - 1), "thumb.elf");
  vkit::Options o;
  o.no_crystal = flags & 1u;
  o.flag_flash_reads_outside_image = flags & 2u;
  o.record_trace = flags & 4u;
  o.record_commands = flags & 8u;
  o.sram_fill = static_cast<uint8_t>(flags & 0xF0u);
  o.fast_forward = true;
  const Outcome fast = run(image, o);
  o.fast_forward = false;
  const Outcome plain = run(image, o);
  FUZZ_CHECK(fast.stop.reason == plain.stop.reason);
  FUZZ_CHECK(fast.stop.cycle == plain.stop.cycle);
  FUZZ_CHECK(fast.stop.pc == plain.stop.pc);
  FUZZ_CHECK(fast.panel_bytes == plain.panel_bytes);
  FUZZ_CHECK(fast.panel_generation == plain.panel_generation);
  return 0;
}
