#include "text_walk.h"

namespace text {

namespace {
void draw_matches(const Pen& pen, const Table& table, u8 lead, u8 trail, bool last_only, DrawCell draw, void* context) {
  const u32 stride = 3u + table.size * table.size / 8u;
  const u8 row_bytes = table.size / 8;
  const u8* last = nullptr;
  for (u32 i = 0; i < table.entries; ++i) {
    const u8* entry = table.bytes + i * stride;
    if (entry[0] == lead && entry[1] == trail) {
      if (last_only) {
        last = entry;
      } else {
        draw(context, pen, entry + 3, row_bytes, table.size);
      }
    }
  }
  if (last != nullptr) {
    draw(context, pen, last + 3, row_bytes, table.size);
  }
}
}  // namespace

void draw_string(Pen pen, const u8* s, const Table& table, bool line_breaks, bool last_only, DrawCell draw,
                 void* context) {
  const u16 line_start = pen.x;
  while (*s != 0) {
    const u8 c = *s;
    if (c < kFirstDoubleByte) {
      if (line_breaks && c == kCarriageReturn) {
        pen.x = line_start;
        pen.y = static_cast<u16>(pen.y + 16);
      } else {
        draw(context, pen, ascii_glyph(c), 1, kAsciiRows);
        pen.x = static_cast<u16>(pen.x + 8);
      }
      s += 1;
      continue;
    }
    const u8 trail = s[1];
    if (trail == 0) {
      return;  // a lead byte without its trail byte: the string ends here
    }
    draw_matches(pen, table, c, trail, last_only, draw, context);
    pen.x = static_cast<u16>(pen.x + table.size);
    s += 2;
  }
}

}  // namespace text
