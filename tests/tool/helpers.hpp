#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "fontcore/controls.hpp"
#include "fontcore/host.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"

namespace testing_support {

/// Preview from rows of text: '#' ink, 'R' separator red, anything else background.
inline fontcore::PreviewImage preview_from(const std::vector<std::string>& rows) {
  const int h = int(rows.size());
  const int w = h ? int(rows[0].size()) : 0;
  fontcore::PreviewImage p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char c = rows[std::size_t(y)][std::size_t(x)];
      if (c == '#')
        p.pset(x, y, fontcore::ink_color);
      else if (c == 'R')
        p.pset(x, y, fontcore::platform_from_rgb(fontcore::separator_rgb));
    }
  return p;
}

/// Picture from rows of colours (0xRRGGBB).
inline QImage picture(int w, int h, const std::vector<QRgb>& pixels) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int i = 0; i < w * h; ++i) image.setPixel(i % w, i / w, 0xFF000000u | pixels[std::size_t(i)]);
  return image;
}

/// A GIF file (Qt decodes GIF but cannot write it): two colours, one index (0 or 1) per
/// pixel, LZW with a clear code after every two literals so the code size stays at 3 bits.
inline QByteArray gif(int w, int h, QRgb colour0, QRgb colour1, const std::vector<int>& indices) {
  QByteArray out("GIF89a");
  const auto u16 = [&](int v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
  };
  const auto rgb = [&](QRgb c) {
    out += char(qRed(c));
    out += char(qGreen(c));
    out += char(qBlue(c));
  };
  u16(w);
  u16(h);
  out += char(0x80);
  out += char(0);
  out += char(0);  // global table of 2 colours
  rgb(colour0);
  rgb(colour1);
  out += ',';
  u16(0);
  u16(0);
  u16(w);
  u16(h);
  out += char(0);
  out += char(2);  // minimum code size
  QByteArray data;
  unsigned acc = 0;
  int bits = 0;
  const auto code = [&](unsigned c) {
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      data += char(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) code(4);
    code(unsigned(indices[i]));
  }
  code(5);
  if (bits > 0) data += char(acc & 0xFF);
  for (qsizetype i = 0; i < data.size(); i += 255) {
    const QByteArray block = data.mid(i, 255);
    out += char(block.size());
    out += block;
  }
  out += char(0);
  out += ';';
  return out;
}

/// Records everything the work procedures tell the window; `on_yield` runs inside yields.
class RecordingHost : public fontcore::Host {
 public:
  void yield() override {
    ++yields;
    if (on_yield) on_yield(yields);
  }
  bool cancelled() const override { return cancel; }
  void set_scan_enabled(bool e) override { enabled_log.push_back(e); }
  void clear_output() override { output.clear(); }
  void append_output(const QString& line) override {
    output += line;
    ++lines;
  }
  void set_progress_maximum(int m) override { maxima.push_back(m); }
  void set_progress_value(int v) override { values.push_back(v); }
  void set_depth_overflow(bool red) override { depth_log.push_back(red); }
  void warn(const QString& t, const QString& english) override {
    warnings.push_back(t);
    english_warnings.push_back(english);
  }
  void report(const QString& t, const QString& english) override {
    reports.push_back(t);
    english_reports.push_back(english);
  }

  std::function<void(int)> on_yield;
  bool cancel = false;
  int yields = 0;
  int lines = 0;
  QString output;
  std::vector<bool> enabled_log;
  std::vector<int> maxima;
  std::vector<int> values;
  std::vector<bool> depth_log;
  std::vector<QString> warnings;
  std::vector<QString> reports;
  std::vector<QString> english_warnings;
  std::vector<QString> english_reports;
};

/// The start of a one-bit grey PNG of w x h pixels: its header and an empty data chunk. A
/// reader knows the size from it; decoding it would need all of w x h pixels.
inline QByteArray png_header_only(quint32 w, quint32 h) {
  const auto be32 = [](quint32 v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
  };
  const auto chunk = [&](const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type, 4) + data;
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : body) {
      crc ^= quint8(byte);
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return be32(quint32(data.size())) + body + be32(~crc);
  };
  const QByteArray ihdr = be32(w) + be32(h) + QByteArray("\x01\x00\x00\x00\x00", 5);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray()) +
         chunk("IEND", QByteArray());
}

/// The lines the window's Scan writes after a redraw with these controls.
inline QString window_lines(const fontcore::FixedControls& c) {
  fontcore::PreviewImage preview;
  fontcore::Palette palette;
  RecordingHost host;
  EXPECT_TRUE(fontcore::rushpic(preview, c, host));
  EXPECT_TRUE(fontcore::scanpic(preview, palette, c, host, QString()));
  return host.output;
}

}  // namespace testing_support
