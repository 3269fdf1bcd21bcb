// The streamed drawers. A figure is cut to the part that lies on the panel (at most two
// stretches per axis, when it wraps past 65535 to 0), each part gets one column window, and the
// pixels follow as a stream; the column window goes back to the panel width at the end.
#include "GUI_Fast.h"

#include "GUI.h"
#include "Lcd_Driver.h"
#include "Lcd_Stream.h"
#include "lcd_stream.h"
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

void fill_block(const Span& cols, const Span& rows, u16 colour) {
  stream_open_columns(cols.first, static_cast<u16>(cols.first + cols.count - 1), rows.first);
  Lcd_Fill(colour, static_cast<u32>(cols.count) * rows.count);
}

// Columns lo..hi (lo <= hi) of row y, or rows lo..hi of column x, leaving the column window
// narrowed; false when nothing of it lies on the panel (and nothing was sent).
bool hline(u16 lo, u16 hi, u16 y, u16 colour) {
  if (y >= Y_MAX_PIXEL || lo >= X_MAX_PIXEL) {
    return false;
  }
  const u16 last = hi < X_MAX_PIXEL ? hi : X_MAX_PIXEL - 1;
  fill_block({lo, static_cast<u16>(last - lo + 1), 0}, {y, 1, 0}, colour);
  return true;
}

bool vline(u16 x, u16 lo, u16 hi, u16 colour) {
  if (x >= X_MAX_PIXEL || lo >= Y_MAX_PIXEL) {
    return false;
  }
  const u16 last = hi < Y_MAX_PIXEL ? hi : Y_MAX_PIXEL - 1;
  fill_block({x, 1, 0}, {lo, static_cast<u16>(last - lo + 1), 0}, colour);
  return true;
}

void restore_if(bool narrowed) {
  if (narrowed) {
    stream_restore_columns();
  }
}

u16 low(u16 a, u16 b) {
  return a < b ? a : b;
}
u16 high(u16 a, u16 b) {
  return a < b ? b : a;
}
u16 add(u16 a, int b) {
  return static_cast<u16>(a + b);
}

// A line as Gui_DrawLine draws it: horizontal and vertical ones streamed, the others point by
// point. Returns whether the column window was narrowed.
bool line(u16 x0, u16 y0, u16 x1, u16 y1, u16 colour) {
  if (y0 == y1) {
    return hline(low(x0, x1), high(x0, x1), y0, colour);
  }
  if (x0 == x1) {
    return vline(x0, low(y0, y1), high(y0, y1), colour);
  }
  Gui_DrawLine(x0, y0, x1, y1, colour);
  return false;
}

[[gnu::always_inline]] inline bool ink(const u8* row, u16 column) {
  return ((row[column >> 3] << (column & 7)) & 0x80) != 0;
}

// Cells of text: opaque ones as one window each, transparent ones as runs of ink, each run
// addressed like a point write (start column and row only) and then streamed.
struct StreamCells {
  bool narrowed = false;

  void operator()(const Pen& pen, const u8* bitmap, u8 row_bytes, u8 rows) {
    Span cols[2], lines[2];
    const u8 nc = visible_spans(pen.x, 8u * row_bytes, X_MAX_PIXEL, cols);
    const u8 nr = visible_spans(pen.y, rows, Y_MAX_PIXEL, lines);
    for (u8 i = 0; i < nr; ++i) {
      for (u8 j = 0; j < nc; ++j) {
        if (pen.opaque()) {
          opaque_block(pen, bitmap, row_bytes, cols[j], lines[i]);
        } else {
          ink_runs(pen, bitmap, row_bytes, cols[j], lines[i]);
        }
      }
    }
  }

  void opaque_block(const Pen& pen, const u8* bitmap, u8 row_bytes, const Span& cols, const Span& rows) {
    stream_open_columns(cols.first, static_cast<u16>(cols.first + cols.count - 1), rows.first);
    narrowed = true;
    stream_begin_pixels();
    const u16 end = static_cast<u16>(cols.offset + cols.count);
    for (u16 r = 0; r < rows.count; ++r) {
      const u8* row = bitmap + (rows.offset + r) * row_bytes;
      for (u16 c = cols.offset; c < end; ++c) {
        stream_put(ink(row, c) ? pen.fc : pen.bc);
      }
    }
    stream_end_pixels();
  }

  static void ink_runs(const Pen& pen, const u8* bitmap, u8 row_bytes, const Span& cols, const Span& rows) {
    const u16 end = static_cast<u16>(cols.offset + cols.count);
    const u8 high_byte = static_cast<u8>(pen.fc >> 8), low_byte = static_cast<u8>(pen.fc & 0xFF);
    for (u16 r = 0; r < rows.count; ++r) {
      const u8* row = bitmap + (rows.offset + r) * row_bytes;
      for (u16 c = cols.offset; c < end;) {
        if (!ink(row, c)) {
          ++c;
          continue;
        }
        Lcd_SetXY(static_cast<u16>(cols.first + (c - cols.offset)), static_cast<u16>(rows.first + r));
        Lcd_LineHigh(LCD_RS);
        for (; c < end && ink(row, c); ++c) {
          stream_put(high_byte);
          stream_put(low_byte);
        }
        stream_drain();
      }
    }
  }

  void finish() const { restore_if(narrowed); }
};

// Streams the runs of a compressed picture into its window.
struct StreamSink {
  void open(u16 x, u16 y, u16 w, u16 h) {
    Lcd_SetRegion(x, y, add(x, w - 1), add(y, h - 1));
    stream_begin_pixels();
  }
  void run(u16 colour, u32 count) { stream_fill(colour, count); }
  void close() {
    stream_end_pixels();
    Lcd_ResetWindow();
  }
};
}  // namespace

extern "C" void Gui_FillRect(u16 x, u16 y, u16 w, u16 h, u16 colour) {
  Span cols[2], rows[2];
  const u8 nc = visible_spans(x, w, X_MAX_PIXEL, cols);
  const u8 nr = visible_spans(y, h, Y_MAX_PIXEL, rows);
  if (nc == 0 || nr == 0) {
    return;
  }
  for (u8 i = 0; i < nr; ++i) {
    for (u8 j = 0; j < nc; ++j) {
      fill_block(cols[j], rows[i], colour);
    }
  }
  stream_restore_columns();
}

extern "C" void Gui_DrawHLine(u16 x0, u16 x1, u16 y, u16 colour) {
  restore_if(hline(low(x0, x1), high(x0, x1), y, colour));
}

extern "C" void Gui_DrawVLine(u16 x, u16 y0, u16 y1, u16 colour) {
  restore_if(vline(x, low(y0, y1), high(y0, y1), colour));
}

extern "C" void Gui_DrawLine_Fast(u16 x0, u16 y0, u16 x1, u16 y1, u16 Color) {
  restore_if(line(x0, y0, x1, y1, Color));
}

// The strokes of DisplayButtonDown and DisplayButtonUp, in their order.
extern "C" void DisplayButtonDown_Fast(u16 x1, u16 y1, u16 x2, u16 y2) {
  bool narrowed = line(x1, y1, x2, y1, GRAY_DARK);
  narrowed |= line(add(x1, 1), add(y1, 1), x2, add(y1, 1), GRAY_MID);
  narrowed |= line(x1, y1, x1, y2, GRAY_DARK);
  narrowed |= line(add(x1, 1), add(y1, 1), add(x1, 1), y2, GRAY_MID);
  narrowed |= line(x1, y2, x2, y2, WHITE);
  narrowed |= line(x2, y1, x2, y2, WHITE);
  restore_if(narrowed);
}

extern "C" void DisplayButtonUp_Fast(u16 x1, u16 y1, u16 x2, u16 y2) {
  bool narrowed = line(x1, y1, x2, y1, WHITE);
  narrowed |= line(x1, y1, x1, y2, WHITE);
  narrowed |= line(add(x1, 1), add(y2, -1), x2, add(y2, -1), GRAY_MID);
  narrowed |= line(x1, y2, x2, y2, GRAY_DARK);
  narrowed |= line(add(x2, -1), add(y1, 1), add(x2, -1), y2, GRAY_MID);
  narrowed |= line(x2, y1, x2, y2, GRAY_DARK);
  restore_if(narrowed);
}

extern "C" void Gui_DrawFont_GBK16_Table_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB162* table,
                                              u32 entries) {
  StreamCells draw;
  text::draw_string(Pen{x, y, fc, bc}, s, table, entries, 16, true, fc != bc, draw);
  draw.finish();
}

extern "C" void Gui_DrawFont_GBK24_Table_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s, const typFNT_GB242* table,
                                              u32 entries) {
  StreamCells draw;
  text::draw_string(Pen{x, y, fc, bc}, s, table, entries, 24, false, fc != bc, draw);
  draw.finish();
}

extern "C" void Gui_DrawFont_GBK16_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  Gui_DrawFont_GBK16_Table_Fast(x, y, fc, bc, s, hz16, text::scan_bound(hz16_num, hz16_entries));
}

extern "C" void Gui_DrawFont_GBK24_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  Gui_DrawFont_GBK24_Table_Fast(x, y, fc, bc, s, hz24, text::scan_bound(hz24_num, hz24_entries));
}

extern "C" void Gui_DrawFont_Num32_Fast(u16 x, u16 y, u16 fc, u16 bc, u16 num) {
  if (num >= text::kNum32Glyphs) {
    return;
  }
  StreamCells draw;
  draw(Pen{x, y, fc, bc}, &sz32[num * 128u], 4, 32);
  draw.finish();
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
  StreamSink sink;
  rle::draw(x, y, pic, length, sink);
}
