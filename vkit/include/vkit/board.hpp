// The emulated board: a Cortex-M3 running the image from its flash, SRAM, the peripheral models
// on their pages of the memory map, and the panel module wired to GPIOB and SPI2:
//   PB9 LCD_LED backlight, PB10 LCD_RS (low = command), PB11 LCD_CS (active low),
//   PB12 LCD_RST (active low), PB13 SCK, PB14 MISO, PB15 MOSI.
// Only frames shifted by SPI2 with LCD_CS low and SCK/MOSI in alternate-function mode reach the
// panel; LCD_RS and LCD_CS are sampled when the frame's last bit is shifted. Panel lines on an
// input pin read high (the module's pull-ups), except the backlight, which stays off.
//
// Timing model: one core cycle per instruction, counted per translated block (flash wait
// states and pipeline refills are not modelled). A block's cycles are added when it starts, so
// a register access inside a block happens at the block's end time. Busy waits are
// fast-forwarded: a poll of SysTick CTRL or SPI SR that repeats with a fixed period and value
// jumps by whole periods to the first poll that sees the change, so the run is cycle-for-cycle
// the same as without the shortcut. The first poll of a loop met before (same register, same
// access before it, same value) uses the period measured then. A poll that can never see a
// change (SPI2 unclocked or stuck) jumps to the end of the run, and the stop message says so.
// The shortcut assumes the poll loop ends only on the register's value, as every wait of the
// firmware does (no time-outs on these flags).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vkit/afio.hpp"
#include "vkit/bus_trace.hpp"
#include "vkit/clock.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/flash_interface.hpp"
#include "vkit/gpio.hpp"
#include "vkit/nvic.hpp"
#include "vkit/options.hpp"
#include "vkit/panel.hpp"
#include "vkit/rcc.hpp"
#include "vkit/scb.hpp"
#include "vkit/spi.hpp"
#include "vkit/stop.hpp"
#include "vkit/systick.hpp"

namespace vkit {

class Cpu;

class Board {
 public:
  // Panel pins on GPIOB.
  static constexpr unsigned kPinLed = 9, kPinRs = 10, kPinCs = 11, kPinRst = 12, kPinSck = 13, kPinMiso = 14,
                            kPinMosi = 15;

  Board(ElfImage image, Options options);
  ~Board();

  // Power-on reset of everything; the CPU starts at the reset vector.
  void power_on();
  // Copies .data from flash and zeroes .bss, as the start-up does.
  void prepare_memory();

  // Runs from the current PC for `ns` nanoseconds of virtual time.
  StopReport run_for_ns(uint64_t ns);
  // Runs until the PC reaches `address` (even), at most `max_ns`.
  StopReport run_until(uint32_t address, uint64_t max_ns);
  // Calls the function at `address` (Thumb bit ignored) with `args`; *r0 receives the result.
  StopReport call(uint32_t address, const std::vector<uint32_t>& args, uint64_t budget_cycles, uint32_t* r0,
                  bool keep_stack = false);

  // True after a stop the board cannot continue from (fault, unmodelled access, ...).
  bool halted() const { return halted_; }
  const StopReport& last_stop() const { return last_stop_; }

  // Memory as the core sees it (flash, alias, SRAM); false outside those.
  bool read_memory(uint32_t address, void* out, size_t n) const;
  bool write_sram(uint32_t address, const void* in, size_t n);
  // A peripheral register's value without side effects.
  std::optional<uint32_t> peek(uint32_t address) const;
  uint32_t reg(unsigned n) const;  // r0..r15
  uint32_t stack_top() const { return stack_top_; }

  const ElfImage& image() const { return image_; }
  const Options& options() const { return options_; }
  VirtualClock& clock() { return clock_; }
  const VirtualClock& clock() const { return clock_; }
  Rcc& rcc() { return rcc_; }
  const Rcc& rcc() const { return rcc_; }
  GpioPort& gpio(char port) { return *gpio_[static_cast<size_t>(port - 'A')]; }
  const GpioPort& gpio(char port) const { return *gpio_[static_cast<size_t>(port - 'A')]; }
  Spi& spi2() { return spi2_; }
  const Spi& spi2() const { return spi2_; }
  SysTick& systick() { return systick_; }
  const SysTick& systick() const { return systick_; }
  Scb& scb() { return scb_; }
  Nvic& nvic() { return nvic_; }
  Ili9341& panel() { return panel_; }
  const Ili9341& panel() const { return panel_; }
  BusTrace& trace() { return trace_; }
  const BusTrace& trace() const { return trace_; }
  // Accesses to peripherals whose clock was off (ignored, as on the chip), one line each.
  const std::vector<std::string>& notes() const { return notes_; }

  // Every panel byte as it is shifted (for streaming traces).
  std::function<void(const TraceEntry&)> on_byte;
  // A SysTick count started; hold_ns is how long it is programmed to last.
  std::function<void(const SysTickWait&, uint64_t hold_ns)> on_wait;

  // ---- called from the CPU hooks ----
  void hook_block(uint32_t address, uint32_t size);
  struct Page;
  uint64_t bus_read(Page& page, uint32_t address, unsigned size);
  struct Slot;
  uint64_t bus_read_general(Slot& slot, uint32_t address, unsigned size);  // all but SPI2's hot path
  void bus_write(Page& page, uint32_t address, unsigned size, uint64_t value);
  bool hook_unmapped(int type, uint64_t address, int size, int64_t value);
  void hook_interrupt(uint32_t intno);
  void hook_flash_read(uint64_t address, int size);
  bool hook_protected(int type, uint64_t address, int size);

  struct Slot {
    Peripheral* model = nullptr;
    const uint32_t* gate = nullptr;  // RCC enable register gating its clock, or null
    uint32_t gate_bit = 0;
    bool pollable_sr = false;  // SPI2 (fast paths and poll detection)
  };
  struct Page {
    Board* board;
    uint32_t base;
    uint32_t size;            // a whole number of 4 KiB pages
    std::vector<Slot> slots;  // by (offset >> 4)
  };

 private:
  StopReport run(uint32_t begin, uint32_t until, uint64_t limit_cycle, bool limit_in_ns, uint64_t limit_ns,
                 StopReason limit_reason);
  void build_cpu();
  void update_deadline();
  void on_deadline(uint32_t pc);
  void stop(StopReason reason, const std::string& message, uint32_t pc);
  void reached_until(uint32_t pc);  // the run got to until_: a call returned, or the requested address
  void fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason = StopReason::Fault);
  std::string handler_name(unsigned exception) const;
  std::string where(uint32_t pc) const;
  uint32_t block_cost(uint32_t address, uint32_t size);
  bool holds_image_bytes(uint32_t flash_offset, uint32_t n) const;  // all n bytes within one loaded segment
  void fast_forward(Peripheral* model, uint32_t reg, uint64_t key);
  uint32_t poll_value(Peripheral* model, uint32_t reg) const;
  uint64_t poll_ready(Peripheral* model, uint32_t reg) const;
  void pins_changed();
  void frame_shifted(uint16_t value, unsigned bits, uint64_t end_cycle);
  const Slot* slot(uint32_t address) const;
  bool clocked(const Slot& s) { return !s.gate || (*s.gate & s.gate_bit) || unclocked_note(s); }
  bool unclocked_note(const Slot& s);  // notes the access once; false
  uint32_t current_pc() const;

  ElfImage image_;
  Options options_;
  std::unique_ptr<Cpu> cpu_;
  std::vector<uint8_t> flash_, sram_, trampoline_;
  std::vector<std::pair<uint32_t, uint32_t>> loaded_;  // flash offsets [lo, hi) holding image bytes
  uint32_t stack_top_ = 0;

  VirtualClock clock_;
  Rcc rcc_;
  FlashInterface flash_if_;
  Afio afio_;
  std::array<std::unique_ptr<GpioPort>, 7> gpio_;
  Spi spi2_;
  SysTick systick_;
  Scb scb_;
  Nvic nvic_;
  Ili9341 panel_;
  BusTrace trace_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::vector<std::string> notes_;
  uint32_t noted_unclocked_ = 0;  // bit per slot base already noted

  // Block cost cache over flash, by halfword.
  struct Cost {
    uint16_t size = 0;
    uint16_t cost = 0;  // instructions, with the flags below
  };
  static constexpr uint16_t kSelfLoop = 0x8000, kOutsideImage = 0x4000, kCountMask = 0x3FFF;
  std::vector<Cost> costs_;

  // Run state.
  StopReport stop_;
  StopReport last_stop_;
  bool halted_ = false;
  uint64_t deadline_ = 0;
  uint64_t limit_cycle_ = 0;
  bool limit_in_ns_ = false;
  uint64_t limit_ns_ = 0;
  StopReason limit_reason_ = StopReason::TimeLimit;
  uint32_t until_ = 0;
  // Poll detection for fast-forwarding.
  uint64_t mmio_seq_ = 0;
  uint64_t poll_key_ = 0, poll_seq_ = 0, poll_cycle_ = 0;
  uint64_t last_access_ = 0;     // (address << 1) | is_write of the latest register access
  uint64_t series_prev_ = 0;     // the access before the first poll of the current series
  uint32_t poll_value_ = 0;      // what the latest poll read
  bool unclocked_poll_ = false;  // the poll in progress reads an unclocked block
  struct Learned {
    uint64_t key, prev, period;
    uint32_t value;  // the value the loop kept spinning on
  };
  std::vector<Learned> learned_;  // poll periods seen before, by register and preceding access
  std::string stuck_;             // a poll that can never see a change, for the stop message
  // Panel line levels last passed on, and the lines sampled with each frame.
  bool rst_high_ = true, led_on_ = false;
  bool rs_high_ = true, cs_low_ = false, wired_ = false;
};

}  // namespace vkit
