#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "fontcore/preview_image.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;

TEST(PreviewImage, StartsBlackAt96Dpi) {
  PreviewImage p(4, 3);
  EXPECT_EQ(p.width(), 4);
  EXPECT_EQ(p.height(), 3);
  EXPECT_EQ(p.point(3, 2), 0);
  EXPECT_EQ(p.image().dotsPerMeterX(), 3780);
  EXPECT_EQ(p.image().dotsPerMeterY(), 3780);
}

TEST(PreviewImage, ReadOutsideEqualsNoColour) {
  PreviewImage p(2, 2);
  p.pset(1, 1, 0xFFFFFF);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {1 << 30, 1}}) {
    EXPECT_EQ(p.point(x, y), no_color);
    EXPECT_FALSE(p.is_ink(x, y));
  }
  EXPECT_NE(p.point(1, 1), no_color);  // white is a colour, not "outside"
  p.pset(5, 5, ink_color);             // ignored, no crash
}

TEST(PreviewImage, ResizeCropsAndExtendsWithBackground) {
  PreviewImage p(6, 6);
  p.pset(1, 1, ink_color);
  p.pset(5, 5, ink_color);
  ASSERT_TRUE(p.resize(3, 3));
  ASSERT_TRUE(p.resize(6, 7));
  EXPECT_TRUE(p.is_ink(1, 1));
  EXPECT_EQ(p.point(5, 5), 0);
  EXPECT_EQ(p.point(5, 6), 0);
  ASSERT_TRUE(p.resize(0, 16));  // a width of 0 keeps its height
  EXPECT_EQ(p.width(), 0);
  EXPECT_EQ(p.height(), 16);
  EXPECT_EQ(p.point(0, 0), no_color);
}

TEST(PreviewImage, RefusesSizesItCannotTake) {
  PreviewImage p(5, 5);
  for (auto [w, h] :
       {std::pair<qint64, qint64>{-1, 5}, {5, -1}, {qint64(PreviewImage::max_side) + 1, 1}, {1 << 20, 1 << 20}}) {
    const Status s = p.resize(w, h);
    EXPECT_FALSE(s.ok());
    EXPECT_FALSE(s.message().isEmpty());
    EXPECT_EQ(p.width(), 5);
  }
}

class PictureLoading : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString save(const QString& name, const QImage& image) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
};

TEST_F(PictureLoading, AutoSizeOnTakesThePictureSize) {
  const QString bmp = save("a.bmp", picture(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080}));
  PreviewImage p(10, 10);
  ASSERT_TRUE(p.load_picture(bmp));
  EXPECT_EQ(p.width(), 3);
  EXPECT_EQ(p.height(), 2);
  EXPECT_EQ(p.point(0, 0), 0x0000FF);  // red in bits 0-7
  EXPECT_EQ(p.point(2, 0), 0xFF0000);  // blue in bits 16-23
  EXPECT_EQ(p.point(2, 1), 0x808080);
}

TEST_F(PictureLoading, AutoSizeOffKeepsTheSizeCropsAndFillsBlack) {
  const QString gif = dir.filePath("b.gif");
  QFile file(gif);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(testing_support::gif(4, 4, 0x000000, 0xFFFFFF, std::vector<int>(16, 1)));
  file.close();
  PreviewImage p(2, 6);
  p.pset(1, 5, ink_color);  // replaced by the load
  p.set_auto_size(false);
  ASSERT_TRUE(p.load_picture(gif));
  EXPECT_EQ(p.width(), 2);
  EXPECT_EQ(p.height(), 6);
  EXPECT_EQ(p.point(1, 3), 0xFFFFFF);
  EXPECT_EQ(p.point(1, 4), 0);
  EXPECT_EQ(p.point(1, 5), 0);
}

TEST_F(PictureLoading, TransparentPartsShowBackground) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, 0x00FFFFFFu);
  image.setPixel(1, 0, 0xFFFFFFFFu);
  PreviewImage p;
  ASSERT_TRUE(p.load_picture(save("c.png", image)));
  EXPECT_EQ(p.point(0, 0), 0);
  EXPECT_EQ(p.point(1, 0), 0xFFFFFF);
}

TEST_F(PictureLoading, UnloadableFilesGiveAMessageNamingThemAndChangeNothing) {
  const QString good = save("good.bmp", picture(8, 8, std::vector<QRgb>(64, 0x123456)));
  QFile::copy(good, dir.filePath("cut.bmp"));
  QFile cut(dir.filePath("cut.bmp"));
  ASSERT_TRUE(cut.resize(40));
  QFile empty(dir.filePath("empty.gif"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  QFile text(dir.filePath("text.jpg"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture at all");
  text.close();
  dir.filePath("folder.bmp");
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bmp"));

  for (const char* name : {"missing.bmp", "empty.gif", "cut.bmp", "text.jpg", "folder.bmp"}) {
    PreviewImage p(5, 4);
    p.pset(0, 0, ink_color);
    const QString path = dir.filePath(name);
    const Status s = p.load_picture(path);
    EXPECT_FALSE(s.ok()) << name;
    EXPECT_TRUE(s.message().contains(path)) << s.message().toStdString();
    EXPECT_EQ(p.width(), 5);
    EXPECT_TRUE(p.is_ink(0, 0));
  }
  EXPECT_FALSE(PreviewImage().load_picture(QString()).ok());
}

// A picture's pixels in all are checked from its header, for the window as for every command:
// a small file of a huge picture is refused before a pixel is decoded, whatever size the
// preview keeps.
TEST_F(PictureLoading, HugePicturesAreRefusedFromTheirHeader) {
  const QString huge = dir.filePath("huge.png");
  QFile file(huge);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(testing_support::png_header_only(16000, 16000));
  file.close();
  for (bool auto_size : {true, false}) {
    PreviewImage p(100, 100);
    p.set_auto_size(auto_size);
    EXPECT_EQ(p.load_picture(huge).message(),
              QStringLiteral("cannot load picture %1: 16000 x 16000 pixels are more than the 16777216 (4096 x 4096) "
                             "the tool takes; scale the picture down")
                  .arg(huge));
    EXPECT_EQ(p.width(), 100);
  }
  // A GIF whose first frame is small inside a screen of 16384 x 1027: held to the limit once
  // decoded (found by the picture_load fuzzer).
  const QString gif = dir.filePath("screen.gif");
  QFile g(gif);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write(QByteArray::fromBase64("R0lGODlhAEADBPAAIQCAAAAAACH5BAAAAAAALAAAAAABAAAAAAIDhH8FADs="));
  g.close();
  PreviewImage p(100, 100);
  const Status s = p.load_picture(gif);
  EXPECT_TRUE(
      s.message().endsWith(QStringLiteral("pixels are more than the 16777216 (4096 x 4096) the tool takes; "
                                          "scale the picture down")))
      << s.message().toStdString();
  EXPECT_EQ(p.width(), 100);
}

// libpng's own line about a broken file is held back (the caller reports the failure once),
// while the standard error stays open: what is printed there after decoding reaches it.
TEST_F(PictureLoading, LibraryLinesAreHeldBackAndStandardErrorStaysOpen) {
  const QString bad = dir.filePath("bad.png");
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray png = testing_support::png_header_only(3, 2);
  png[20] = char(png[20] ^ 1);  // the header's CRC no longer matches
  file.write(png);
  file.close();
  const QString log = dir.filePath("stderr.txt");
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int to_log = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(to_log, 0);
  ::dup2(to_log, STDERR_FILENO);
  ::close(to_log);
  PreviewImage p;
  const FILE* stream = stderr;
  const Status s = p.load_picture(bad);
  const bool same_stream = stderr == stream;
  std::fprintf(stderr, "after\n");
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(same_stream);
  QFile written(log);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("after\n"));
}

// A BMP whose pixel data are missing altogether (found by the picture_load fuzzer): the decoder
// takes it, and what it never reached is black every time, not whatever the memory held.
TEST_F(PictureLoading, PixelsATruncatedFileNeverReachedAreBlack) {
  const QString bmp = dir.filePath("cut.bmp");
  QFile file(bmp);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromBase64("Qk1OAC8A//8AADYAAAAoAE4ALwD//QEAGAAA"));
  file.close();
  for (int run = 0; run < 3; ++run) {
    PreviewImage p;
    const Status s = p.load_picture(bmp);
    if (!s) continue;  // a decoder that refuses the file is as good
    for (int y = 0; y < p.height(); ++y)
      for (int x = 0; x < p.width(); ++x) ASSERT_EQ(p.pixel(x, y), background_rgb) << x << "," << y;
  }
}
