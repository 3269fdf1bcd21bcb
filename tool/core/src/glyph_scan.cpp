#include "fontcore/glyph_scan.hpp"

#include "fontcore/settings.hpp"
#include "hex_writer.hpp"

namespace fontcore {

int bytes_per_row(int cell_width) {
  int bytes = static_cast<int>(round_half_even(cell_width / 8.0));
  if (8 * bytes < cell_width) ++bytes;
  return bytes;
}

int bytes_per_row(int cell_width, int bits) {
  if (bits <= 1) return bytes_per_row(cell_width);
  return cell_width <= 0 ? 0 : int((qint64(cell_width) * bits + 7) / 8);
}

int coverage_level(QRgb pixel, int bits) {
  const int top = (1 << bits) - 1;
  return (qGreen(pixel) * top + 127) / 255;
}

Status GlyphScan::check(double cell_width, double cell_height, qint64 count) {
  if (!whole_in_range(cell_width, min_cell_side, max_cell_width))
    return Status::failure(QStringLiteral("cell width %1 is out of range (%2 to %3)")
                               .arg(cell_width)
                               .arg(min_cell_side)
                               .arg(max_cell_width));
  if (!whole_in_range(cell_height, min_cell_side, max_cell_height))
    return Status::failure(QStringLiteral("cell height %1 is out of range (%2 to %3)")
                               .arg(cell_height)
                               .arg(min_cell_side)
                               .arg(max_cell_height));
  if (count > max_run_length)
    return Status::failure(QStringLiteral("the run has %1 characters; at most %2 can be "
                                          "scanned")
                               .arg(count)
                               .arg(max_run_length));
  return Status::success();
}

Status GlyphScan::check_run(QStringView run, qsizetype offset) {
  for (qsizetype i = 0; i < run.size(); ++i) {
    const char16_t c = run[i].unicode();
    QString why;
    if (c == 0)
      why = QStringLiteral("cannot stand in a C string");
    else if (c == u'\r' || c == u'\n')
      why = QStringLiteral("is a line break, which cannot stand in a C string");
    else if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      why = QStringLiteral("is a bidirectional control: a glyph line holding it reads differently than it compiles");
    else
      continue;
    return Status::failure(QStringLiteral("the character U+%1 at position %2 of the run %3; remove it")
                               .arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'))
                               .arg(offset + i + 1)
                               .arg(why));
  }
  return Status::success();
}

GlyphScan::GlyphScan(int cell_width, int cell_height, int count, int bits)
    : width_(cell_width),
      height_(cell_height),
      count_(count),
      bytes_(fontcore::bytes_per_row(cell_width, bits)),
      bits_(bits) {}

void GlyphScan::append_body(const PreviewImage& preview, int k, QString& out) const {
  if (height_ <= 0 || bytes_ <= 0) return;
  const qsizetype start = out.size();
  const qsizetype items = qsizetype(height_) * bytes_;
  out.resize(start + items * 5);
  char16_t* p = reinterpret_cast<char16_t*>(out.data()) + start;
  const qint64 left = qint64(k) * width_;
  const qint64 image_w = preview.width();
  const QImage& image = preview.image();
  for (int y = 0; y < height_; ++y) {
    const QRgb* row =
        (y < preview.height() && !image.isNull()) ? reinterpret_cast<const QRgb*>(image.constScanLine(y)) : nullptr;
    for (int b = 0; b < bytes_; ++b) {
      unsigned byte = 0;
      if (row && bits_ == 1) {
        const qint64 x0 = left + 8 * qint64(b);
        for (int j = 0; j < 8; ++j) {
          const qint64 x = x0 + j;
          if (x >= 0 && x < image_w && row[x] == ink_rgb) byte |= 0x80u >> j;
        }
      } else if (row) {
        const int per_byte = 8 / bits_;
        const qint64 x0 = left + qint64(per_byte) * b;
        for (int j = 0; j < per_byte; ++j) {
          const qint64 x = x0 + j;
          if (x >= 0 && x < image_w) byte |= unsigned(coverage_level(row[x], bits_)) << (8 - bits_ * (j + 1));
        }
      }
      p = hex::byte2(p, byte);
    }
  }
}

void GlyphScan::append_line(const PreviewImage& preview, int k, bool english, QStringView character,
                            QString& out) const {
  if (english) {
    append_body(preview, k, out);
    out += QLatin1String(" //\"");
    out += character;
    out += QLatin1String("\"\r\n");
  } else {
    out += u'"';
    for (QChar c : character) {
      if (c == u'"' || c == u'\\') out += u'\\';
      out += c;
    }
    out += QLatin1String("\",");
    append_body(preview, k, out);
    out += QLatin1String("\r\n");
  }
}

Status scan_glyphs(const PreviewImage& preview, const Controls& controls, Host& host, double cell_width,
                   double cell_height) {
  const qint64 count = controls.run().size();
  if (Status s = GlyphScan::check(cell_width, cell_height, count); !s) return s;
  if (Status s = GlyphScan::check_run(controls.run()); !s) return s;
  const int bits = controls.font().bits;
  if (!valid_glyph_bits(bits))
    return Status::failure(QStringLiteral("%1 bits a pixel cannot be scanned; use 1, 2, 4 or 8").arg(bits));
  const GlyphScan scan{int(cell_width), int(cell_height), int(count), bits};
  host.set_progress_maximum(scan.count());
  QString line;
  for (int k = 0; k < scan.count(); ++k) {
    line.clear();
    // The English flag and the character are read again for every line; a run that got
    // shorter meanwhile gives an empty character.
    const bool english = controls.english();
    const QString run = controls.run();
    const QStringView character = k < run.size() ? QStringView(run).mid(k, 1) : QStringView();
    // The run may have changed during the last yield.
    if (Status s = GlyphScan::check_run(character, k); !s) return s;
    scan.append_line(preview, k, english, character, line);
    host.append_output(line);
    host.set_progress_value(k + 1);
    host.yield();
    if (host.cancelled()) return Status::cancel();
  }
  return Status::success();
}

}  // namespace fontcore
