// An example screen: a line of 16-pixel and a line of 24-pixel anti-aliased text and a dithered
// photograph, all through the streamed drawers, then the board idles with the backlight on.
//
// The glyph tables (4 bits a pixel) and the picture (dithered, compressed) are made at build
// time by the generator (`font glyphs --bpp 4`, `font picture --resize --dither --compress`);
// the UTF-8 text reaches the image in GBK, as the drawers read it.
#include "GUI_Fast.h"
#include "GUI_Smooth.h"
#include "Lcd_Driver.h"
#include "Lcd_Stream.h"
#include "delay.h"
#include "smooth_assets.h"
#include "system_clock.h"

extern "C" {
// Reached once everything is drawn: where a test of the screen stops the run.
[[gnu::noinline]] void smooth_text_done(void) {
  __asm__ volatile("" ::: "memory");
}
}

int main(void) {
  SystemInit();
  delay_init(72);
  Lcd_Init();
  Lcd_Clear_Fast(SMOOTH_BACKGROUND);
  Lcd_LineHigh(LCD_LED);
  Gui_DrawFont_Smooth_Fast(SMOOTH_LINE16_X, SMOOTH_LINE16_Y, SMOOTH_INK16, SMOOTH_BACKGROUND,
                           reinterpret_cast<const u8*>(SMOOTH_TEXT16), &smooth16);
  Gui_DrawFont_Smooth_Fast(SMOOTH_LINE24_X, SMOOTH_LINE24_Y, SMOOTH_INK24, SMOOTH_BACKGROUND,
                           reinterpret_cast<const u8*>(SMOOTH_TEXT24), &smooth24);
  Gui_DrawPicRLE_Fast(SMOOTH_PHOTO_X, SMOOTH_PHOTO_Y, smooth_photo, smooth_photo_bytes);
  smooth_text_done();
  for (;;) {
    delay_ms(1000);
  }
}
