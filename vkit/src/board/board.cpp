#include "board/board.hpp"

#include <cstring>

#include "chip/memory_map.hpp"
#include "cpu/cortex_m3_timing.hpp"
#include "cpu/cpu_hooks.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
void on_translated(uc_engine*, uc_tb*, uc_tb*, void* count) {
  ++*static_cast<uint64_t*>(count);
}
}  // namespace

Board::Board(ElfImage image, Options options, const BoardDescription& description)
    : image_(std::move(image)),
      options_(options),
      run_(cpu_, image_),
      chip_(image_, options_),
      bus_(chip_, run_, checker_, options_),
      parts_(chip_, checker_, description),
      engine_(cpu_, chip_, run_, image_),
      faults_(run_, cpu_, chip_.memory, chip_.scb, engine_),
      bit_band_(chip_, bus_, faults_),
      usage_(cpu_, chip_.memory, chip_.scb, faults_),
      debug_(cpu_, chip_, bus_, run_, usage_),
      loop_(cpu_, image_, options_, chip_, run_, engine_, faults_, usage_, debug_, bus_.waits()) {
  Rcc& rcc = chip_.rcc;
  chip_.flash_if.on_change = [this] { flash_changed(); };
  rcc.on_early_pll_switch = [this] { checker_.pll_selected_before_ready(chip_.clock.now_ns()); };
  rcc.on_clock_change = [this] {
    chip_.clock.set_hz(chip_.rcc.hclk_hz());
    parts_.clock_changed();
    loop_.update_deadline();
    const Rcc& r = chip_.rcc;
    checker_.clock_tree(r.sysclk_hz(), r.hclk_hz(), r.pclk1_hz(), r.pclk2_hz(), chip_.clock.now_ns());
    check_wait_states();
  };
  chip_.systick.on_change = [this] { loop_.update_deadline(); };
  chip_.checker = &checker_;
  chip_.on_serial_change = [this] { loop_.update_deadline(); };
  chip_.timed.on_change = [this] { loop_.update_deadline(); };
  chip_.systick.on_start = [this](const SysTickWait& w) {
    if (on_wait) on_wait(w, chip_.clock.ns_for_cycles(w.expected_ticks * w.cycles_per_tick));
  };
  chip_.dwt.pc = [this] { return cpu_.pc(); };
  chip_.exceptions.on_change = [this] { run_.deadline = 0; };  // the block hook looks at once
  chip_.scb.current_exception = [this] { return cpu_.uc() ? cpu_.reg(UC_ARM_REG_IPSR) & 0x1FFu : 0u; };
  chip_.scb.on_ccr_write = [this](uint32_t before, uint32_t after) { loop_.ccr_written(before, after); };
  faults_.locate = [this](uint32_t target, uint32_t size, Access kind) {
    return loop_.refused_access(target, size, kind);
  };
  faults_.diverted = [this](uint32_t address) { return usage_.take_diverted(address); };
  usage_.charge_to = [this](uint32_t at) { loop_.fault_taken_at(at); };
  chip_.scb.on_reset_request = [this](bool system) {
    if (system) {
      engine_.request_reset();
      return;
    }
    run_.stop(StopReason::SystemReset,
              "the firmware requested a core reset (AIRCR VECTRESET, for debuggers only) " + run_.where(cpu_.pc()),
              cpu_.pc());
  };
  engine_.on_reset = [this] { system_reset(); };
  chip_.on_watchdog_reset = [this](const char* watchdog, uint32_t flag, const std::string& why) {
    watchdog_ran_out(watchdog, flag, why);
  };
  power_on();
}

Board::~Board() = default;

void Board::build_cpu() {
  cpu_.open();
  uc_engine* uc = cpu_.uc();
  BoardMemory& memory = chip_.memory;
  uint8_t* flash = memory.flash().data();
  Cpu::check(uc_mem_map_ptr(uc, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash), "map flash");
  Cpu::check(uc_mem_map_ptr(uc, mm::kAliasBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash),
             "map the flash alias");
  Cpu::check(uc_mem_map_ptr(uc, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, memory.sram().data()), "map SRAM");
  Cpu::check(uc_mem_map_ptr(uc, mm::kTrampolinePage, memory.trampoline().size(), UC_PROT_READ | UC_PROT_EXEC,
                            memory.trampoline().data()),
             "map the return trampoline");
  for (auto& page : chip_.map.pages())
    Cpu::check(
        uc_mmio_map(uc, page->base, page->size, cpu_hooks::mmio_read, page.get(), cpu_hooks::mmio_write, page.get()),
        "map a peripheral page");
  bit_band_.map(uc);
  uc_hook h;
  auto hook = [&](int type, auto* fn, void* user, uint64_t begin, uint64_t end, const char* what) {
    Cpu::check(uc_hook_add(uc, &h, type, reinterpret_cast<void*>(fn), user, begin, end), what);
  };
  hook(UC_HOOK_BLOCK, cpu_hooks::block, &loop_, 1, 0, "hook blocks");
  hook(UC_HOOK_MEM_UNMAPPED, cpu_hooks::unmapped, &faults_, 1, 0, "hook unmapped accesses");
  hook(UC_HOOK_MEM_PROT, cpu_hooks::protect, &faults_, 1, 0, "hook protected accesses");
  hook(UC_HOOK_INTR, cpu_hooks::interrupt, &faults_, 1, 0, "hook exceptions");
  translations_ = 0;
  hook(UC_HOOK_EDGE_GENERATED, on_translated, &translations_, 1, 0, "count translations");
  if (options_.flag_flash_reads_outside_image) {
    hook(UC_HOOK_MEM_READ, cpu_hooks::flash_read, &faults_, mm::kFlashBase, mm::kFlashBase + mm::kFlashSize - 1,
         "hook flash reads");
    hook(UC_HOOK_MEM_READ, cpu_hooks::flash_read, &faults_, mm::kAliasBase, mm::kAliasBase + mm::kFlashSize - 1,
         "hook flash alias reads");
  }
  debug_.install_hooks();
}

void Board::power_on() {
  chip_.reset_clock_tree(options_);
  loop_.costs().set_flash(FlashTiming{chip_.flash_if.latency(), chip_.flash_if.prefetch()});
  bus_.waits().forget_learned();
  checker_.reset();
  parts_.reset_checks();
  chip_.reset_models();
  reset_flag_ = 0;
  watchdog_resets_.clear();
  if (options_.itm_capture) {  // the probe sets up the trace before the core leaves reset
    chip_.core_debug.set_demcr(demcr::TRCENA);
    chip_.itm.probe_enable();
  }
  parts_.power_on(options_);
  bus_.reset();
  loop_.reset();
  usage_.reset();
  engine_.reset();
  build_cpu();
  // The decoder's library, loading ahead beside the emulator's start-up, is waited for here.
  loop_.costs().model().open();
  // The core's reset: SP from word 0, PC from word 1 of the table at address 0.
  uint32_t sp, pc;
  std::memcpy(&sp, chip_.memory.flash().data(), 4);
  std::memcpy(&pc, chip_.memory.flash().data() + 4, 4);
  cpu_.set_reg(UC_ARM_REG_MSP, sp);
  cpu_.set_reg(UC_ARM_REG_SP, sp);
  cpu_.set_reg(UC_ARM_REG_LR, 0xFFFFFFFFu);
  cpu_.set_reg(UC_ARM_REG_PC, pc & ~1u);
}

void Board::watchdog_ran_out(const char* watchdog, uint32_t csr_flag, const std::string& why) {
  if (reset_flag_) return;  // a reset is on its way already
  reset_flag_ = csr_flag;
  const uint32_t pc = run_.pc();
  watchdog_resets_.push_back({watchdog, why, chip_.clock.now_ns(), pc, image_.function_at(pc)});
  if (on_watchdog_reset) on_watchdog_reset(watchdog_resets_.back());
  engine_.request_reset();
  run_.deadline = 0;  // the block hook stops before the next block, where the reset is done
}

void Board::debugger_held(uint64_t ns) {
  chip_.iwdg.hold(ns);
  chip_.wwdg.hold(ns);
}

void Board::system_reset() {
  // Every source of a system reset pulses NRST as well (the reference manual's reset circuit).
  const uint32_t source = reset_flag_ ? reset_flag_ : rcc::csr::SFTRSTF;
  reset_flag_ = 0;
  chip_.rcc.reset_keeping_flags(source | rcc::csr::PINRSTF);
  chip_.flash_if.reset();
  loop_.costs().set_flash(FlashTiming{chip_.flash_if.latency(), chip_.flash_if.prefetch()});
  const std::vector<std::string> notes = chip_.notes;  // notes of the run so far stay
  chip_.reset_models(false);
  chip_.notes = notes;
  parts_.system_reset();  // the pins float again
  bus_.reset();
  usage_.reset();
  engine_.reset();
  build_cpu();
  uint32_t sp = 0, pc = 0;
  chip_.memory.read(mm::kAliasBase, &sp, 4);
  chip_.memory.read(mm::kAliasBase + 4, &pc, 4);
  cpu_.set_reg(UC_ARM_REG_MSP, sp);
  cpu_.set_reg(UC_ARM_REG_SP, sp);
  cpu_.set_reg(UC_ARM_REG_LR, 0xFFFFFFFFu);
  cpu_.set_reg(UC_ARM_REG_PC, pc & ~1u);
  loop_.update_deadline();
}

bool Board::debug_write(uint32_t address, const uint8_t* in, size_t n) {
  if (!debug_.write(address, in, n)) return false;
  if (mm::in_sram(address, n) || mm::in_flash(address, n) || mm::in_flash_alias(address, n)) {
    loop_.costs().forget(address, static_cast<uint32_t>(n));
    usage_.forget_code(address, static_cast<uint32_t>(n));
  }
  return true;
}

void Board::flash_changed() {
  loop_.costs().set_flash(FlashTiming{chip_.flash_if.latency(), chip_.flash_if.prefetch()});
  check_wait_states();
}

void Board::check_wait_states() {
  const uint32_t hz = chip_.rcc.sysclk_hz();
  if (!checker_.flash_wait_states(hz, chip_.flash_if.latency(), chip_.clock.now_ns())) return;
  const unsigned latency = chip_.flash_if.latency();
  run_.stop(StopReason::FlashWaitStates,
            "the system clock (SYSCLK) runs at " + std::to_string(hz / 1'000'000) + " MHz with " +
                std::to_string(latency) + " wait state" + (latency == 1 ? "" : "s") + ", " +
                std::to_string(cortex_m3::wait_states_needed(hz)) +
                " needed (FLASH_ACR LATENCY): the chip would fetch wrong instructions; raise the wait states before "
                "the clock " +
                run_.where(run_.pc()),
            run_.pc());
}

std::optional<uint32_t> Board::peek(uint32_t address) const {
  if (mm::in_bit_band(address)) {
    const BitBand::Target t = BitBand::target(address);
    uint32_t word = 0;
    if (t.sram) {
      if (!read_memory(t.word, &word, 4)) return std::nullopt;
    } else {
      const auto v = peek(t.word);
      if (!v) return std::nullopt;
      word = *v;
    }
    return (word >> t.bit) & 1u;
  }
  const Slot* s = chip_.map.slot(address);
  if (!s || !s->model) return std::nullopt;
  const uint32_t off = address - s->model->base();
  auto v = s->model->peek(off & ~3u);
  if (!v) return std::nullopt;
  return *v >> ((off & 3u) * 8);
}

uint32_t Board::reg(unsigned n) const {
  return n < 16 ? cpu_.core_reg(n) : 0;
}

}  // namespace vkit
