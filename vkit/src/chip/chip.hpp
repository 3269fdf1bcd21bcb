// The STM32F103's state: virtual time, its memories and every peripheral model on the memory
// map, with the requests and interrupt lines that run between the models.
//
// The memory-map table (memory_map.cpp) lists each model with its base and the RCC bit that
// gates its clock. A model the rest of the board has no business with is made and owned by its
// row of that table (own()), so adding one touches only its own files and that row; the models
// below are members because other parts of the board are wired to them.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chip/board_memory.hpp"
#include "chip/cortex/core_debug.hpp"
#include "chip/cortex/dwt.hpp"
#include "chip/cortex/exceptions.hpp"
#include "chip/cortex/itm.hpp"
#include "chip/cortex/nvic.hpp"
#include "chip/cortex/scb.hpp"
#include "chip/cortex/systick.hpp"
#include "chip/io/adc.hpp"
#include "chip/io/afio.hpp"
#include "chip/io/exti.hpp"
#include "chip/io/spi.hpp"
#include "chip/io/usart.hpp"
#include "chip/peripheral_map.hpp"
#include "chip/system/bkp.hpp"
#include "chip/system/dbgmcu.hpp"
#include "chip/system/dma.hpp"
#include "chip/system/flash_interface.hpp"
#include "chip/system/iwdg.hpp"
#include "chip/system/pwr.hpp"
#include "chip/system/rcc.hpp"
#include "chip/system/rtc.hpp"
#include "chip/system/wwdg.hpp"
#include "chip/timed_models.hpp"
#include "chip/timers/timer.hpp"
#include "run/clock.hpp"
#include "vkit/analog_inputs.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/gpio.hpp"
#include "vkit/options.hpp"
#include "vkit/timing_checker.hpp"

namespace vkit {

class Chip {
 public:
  Chip(const ElfImage& image, const Options& options);
  Chip(const Chip&) = delete;
  Chip& operator=(const Chip&) = delete;

  // Power-on reset, in two steps the board puts its own between: the memories, virtual time
  // and the clock tree (RCC, the flash interface), then every other model. A system reset
  // (power_on false) keeps what only a power-on resets (DBGMCU_CR).
  void reset_clock_tree(const Options& options);
  void reset_models(bool power_on = true);
  // Models are brought up to `now` before every register access.
  void sync_lazy_models(uint64_t now) {
    spi2.sync(now);
    if (serial_live) sync_serial(now);
    if (timed.any()) timed.sync(now);
  }
  // dma_stream.cpp: a core waiting on DMA1's ISR in a proven busy wait (run/poll_forward.hpp)
  // while channel 5 feeds SPI2. From `block_start`, the start of a pass of the loop (its cycles
  // and the stall before it charged), polls come `period` cycles a pass apart, each
  // `poll_offset` cycles after its pass's start, later by the bus stall of every item served
  // before it. Each frame end whose item the wait cannot see (DMA1's next_item_unseen), before
  // `deadline` and anything else can happen, is served at the poll that would find it, as that
  // poll would serve it; the passes between are not run. Gives the block start the core goes
  // on from; `polled` says its poll was served already (its stall is owed: no further jump).
  struct StreamedWait {
    uint64_t block_start = 0;
    bool polled = false;
  };
  StreamedWait stream_under_wait(uint64_t block_start, uint32_t poll_offset, uint64_t period, const uint64_t& deadline);
  // A watchdog keeps time towards a reset or its early wake-up: a core that waits for ever
  // (an endless loop, WFI with nothing to wake it) is woken by it.
  bool watchdog_coming() const {
    return iwdg.next_event() != Peripheral::kNever || wwdg.next_event() != Peripheral::kNever;
  }
  // serial_wiring.cpp: USART1-3, UART4-5, SPI1 and SPI3.
  void sync_serial(uint64_t now);
  uint64_t serial_deadline() const;  // the first cycle a USART's interrupt may rise
  // Lets the USARTs send what they hold (their frames in flight, a byte waiting in DR), the
  // clock following up to `limit`; for a firmware that stopped for good, whose last bytes are
  // still on the line.
  void finish_transmits(uint64_t limit);
  uint64_t serial_next_change() const;  // the first cycle one of them may change (a DMA request)
  Usart& usart(unsigned n) { return *usarts_.at(n - 1); }
  const Usart& usart(unsigned n) const { return *usarts_.at(n - 1); }
  // What is at the other end of USART n's lines (null: nothing), listening at `baud` (0: at the
  // standard rate nearest the firmware's), for the baud-rate note.
  void connect_serial(unsigned n, SerialLine* line, uint32_t baud);

  GpioPort& gpio(char port) { return *gpio_[static_cast<size_t>(port - 'A')]; }
  const GpioPort& gpio(char port) const { return *gpio_[static_cast<size_t>(port - 'A')]; }
  Adc& adc(unsigned n) { return *adcs_.at(n - 1); }  // ADC1-ADC3
  const Adc& adc(unsigned n) const { return *adcs_.at(n - 1); }
  Timer& timer(unsigned n) { return *timers_.at(n - 1); }  // TIM1-TIM8
  const Timer& timer(unsigned n) const { return *timers_.at(n - 1); }
  // A pin on a port (0 for A ... 6 for G; port -1: none).
  struct PinRef {
    int8_t port = -1;
    uint8_t pin = 0;
  };
  // Timer n's channel pins CH1-CH4 under AFIO's remap bits `mapr`.
  static std::array<PinRef, 4> channel_pins(unsigned n, uint32_t mapr);
  // A model's pin changed level at core cycle `at` (a timer's channel), for the recorders.
  std::function<void(char port, unsigned pin, bool level, uint64_t at)> on_pin_edge;
  // Timer n's channel ch (0-3) output changed level at core cycle `at` (while it drives its pin),
  // for the waveform; every listener is called.
  std::vector<std::function<void(unsigned n, unsigned ch, bool level, uint64_t at)>> on_timer_output;
  // USART n (1-5) starts a frame at core cycle `begin` (usart(n).frame_bit() gives its bits),
  // for the waveform; every listener is called.
  std::vector<std::function<void(unsigned n, uint64_t begin)>> on_usart_frame;
  // USART n's TX pin under AFIO's remap bits `mapr`.
  static PinRef usart_tx_pin(unsigned n, uint32_t mapr);
  // A model on the map by its name ("USART1"), or null.
  Peripheral* model(const std::string& name) const;

  VirtualClock clock;
  BoardMemory memory;
  Rcc rcc;
  FlashInterface flash_if;
  Afio afio;
  Exti exti;
  Spi spi2;
  Spi spi1, spi3;
  Dma dma1;
  SysTick systick;
  ExceptionState exceptions;  // behind NVIC, ICSR, SHPR and SHCSR
  Scb scb;
  Nvic nvic;
  CoreDebug core_debug;
  Dwt dwt;
  Itm itm;
  Dbgmcu dbgmcu;
  Iwdg iwdg;
  Wwdg wwdg;
  Pwr pwr;
  Bkp bkp;
  Rtc rtc;
  PeripheralMap map;
  TimedModels timed;  // the models keeping time now (timers, ...)
  // The voltages the ADCs convert, as the user sets them (kept across resets, as the board's are).
  AnalogInputs analog;
  // Accesses to blocks whose clock was off and the models' own notes, one line each.
  std::vector<std::string> notes;
  // A USART, SPI1 or SPI3 was set up since power-on: they are kept up to date from then on.
  bool serial_live = false;
  // Where the baud-rate notes go (the board's timing checker), and what hears of a USART's
  // change that can move the run's deadline.
  TimingChecker* checker = nullptr;
  std::function<void()> on_serial_change;
  // A watchdog ran out ("IWDG" or "WWDG"): the board resets with `csr_flag` in RCC_CSR.
  std::function<void(const char* watchdog, uint32_t csr_flag, const std::string& why)> on_watchdog_reset;

 private:
  // memory_map.cpp: the table.
  void map_peripherals();
  // A model made by its row of the table, owned here and reset with the others.
  template <class Model, class... Args>
  Model& own(Args&&... args) {
    auto m = std::make_unique<Model>(std::forward<Args>(args)...);
    Model& ref = *m;
    owned_.push_back(std::move(m));
    return ref;
  }
  // pin_wiring.cpp: the timers made, their pins and the EXTI lines on the ports.
  void wire_pins();
  void update_pins();
  void pins_changed(unsigned port, uint16_t changed, uint16_t levels);
  std::array<std::unique_ptr<Timer>, 8> timers_;
  std::array<uint16_t, 7> alt_pins_{};  // the pins a timer drives now, by port
  // dma_wiring.cpp
  DmaBus dma_bus();
  void wire_dma();
  void wire_timer_dma();  // after the timers are made
  void wire_watchdogs();  // system_wiring.cpp, with the backup domain
  void wire_backup();
  // adc_wiring.cpp: ADC1-ADC3 made, with their inputs, clock, interrupt lines and DMA.
  void wire_adcs();
  // The voltage channel `channel` of ADC n converts at `ns`.
  double adc_input(unsigned n, unsigned channel, uint64_t ns) const;
  std::array<std::unique_ptr<Adc>, 3> adcs_;
  // serial_wiring.cpp
  void wire_serial();
  void check_baud(unsigned n, uint64_t at);
  void update_tx_pins();             // the TX pins of the transmitters that are on follow their lines
  std::array<PinRef, 5> tx_pins_{};  // the pin each USART's transmitter drives now
  struct DmaRequester {
    unsigned channel;
    std::function<bool()> enabled;        // the peripheral's request is enabled
    std::function<void(uint64_t)> armed;  // the channel was armed at this cycle
  };
  std::vector<DmaRequester> dma_requesters_;      // DMA1's request lines, several to a channel
  std::array<std::unique_ptr<Usart>, 5> usarts_;  // USART1-3, UART4-5
  std::array<uint32_t, 5> serial_baud_{};         // what the other ends listen at (0: a standard rate)

  std::array<std::unique_ptr<GpioPort>, 7> gpio_;
  std::vector<std::unique_ptr<Peripheral>> owned_;
  std::vector<Peripheral*> placed_;  // every model on the map, in the table's order
};

}  // namespace vkit
