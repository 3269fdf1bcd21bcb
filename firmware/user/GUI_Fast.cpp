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

[[gnu::noinline]] void fill_block(const Span& cols, const Span& rows, u16 colour) {
  stream_open_columns(cols.first, static_cast<u16>(cols.first + cols.count - 1), rows.first);
  Lcd_Fill(colour, static_cast<u32>(cols.count) * rows.count);
}

// Positions a..b (either order) along one axis at `across` on the other, leaving the column
// window narrowed; false when nothing of it lies on the panel (and nothing was sent).
bool axis_line(bool vertical, u16 a, u16 b, u16 across, u16 colour) {
  const u16 lo = a < b ? a : b, hi = a < b ? b : a;
  const u16 length = vertical ? Y_MAX_PIXEL : X_MAX_PIXEL, width = vertical ? X_MAX_PIXEL : Y_MAX_PIXEL;
  if (across >= width || lo >= length) {
    return false;
  }
  const Span along{lo, static_cast<u16>((hi < length ? hi : length - 1) - lo + 1), 0}, at{across, 1, 0};
  fill_block(vertical ? at : along, vertical ? along : at, colour);
  return true;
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
[[gnu::noinline]] void draw_text(const Pen& pen, const u8* s, bool large) {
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
    [](void*, u16 colour, u32 count) { stream_fill(colour, count); },
    [](void*) {
      stream_end_pixels();
      Lcd_ResetWindow();
    },
    nullptr,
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
  restore_if(axis_line(false, x0, x1, y, colour));
}

extern "C" void Gui_DrawVLine(u16 x, u16 y0, u16 y1, u16 colour) {
  restore_if(axis_line(true, y0, y1, x, colour));
}

// A button frame's stroke: each end point picks a corner coordinate (x1 or x2, y1 or y2) and
// moves it by -1, 0 or +1.
struct Stroke {
  u8 from_x, from_y, to_x, to_y;  // bit 0: the second corner's coordinate; bits 1-2: offset + 1
  u16 colour;
};
constexpr u8 c1(int offset = 0) {
  return static_cast<u8>((offset + 1) << 1);
}
constexpr u8 c2(int offset = 0) {
  return static_cast<u8>(((offset + 1) << 1) | 1);
}

// The strokes of DisplayButtonDown and DisplayButtonUp, in their order.
constexpr Stroke kButtonDown[] = {
    {c1(), c1(), c2(), c1(), GRAY_DARK},   {c1(1), c1(1), c2(), c1(1), GRAY_MID}, {c1(), c1(), c1(), c2(), GRAY_DARK},
    {c1(1), c1(1), c1(1), c2(), GRAY_MID}, {c1(), c2(), c2(), c2(), WHITE},       {c2(), c1(), c2(), c2(), WHITE},
};
constexpr Stroke kButtonUp[] = {
    {c1(), c1(), c2(), c1(), WHITE},         {c1(), c1(), c1(), c2(), WHITE},
    {c1(1), c2(-1), c2(), c2(-1), GRAY_MID}, {c1(), c2(), c2(), c2(), GRAY_DARK},
    {c2(-1), c1(1), c2(-1), c2(), GRAY_MID}, {c2(), c1(), c2(), c2(), GRAY_DARK},
};

[[gnu::noinline]] u16 at(u8 pick, u16 a, u16 b) {
  return add((pick & 1) ? b : a, (pick >> 1) - 1);
}

void button(const Stroke (&strokes)[6], u16 x1, u16 y1, u16 x2, u16 y2) {
  bool narrowed = false;
  for (const Stroke& s : strokes) {
    narrowed |= line(at(s.from_x, x1, x2), at(s.from_y, y1, y2), at(s.to_x, x1, x2), at(s.to_y, y1, y2), s.colour);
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
  draw_text(Pen{x, y, fc, bc}, s, false);
}

extern "C" void Gui_DrawFont_GBK24_Fast(u16 x, u16 y, u16 fc, u16 bc, const u8* s) {
  draw_text(Pen{x, y, fc, bc}, s, true);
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
