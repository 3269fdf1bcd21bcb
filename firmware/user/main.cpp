// The demonstration: for as long as the board has power, each cycle re-initialises the panel
// and shows the menu, the colour fills, the digit grid, the text screen, the picture and the
// closing message. Nothing is read from any input; every screen advances on time alone.
//
// The texts come from demo_texts.h (the maker's lines from the build-time maker_texts.h); the
// UTF-8 sources are compiled with -fexec-charset=GBK, so Chinese text reaches the image as the
// GBK bytes the drawers read. Every text is opaque: ink and background always differ.
//
// The screens are drawn through demo_draw.h: the point-write drawers by default, the streamed
// ones when built with TARNWICK_FAST_DRAW. Both builds show the same screens for the same holds.
#include "Lcd_Driver.h"
#include "Picture.h"
#include "delay.h"
#include "demo_draw.h"
#include "demo_texts.h"
#include "gpio.h"
#include "keep.h"
#include "system_clock.h"

// Glyph indexes of sz32 for the digit grid; 0 to 9 are the digits themselves.
KEEP_DATA unsigned char Num[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// Globals of the module that no routine uses.
KEEP_BSS u16 ID = 0;
KEEP_BSS GPIO_InitTypeDef GPIO_InitStructure;

extern "C" {
void Redraw_Mainmenu(void);
void Color_Test(void);
void Num_Test(void);
void Font_Test(void);
void show_pic(const unsigned char* p);
}

int main(void) {
  SystemInit();
  delay_init(72);
  for (;;) {
    Lcd_Init();
    demo::clear(WHITE);
    Lcd_LineHigh(LCD_LED);  // backlight on; from the second cycle on it already is
    Redraw_Mainmenu();
    Color_Test();
    Num_Test();
    Font_Test();
    // The picture continues the memory write this clear leaves open at (0, 0): nothing may
    // reach the panel in between.
    demo::clear(WHITE);
    show_pic(gImage_123);
    delay_ms(1000);
    delay_ms(1000);
    demo::clear(WHITE);
    demo::text16(10, 50, BLUE, GRAY_LIGHT, DEMO_TEXT_PASSED);
    delay_ms(1000);
  }
}

// The menu: the maker's name, the title, three framed entries and the two key hints. The keys
// are not read; the menu gives way after two seconds.
extern "C" void Redraw_Mainmenu(void) {
  demo::clear(GRAY_LIGHT);
  demo::text16(16, 0, BLUE, GRAY_LIGHT, MAKER_SHORT_NAME);
  demo::text16(16, 20, RED, GRAY_LIGHT, DEMO_TEXT_TITLE);

  // Each entry is six 16-pixel characters (x 16 to 111); its frame runs one pixel outside on
  // the left, two on the right, two above and three below, and is drawn first.
  demo::button_up(15, 38, 113, 58);
  demo::text16(16, 40, YELLOW, GRAY_LIGHT, DEMO_TEXT_MENU_COLOR);
  demo::button_up(15, 68, 113, 88);
  demo::text16(16, 70, BLUE, GRAY_LIGHT, DEMO_TEXT_MENU_TEXT);
  demo::button_up(15, 98, 113, 118);
  demo::text16(16, 100, RED, GRAY_LIGHT, DEMO_TEXT_MENU_PICTURE);

  demo::text16(16, 120, BLUE, GRAY_LIGHT, DEMO_TEXT_KEY_S1);
  demo::text16(16, 140, RED, GRAY_LIGHT, DEMO_TEXT_KEY_S2);
  delay_ms(1000);
  delay_ms(1000);
}

// A title, then two passes of five full-panel fills with no pause; the last fill (blue) stays
// until the next screen clears it.
extern "C" void Color_Test(void) {
  demo::clear(GRAY_LIGHT);
  demo::text16(20, 10, BLUE, GRAY_LIGHT, DEMO_TEXT_COLOR_TEST);
  delay_ms(1000);

  u8 i = 2;
  while (i--) {
    demo::clear(WHITE);
    demo::clear(BLACK);
    demo::clear(RED);
    demo::clear(GREEN);
    demo::clear(BLUE);
  }
}

// A title, then the digits 1 to 9 and 0 laid out like a telephone keypad: three columns
// 40 pixels apart, rows 32 pixels apart from y 30, one digit every 100 ms.
extern "C" void Num_Test(void) {
  demo::clear(GRAY_LIGHT);
  demo::text16(16, 20, RED, GRAY_LIGHT, DEMO_TEXT_NUM_TEST);
  delay_ms(1000);
  demo::clear(GRAY_LIGHT);

  for (u8 i = 0; i < 10; i++) {
    demo::digit32(static_cast<u16>(40 * (i % 3)), static_cast<u16>(30 + 32 * (i / 3)), RED, GRAY_LIGHT,
                  Num[(i + 1) % 10]);
    delay_ms(100);
  }
  delay_ms(1000);
}

// A title, then the text screen: the maker's particulars, the 24-pixel welcome line and the
// support line. Lines wider than the panel run past column 239, where the controller drops
// their pixels.
extern "C" void Font_Test(void) {
  const u8 x_offset = 0;

  demo::clear(GRAY_LIGHT);
  demo::text16(16, 10, BLUE, GRAY_LIGHT, DEMO_TEXT_FONT_TITLE);
  delay_ms(1000);

  demo::clear(WHITE);
  demo::text16(x_offset, 10, RED, WHITE, MAKER_NAME_CN);
  demo::text16(x_offset, 30, RED, WHITE, MAKER_NAME_LATIN);
  demo::text24(x_offset, 50, BLUE, WHITE, DEMO_TEXT_WELCOME);
  demo::text16(x_offset, 100, GREEN, WHITE, DEMO_TEXT_SUPPORT);
  demo::text16(x_offset, 120, RED, YELLOW, MAKER_SHOP);
  demo::text16(x_offset, 140, RED, YELLOW, MAKER_EMAIL_LINE);
  demo::text16(x_offset, 160, RED, YELLOW, MAKER_GROUP_LINE);
  demo::text16(x_offset, 180, BLUE, WHITE, MAKER_PHONE_LINE);
  // Three seconds in all; one wait can last at most 1864 ms.
  delay_ms(1500);
  delay_ms(1500);
}

// Streams a full-screen picture (240 x 320 pixels, two bytes each, high byte first) into the
// memory write that the preceding Lcd_Clear left open at (0, 0). It opens no window and sends
// no command.
extern "C" void show_pic(const unsigned char* p) {
  demo::picture_bytes(p);
}
