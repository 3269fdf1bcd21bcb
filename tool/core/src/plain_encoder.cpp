#include "fontcore/picture_encoders.hpp"

#include "hex_writer.hpp"
#include "pixel_rows.hpp"

namespace fontcore {

QString overflow_warning() {
  return QStringLiteral("颜色有丢失，建议减少颜色深度！");
}

QString overflow_warning_english(int depth, int fitting_depth, int fitting_colors) {
  return QStringLiteral(
             "Colours are lost: at depth (深度) %1 the picture has more colours than the colour table's %2, so "
             "those that found no room are written as its first colour (the preview shows the picture so once the "
             "scan ends). With depth %3 "
             "the picture fits (%4 colours): type %3 into 深度 and press Scan again.")
      .arg(depth)
      .arg(pic::max_colors)
      .arg(fitting_depth)
      .arg(fitting_colors);
}

Status encode_plain(const PreviewImage& preview, int width, int height, QByteArrayView name, Host& host,
                    QByteArray& out, bool swap_bytes) {
  const qint64 pixels = qint64(std::max(width, 0)) * std::max(height, 0);
  // Every element takes at most 7 characters ("0xFFFF,") and every 16th adds CR LF.
  constexpr qint64 chars = pic::plain_element_chars;
  constexpr int per_line = pic::plain_per_line;
  out.reserve(out.size() + 32 + name.size() + pixels * chars + (pixels / per_line) * 2 + 4);
  out += "const unsigned short ";
  out += name;
  out += "[]={";
  int element = 0;
  for (int y = 0; y < height; ++y) {
    const qsizetype start = out.size();
    out.resize(start + qsizetype(width) * chars + (width / per_line + 1) * 2);
    char* begin = out.data() + start;
    char* p = begin;
    int readable = 0;
    const QRgb* row = preview_row(preview, y, readable);
    for (int x = 0; x < width; ++x) {
      unsigned value = x < readable ? rgb565_of(row[x]) : 0u;
      if (swap_bytes) value = ((value & 0xFFu) << 8) | (value >> 8);
      p = hex::element(p, value);
      if (++element == per_line) {
        *p++ = '\r';
        *p++ = '\n';
        element = 0;
      }
    }
    out.resize(start + (p - begin));
    host.set_progress_value(y);
    host.yield();
    if (host.cancelled()) return Status::cancel();
  }
  return Status::success();
}

QByteArray raw_bytes(QByteArrayView text, bool plain) {
  QByteArray out;
  qsizetype at = text.indexOf(QByteArrayView("[]={"));
  if (at < 0) return out;
  at += 4;
  while ((at = text.indexOf(QByteArrayView("0x"), at)) >= 0) {
    at += 2;
    unsigned value = 0;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) break;
      value = value * 16 + unsigned(digit);
    }
    out += char(value & 0xFF);
    if (plain) out += char(value >> 8);
  }
  return out;
}

}  // namespace fontcore
