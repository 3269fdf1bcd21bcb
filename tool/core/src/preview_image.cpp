#include "fontcore/preview_image.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "fontcore/input_file.hpp"
#include "fontcore/pic_format.hpp"
#include "fontcore/png_chunks.hpp"

namespace fontcore {

namespace {

constexpr int dots_per_meter_96dpi = 3780;
/// The largest PNG file read: the largest picture taken, stored at 8 bytes a pixel without
/// compression, with room for its chunks.
constexpr qint64 longest_png = pic::max_pixels * 8 + (qint64(16) << 20);

/// While a picture is decoded, the C library's stderr stream writes to memory: libpng prints
/// its own "libpng error: ..." line there before Qt gives up on a file, and the caller reports
/// that failure once, with the file's name. Whatever else is printed meanwhile is passed on
/// afterwards. The descriptor itself is never redirected, so what is written to it directly (a
/// sanitizer's report, a crash) always gets through.
class LibraryLines {
 public:
  LibraryLines() {
    std::fflush(stderr);
    memory_ = ::open_memstream(&text_, &size_);
    if (!memory_) return;
    saved_ = stderr;
    stderr = memory_;
  }
  ~LibraryLines() {
    if (!memory_) return;
    std::fflush(memory_);
    stderr = saved_;
    std::fclose(memory_);
    const QByteArrayView text(text_, qsizetype(size_));
    qsizetype start = 0;
    while (start < text.size()) {
      qsizetype end = text.indexOf('\n', start);
      end = end < 0 ? text.size() : end + 1;
      const QByteArrayView line = text.sliced(start, end - start);
      if (!line.startsWith("libpng error: ") && !line.startsWith("libpng warning: "))
        std::fwrite(line.data(), 1, std::size_t(line.size()), stderr);
      start = end;
    }
    std::fflush(stderr);
    std::free(text_);
  }
  LibraryLines(const LibraryLines&) = delete;
  LibraryLines& operator=(const LibraryLines&) = delete;

 private:
  FILE* memory_ = nullptr;
  FILE* saved_ = nullptr;
  char* text_ = nullptr;
  std::size_t size_ = 0;
};

QImage blank(int width, int height) {
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.setDotsPerMeterX(dots_per_meter_96dpi);
  image.setDotsPerMeterY(dots_per_meter_96dpi);
  image.fill(background_rgb);
  return image;
}

Status size_check(qint64 width, qint64 height) {
  if (width < 0 || height < 0)
    return Status::failure(QStringLiteral("the preview cannot take a size below 0 (%1 x %2)").arg(width).arg(height));
  if (width > PreviewImage::max_side || height > PreviewImage::max_side || width * height > PreviewImage::max_pixels)
    return Status::failure(QStringLiteral("a preview of %1 x %2 pixels is too large").arg(width).arg(height));
  return Status::success();
}

}  // namespace

PreviewImage::PreviewImage(int width, int height) : image_(blank(width, height)), width_(width), height_(height) {}

Status PreviewImage::resize(qint64 width, qint64 height) {
  if (Status s = size_check(width, height); !s) return s;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (w == width_ && h == height_) return Status::success();
  QImage next = blank(w, h);
  if (w > 0 && h > 0 && next.isNull())
    return Status::failure(QStringLiteral("not enough memory for a preview of %1 x %2 pixels").arg(w).arg(h));
  const int keep_w = std::min(w, width_);
  const int keep_h = std::min(h, height_);
  if (keep_w > 0 && keep_h > 0) {
    for (int y = 0; y < keep_h; ++y) std::memcpy(next.scanLine(y), image_.constScanLine(y), std::size_t(keep_w) * 4);
  }
  image_ = std::move(next);
  width_ = w;
  height_ = h;
  return Status::success();
}

void PreviewImage::clear() {
  if (!image_.isNull()) image_.fill(background_rgb);
}

QRgb PreviewImage::pixel(qint64 x, qint64 y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return reinterpret_cast<const QRgb*>(image_.constScanLine(int(y)))[x];
}

PlatformColor PreviewImage::point(qint64 x, qint64 y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return no_color;
  return platform_from_rgb(reinterpret_cast<const QRgb*>(image_.constScanLine(int(y)))[x]);
}

bool PreviewImage::is_ink(qint64 x, qint64 y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return reinterpret_cast<const QRgb*>(image_.constScanLine(int(y)))[x] == ink_rgb;
}

void PreviewImage::pset(qint64 x, qint64 y, PlatformColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  reinterpret_cast<QRgb*>(image_.scanLine(int(y)))[x] = rgb_from_platform(color);
}

Status PreviewImage::load_picture(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty()) return Status::failure(QStringLiteral("no picture file given"));
  QFile file;
  if (Status s = open_regular_file(path, file); !s)
    return Status::failure(
        QString(s.message()).replace(QLatin1String("cannot read"), QLatin1String("cannot load picture")));
  // A PNG is read whole and checked chunk by chunk before the decoder sees it (see
  // strip_png_chunks: libpng would otherwise believe any chunk length a file claims).
  QBuffer png;
  if (const QByteArray start = file.peek(8); is_png(start)) {
    if (file.size() > longest_png)
      return Status::failure(
          QStringLiteral("cannot load picture %1: a PNG file of %2 is more than the %3 the tool reads; "
                         "scale the picture down")
              .arg(path, byte_size_text(file.size()), byte_size_text(longest_png)));
    QByteArray bytes = file.readAll();
    strip_png_chunks(bytes);
    png.setData(bytes);
    png.open(QIODevice::ReadOnly);
  }
  // The content decides the format; the file name's suffix is the hint for formats without a
  // signature.
  QImageReader reader(png.isOpen() ? static_cast<QIODevice*>(&png) : &file, info.suffix().toLatin1());
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  // The header's size is checked before anything is decoded: each side, and the pixels in all,
  // so that a small file of a huge picture never takes more memory than the tool's limit.
  const LibraryLines lines;
  // A top-down BMP gives its height as a negative number; no size at all is QSize().
  const QSize said = reader.size();
  const bool known = said != QSize() && said.width() != 0 && said.height() != 0;
  const qint64 width = known ? std::abs(qint64(said.width())) : 0;
  const qint64 height = known ? std::abs(qint64(said.height())) : 0;
  if (known && (width > pic::max_side || height > pic::max_side))
    return Status::failure(QStringLiteral("cannot load picture %1: %2 x %3 pixels is larger "
                                          "than %4 x %4")
                               .arg(path)
                               .arg(width)
                               .arg(height)
                               .arg(pic::max_side));
  if (known && width * height > pic::max_pixels)
    return Status::failure(QStringLiteral("cannot load picture %1: %2 x %3 pixels are more than the %4 (4096 x 4096) "
                                          "the tool takes; scale the picture down")
                               .arg(path)
                               .arg(width)
                               .arg(height)
                               .arg(pic::max_pixels));
  // Where a format gives no size before decoding, the decoder's own allocation is bounded: the
  // largest picture taken, at 8 bytes a pixel (four channels of 16 bits, the deepest PNG).
  QImageReader::setAllocationLimit(int(pic::max_pixels * 8 >> 20));
  // A decoder that stops short of the end of a truncated file may leave the rest of its image as
  // it found the memory; given an image of the header's size and format, filled beforehand, it
  // writes into that one, so what it never reached is black (or the first colour of its table),
  // never the heap's leftovers.
  QImage picture;
  const QImage::Format format = reader.imageFormat();
  if (known && format != QImage::Format_Invalid) {
    picture = QImage(int(width), int(height), format);
    if (picture.depth() <= 8)
      picture.fill(0u);  // the first colour of the table the decoder gives
    else if (!picture.isNull())
      picture.fill(Qt::black);
  }
  if (!reader.read(&picture)) picture = QImage();
  if (picture.isNull())
    return Status::failure(QStringLiteral("cannot load picture %1: %2").arg(path, reader.errorString()));
  // A format may give no size before decoding, or another one (a GIF's first frame inside a
  // larger screen): the decoded picture is held to the same limit.
  if (qint64(picture.width()) * picture.height() > pic::max_pixels)
    return Status::failure(QStringLiteral("cannot load picture %1: %2 x %3 pixels are more than the %4 (4096 x 4096) "
                                          "the tool takes; scale the picture down")
                               .arg(path)
                               .arg(picture.width())
                               .arg(picture.height())
                               .arg(pic::max_pixels));
  return set_picture(picture);
}

Status PreviewImage::set_picture(const QImage& source) {
  if (source.width() > pic::max_side || source.height() > pic::max_side)
    return Status::failure(QStringLiteral("a picture of %1 x %2 pixels is larger than %3 x %3")
                               .arg(source.width())
                               .arg(source.height())
                               .arg(pic::max_side));
  QImage picture;
  if (source.hasAlphaChannel()) {
    // Transparent parts show the black background.
    picture = blank(source.width(), source.height());
    if (!picture.isNull()) {
      QPainter painter(&picture);
      painter.drawImage(0, 0, source);
    }
  } else {
    picture = source.convertToFormat(QImage::Format_RGB32);
  }
  if (picture.isNull() && !source.isNull())
    return Status::failure(
        QStringLiteral("not enough memory for a picture of %1 x %2 pixels").arg(source.width()).arg(source.height()));
  const qint64 w = auto_size_ ? picture.width() : width_;
  const qint64 h = auto_size_ ? picture.height() : height_;
  if (Status s = size_check(w, h); !s) return s;
  QImage next = blank(int(w), int(h));
  if (w > 0 && h > 0 && next.isNull())
    return Status::failure(QStringLiteral("not enough memory for a preview of %1 x %2 pixels").arg(w).arg(h));
  const int keep_w = std::min<int>(int(w), picture.width());
  const int keep_h = std::min<int>(int(h), picture.height());
  for (int y = 0; y < keep_h && keep_w > 0; ++y)
    std::memcpy(next.scanLine(y), picture.constScanLine(y), std::size_t(keep_w) * 4);
  image_ = std::move(next);
  width_ = int(w);
  height_ = int(h);
  return Status::success();
}

}  // namespace fontcore
