// Bring-up program: clocks, delays and the panel, then full-panel fills for ever.
#include "Lcd_Driver.h"
#include "delay.h"
#include "gpio.h"
#include "keep.h"
#include "system_clock.h"

// Globals of the demo; kept in the image even while nothing reads them.
KEEP_DATA unsigned char Num[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
KEEP_BSS u16 ID = 0;
KEEP_BSS GPIO_InitTypeDef GPIO_InitStructure;

int main(void) {
  SystemInit();
  delay_init(72);
  for (;;) {
    Lcd_Init();
    Lcd_Clear(WHITE);
    Lcd_LineHigh(LCD_LED);  // backlight on
    delay_ms(1000);
    static constexpr u16 kFills[] = {RED, GREEN, BLUE, GRAY_LIGHT};
    for (const u16 color : kFills) {
      Lcd_Clear(color);
      delay_ms(500);
    }
  }
}
