// Registers from the reference manual (RM0008): USART1, TIM2, EXTI, AFIO and the NVIC, each as
// its base and offsets; GPIO and RCC through the firmware's own platform layer.
#include "board_io.h"

#include <stdarg.h>

#include "Lcd_Driver.h"
#include "gpio.h"
#include "rcc.h"

namespace {

inline reg32& reg(u32 address) {
  return *reinterpret_cast<reg32*>(address);
}

constexpr u32 kUsart1 = 0x40013800u, kTim2 = 0x40000000u, kExti = 0x40010400u, kAfio = 0x40010000u;
constexpr u32 kNvicIser0 = 0xE000E100u, kScbVtor = 0xE000ED08u;
constexpr u32 kUsartSr = 0x00, kUsartDr = 0x04, kUsartBrr = 0x08, kUsartCr1 = 0x0C;
constexpr u32 kTimCr1 = 0x00, kTimDier = 0x0C, kTimSr = 0x10, kTimEgr = 0x14, kTimPsc = 0x28, kTimArr = 0x2C;
constexpr u32 kExtiImr = 0x00, kExtiFtsr = 0x0C, kExtiPr = 0x14, kAfioExticr1 = 0x08;
constexpr u32 kApb2Usart1 = 1u << 14, kApb1Tim2 = 1u << 0;
constexpr unsigned kIrqExti0 = 6, kIrqExti1 = 7, kIrqTim2 = 28;

// XPT2046 control bytes: start, channel, 12-bit differential conversion, power down between
// conversions with PENIRQ enabled.
constexpr u8 kReadX = 0xD0, kReadY = 0x90;
// The kit board's calibration: column 0 reads 200, column 239 reads 3900 (rows likewise to 319).
constexpr int kRawMin = 200, kRawMax = 3900;

volatile u32 g_keys = 0;
volatile u32 g_ticks = 0;

void pins(GPIO_TypeDef* port, u16 which, GPIOMode_TypeDef mode) {
  GPIO_InitTypeDef init;
  init.GPIO_Pin = which;
  init.GPIO_Speed = GPIO_Speed_50MHz;
  init.GPIO_Mode = mode;
  GPIO_Init(port, &init);
}

void usart_put(char c) {
  while (!(reg(kUsart1 + kUsartSr) & (1u << 7))) {  // TXE
  }
  reg(kUsart1 + kUsartDr) = static_cast<u8>(c);
}

u8 spi_exchange(u8 out) {
  return SPI_WriteByte(SPI2, out);
}

u16 conversion(u8 control) {
  spi_exchange(control);
  const u16 high = spi_exchange(0), low = spi_exchange(0);
  return static_cast<u16>(((high << 8) | low) >> 3);
}

u16 to_pixel(u16 raw, int last) {
  int v = (static_cast<int>(raw) - kRawMin) * last;
  v = (v + (kRawMax - kRawMin) / 2) / (kRawMax - kRawMin);
  return static_cast<u16>(v < 0 ? 0 : v > last ? last : v);
}

}  // namespace

extern "C" {

void Reset_Handler(void);
void Default_Handler(void);
void NMI_Handler(void);
void HardFault_Handler(void);
void MemManage_Handler(void);
void BusFault_Handler(void);
void UsageFault_Handler(void);
void SVC_Handler(void);
void DebugMon_Handler(void);
void PendSV_Handler(void);
void SysTick_Handler(void);
void USART1_IRQHandler(void);

void EXTI0_IRQHandler(void) {
  reg(kExti + kExtiPr) = 1u << 0;
  g_keys = g_keys | 1u;
}

void EXTI1_IRQHandler(void) {
  reg(kExti + kExtiPr) = 1u << 1;
  g_keys = g_keys | 2u;
}

// 100 Hz; D1 (PC13, lit while low) changes every half second.
void TIM2_IRQHandler(void) {
  reg(kTim2 + kTimSr) = 0;
  const u32 t = g_ticks + 1;
  g_ticks = t;
  if (t % 50 == 0) {
    if (t % 100 == 0)
      GPIO_SetBits(GPIOC, GPIO_Pin_13);
    else
      GPIO_ResetBits(GPIOC, GPIO_Pin_13);
  }
}

}  // extern "C"

namespace {

using Handler = void (*)(void);
struct VectorTable {
  Handler entry[76];
};
constexpr VectorTable make_vectors() {
  VectorTable t{};
  t.entry[1] = Reset_Handler;
  t.entry[2] = NMI_Handler;
  t.entry[3] = HardFault_Handler;
  t.entry[4] = MemManage_Handler;
  t.entry[5] = BusFault_Handler;
  t.entry[6] = UsageFault_Handler;
  t.entry[11] = SVC_Handler;
  t.entry[12] = DebugMon_Handler;
  t.entry[14] = PendSV_Handler;
  t.entry[15] = SysTick_Handler;
  for (unsigned n = 16; n < 76; ++n) t.entry[n] = Default_Handler;
  t.entry[16 + kIrqExti0] = EXTI0_IRQHandler;
  t.entry[16 + kIrqExti1] = EXTI1_IRQHandler;
  t.entry[16 + kIrqTim2] = TIM2_IRQHandler;
  t.entry[16 + 37] = USART1_IRQHandler;
  return t;
}
// VTOR takes a table aligned to the next power of two of its size: 76 words, 512 bytes.
alignas(512) constexpr VectorTable kVectors = make_vectors();

}  // namespace

extern "C" {

void board_io_init(void) {
  RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOA | RCC_APB2Periph_GPIOC | RCC_APB2Periph_AFIO | kApb2Usart1, ENABLE);
  RCC_APB1PeriphClockCmd(kApb1Tim2, ENABLE);
  reg(kScbVtor) = reinterpret_cast<u32>(&kVectors);

  pins(GPIOA, GPIO_Pin_9, GPIO_Mode_AF_PP);                 // USART1 TX
  pins(GPIOA, GPIO_Pin_10, GPIO_Mode_IN_FLOATING);          // USART1 RX
  pins(GPIOA, GPIO_Pin_0 | GPIO_Pin_1, GPIO_Mode_IPU);      // S1, S2 to ground
  pins(GPIOC, GPIO_Pin_5, GPIO_Mode_IPU);                   // PENIRQ
  GPIO_SetBits(GPIOC, GPIO_Pin_4 | GPIO_Pin_13);            // T_CS high, D1 dark
  pins(GPIOC, GPIO_Pin_4 | GPIO_Pin_13, GPIO_Mode_Out_PP);  // T_CS, D1

  reg(kUsart1 + kUsartBrr) = 0x271;                               // 72 MHz / 115200 = 39.0625
  reg(kUsart1 + kUsartCr1) = (1u << 13) | (1u << 3) | (1u << 2);  // UE, TE, RE

  reg(kAfio + kAfioExticr1) &= ~0xFFu;  // EXTI0 and EXTI1 from port A
  reg(kExti + kExtiFtsr) |= 3u;         // a key pulls its pin low
  reg(kExti + kExtiImr) |= 3u;

  reg(kTim2 + kTimPsc) = 7200 - 1;  // 72 MHz timer clock (APB1 / 2, doubled) to 10 kHz
  reg(kTim2 + kTimArr) = 100 - 1;   // 100 Hz
  reg(kTim2 + kTimEgr) = 1;         // load the prescaler
  reg(kTim2 + kTimSr) = 0;
  reg(kTim2 + kTimDier) = 1;  // UIE
  reg(kTim2 + kTimCr1) = 1;   // CEN
  reg(kNvicIser0) = (1u << kIrqExti0) | (1u << kIrqExti1) | (1u << kIrqTim2);
}

// The conversions the example uses: %d %u %x %s %c and %%, without widths (the image links no
// C library formatter: newlib's needs a heap).
int printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = 0;
  auto out = [&n](char c) {
    usart_put(c);
    ++n;
  };
  auto number = [&out](u32 v, u32 base) {
    char digits[10];
    int k = 0;
    do {
      digits[k++] = "0123456789abcdef"[v % base];
      v /= base;
    } while (v);
    while (k) out(digits[--k]);
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out(*p);
      continue;
    }
    switch (*++p) {
      case 'd': {
        const int v = va_arg(args, int);
        if (v < 0) out('-');
        number(v < 0 ? 0u - static_cast<u32>(v) : static_cast<u32>(v), 10);
        break;
      }
      case 'u': number(va_arg(args, unsigned), 10); break;
      case 'x': number(va_arg(args, unsigned), 16); break;
      case 'c': out(static_cast<char>(va_arg(args, int))); break;
      case 's':
        for (const char* s = va_arg(args, const char*); *s; ++s) out(*s);
        break;
      case '%': out('%'); break;
      case '\0': --p; break;
      default: out('%'), out(*p);
    }
  }
  va_end(args);
  return n;
}

// The compiler turns some printf calls into these.
int puts(const char* s) {
  while (*s) usart_put(*s++);
  usart_put('\n');
  return 1;
}

int putchar(int c) {
  usart_put(static_cast<char>(c));
  return c;
}

u32 take_keys(void) {
  __asm__ volatile("cpsid i" ::: "memory");
  const u32 k = g_keys;
  g_keys = 0;
  __asm__ volatile("cpsie i" ::: "memory");
  return k;
}

u32 ticks(void) {
  return g_ticks;
}

bool touch_read(u16* x, u16* y) {
  if (GPIO_ReadInputDataBit(GPIOC, GPIO_Pin_5)) return false;  // PENIRQ high: no touch
  // The bus is the panel's: its chip select up, mode 0 at 36 MHz / 32 (1.1 MHz, the
  // controller takes up to 2 MHz), and everything as it was afterwards.
  const u32 cr1 = SPI2->CR1;
  GPIO_SetBits(GPIOB, LCD_CS);
  SPI2->CR1 = cr1 & ~spi::cr1::SPE;
  SPI2->CR1 = (cr1 & ~(spi::cr1::SPE | spi::cr1::BR | spi::cr1::CPOL | spi::cr1::CPHA | spi::cr1::DFF)) |
              SPI_BaudRatePrescaler_32;
  SPI2->CR1 |= spi::cr1::SPE;
  GPIO_ResetBits(GPIOC, GPIO_Pin_4);
  const u16 raw_x = conversion(kReadX), raw_y = conversion(kReadY);
  GPIO_SetBits(GPIOC, GPIO_Pin_4);
  SPI2->CR1 = SPI2->CR1 & ~spi::cr1::SPE;
  SPI2->CR1 = cr1;
  GPIO_ResetBits(GPIOB, LCD_CS);
  *x = to_pixel(raw_x, X_MAX_PIXEL - 1);
  *y = to_pixel(raw_y, Y_MAX_PIXEL - 1);
  return true;
}

}  // extern "C"
