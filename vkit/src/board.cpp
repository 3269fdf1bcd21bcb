#include "vkit/board.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cpu.hpp"
#include "vkit/memory_map.hpp"

namespace vkit {

namespace mm = memory_map;

namespace {

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// ---- static trampolines from Unicorn into the board ----
void cb_block(uc_engine*, uint64_t address, uint32_t size, void* user) {
  static_cast<Board*>(user)->hook_block(static_cast<uint32_t>(address), size);
}
uint64_t cb_mmio_read(uc_engine*, uint64_t offset, unsigned size, void* user) {
  auto* page = static_cast<Board::Page*>(user);
  return page->board->bus_read(*page, page->base + static_cast<uint32_t>(offset), size);
}
void cb_mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
  auto* page = static_cast<Board::Page*>(user);
  page->board->bus_write(*page, page->base + static_cast<uint32_t>(offset), size, value);
}
bool cb_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* user) {
  return static_cast<Board*>(user)->hook_unmapped(type, address, size, value);
}
bool cb_protected(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
  return static_cast<Board*>(user)->hook_protected(type, address, size);
}
void cb_interrupt(uc_engine*, uint32_t intno, void* user) {
  static_cast<Board*>(user)->hook_interrupt(intno);
}
void cb_flash_read(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
  static_cast<Board*>(user)->hook_flash_read(address, size);
}

}  // namespace

Board::Board(ElfImage image, Options options)
    : image_(std::move(image)),
      options_(options),
      flash_(mm::kFlashSize, 0xFF),
      sram_(mm::kSramSize, options.sram_fill),
      trampoline_(0x1000, 0),
      rcc_(!options.no_crystal),
      spi2_("SPI2", mm::kSpi2, clock_, [this] { return rcc_.apb1_divider(); }),
      systick_(clock_),
      costs_(mm::kFlashSize / 2) {
  for (const auto& seg : image_.segments()) {
    const uint32_t off = seg.load_address - mm::kFlashBase;
    std::memcpy(flash_.data() + off, seg.bytes.data(), seg.bytes.size());
    loaded_.emplace_back(off, off + static_cast<uint32_t>(seg.bytes.size()));
  }
  std::sort(loaded_.begin(), loaded_.end());
  // Calls run on the top of the highest SRAM section (the stack region), else the SRAM top.
  stack_top_ = 0;
  for (const auto& s : image_.sections())
    if (mm::in_sram(s.address) && s.address + s.size <= mm::kSramBase + mm::kSramSize)
      stack_top_ = std::max(stack_top_, s.address + s.size);
  if (stack_top_ < mm::kSramBase + 256) stack_top_ = mm::kSramBase + mm::kSramSize;
  stack_top_ &= ~7u;
  trampoline_[0] = 0xFE;  // b . (0xE7FE)
  trampoline_[1] = 0xE7;

  for (unsigned i = 0; i < 7; ++i)
    gpio_[i] = std::make_unique<GpioPort>(static_cast<char>('A' + i), mm::kGpioA + i * mm::kGpioStride);
  gpio('B').on_change = [this] { pins_changed(); };
  spi2_.on_frame = [this](uint16_t v, unsigned bits, uint64_t end) { frame_shifted(v, bits, end); };
  rcc_.on_clock_change = [this] {
    clock_.set_hz(rcc_.hclk_hz());
    update_deadline();
  };
  systick_.on_change = [this] { update_deadline(); };
  systick_.on_start = [this](const SysTickWait& w) {
    if (on_wait) on_wait(w, clock_.ns_for_cycles(w.expected_ticks * w.cycles_per_tick));
  };
  scb_.on_pend = [this](unsigned exception) {
    fault("the firmware pended exception " + std::to_string(exception) + " by software", exception, current_pc(),
          StopReason::Interrupt);
  };
  scb_.on_reset_request = [this] {
    stop(StopReason::SystemReset, "the firmware requested a system reset (AIRCR) " + where(current_pc()), current_pc());
  };
  nvic_.on_take = [this](unsigned irq) {
    fault("interrupt line " + std::to_string(irq) + " is enabled and pending", 16 + irq, current_pc(),
          StopReason::Interrupt);
  };

  // The pages of the memory map and which model answers where.
  // Pages next to each other are one region of the core's memory map: the core looks a
  // register's region up on every access, and fewer regions make that shorter.
  auto add_pages = [this](uint32_t base, uint32_t count) {
    auto p = std::make_unique<Page>();
    p->board = this;
    p->base = base;
    p->size = count * 0x1000;
    p->slots.resize(count * 256);
    pages_.push_back(std::move(p));
  };
  add_pages(mm::kApb1Page, 1);
  add_pages(mm::kApb2Page0, 3);  // and kApb2Page1, kApb2Page2
  add_pages(mm::kRccPage, 2);    // and kFlashIfPage
  add_pages(mm::kScsPage, 1);
  static_assert(mm::kApb2Page1 == mm::kApb2Page0 + 0x1000 && mm::kApb2Page2 == mm::kApb2Page1 + 0x1000 &&
                mm::kFlashIfPage == mm::kRccPage + 0x1000);
  auto place = [this](Peripheral& model, const uint32_t* gate, uint32_t gate_bit) {
    for (auto& page : pages_) {
      if (model.base() < page->base || model.base() >= page->base + page->size) continue;
      for (uint32_t off = model.base() - page->base; off < model.base() - page->base + model.size(); off += 16) {
        Slot& s = page->slots[off >> 4];
        s.model = &model;
        s.gate = gate;
        s.gate_bit = gate_bit;
        s.pollable_sr = &model == &spi2_;
      }
    }
  };
  // Clock gates in RCC APB1ENR and APB2ENR.
  place(spi2_, rcc_.apb1enr_ptr(), 1u << 14);
  place(afio_, rcc_.apb2enr_ptr(), 1u << 0);
  for (unsigned i = 0; i < 7; ++i) place(*gpio_[i], rcc_.apb2enr_ptr(), 1u << (2 + i));
  place(rcc_, nullptr, 0);
  place(flash_if_, nullptr, 0);
  place(systick_, nullptr, 0);
  place(nvic_, nullptr, 0);
  place(scb_, nullptr, 0);

  power_on();
}

Board::~Board() = default;

void Board::build_cpu() {
  cpu_ = std::make_unique<Cpu>();
  uc_engine* uc = cpu_->uc();
  Cpu::check(uc_mem_map_ptr(uc, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()),
             "map flash");
  Cpu::check(uc_mem_map_ptr(uc, mm::kAliasBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()),
             "map the flash alias");
  Cpu::check(uc_mem_map_ptr(uc, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, sram_.data()), "map SRAM");
  Cpu::check(
      uc_mem_map_ptr(uc, mm::kTrampolinePage, trampoline_.size(), UC_PROT_READ | UC_PROT_EXEC, trampoline_.data()),
      "map the return trampoline");
  for (auto& page : pages_)
    Cpu::check(uc_mmio_map(uc, page->base, page->size, cb_mmio_read, page.get(), cb_mmio_write, page.get()),
               "map a peripheral page");
  uc_hook h;
  Cpu::check(uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(cb_block), this, 1, 0), "hook blocks");
  Cpu::check(uc_hook_add(uc, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(cb_unmapped), this, 1, 0),
             "hook unmapped accesses");
  Cpu::check(uc_hook_add(uc, &h, UC_HOOK_MEM_PROT, reinterpret_cast<void*>(cb_protected), this, 1, 0),
             "hook protected accesses");
  Cpu::check(uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(cb_interrupt), this, 1, 0), "hook exceptions");
  if (options_.flag_flash_reads_outside_image) {
    Cpu::check(uc_hook_add(uc, &h, UC_HOOK_MEM_READ, reinterpret_cast<void*>(cb_flash_read), this, mm::kFlashBase,
                           mm::kFlashBase + mm::kFlashSize - 1),
               "hook flash reads");
    Cpu::check(uc_hook_add(uc, &h, UC_HOOK_MEM_READ, reinterpret_cast<void*>(cb_flash_read), this, mm::kAliasBase,
                           mm::kAliasBase + mm::kFlashSize - 1),
               "hook flash alias reads");
  }
}

void Board::power_on() {
  std::fill(sram_.begin(), sram_.end(), options_.sram_fill);
  clock_.reset(Rcc::kHsiHz);
  rcc_.set_crystal(!options_.no_crystal);
  rcc_.reset();
  flash_if_.reset();
  afio_.reset();
  for (auto& g : gpio_) g->reset();
  spi2_.reset();
  systick_.reset();
  scb_.reset();
  nvic_.reset();
  panel_.power_on();
  panel_.record_commands = options_.record_commands;
  trace_.reset();
  trace_.enabled = options_.record_trace;
  notes_.clear();
  noted_unclocked_ = 0;
  rst_high_ = true;
  led_on_ = false;
  rs_high_ = true;
  cs_low_ = wired_ = false;
  learned_.clear();
  last_access_ = series_prev_ = 0;
  halted_ = false;
  stop_ = {};
  last_stop_ = {};
  mmio_seq_ = poll_key_ = poll_seq_ = poll_cycle_ = 0;
  build_cpu();
  // The core's reset: SP from word 0, PC from word 1 of the table at address 0.
  uint32_t sp, pc;
  std::memcpy(&sp, flash_.data(), 4);
  std::memcpy(&pc, flash_.data() + 4, 4);
  cpu_->set_reg(UC_ARM_REG_MSP, sp);
  cpu_->set_reg(UC_ARM_REG_SP, sp);
  cpu_->set_reg(UC_ARM_REG_LR, 0xFFFFFFFFu);
  cpu_->set_reg(UC_ARM_REG_PC, pc & ~1u);
}

void Board::prepare_memory() {
  for (const auto& s : image_.sections()) {
    if (!mm::in_sram(s.address, s.size)) continue;
    uint8_t* dst = sram_.data() + (s.address - mm::kSramBase);
    if (s.nobits) {
      std::memset(dst, 0, s.size);
    } else if (mm::in_flash(s.load_address, s.size)) {
      std::memcpy(dst, flash_.data() + (s.load_address - mm::kFlashBase), s.size);
    }
  }
}

// ---------------------------------------------------------------- running

StopReport Board::run_for_ns(uint64_t ns) {
  const uint64_t target = clock_.now_ns() + ns;
  return run(current_pc(), mm::kTrampoline, clock_.cycle_at_ns(target), true, target, StopReason::TimeLimit);
}

StopReport Board::run_until(uint32_t address, uint64_t max_ns) {
  const uint64_t target = clock_.now_ns() + max_ns;
  return run(current_pc(), address & ~1u, clock_.cycle_at_ns(target), true, target, StopReason::TimeLimit);
}

StopReport Board::call(uint32_t address, const std::vector<uint32_t>& args, uint64_t budget_cycles, uint32_t* r0,
                       bool keep_stack) {
  if (halted_) throw RunError("the board has stopped (" + last_stop_.message + "); reset it first");
  uint32_t sp = cpu_->reg(UC_ARM_REG_SP);
  if (!keep_stack || !mm::in_sram(sp - 4, 4)) sp = stack_top_;
  sp &= ~7u;
  if (args.size() > 4) {
    const uint32_t extra = static_cast<uint32_t>(args.size() - 4);
    sp = (sp - 4 * extra) & ~7u;
    for (uint32_t i = 0; i < extra; ++i)
      if (!write_sram(sp + 4 * i, &args[4 + i], 4)) throw RunError("stack outside SRAM for the call's arguments");
  }
  static constexpr int kArgRegs[4] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
  for (size_t i = 0; i < 4; ++i) cpu_->set_reg(kArgRegs[i], i < args.size() ? args[i] : 0u);
  cpu_->set_reg(UC_ARM_REG_SP, sp);
  cpu_->set_reg(UC_ARM_REG_LR, mm::kTrampoline | 1u);
  StopReport rep = run(address & ~1u, mm::kTrampoline, clock_.now() + budget_cycles, false, 0, StopReason::CycleBudget);
  if (r0) *r0 = cpu_->reg(UC_ARM_REG_R0);
  return rep;
}

uint32_t Board::current_pc() const {
  return cpu_->reg(UC_ARM_REG_PC);
}

StopReport Board::run(uint32_t begin, uint32_t until, uint64_t limit_cycle, bool limit_in_ns, uint64_t limit_ns,
                      StopReason limit_reason) {
  if (halted_) throw RunError("the board has stopped (" + last_stop_.message + "); reset it first");
  stop_ = {};
  stuck_.clear();
  until_ = until;
  limit_cycle_ = limit_cycle;
  limit_in_ns_ = limit_in_ns;
  limit_ns_ = limit_ns;
  limit_reason_ = limit_reason;
  update_deadline();
  uc_err err = uc_emu_start(cpu_->uc(), begin | 1u, until, 0, 0);
  const uint32_t pc = current_pc();
  if (stop_.reason == StopReason::None) {
    if (err == UC_ERR_OK) {
      if (pc == until) {
        reached_until(pc);
      } else {
        uint16_t prev = 0;
        read_memory(pc - 2, &prev, 2);
        if (prev == 0xBF30 || prev == 0xBF20) {
          stop(StopReason::EndlessLoop,
               std::string("the firmware waits for an interrupt (") + (prev == 0xBF30 ? "WFI" : "WFE") + ") " +
                   where(pc - 2) + " and none can come",
               pc - 2);
        } else {
          stop(StopReason::EmulatorError, "the emulator ended the run unexpectedly " + where(pc), pc);
        }
      }
    } else {
      switch (err) {
        case UC_ERR_INSN_INVALID: fault("undefined instruction", 6, pc); break;
        case UC_ERR_READ_UNALIGNED:
        case UC_ERR_WRITE_UNALIGNED:
        case UC_ERR_FETCH_UNALIGNED: fault("unaligned access", 6, pc); break;
        case UC_ERR_FETCH_PROT: fault("instruction fetch from a non-executable region", 4, pc); break;
        default:
          stop(StopReason::EmulatorError, std::string("CPU emulator error: ") + uc_strerror(err) + " " + where(pc), pc);
      }
    }
  }
  spi2_.sync(clock_.now());
  stop_.cycle = clock_.now();
  if (stop_.pc == 0) stop_.pc = pc;
  if (stop_.function.empty()) stop_.function = image_.function_at(stop_.pc);
  if (!stop_.ok() && stop_.reason != StopReason::CycleBudget) halted_ = true;
  last_stop_ = stop_;
  return stop_;
}

void Board::reached_until(uint32_t pc) {
  stop_.reason = until_ == mm::kTrampoline ? StopReason::Returned : StopReason::ReachedSymbol;
  stop_.message = until_ == mm::kTrampoline ? "returned" : "reached " + where(pc);
  stop_.pc = pc;
}

void Board::update_deadline() {
  if (limit_in_ns_) limit_cycle_ = clock_.cycle_at_ns(limit_ns_);
  deadline_ = limit_cycle_;
  if (systick_.interrupt_enabled()) deadline_ = std::min(deadline_, systick_.next_flag_cycle());
}

void Board::stop(StopReason reason, const std::string& message, uint32_t pc) {
  if (stop_.reason != StopReason::None) return;  // the first reason wins
  stop_.reason = reason;
  stop_.message = message;
  stop_.pc = pc;
  stop_.function = image_.function_at(pc);
  uc_emu_stop(cpu_->uc());
}

std::string Board::where(uint32_t pc) const {
  std::string fn = image_.function_at(pc);
  return "at PC " + hex(pc) + (fn.empty() ? std::string(" (no function)") : " in " + fn);
}

std::string Board::handler_name(unsigned exception) const {
  uint32_t vector = 0;
  if (!read_memory(scb_.vtor() + 4 * exception, &vector, 4) || vector == 0)
    return "vector " + std::to_string(exception) + " (empty)";
  std::string fn = image_.function_at(vector);
  return fn.empty() ? "the handler at " + hex(vector) : fn;
}

void Board::fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason) {
  // Configurable faults escalate to HardFault unless SHCSR enables them.
  const uint32_t shcsr = scb_.shcsr();
  unsigned taken = exception;
  if ((exception == 4 && !(shcsr & Scb::kMemFaultEna)) || (exception == 5 && !(shcsr & Scb::kBusFaultEna)) ||
      (exception == 6 && !(shcsr & Scb::kUsgFaultEna)))
    taken = 3;
  std::string msg = what + " " + where(pc) + "; the chip would enter " + handler_name(taken);
  if (taken != exception) {
    static const char* kind[] = {"", "", "", "", "memory management", "bus", "usage"};
    msg += std::string(" (") + kind[exception] + " fault escalated)";
  }
  stop(reason, msg, pc);
}

void Board::on_deadline(uint32_t pc) {
  if (clock_.now() >= limit_cycle_) {
    std::string msg = limit_reason_ == StopReason::CycleBudget
                          ? "did not return within its cycle budget; still running " + where(pc)
                          : "time limit reached";
    if (!stuck_.empty()) msg += "; " + stuck_;
    stop(limit_reason_, msg, pc);
    return;
  }
  if (systick_.interrupt_enabled() && systick_.next_flag_cycle() <= clock_.now()) {
    fault("SysTick counted to 0 with its interrupt enabled", 15, pc, StopReason::Interrupt);
    return;
  }
  update_deadline();
}

bool Board::holds_image_bytes(uint32_t off, uint32_t n) const {
  for (const auto& [lo, hi] : loaded_)
    if (off >= lo && off + n <= hi) return true;
  return false;
}

uint32_t Board::block_cost(uint32_t address, uint32_t size) {
  const uint8_t* code = nullptr;
  Cost* cached = nullptr;
  if (mm::in_flash(address, size)) {
    code = flash_.data() + (address - mm::kFlashBase);
    cached = &costs_[(address - mm::kFlashBase) / 2];
  } else if (mm::in_flash_alias(address, size)) {
    code = flash_.data() + address;
    cached = &costs_[address / 2];
  } else if (mm::in_sram(address, size)) {
    code = sram_.data() + (address - mm::kSramBase);
  } else {
    return 1;
  }
  if (cached && cached->size == size && cached->cost != 0) return cached->cost;
  uint32_t n = 0;
  for (uint32_t i = 0; i < size;) {
    uint16_t hw;
    std::memcpy(&hw, code + i, 2);
    i += (hw >> 11) >= 0x1D ? 4 : 2;
    ++n;
  }
  if (n == 0) n = 1;
  uint16_t cost = static_cast<uint16_t>(std::min<uint32_t>(n, kCountMask));
  uint16_t first, second = 0;
  std::memcpy(&first, code, 2);
  if (size >= 4) std::memcpy(&second, code + 2, 2);
  if ((size == 2 && first == 0xE7FE) || (size == 4 && first == 0xF7FF && second == 0xBFFE)) cost |= kSelfLoop;
  if (options_.flag_flash_reads_outside_image && cached) {
    if (!holds_image_bytes(static_cast<uint32_t>(code - flash_.data()), size)) cost |= kOutsideImage;
  }
  if (cached) *cached = Cost{static_cast<uint16_t>(size), cost};
  return cost;
}

void Board::hook_block(uint32_t address, uint32_t size) {
  if (clock_.cycles >= deadline_) {
    on_deadline(address);
    if (stop_.reason != StopReason::None) return;
  }
  if (address == until_) {
    reached_until(address);
    uc_emu_stop(cpu_->uc());
    return;
  }
  uint32_t cost;
  const uint32_t off = address - mm::kFlashBase;
  if (off < mm::kFlashSize && costs_[off / 2].size == size && costs_[off / 2].cost != 0)
    cost = costs_[off / 2].cost;
  else
    cost = block_cost(address, size);
  if (cost & (kSelfLoop | kOutsideImage)) {
    if (cost & kOutsideImage) {
      stop(StopReason::FlashReadOutsideImage, "execution of flash outside the loaded image " + where(address), address);
      return;
    }
    if (!systick_.interrupt_enabled()) {
      if (rcc_.hse_waiting()) {
        stop(StopReason::NoCrystal,
             "no crystal: HSE never became ready, firmware stopped in " +
                 (image_.function_at(address).empty() ? hex(address) : image_.function_at(address)),
             address);
      } else {
        stop(StopReason::EndlessLoop, "the firmware stopped for good in an endless loop " + where(address), address);
      }
      return;
    }
  }
  clock_.cycles += cost & kCountMask;
}

// ---------------------------------------------------------------- the bus

const Board::Slot* Board::slot(uint32_t address) const {
  for (auto& p : pages_)
    if (address - p->base < p->size) return &p->slots[(address - p->base) >> 4];
  return nullptr;
}

bool Board::unclocked_note(const Slot& s) {
  const bool apb1 = s.gate == rcc_.apb1enr_ptr();
  const uint32_t note_bit = 1u << ((s.model->base() >> 10) & 31u);
  if (!(noted_unclocked_ & note_bit)) {
    noted_unclocked_ |= note_bit;
    notes_.push_back(s.model->name() + " accessed while its clock is off (RCC " + (apb1 ? "APB1ENR" : "APB2ENR") +
                     "): reads give 0, writes are lost, " + where(current_pc()));
  }
  return false;
}

uint64_t Board::poll_ready(Peripheral* model, uint32_t reg) const {
  if (unclocked_poll_) return SysTick::kNever;
  if (model == &spi2_) return spi2_.next_change();  // only SR is polled
  if (model == &systick_ && reg == SysTick::CTRL) return systick_.poll_ready_cycle();
  return 0;
}

inline uint32_t Board::poll_value(Peripheral* model, uint32_t reg) const {
  if (unclocked_poll_) return 0;
  if (model == &spi2_) return spi2_.status();
  return model->peek(reg).value_or(0);
}

void Board::fast_forward(Peripheral* model, uint32_t reg, uint64_t key) {
  const uint64_t now = clock_.cycles;
  const uint32_t value = poll_value(model, reg);
  uint64_t period = 0;
  const bool series = key == poll_key_ && poll_seq_ + 1 == mmio_seq_;
  if (series && now > poll_cycle_ && value == poll_value_) {
    // The same register again with nothing in between and the same value: a loop spinning on
    // it, and this is its period.
    period = now - poll_cycle_;
    bool known = false;
    for (auto& l : learned_)
      if (l.key == key && l.prev == series_prev_) {
        l.period = period;
        l.value = value;
        known = true;
        break;  // one entry per register and preceding access
      }
    if (!known && learned_.size() < 64) learned_.push_back({key, series_prev_, period, value});
  } else if (!series) {
    // The first poll of a series: a loop met before (same register, same access before it,
    // same value) spins as it did then.
    series_prev_ = last_access_;
    for (const auto& l : learned_)
      if (l.key == key && l.prev == series_prev_) {
        if (l.value == value) period = l.period;
        break;
      }
  }
  if (period != 0) {
    const uint64_t ready = poll_ready(model, reg);
    // Nothing can change what this poll reads: it would spin to the end of the run.
    if (ready == SysTick::kNever)
      stuck_ = model->name() + " is polled " + where(current_pc()) + " and can no longer change";
    if (ready > now && deadline_ > now) {
      // To the first poll that sees the change, or the first at or after the deadline when that
      // comes sooner: where a poll loop of one block would be at the block start that sees the
      // deadline. Once the deadline has passed, the next block start sees it: nothing to skip.
      const uint64_t until = std::min(ready, deadline_);
      const uint64_t target = now + (until - now + period - 1) / period * period;
      clock_.cycles = target;
      spi2_.sync(target);
      poll_value_ = poll_value(model, reg);
    } else {
      poll_value_ = value;
    }
  } else {
    poll_value_ = value;
  }
  poll_key_ = key;
  poll_seq_ = mmio_seq_;
  poll_cycle_ = clock_.cycles;
}

namespace {
constexpr uint32_t lanes(unsigned size) {
  return size >= 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
}
}  // namespace

uint64_t Board::bus_read(Page& page, uint32_t address, unsigned size) {
  ++mmio_seq_;
  spi2_.sync(clock_.cycles);
  Slot* s = &page.slots[(address - page.base) >> 4];
  // The hot path: SPI2's status and data registers with its clock on.
  if (s->pollable_sr && (*s->gate & s->gate_bit)) {
    const uint32_t off = address - mm::kSpi2;
    if (off == Spi::DR) {
      last_access_ = uint64_t{address} << 1;
      return spi2_.take_rx() & lanes(size);
    }
    if ((off & ~3u) == Spi::SR) {
      if (options_.fast_forward) fast_forward(&spi2_, Spi::SR, address);
      last_access_ = uint64_t{address} << 1;
      return (spi2_.status() >> ((off & 3u) * 8)) & lanes(size);
    }
  }
  const uint64_t v = bus_read_general(*s, address, size);
  last_access_ = uint64_t{address} << 1;
  return v;
}

uint64_t Board::bus_read_general(Slot& slot, uint32_t address, unsigned size) {
  Slot* s = &slot;
  if (!s->model) {
    stop(StopReason::UnmodelledRegister,
         std::to_string(size) + "-byte read of " + hex(address) + ", a register no model implements, " +
             where(current_pc()),
         current_pc());
    return 0;
  }
  const uint32_t off = address - s->model->base();
  const uint32_t reg = off & ~3u;
  if (!clocked(*s)) {
    // A status poll of an unclocked SPI reads 0 for ever: fast-forward it like a stuck one.
    if (options_.fast_forward && s->pollable_sr && reg == Spi::SR) {
      unclocked_poll_ = true;
      fast_forward(s->model, reg, address);
      unclocked_poll_ = false;
    }
    return 0;
  }
  if (options_.fast_forward && s->model == &systick_ && reg == SysTick::CTRL) fast_forward(s->model, reg, address);
  auto v = s->model->read(reg);
  if (!v) {
    stop(StopReason::UnmodelledRegister,
         std::to_string(size) + "-byte read of " + s->model->name() + " offset " + hex(off) + " (" + hex(address) +
             "), a register the model does not implement, " + where(current_pc()),
         current_pc());
    return 0;
  }
  const uint32_t shift = (off & 3u) * 8;
  return (*v >> shift) & lanes(size);
}

void Board::bus_write(Page& page, uint32_t address, unsigned size, uint64_t value) {
  ++mmio_seq_;
  spi2_.sync(clock_.cycles);
  Slot* s = &page.slots[(address - page.base) >> 4];
  last_access_ = (uint64_t{address} << 1) | 1u;
  auto unmodelled = [&](const std::string& what) {
    char val[24];
    std::snprintf(val, sizeof val, "0x%llX", static_cast<unsigned long long>(value));
    stop(StopReason::UnmodelledRegister,
         std::to_string(size) + "-byte write of " + val + " to " + what + ", " + where(current_pc()), current_pc());
  };
  if (!s->model) {
    unmodelled(hex(address) + ", a register no model implements");
    return;
  }
  const uint32_t off = address - s->model->base();
  const uint32_t reg = off & ~3u;
  if (!clocked(*s)) return;
  uint32_t v = static_cast<uint32_t>(value);
  if (size < 4) {  // narrow store: merge into the register's other byte lanes
    auto cur = s->model->peek(reg);
    if (!cur) {
      unmodelled(s->model->name() + " offset " + hex(off) + " (" + hex(address) +
                 "), a register the model does not implement");
      return;
    }
    const uint32_t shift = (off & 3u) * 8;
    const uint32_t mask = ((size == 1) ? 0xFFu : 0xFFFFu) << shift;
    v = (*cur & ~mask) | ((v << shift) & mask);
  }
  if (s->pollable_sr && reg == Spi::DR) {
    spi2_.Spi::write(reg, v);  // the hot path, without the virtual call
    return;
  }
  if (!s->model->write(reg, v))
    unmodelled(s->model->name() + " offset " + hex(off) + " (" + hex(address) +
               "), a register the model does not implement");
}

bool Board::hook_unmapped(int type, uint64_t address, int size, int64_t value) {
  const uint32_t pc = current_pc();
  const char* kind = type == UC_MEM_FETCH_UNMAPPED   ? "instruction fetch"
                     : type == UC_MEM_WRITE_UNMAPPED ? "write"
                                                     : "read";
  std::string msg = std::to_string(size) + "-byte " + kind + " at " + hex(static_cast<uint32_t>(address));
  if (type == UC_MEM_WRITE_UNMAPPED) {
    char val[24];
    std::snprintf(val, sizeof val, " (value 0x%llX)", static_cast<unsigned long long>(value));
    msg += val;
  }
  msg += ", unmapped memory,";
  fault(msg, type == UC_MEM_FETCH_UNMAPPED ? 4 : 5, pc, StopReason::UnmappedMemory);
  return false;
}

bool Board::hook_protected(int type, uint64_t address, int size) {
  const uint32_t pc = current_pc();
  if (type == UC_MEM_WRITE_PROT && mm::in_range(static_cast<uint32_t>(address), 1, mm::kTrampolinePage, 0x1000)) {
    hook_unmapped(UC_MEM_WRITE_UNMAPPED, address, size, 0);
  } else if (type == UC_MEM_WRITE_PROT) {
    stop(StopReason::FlashWrite,
         std::to_string(size) + "-byte store into flash at " + hex(static_cast<uint32_t>(address)) +
             " (flash is programmed only through the flash interface) " + where(pc),
         pc);
  } else {
    fault(std::to_string(size) + "-byte access to " + hex(static_cast<uint32_t>(address)) + " that its region forbids",
          4, pc);
  }
  return false;
}

void Board::hook_interrupt(uint32_t intno) {
  const uint32_t pc = current_pc();
  switch (intno) {
    case 1: fault("undefined instruction", 6, pc); break;
    case 2: fault("SVC instruction", 11, pc, StopReason::Interrupt); break;
    case 3: fault("instruction fetch abort (or an exception return with no exception active)", 4, pc); break;
    case 4: fault("data abort", 5, pc); break;
    case 7: fault("BKPT instruction with no debugger attached", 3, pc); break;
    default: fault("CPU exception " + std::to_string(intno), 3, pc); break;
  }
  uc_emu_stop(cpu_->uc());
}

void Board::hook_flash_read(uint64_t address, int size) {
  uint32_t off = static_cast<uint32_t>(address);
  if (off >= mm::kFlashBase) off -= mm::kFlashBase;
  if (holds_image_bytes(off, static_cast<uint32_t>(size))) return;
  stop(StopReason::FlashReadOutsideImage,
       std::to_string(size) + "-byte read of flash at " + hex(static_cast<uint32_t>(address)) +
           ", outside the image's loaded bytes, " + where(current_pc()),
       current_pc());
}

// ---------------------------------------------------------------- the panel's wiring

void Board::pins_changed() {
  // From the raw CRH/ODR bits: this runs on every GPIOB write.
  const GpioPort& b = gpio('B');
  const uint32_t odr = b.odr();
  auto output = [&](unsigned n) { return (b.config(n) & 3u) != 0; };             // MODE != input
  auto alternate = [&](unsigned n) { return output(n) && (b.config(n) & 8u); };  // CNF1 set
  auto level = [&](unsigned n) { return ((odr >> n) & 1u) != 0; };
  rs_high_ = output(kPinRs) ? level(kPinRs) : true;
  cs_low_ = output(kPinCs) && !level(kPinCs);
  wired_ = alternate(kPinSck) && alternate(kPinMosi);
  const bool rst_high = output(kPinRst) ? level(kPinRst) : true;
  const bool led_on = output(kPinLed) && !(b.config(kPinLed) & 8u) && level(kPinLed);
  if (rst_high != rst_high_) {
    rst_high_ = rst_high;
    panel_.set_reset_line(rst_high, clock_.now_ns());
  }
  if (led_on != led_on_) {
    led_on_ = led_on;
    panel_.set_backlight(led_on);
  }
}

void Board::frame_shifted(uint16_t value, unsigned bits, uint64_t end_cycle) {
  const bool is_data = rs_high_;
  const bool selected = cs_low_ && wired_;
  auto one = [&](uint8_t byte) {
    TraceEntry e{end_cycle, is_data, byte, selected};
    trace_.add(e);
    if (on_byte) on_byte(e);
    // Only commands need the time (the controller's busy periods).
    if (selected) panel_.byte(is_data, byte, end_cycle, is_data ? 0 : clock_.ns_at(end_cycle));
  };
  if (bits == 16) one(static_cast<uint8_t>(value >> 8));
  one(static_cast<uint8_t>(value));
}

// ---------------------------------------------------------------- inspection

bool Board::read_memory(uint32_t address, void* out, size_t n) const {
  if (mm::in_flash(address, n))
    std::memcpy(out, flash_.data() + (address - mm::kFlashBase), n);
  else if (mm::in_flash_alias(address, n))
    std::memcpy(out, flash_.data() + address, n);
  else if (mm::in_sram(address, n))
    std::memcpy(out, sram_.data() + (address - mm::kSramBase), n);
  else
    return false;
  return true;
}

bool Board::write_sram(uint32_t address, const void* in, size_t n) {
  if (!mm::in_sram(address, n)) return false;
  std::memcpy(sram_.data() + (address - mm::kSramBase), in, n);
  return true;
}

std::optional<uint32_t> Board::peek(uint32_t address) const {
  const Slot* s = slot(address);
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
