#include "board/board.hpp"

#include <algorithm>
#include <cstring>

#include "cpu/cpu.hpp"
#include "cpu/cpu_hooks.hpp"
#include "cpu/cortex_m3_timing.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {
std::array<std::unique_ptr<GpioPort>, 7> make_ports() {
  std::array<std::unique_ptr<GpioPort>, 7> ports;
  for (unsigned i = 0; i < ports.size(); ++i)
    ports[i] = std::make_unique<GpioPort>(static_cast<char>('A' + i), mm::kGpioA + i * mm::kGpioStride);
  return ports;
}
}  // namespace

Board::Board(ElfImage image, Options options)
    : image_(std::move(image)),
      options_(options),
      memory_(image_, options.sram_fill),
      rcc_(!options.no_crystal),
      gpio_(make_ports()),
      spi2_("SPI2", mm::kSpi2, clock_, [this] { return rcc_.apb1_divider(); }),
      dma1_("DMA1", mm::kDma1, clock_, dma_bus()),
      systick_(clock_),
      wiring_(gpio('B'), panel_, clock_, trace_),
      costs_(memory_, options.flag_flash_reads_outside_image, options.core_timing),
      forwarder_(clock_) {
  // Calls run on the top of the highest SRAM section (the stack region), else the SRAM top.
  stack_top_ = 0;
  for (const auto& s : image_.sections())
    if (mm::in_sram(s.address) && s.address + s.size <= mm::kSramBase + mm::kSramSize)
      stack_top_ = std::max(stack_top_, s.address + s.size);
  if (stack_top_ < mm::kSramBase + 256) stack_top_ = mm::kSramBase + mm::kSramSize;
  stack_top_ &= ~7u;

  gpio('B').on_change = [this] { wiring_.pins_changed(); };
  spi2_.on_frame = [this](uint16_t v, unsigned bits, uint64_t end) {
    wiring_.frame_shifted(v, bits, end, spi2_.frame_cycles());
    const PanelLines& l = wiring_.lines();
    if (!l.cs_low || !l.wired) return;
    // The serial clock the panel sees, worked out again only when the frame length changes.
    const uint64_t frame = spi2_.frame_cycles();
    if (frame != sck_frame_cycles_) {
      sck_frame_cycles_ = static_cast<uint32_t>(frame);
      sck_hz_ = frame ? uint64_t{rcc_.hclk_hz()} * bits / frame : 0;
    }
    if (sck_hz_ > TimingChecker::kPanelWriteRatingHz)
      checker_.serial_clock(sck_hz_, checker_.noted(TimingRule::SerialClockAboveWriteRating) ? 0 : clock_.ns_at(end));
  };
  wiring_.checker = &checker_;
  wiring_.on_lines.push_back([this](const PanelLines& l, uint64_t cycle) {
    if (l.rst_high == checker_rst_high_) return;
    checker_rst_high_ = l.rst_high;
    checker_.reset_line(l.rst_high, clock_.ns_at(cycle));
  });
  flash_if_.on_change = [this] { flash_changed(); };
  rcc_.on_early_pll_switch = [this] { checker_.pll_selected_before_ready(clock_.now_ns()); };
  forwarder_.on_jump = [this](uint64_t cycle) { sync_lazy_models(cycle); };
  rcc_.attach_clock(&clock_);
  rcc_.on_clock_change = [this] {
    clock_.set_hz(rcc_.hclk_hz());
    sck_frame_cycles_ = 0;
    update_deadline();
    check_wait_states();
  };
  systick_.on_change = [this] { update_deadline(); };
  systick_.on_start = [this](const SysTickWait& w) {
    if (on_wait) on_wait(w, clock_.ns_for_cycles(w.expected_ticks * w.cycles_per_tick));
  };
  scb_.on_pend = [this](unsigned exception) {
    fault("the firmware pended exception " + std::to_string(exception) + " by software", exception, current_pc(),
          StopReason::Interrupt);
  };
  scb_.on_ccr_traps = [this] { checks_changed_ = true; };
  scb_.on_reset_request = [this] {
    stop(StopReason::SystemReset, "the firmware requested a system reset (AIRCR) " + where(current_pc()), current_pc());
  };
  nvic_.on_take = [this](unsigned irq) {
    fault("interrupt line " + std::to_string(irq) + " is enabled and pending", 16 + irq, current_pc(),
          StopReason::Interrupt);
  };
  wire_dma();
  map_peripherals();
  power_on();
}

Board::~Board() = default;

void Board::build_cpu() {
  cpu_ = std::make_unique<Cpu>();
  uc_engine* uc = cpu_->uc();
  uint8_t* flash = memory_.flash().data();
  Cpu::check(uc_mem_map_ptr(uc, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash), "map flash");
  Cpu::check(uc_mem_map_ptr(uc, mm::kAliasBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash),
             "map the flash alias");
  Cpu::check(uc_mem_map_ptr(uc, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, memory_.sram().data()), "map SRAM");
  Cpu::check(uc_mem_map_ptr(uc, mm::kTrampolinePage, memory_.trampoline().size(), UC_PROT_READ | UC_PROT_EXEC,
                            memory_.trampoline().data()),
             "map the return trampoline");
  for (auto& page : map_.pages())
    Cpu::check(
        uc_mmio_map(uc, page->base, page->size, cpu_hooks::mmio_read, page.get(), cpu_hooks::mmio_write, page.get()),
        "map a peripheral page");
  uc_hook h;
  auto hook = [&](int type, auto* fn, uint64_t begin, uint64_t end, const char* what) {
    Cpu::check(uc_hook_add(uc, &h, type, reinterpret_cast<void*>(fn), this, begin, end), what);
  };
  hook(UC_HOOK_BLOCK, cpu_hooks::block, 1, 0, "hook blocks");
  hook(UC_HOOK_MEM_UNMAPPED, cpu_hooks::unmapped, 1, 0, "hook unmapped accesses");
  hook(UC_HOOK_MEM_PROT, cpu_hooks::protect, 1, 0, "hook protected accesses");
  hook(UC_HOOK_INTR, cpu_hooks::interrupt, 1, 0, "hook exceptions");
  if (options_.flag_flash_reads_outside_image) {
    hook(UC_HOOK_MEM_READ, cpu_hooks::flash_read, mm::kFlashBase, mm::kFlashBase + mm::kFlashSize - 1,
         "hook flash reads");
    hook(UC_HOOK_MEM_READ, cpu_hooks::flash_read, mm::kAliasBase, mm::kAliasBase + mm::kFlashSize - 1,
         "hook flash alias reads");
  }
  install_debug_hooks();
}

void Board::power_on() {
  memory_.power_on(options_.sram_fill);
  clock_.reset(Rcc::kHsiHz);
  rcc_.set_crystal(!options_.no_crystal);
  rcc_.set_start_up(options_.hse_startup_ns, options_.pll_lock_ns);
  rcc_.reset();
  flash_if_.reset();
  costs_.set_flash(FlashTiming{flash_if_.latency(), flash_if_.prefetch()});
  checker_.reset();
  checker_rst_high_ = true;
  sck_frame_cycles_ = 0;
  afio_.reset();
  for (auto& g : gpio_) g->reset();
  spi2_.reset();
  dma1_.reset();
  systick_.reset();
  scb_.reset();
  nvic_.reset();
  panel_.power_on();
  panel_.record_commands = options_.record_commands;
  trace_.reset();
  trace_.enabled = options_.record_trace;
  wiring_.reset();
  notes_.clear();
  noted_unclocked_ = 0;
  forwarder_.reset();
  fallthrough_ = taken_extra_ = stopped_at_ = 0;
  halted_ = false;
  stop_ = {};
  last_stop_ = {};
  host_error_ = nullptr;
  checked_.clear();
  forget_scans();
  checks_changed_ = trap_every_access_ = usage_hooks_ = resume_ = retranslate_all_ = false;
  every_instruction_ = 0;
  build_cpu();
  // The core's reset: SP from word 0, PC from word 1 of the table at address 0.
  uint32_t sp, pc;
  std::memcpy(&sp, memory_.flash().data(), 4);
  std::memcpy(&pc, memory_.flash().data() + 4, 4);
  cpu_->set_reg(UC_ARM_REG_MSP, sp);
  cpu_->set_reg(UC_ARM_REG_SP, sp);
  cpu_->set_reg(UC_ARM_REG_LR, 0xFFFFFFFFu);
  cpu_->set_reg(UC_ARM_REG_PC, pc & ~1u);
}

void Board::flash_changed() {
  costs_.set_flash(FlashTiming{flash_if_.latency(), flash_if_.prefetch()});
  check_wait_states();
}

void Board::check_wait_states() {
  const uint32_t hz = rcc_.hclk_hz();
  if (!checker_.flash_wait_states(hz, flash_if_.latency(), clock_.now_ns())) return;
  const unsigned latency = flash_if_.latency();
  stop(StopReason::FlashWaitStates,
       "the core runs at " + std::to_string(hz / 1'000'000) + " MHz with " + std::to_string(latency) + " wait state" +
           (latency == 1 ? "" : "s") + ", " + std::to_string(cortex_m3::wait_states_needed(hz)) +
           " needed (FLASH_ACR LATENCY): the chip would fetch wrong instructions; raise the wait states before the "
           "clock " +
           where(current_pc()),
       current_pc());
}

uint32_t Board::current_pc() const {
  return cpu_->reg(UC_ARM_REG_PC);
}

std::optional<uint32_t> Board::peek(uint32_t address) const {
  const Slot* s = map_.slot(address);
  if (!s || !s->model) return std::nullopt;
  const uint32_t off = address - s->model->base();
  auto v = s->model->peek(off & ~3u);
  if (!v) return std::nullopt;
  return *v >> ((off & 3u) * 8);
}

uint32_t Board::reg(unsigned n) const {
  static constexpr int ids[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                                  UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                                  UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                                  UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};
  return n < 16 ? cpu_->reg(ids[n]) : 0;
}

}  // namespace vkit
