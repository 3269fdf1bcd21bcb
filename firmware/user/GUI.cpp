// Shapes: every pixel is one point write; later strokes decide shared pixels.
#include "GUI.h"

#include "Lcd_Driver.h"

namespace {
u16 add(u16 a, int b) {
  return static_cast<u16>(a + b);
}
}  // namespace

extern "C" u16 LCD_BGR2RGB(u16 c) {
  const u16 blue = c & 0x001F;
  const u16 green = c & 0x07E0;
  const u16 red = c >> 11;
  return static_cast<u16>((blue << 11) | green | red);
}

extern "C" void Gui_Circle(u16 X, u16 Y, u16 R, u16 fc) {
  u16 a = 0;
  u16 b = R;
  int32_t d = 3 - 2 * static_cast<int32_t>(R);
  const auto octants = [&] {
    Gui_DrawPoint(add(X, a), add(Y, b), fc);
    Gui_DrawPoint(add(X, -a), add(Y, b), fc);
    Gui_DrawPoint(add(X, a), add(Y, -b), fc);
    Gui_DrawPoint(add(X, -a), add(Y, -b), fc);
    Gui_DrawPoint(add(X, b), add(Y, a), fc);
    Gui_DrawPoint(add(X, -b), add(Y, a), fc);
    Gui_DrawPoint(add(X, b), add(Y, -a), fc);
    Gui_DrawPoint(add(X, -b), add(Y, -a), fc);
  };
  while (a < b) {
    octants();
    if (d < 0) {
      d += 4 * static_cast<int32_t>(a) + 6;
    } else {
      d += 4 * (static_cast<int32_t>(a) - static_cast<int32_t>(b)) + 10;
      --b;
    }
    ++a;
  }
  if (a == b) {
    octants();  // the closing diagonal step
  }
}

extern "C" void Gui_DrawLine(u16 x0, u16 y0, u16 x1, u16 y1, u16 Color) {
  int32_t dx = static_cast<int32_t>(x1) - x0;
  int32_t dy = static_cast<int32_t>(y1) - y0;
  int x_inc = 1;
  int y_inc = 1;
  if (dx < 0) {
    x_inc = -1;
    dx = -dx;
  }
  if (dy < 0) {
    y_inc = -1;
    dy = -dy;
  }
  const int32_t dx2 = 2 * dx;
  const int32_t dy2 = 2 * dy;
  u16 x = x0;
  u16 y = y0;
  if (dx > dy) {
    int32_t error = dy2 - dx;
    for (int32_t i = 0; i <= dx; ++i) {
      Gui_DrawPoint(x, y, Color);
      if (error >= 0) {
        error -= dx2;
        y = add(y, y_inc);
      }
      error += dy2;
      x = add(x, x_inc);
    }
  } else {
    int32_t error = dx2 - dy;
    for (int32_t i = 0; i <= dy; ++i) {
      Gui_DrawPoint(x, y, Color);
      if (error >= 0) {
        error -= dy2;
        x = add(x, x_inc);
      }
      error += dx2;
      y = add(y, y_inc);
    }
  }
}

namespace {
struct EdgeColours {
  u16 top, right, bottom, left;
};

// The four edges of the bevelled box, in their drawing order.
void box_edges(u16 x, u16 y, u16 w, u16 h, const EdgeColours& c) {
  Gui_DrawLine(x, y, add(x, w), y, c.top);
  Gui_DrawLine(add(x, w - 1), add(y, 1), add(x, w - 1), add(y, h + 1), c.right);
  Gui_DrawLine(x, add(y, h), add(x, w), add(y, h), c.bottom);
  Gui_DrawLine(x, y, x, add(y, h), c.left);
}
}  // namespace

extern "C" void Gui_box(u16 x, u16 y, u16 w, u16 h, u16 bc) {
  box_edges(x, y, w, h, {GRAY_LIGHT, GRAY_SHADOW, GRAY_SHADOW, GRAY_LIGHT});
  Gui_DrawLine(add(x, 1), add(y, 1), add(x, w - 1), add(y, h - 1), bc);
}

extern "C" void Gui_box2(u16 x, u16 y, u16 w, u16 h, u8 mode) {
  static constexpr EdgeColours kStyles[] = {
      {GRAY_LIGHT, GRAY_SHADOW, GRAY_SHADOW, GRAY_LIGHT},  // 0 raised
      {GRAY_SHADOW, GRAY_LIGHT, GRAY_LIGHT, GRAY_SHADOW},  // 1 sunken
      {WHITE, WHITE, WHITE, WHITE},                        // 2 white
  };
  if (mode < sizeof(kStyles) / sizeof(kStyles[0])) {
    box_edges(x, y, w, h, kStyles[mode]);
  }
}

extern "C" void DisplayButtonDown(u16 x1, u16 y1, u16 x2, u16 y2) {
  Gui_DrawLine(x1, y1, x2, y1, GRAY_DARK);
  Gui_DrawLine(add(x1, 1), add(y1, 1), x2, add(y1, 1), GRAY_MID);
  Gui_DrawLine(x1, y1, x1, y2, GRAY_DARK);
  Gui_DrawLine(add(x1, 1), add(y1, 1), add(x1, 1), y2, GRAY_MID);
  Gui_DrawLine(x1, y2, x2, y2, WHITE);
  Gui_DrawLine(x2, y1, x2, y2, WHITE);
}

extern "C" void DisplayButtonUp(u16 x1, u16 y1, u16 x2, u16 y2) {
  Gui_DrawLine(x1, y1, x2, y1, WHITE);
  Gui_DrawLine(x1, y1, x1, y2, WHITE);
  Gui_DrawLine(add(x1, 1), add(y2, -1), x2, add(y2, -1), GRAY_MID);
  Gui_DrawLine(x1, y2, x2, y2, GRAY_DARK);
  Gui_DrawLine(add(x2, -1), add(y1, 1), add(x2, -1), y2, GRAY_MID);
  Gui_DrawLine(x2, y1, x2, y2, GRAY_DARK);
}
