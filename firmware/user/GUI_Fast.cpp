// The streamed drawers. A figure is cut to the part that lies on the panel (at most two
// stretches per axis, when it wraps past 65535 to 0), each part gets one column window, and the
// pixels follow as a stream; the column window goes back to the panel width at the end.
#include "GUI_Fast.h"

#include "GUI.h"
#include "Lcd_Driver.h"
#include "Lcd_Stream.h"
#include "stream_link.h"
#include "rle_walk.h"
#include "text_walk.h"

namespace {
using text::Pen;

// Positions first .. first + count - 1 on the panel, the figure's own offset `offset` at
// `first`.
struct Span {
  u16 first, count, offset;
};

// The positions start, start + 1, ... (`length` of them, wrapping at 65536) that lie below
// `limit`: at most two spans, the second after the wrap.
u8 visible_spans(u16 start, u32 length, u16 limit, Span* out) {
  u8 n = 0;
  if (start < limit) {
    const u32 room = static_cast<u32>(limit) - start;
    out[n++] = {start, static_cast<u16>(length < room ? length : room), 0};
  }
  const u32 before_wrap = 0x10000u - start;
  if (length > before_wrap) {
    const u32 rest = length - before_wrap;
    out[n++] = {0, static_cast<u16>(rest < limit ? rest : limit), static_cast<u16>(before_wrap)};
  }
  return n;
}

[[gnu::noinline]] void fill_block(const Span& cols, const Span& rows, u16 colour) {
  stream_open_columns(cols.first, static_cast<u16>(cols.first + cols.count - 1), rows.first);
  Lcd_Fill(colour, static_cast<u32>(cols.count) * rows.count);
}

// The pixels (x + i, y + j) for i < w, j < h, coordinates wrapping, leaving the column window
// narrowed; false when none of them lies on the panel (and nothing was sent).
bool fill_rect(u16 x, u16 y, u32 w, u32 h, u16 colour) {
  Span cols[2], rows[2];
  const u8 nc = visible_spans(x, w, X_MAX_PIXEL, cols);
  const u8 nr = visible_spans(y, h, Y_MAX_PIXEL, rows);
  for (u8 i = 0; i < nr; ++i) {
    for (u8 j = 0; j < nc; ++j) {
      fill_block(cols[j], rows[i], colour);
    }
  }
  return nc != 0 && nr != 0;
}

// Positions a..b (either order) along one axis at `across` on the other: the pixels of
// Gui_DrawLine for a horizontal or vertical line.
bool axis_line(bool vertical, u16 a, u16 b, u16 across, u16 colour) {
  const u16 lo = a < b ? a : b;
  const u32 n = static_cast<u32>(a < b ? b : a) - lo + 1;
  return vertical ? fill_rect(across, lo, 1, n, colour) : fill_rect(lo, across, n, 1, colour);
}

void restore_if(bool narrowed) {
  if (narrowed) {
    stream_restore_columns();
  }
}

u16 add(u16 a, int b) {
  return static_cast<u16>(a + b);
}

// A line as Gui_DrawLine draws it: horizontal and vertical ones streamed, the others point by
// point. Returns whether the column window was narrowed.
bool line(u16 x0, u16 y0, u16 x1, u16 y1, u16 colour) {
  if (y0 == y1) {
    return axis_line(false, x0, x1, y0, colour);
  }
  if (x0 == x1) {
    return axis_line(true, y0, y1, x0, colour);
  }
  Gui_DrawLine(x0, y0, x1, y1, colour);
  return false;
}

[[gnu::always_inline]] inline bool ink(const u8* row, u32 column) {
  return ((row[column >> 3] << (column & 7)) & 0x80) != 0;
}

// Cells of text: opaque ones as one window each, transparent ones as runs of ink.
struct StreamCells {
  bool narrowed = false;

  static void cell(void* self, const Pen& pen, const u8* bitmap, u8 row_bytes, u8 rows) {
    static_cast<StreamCells*>(self)->draw(pen, bitmap, row_bytes, rows);
  }

  // A cell is at most 32 pixels wide, so its part on the panel is one span per axis.
  void draw(const Pen& pen, const u8* bitmap, u8 row_bytes, u8 rows) {
    Span cols[2], lines[2];
    if (visible_spans(pen.x, 8u * row_bytes, X_MAX_PIXEL, cols) == 0 ||
        visible_spans(pen.y, rows, Y_MAX_PIXEL, lines) == 0) {
      return;
    }
    if (pen.opaque()) {
      opaque_block(pen, bitmap, row_bytes, cols[0], lines[0]);
    } else {
      ink_runs(pen, bitmap, row_bytes, cols[0], lines[0]);
    }
  }

  void opaque_block(const Pen& pen, const u8* bitmap, u8 row_bytes, const Span& cols, const Span& rows) {
    stream_open_columns(cols.first, static_cast<u16>(cols.first + cols.count - 1), rows.first);
    narrowed = true;
    stream_begin_pixels();
    const u32 end = cols.offset + cols.count;
    const u8* row = bitmap + rows.offset * row_bytes;
    for (u32 r = 0; r < rows.count; ++r, row += row_bytes) {
      for (u32 c = cols.offset; c < end; ++c) {
        stream_put(ink(row, c) ? pen.fc : pen.bc);
      }
    }
    stream_end_pixels();
  }

  // Each stretch of ink addressed like a point write (start column and row only), then
  // filled.
  static void ink_runs(const Pen& pen, const u8* bitmap, u8 row_bytes, const Span& cols, const Span& rows) {
    const u32 end = cols.offset + cols.count;
    const u8* row = bitmap + rows.offset * row_bytes;
    for (u32 r = 0; r < rows.count; ++r, row += row_bytes) {
      for (u32 c = cols.offset; c < end;) {
        const u32 first = c;
        while (c < end && ink(row, c)) {
          ++c;
        }
        if (c > first) {
          Lcd_SetXY(static_cast<u16>(cols.first + (first - cols.offset)), static_cast<u16>(rows.first + r));
          Lcd_Fill(pen.fc, c - first);
        } else {
          ++c;
        }
      }
    }
  }

  void finish() const { restore_if(narrowed); }
};

// 16-pixel text (hz16, carriage returns) or 24-pixel text (hz24).
[[gnu::noinline]] void draw_text(bool large, u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  const Pen pen{x, y, fc, bc};
  const text::Table table = large ? text::Table::of(hz24, text::scan_bound(hz24_num, hz24_entries))
                                  : text::Table::of(hz16, text::scan_bound(hz16_num, hz16_entries));
  StreamCells cells;
  text::draw_string(pen, s, table, !large, pen.opaque(), StreamCells::cell, &cells);
  cells.finish();
}

// Streams the runs of a compressed picture into its window.
const rle::Sink kStreamSink = {
    [](void*, u16 x, u16 y, u16 w, u16 h) {
      Lcd_SetRegion(x, y, add(x, w - 1), add(y, h - 1));
      stream_begin_pixels();
    },
    [](void*, u16 colour, u32 count) {
      if (count == 1) {
        stream_put(colour);  // a single pixel: no call between the token and the wire
      } else {
        stream_fill(colour, count);
      }
    },
    [](void*) {
      stream_end_pixels();
      Lcd_ResetWindow();
    },
    nullptr,
};
}  // namespace

extern "C" void Gui_FillRect(u16 x, u16 y, u16 w, u16 h, u16 colour) {
  restore_if(fill_rect(x, y, w, h, colour));
}

extern "C" void Gui_DrawHLine(u16 x0, u16 x1, u16 y, u16 colour) {
  restore_if(axis_line(false, x0, x1, y, colour));
}

extern "C" void Gui_DrawVLine(u16 x, u16 y0, u16 y1, u16 colour) {
  restore_if(axis_line(true, y0, y1, x, colour));
}

// A button frame's stroke: four coordinate picks of 3 bits each, from the least significant
// (from x, from y, to x, to y), and the colour's index in kButtonColours in bits 12-13. A pick
// takes the first (bit 0 clear) or the second corner's coordinate and adds bits 1-2 minus 1.
constexpr u16 kButtonColours[] = {WHITE, GRAY_MID, GRAY_DARK};
constexpr u16 stroke(int fx, int dfx, int fy, int dfy, int tx, int dtx, int ty, int dty, int colour) {
  const auto pick = [](int corner, int offset) { return (corner - 1) | ((offset + 1) << 1); };
  return static_cast<u16>(pick(fx, dfx) | pick(fy, dfy) << 3 | pick(tx, dtx) << 6 | pick(ty, dty) << 9 | colour << 12);
}
constexpr int kWhite = 0, kMid = 1, kDark = 2;

// The strokes of DisplayButtonDown and DisplayButtonUp, in their order.
constexpr u16 kButtonDown[] = {
    stroke(1, 0, 1, 0, 2, 0, 1, 0, kDark),  stroke(1, 1, 1, 1, 2, 0, 1, 1, kMid),
    stroke(1, 0, 1, 0, 1, 0, 2, 0, kDark),  stroke(1, 1, 1, 1, 1, 1, 2, 0, kMid),
    stroke(1, 0, 2, 0, 2, 0, 2, 0, kWhite), stroke(2, 0, 1, 0, 2, 0, 2, 0, kWhite),
};
constexpr u16 kButtonUp[] = {
    stroke(1, 0, 1, 0, 2, 0, 1, 0, kWhite), stroke(1, 0, 1, 0, 1, 0, 2, 0, kWhite),
    stroke(1, 1, 2, -1, 2, 0, 2, -1, kMid), stroke(1, 0, 2, 0, 2, 0, 2, 0, kDark),
    stroke(2, -1, 1, 1, 2, -1, 2, 0, kMid), stroke(2, 0, 1, 0, 2, 0, 2, 0, kDark),
};

[[gnu::noinline]] u16 at(u32 pick, u16 a, u16 b) {
  return add((pick & 1) ? b : a, static_cast<int>((pick >> 1) & 3) - 1);
}

void button(const u16 (&strokes)[6], u16 x1, u16 y1, u16 x2, u16 y2) {
  bool narrowed = false;
  for (const u16 s : strokes) {
    narrowed |=
        line(at(s, x1, x2), at(s >> 3, y1, y2), at(s >> 6, x1, x2), at(s >> 9, y1, y2), kButtonColours[s >> 12]);
  }
  restore_if(narrowed);
}

extern "C" void DisplayButtonDown_Fast(u16 x1, u16 y1, u16 x2, u16 y2) {
  button(kButtonDown, x1, y1, x2, y2);
}

extern "C" void DisplayButtonUp_Fast(u16 x1, u16 y1, u16 x2, u16 y2) {
  button(kButtonUp, x1, y1, x2, y2);
}

extern "C" void Gui_DrawFont_GBK16_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  draw_text(false, x, y, fc, bc, s);
}

extern "C" void Gui_DrawFont_GBK24_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  draw_text(true, x, y, fc, bc, s);
}

extern "C" void Gui_DrawFont_Num32_Fast(u16 x, u16 y, u16 fc, u16 bc, u16 num) {
  if (num >= text::kNum32Glyphs) {
    return;
  }
  StreamCells cells;
  cells.draw(Pen{x, y, fc, bc}, &sz32[num * 128u], 4, 32);
  cells.finish();
}

extern "C" void Gui_DrawPic565_Fast(u16 x, u16 y, u16 w, u16 h, const u16* pic) {
  if (w == 0 || h == 0) {
    return;
  }
  Lcd_SetRegion(x, y, add(x, w - 1), add(y, h - 1));
  Lcd_WritePixels(pic, static_cast<u32>(w) * h);
  Lcd_ResetWindow();
}

extern "C" void Gui_DrawPicRLE_Fast(u16 x, u16 y, const u8* pic, u32 length) {
  rle::draw(x, y, pic, length, kStreamSink);
}
