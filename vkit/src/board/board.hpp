// The emulated board: a Cortex-M3 running the image from its flash, SRAM, the peripheral models
// on their pages of the memory map, and the panel module wired to GPIOB and SPI2.
//
// The timing model is described once, in vkit/README.md ("Timing model"); block_cost.hpp
// holds a block's cycles and poll_forward.hpp the jump over busy waits.
// The data-sheet timing rules are watched by timing_checker.hpp; too few flash wait states for
// the core clock stop the run.
//
// Where things are, one file each under src/:
//   board.cpp          construction, power-on, the CPU's set-up, inspection
//   board_map.cpp      the memory-map table: model, base, clock enable register and bit
//   bus.cpp            register accesses: dispatch to the models, clock gates, the SPI fast path
//   run_loop.cpp       runs, calls, deadlines and stop requests, the block hook, hook errors
//   block_cost.cpp     what a block of code costs (BlockCost)
//   poll_forward.cpp   jumping over busy waits (PollForwarder)
//   faults.cpp         the core's faults and exceptions as stop reports
//   usage_faults.cpp   the usage faults the emulator does not raise (usage_checks.hpp decodes)
//   panel_wiring.cpp   the panel module on GPIOB and SPI2 (PanelWiring)
//   board_debug.cpp    breakpoints, watchpoints, single steps and a debugger's view
//   dma_wiring.cpp     DMA1's side of the bus and its request lines from SPI2
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "chip/io/afio.hpp"
#include "cpu/block_cost.hpp"
#include "chip/board_memory.hpp"
#include "vkit/bus_trace.hpp"
#include "run/clock.hpp"
#include "debug/debug_target.hpp"
#include "chip/system/dma.hpp"
#include "vkit/elf_image.hpp"
#include "chip/system/flash_interface.hpp"
#include "vkit/gpio.hpp"
#include "chip/cortex/nvic.hpp"
#include "vkit/options.hpp"
#include "vkit/panel.hpp"
#include "parts/panel_wiring.hpp"
#include "chip/peripheral_map.hpp"
#include "run/poll_forward.hpp"
#include "chip/system/rcc.hpp"
#include "chip/cortex/scb.hpp"
#include "chip/io/spi.hpp"
#include "vkit/stop.hpp"
#include "chip/cortex/systick.hpp"
#include "cpu/usage_checks.hpp"
#include "vkit/timing_checker.hpp"

namespace vkit {

class Cpu;

class Board {
 public:
  Board(ElfImage image, Options options);
  ~Board();

  // Power-on reset of everything; the CPU starts at the reset vector.
  void power_on();
  // Copies .data from flash and zeroes .bss, as the start-up does.
  void prepare_memory() { memory_.prepare(image_); }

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
  bool read_memory(uint32_t address, void* out, size_t n) const { return memory_.read(address, out, n); }
  bool write_sram(uint32_t address, const void* in, size_t n) { return memory_.write_sram(address, in, n); }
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
  Dma& dma1() { return dma1_; }
  const Dma& dma1() const { return dma1_; }
  SysTick& systick() { return systick_; }
  const SysTick& systick() const { return systick_; }
  Scb& scb() { return scb_; }
  Nvic& nvic() { return nvic_; }
  Ili9341& panel() { return panel_; }
  const Ili9341& panel() const { return panel_; }
  PanelWiring& wiring() { return wiring_; }
  BusTrace& trace() { return trace_; }
  const BusTrace& trace() const { return trace_; }
  // Accesses to peripherals whose clock was off (ignored, as on the chip), one line each.
  const std::vector<std::string>& notes() const { return notes_; }
  // The data-sheet timing rules the firmware broke, one note per rule.
  const std::vector<TimingNote>& timing_notes() const { return checker_.notes(); }

  // A SysTick count started; hold_ns is how long it is programmed to last.
  std::function<void(const SysTickWait&, uint64_t hold_ns)> on_wait;

  // ---- debugging (board_debug.cpp) ----
  // A breakpoint stops a run before the instruction at `address` runs (StopReason::Breakpoint);
  // a run that starts on one runs that instruction first. A watchpoint stops a run after the
  // instruction that read or wrote [address, address + length), before the next one
  // (StopReason::Watchpoint, watch_hit()), as the chip's data watchpoints do. step() runs one
  // instruction (StopReason::Stepped). A stop inside a translated block counts that block's
  // instructions again when the run resumes: a few cycles a stop, while debugging only.
  void add_breakpoint(uint32_t address);
  void remove_breakpoint(uint32_t address);
  bool has_breakpoint(uint32_t address) const { return debug_.breakpoints.count(address) != 0; }
  void add_watchpoint(WatchKind kind, uint32_t address, uint32_t length);
  void remove_watchpoint(WatchKind kind, uint32_t address, uint32_t length);
  struct WatchHit {
    WatchKind kind = WatchKind::Write;  // of the watchpoint hit
    uint32_t address = 0;               // the first watched byte the access touched
    uint32_t pc = 0;                    // the instruction that made the access
    bool write = false;
  };
  const WatchHit& watch_hit() const { return debug_.hit; }
  StopReport step();
  // Registers as a debugger numbers them: r0-r15, then xPSR, MSP, PSP.
  uint32_t debug_register(unsigned n) const;
  void set_debug_register(unsigned n, uint32_t value);
  // A debugger's write: flash (its translated code dropped), SRAM, or peripheral registers as
  // bus writes. False where nothing answers.
  bool debug_write(uint32_t address, const uint8_t* in, size_t n);

  // ---- called from the CPU emulator's hooks ----
  void hook_breakpoint(uint32_t address);
  void hook_watch(bool write, uint32_t address, unsigned size);
  void hook_after_watch(uint32_t address);
  void hook_block(uint32_t address, uint32_t size);
  uint64_t bus_read(Page& page, uint32_t address, unsigned size);
  void bus_write(Page& page, uint32_t address, unsigned size, uint64_t value);
  bool hook_unmapped(int type, uint64_t address, int size, int64_t value);
  void hook_interrupt(uint32_t intno);
  void hook_flash_read(uint64_t address, int size);
  bool hook_protected(int type, uint64_t address, int size);
  void hook_code(uint32_t address);  // an instruction with usage checks is about to run
  // An exception escaped a hook or a callback it called (an output that cannot be written, say).
  // None may cross the emulator's frames: the run stops at once with a HostError report, and
  // run_for_ns(), run_until() and call() rethrow the exception after it.
  void hook_failed(std::exception_ptr error) noexcept;

 private:
  // board.cpp, board_map.cpp
  void map_peripherals();
  // dma_wiring.cpp
  DmaBus dma_bus();
  void wire_dma();
  void build_cpu();
  uint32_t current_pc() const;
  // run_loop.cpp
  // `count` > 0 runs at most that many instructions (a debugger's step).
  StopReport run(uint32_t begin, uint32_t until, uint64_t limit_cycle, bool limit_in_ns, uint64_t limit_ns,
                 StopReason limit_reason, uint64_t count = 0);
  void update_deadline();
  void on_deadline(uint32_t pc);
  // Ends the run as soon as the emulator can stop; the first request of a run wins and is
  // what the run reports. Safe to call from any hook.
  void stop(StopReason reason, const std::string& message, uint32_t pc);
  void reached_until(uint32_t pc);  // the run got to until_: a call returned, or the requested address
  std::string where(uint32_t pc) const;
  // bus.cpp
  uint64_t bus_read_general(Slot& slot, uint32_t address, unsigned size);  // all but the SPI fast path
  void sync_lazy_models(uint64_t now) { spi2_.sync(now); }                 // before every register access
  bool clocked(const Slot& s) { return s.clocked() || unclocked_note(s); }
  bool unclocked_note(const Slot& s);  // notes the access once; false
  // What an access no model serves reached: "RCC offset 0x28 (0x40021028): no register here".
  std::string unserved(const Slot& s, uint32_t address) const;
  void poll(const Slot& s, uint32_t reg, uint32_t address, bool unclocked);
  void note_stuck(const Slot& s);
  // usage_faults.cpp: the usage faults the emulator does not raise (see usage_checks.hpp).
  // A block's first run decodes it; instructions to check get a code hook of their own (with
  // CCR.UNALIGN_TRP set, every instruction gets one hook), and a block that needs new hooks is
  // translated again before it runs. A change of CCR's trap bits takes effect at the next block.
  bool scan_block(uint32_t address, uint32_t size);  // true when the block must be translated again
  void apply_check_changes();
  uint16_t* scanned_entry(uint32_t address);
  void forget_scans();
  // board_debug.cpp
  struct DebugState {
    struct Watch {
      WatchKind kind;
      uint32_t address, length;
      size_t read, write;  // the emulator's hooks (0: none)
    };
    std::map<uint32_t, size_t> breakpoints;  // address -> the emulator's code hook
    std::vector<Watch> watches;
    size_t every_instruction = 0;  // the code hook that ends a run after a watched access
    uint32_t pass = 0;             // the run's first PC: its breakpoint lets it pass once
    uint32_t instruction = 0;      // the instruction running, while watchpoints are set
    bool watch_pending = false;
    WatchHit hit;
  };
  static constexpr uint32_t kNoPass = 1;  // odd: never an instruction address
  void install_debug_hooks();             // on a new CPU
  void install_watch(DebugState::Watch& w);
  void drop_translations();                 // after hooks change
  void settle_pc();                         // after a run: the PC where its stop says
  uint32_t apb_stall(const Slot& s) const;  // core cycles an access to the slot's bus adds
  // timing rules
  void flash_changed();
  void check_wait_states();
  // faults.cpp
  void fault(const std::string& what, unsigned exception, uint32_t pc, StopReason reason = StopReason::Fault);
  std::string handler_name(unsigned exception) const;

  ElfImage image_;
  Options options_;
  std::unique_ptr<Cpu> cpu_;
  BoardMemory memory_;
  uint32_t stack_top_ = 0;

  // The chip's models (listed on the memory map in board_map.cpp) and the panel module.
  VirtualClock clock_;
  Rcc rcc_;
  FlashInterface flash_if_;
  Afio afio_;
  std::array<std::unique_ptr<GpioPort>, 7> gpio_;
  Spi spi2_;
  Dma dma1_;
  SysTick systick_;
  Scb scb_;
  Nvic nvic_;
  Ili9341 panel_;
  BusTrace trace_;
  PanelWiring wiring_;
  PeripheralMap map_;
  std::vector<std::string> notes_;
  uint32_t noted_unclocked_ = 0;  // bit per slot base already noted

  BlockCost costs_;
  PollForwarder forwarder_;
  TimingChecker checker_;
  bool checker_rst_high_ = true;   // the reset line as the checker last saw it
  uint32_t sck_frame_cycles_ = 0;  // frame length the serial clock below was worked out for
  uint64_t sck_hz_ = 0;

  // Run state.
  StopReport stop_;
  StopReport last_stop_;
  bool halted_ = false;
  uint64_t deadline_ = 0;  // the block hook looks at the run's state again from this cycle on
  uint64_t limit_cycle_ = 0;
  bool limit_in_ns_ = false;
  uint64_t limit_ns_ = 0;
  StopReason limit_reason_ = StopReason::TimeLimit;
  uint32_t until_ = 0;
  // The block before: where it falls through to, and what its conditional branch adds if taken.
  uint32_t fallthrough_ = 0;
  uint32_t taken_extra_ = 0;
  uint32_t stopped_at_ = 0;        // the PC where the last run stopped
  std::string stuck_;              // a poll that can never see a change, for the stop message
  std::exception_ptr host_error_;  // what a hook threw, rethrown after the run
  uint32_t block_pc_ = 0;          // start of the block running now
  uint32_t stopped_before_ = 0;    // the block the block hook stopped the run before, 0: none

  // Usage checks.
  struct Checked {
    usage::Decoded decoded;
    uint8_t condition;  // of an IT block, 14 outside one
    bool hooked;        // has its own code hook
  };
  std::unordered_map<uint32_t, Checked> checked_;  // by instruction address
  // By halfword of flash, alias and SRAM: the size of the block scanned from there. Allocated at
  // the first scan and cleared with memset (an element loop costs much in instrumented builds).
  std::unique_ptr<uint16_t[]> scanned_;
  bool checks_changed_ = false;     // CCR's trap bits changed: scan again
  bool trap_every_access_ = false;  // CCR.UNALIGN_TRP: the hook on every instruction is on
  size_t every_instruction_ = 0;    // that hook (the emulator's uc_hook)
  bool usage_hooks_ = false;        // code hooks for usage checks are in place
  // After a stop requested by the block hook, the run goes on: with the block's translation
  // dropped (retranslate_ = [begin, end)), or all of them (retranslate_all_).
  bool resume_ = false, retranslate_all_ = false;
  std::pair<uint64_t, uint64_t> retranslate_{0, 0};
  DebugState debug_;

 public:
  // Every panel byte as it is shifted (for streaming traces): the wiring's observer.
  std::function<void(const TraceEntry&)>& on_byte = wiring_.on_byte;
};

}  // namespace vkit
