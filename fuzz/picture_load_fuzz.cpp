// The picture loading of `font picture` (and of the window's chooser) on any bytes: a verdict
// for every file, never a crash; a refused file leaves the preview as it was, and a picture
// taken keeps the tool's limits, checked from the header before decoding, so memory stays
// bounded by what the limits allow whatever the header claims.
#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include <QByteArray>
#include <QGuiApplication>

#include "fontcore/pic_format.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/scanpic.hpp"
#include "fuzz_check.hpp"

namespace {

/// One file in memory for every input, named by its descriptor.
int picture_file() {
  static const int fd = ::memfd_create("picture", MFD_CLOEXEC);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = picture_file();
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(::ftruncate(fd, 0) == 0);
  FUZZ_CHECK(::pwrite(fd, data, size, 0) == ssize_t(size));
  const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);

  // As `font picture` chooses it: the preview takes the picture's size.
  fontcore::PreviewImage chosen(7, 5);
  const fontcore::Status s = fontcore::choose_picture(chosen, path);
  if (!s) {
    FUZZ_CHECK(!s.message().isEmpty());
    FUZZ_CHECK(chosen.width() == 7 && chosen.height() == 5);
    FUZZ_CHECK(chosen.auto_size());
    return 0;
  }
  FUZZ_CHECK(chosen.width() <= fontcore::pic::max_side && chosen.height() <= fontcore::pic::max_side);
  FUZZ_CHECK(qint64(chosen.width()) * chosen.height() <= fontcore::pic::max_pixels);
  FUZZ_CHECK(chosen.image().isNull() == (chosen.width() == 0 || chosen.height() == 0));
  FUZZ_CHECK(!chosen.auto_size());

  // As --size keeps a size: the same picture, cut off or filled with the background (for small
  // pictures: a large one would only double the memory of each run).
  if (qint64(chosen.width()) * chosen.height() > (1 << 20)) return 0;
  fontcore::PreviewImage kept(3, 4);
  kept.set_auto_size(false);
  FUZZ_CHECK(kept.load_picture(path).ok());
  FUZZ_CHECK(kept.width() == 3 && kept.height() == 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x)
      FUZZ_CHECK(kept.pixel(x, y) ==
                 (x < chosen.width() && y < chosen.height() ? chosen.pixel(x, y) : QRgb(fontcore::background_rgb)));
  return 0;
}
