#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fontcore/palette.hpp"
#include "fontcore/scanpic.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;
using testing_support::RecordingHost;

namespace {

class ScanPicture : public testing::Test {
 protected:
  void SetUp() override {
    bmp = dir.filePath(QStringLiteral("three.bmp"));
    ASSERT_TRUE(picture(3, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF}).save(bmp));
    controls.text_mode_ = false;
    controls.picture_path_ = bmp;
    ASSERT_TRUE(choose_picture(preview, bmp));
  }

  Status scan() { return scanpic(preview, palette, controls, host, dir.path(), &summary); }

  QByteArray file(const QString& name = QStringLiteral("pic001")) {
    QFile f(dir.filePath(name + QStringLiteral(".pic")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }

  QTemporaryDir dir;
  QString bmp;
  PreviewImage preview;
  Palette palette;
  FixedControls controls;
  RecordingHost host;
  PictureSummary summary;
};

}  // namespace

TEST_F(ScanPicture, CompressedFileAndReport) {
  controls.compress_ = true;
  ASSERT_TRUE(scan());
  EXPECT_EQ(file(), QByteArray("const unsigned char pic001[]={0x0,0x3,0x0,0x2,0x2,\r\n0xF8,0x0,0x0,"
                               "0x1F,\r\n0xFF,0x0,0x3,0x0,0xFF,0x1,0x2,};"));
  ASSERT_EQ(host.reports.size(), 1u);
  EXPECT_EQ(host.reports[0], QStringLiteral("尺寸:3 x 2, 颜色表:2, 压缩比:0.75, 字节:16\r\n\r\n输出:") + dir.path() +
                                 QStringLiteral("/pic001.pic"));
  EXPECT_EQ(host.depth_log, std::vector<bool>{false});
  EXPECT_EQ(host.maxima, std::vector<int>{2});
  EXPECT_EQ(host.enabled_log, (std::vector<bool>{false, true}));
  EXPECT_EQ(summary.total_bytes(), 16);
}

TEST_F(ScanPicture, PlainScanReloadsThePictureAndResetsThePalette) {
  controls.compress_ = true;
  controls.depth_ = QStringLiteral("40");  // repaints everything in red
  ASSERT_TRUE(scan());
  controls.compress_ = false;
  controls.output_name_ = QStringLiteral("图片_1");
  ASSERT_TRUE(scan());
  EXPECT_EQ(file(QStringLiteral("图片_1")),
            QByteArray("const unsigned short \xE5\x9B\xBE\xE7\x89\x87_1[]={0xF800,0xF800,0xF800,"
                       "0xF800,0x1F,0x1F,};"));
  EXPECT_EQ(host.reports.back(),
            QStringLiteral("尺寸:3 x 2, 字节:12\r\n\r\n输出:") + dir.path() + QStringLiteral("/图片_1.pic"));
  EXPECT_EQ(host.depth_log, (std::vector<bool>{false, false}));
  EXPECT_EQ(palette.colorcount(), 0);
}

TEST_F(ScanPicture, AutoSizeOffScansThePreviewSize) {
  ASSERT_TRUE(preview.resize(4, 1));  // as the size boxes do in picture mode
  ASSERT_TRUE(scan());
  EXPECT_EQ(file(), QByteArray("const unsigned short pic001[]={0xF800,0xF800,0xF800,0x0,};"));
}

TEST_F(ScanPicture, BadInputIsRefusedAndTheEarlierFileStays) {
  ASSERT_TRUE(scan());
  const QByteArray earlier = file();
  const QString garbage = dir.filePath(QStringLiteral("garbage.gif"));
  QFile g(garbage);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write("GIF89a\x01");
  g.close();

  const struct {
    QString path, name, depth, needle;
  } cases[] = {
      {dir.filePath(QStringLiteral("missing.jpg")), QStringLiteral("pic001"), QStringLiteral("3"),
       QStringLiteral("missing.jpg")},
      {garbage, QStringLiteral("pic001"), QStringLiteral("3"), QStringLiteral("garbage.gif")},
      {dir.path(), QStringLiteral("pic001"), QStringLiteral("3"), dir.path()},
      {bmp, QStringLiteral("../pic001"), QStringLiteral("3"), QStringLiteral("/")},
      {bmp, QStringLiteral(".."), QStringLiteral("3"), QStringLiteral("..")},
      {bmp, QStringLiteral("pic001"), QStringLiteral("32768"), QStringLiteral("depth")},
      {bmp, QStringLiteral("pic001"), QStringLiteral("-32769"), QStringLiteral("depth")},
  };
  for (const auto& c : cases) {
    controls.picture_path_ = c.path;
    controls.output_name_ = c.name;
    controls.depth_ = c.depth;
    const int reports = int(host.reports.size());
    const Status s = scan();
    EXPECT_FALSE(s.ok()) << c.path.toStdString();
    EXPECT_TRUE(s.message().contains(c.needle)) << s.message().toStdString();
    EXPECT_EQ(int(host.reports.size()), reports);
    EXPECT_EQ(file(), earlier);
    EXPECT_EQ(host.enabled_log.back(), true);
  }
}

TEST_F(ScanPicture, UnwritableFolderIsNeverReportedAsSuccess) {
  const Status s = scanpic(preview, palette, controls, host, dir.filePath(QStringLiteral("nope")));
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(dir.filePath(QStringLiteral("nope/pic001.pic"))));
  EXPECT_TRUE(host.reports.empty());
}

TEST_F(ScanPicture, PicturesAbove32767AreRefused) {
  preview.set_auto_size(false);
  ASSERT_TRUE(preview.resize(32768, 1));
  const Status s = scan();
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("32767")));
  EXPECT_EQ(file(), QByteArray("<none>"));
}

TEST_F(ScanPicture, CompressBoxReadAgainForTheReport) {
  controls.compress_ = true;
  host.on_yield = [&](int) { controls.compress_ = false; };
  ASSERT_TRUE(scan());
  EXPECT_TRUE(file().startsWith("const unsigned char"));
  EXPECT_TRUE(host.reports[0].startsWith(QStringLiteral("尺寸:3 x 2, 字节:12")));
}

TEST_F(ScanPicture, CancelWritesNoFile) {
  host.cancel = true;
  EXPECT_TRUE(scan().cancelled());
  EXPECT_EQ(file(), QByteArray("<none>"));
  EXPECT_TRUE(host.reports.empty());
}

TEST_F(ScanPicture, ChosenPictureThatCannotLoadKeepsThePreview) {
  const Status s = choose_picture(preview, dir.filePath(QStringLiteral("none.bmp")));
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(preview.width(), 3);
  EXPECT_FALSE(preview.auto_size());
}

TEST_F(ScanPicture, PicturesAboveThePixelLimitAreRefused) {
  // 4097 x 4096 is within the side limit but over the pixels a picture file may hold.
  preview.set_auto_size(false);
  ASSERT_TRUE(preview.resize(4097, 4096));
  const Status s = scan();
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(QStringLiteral("4096 x 4096"))) << s.message().toStdString();
  EXPECT_EQ(file(), QByteArray("<none>"));
  EXPECT_TRUE(host.maxima.empty());  // refused before the encoder started
}
