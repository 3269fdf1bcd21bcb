// Touch paint: a firmware of the kind a user writes for the kit, on its own board file or the
// kit's. It draws a title bar and a white canvas with the kit's driver, then paints a dot of
// 5 x 5 pixels wherever the pen touches the canvas, in the pen's colour. Key S1 clears the
// canvas, key S2 takes the next colour (both on EXTI), a 100 Hz timer interrupt blinks the LED
// and paces the loop, and everything that happens is printed on USART1 at 115200 baud:
//
//   touch paint: ready
//   touch 120 160
//   S2: pen blue
//   S1: canvas cleared
#include "GUI.h"
#include "GUI_Fast.h"
#include "Lcd_Driver.h"
#include "Lcd_Stream.h"
#include "board_io.h"
#include "delay.h"
#include "system_clock.h"

namespace {

constexpr u16 kBarHeight = 24;
constexpr u16 kDot = 5;

struct Pen {
  u16 colour;
  const char* name;
};
constexpr Pen kPens[] = {{RED, "red"}, {BLUE, "blue"}, {GREEN, "green"}, {BLACK, "black"}};
constexpr unsigned kPenCount = sizeof kPens / sizeof kPens[0];

void draw_bar(unsigned pen) {
  Gui_FillRect(0, 0, X_MAX_PIXEL, kBarHeight, GRAY_DARK);
  Gui_DrawFont_GBK16(4, 4, WHITE, GRAY_DARK, "touch paint  S1 clear");
  Gui_FillRect(X_MAX_PIXEL - 20, 4, 16, 16, kPens[pen].colour);
}

void clear_canvas() {
  Gui_FillRect(0, kBarHeight, X_MAX_PIXEL, Y_MAX_PIXEL - kBarHeight, WHITE);
}

// A dot centred on (x, y), cut at the canvas's edges.
void dot(u16 x, u16 y, u16 colour) {
  const int half = kDot / 2;
  int left = x - half, top = y - half, right = x + half, bottom = y + half;
  if (left < 0) left = 0;
  if (top < kBarHeight) top = kBarHeight;
  if (right > X_MAX_PIXEL - 1) right = X_MAX_PIXEL - 1;
  if (bottom > Y_MAX_PIXEL - 1) bottom = Y_MAX_PIXEL - 1;
  if (left > right || top > bottom) return;
  Gui_FillRect(static_cast<u16>(left), static_cast<u16>(top), static_cast<u16>(right - left + 1),
               static_cast<u16>(bottom - top + 1), colour);
}

}  // namespace

int main(void) {
  SystemInit();
  delay_init(72);
  Lcd_Init();
  board_io_init();
  unsigned pen = 0;
  draw_bar(pen);
  clear_canvas();
  Lcd_LineHigh(LCD_LED);
  printf("touch paint: ready\r\n");

  u32 seen_tick = ticks();
  int last_x = -1, last_y = -1;
  for (;;) {
    __asm__ volatile("wfi");
    const u32 keys = take_keys();
    if (keys & 1u) {
      clear_canvas();
      printf("S1: canvas cleared\r\n");
    }
    if (keys & 2u) {
      pen = (pen + 1) % kPenCount;
      draw_bar(pen);
      printf("S2: pen %s\r\n", kPens[pen].name);
    }
    // The pen is looked at once a tick.
    if (ticks() == seen_tick) continue;
    seen_tick = ticks();
    u16 x = 0, y = 0;
    if (!touch_read(&x, &y)) {
      last_x = last_y = -1;
      continue;
    }
    if (y < kBarHeight || (x == last_x && y == last_y)) continue;
    last_x = x;
    last_y = y;
    dot(x, y, kPens[pen].colour);
    printf("touch %u %u\r\n", static_cast<unsigned>(x), static_cast<unsigned>(y));
  }
}
