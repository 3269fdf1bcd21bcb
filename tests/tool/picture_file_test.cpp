#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fontcore/picture_file.hpp"

using namespace fontcore;

TEST(RatioText, PatternWithTwoDecimalsRoundedHalfUp) {
  const struct {
    qint64 raw, total;
    const char* text;
  } cases[] = {
      {12, 16, "0.75"}, {153600, 5, "30720.00"}, {1, 8, "0.13"}, {1, 200, "0.01"},         {1, 201, "0.00"},
      {2, 3, "0.67"},   {1, 3, "0.33"},          {0, 5, "0.00"}, {153600, 15360, "10.00"}, {7, 2, "3.50"},
  };
  for (const auto& c : cases) EXPECT_EQ(ratio_text(c.raw, c.total).toStdString(), c.text) << c.raw << "/" << c.total;
}

TEST(Report, TextsOfBothForms) {
  EXPECT_EQ(compressed_report(3, 2, 2, 7, QStringLiteral("/t/pic001.pic")),
            QStringLiteral("尺寸:3 x 2, 颜色表:2, 压缩比:0.75, 字节:16\r\n\r\n输出:/t/pic001.pic"));
  EXPECT_EQ(plain_report(3, 2, QStringLiteral("/t/pic001.pic")),
            QStringLiteral("尺寸:3 x 2, 字节:12\r\n\r\n输出:/t/pic001.pic"));
  EXPECT_TRUE(
      plain_report(240, 320, QStringLiteral("/p%1")).startsWith(QStringLiteral("尺寸:240 x 320, 字节:153600\r\n")));
  EXPECT_TRUE(plain_report(1, 1, QStringLiteral("/p%1.pic")).endsWith(QStringLiteral("输出:/p%1.pic")));
}

TEST(OutputNames, OnlyNamesLeavingTheFolderAreRefused) {
  for (const QString& name :
       {QStringLiteral("pic001"), QString(), QStringLiteral("a b"), QStringLiteral("图片"), QStringLiteral("a\\b"),
        QStringLiteral("..."), QStringLiteral(".hidden"), QStringLiteral("a.b")})
    EXPECT_TRUE(check_output_name(name).ok()) << name.toStdString();
  for (const QString& name : {QStringLiteral("a/b"), QStringLiteral("/abs"), QStringLiteral("."), QStringLiteral(".."),
                              QStringLiteral("../up"), QString(QChar(u'\0'))})
    EXPECT_FALSE(check_output_name(name).ok()) << name.toStdString();
  EXPECT_EQ(pic_path(QStringLiteral("/tool"), QStringLiteral("名 字")), QStringLiteral("/tool/名 字.pic"));
  EXPECT_EQ(name_bytes(QStringLiteral("图")), QByteArray("\xE5\x9B\xBE"));
}

TEST(WritePicFile, ReplacesTheEarlierFileOrLeavesItIntact) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pic001.pic"));
  ASSERT_TRUE(write_pic_file(path, "first"));
  ASSERT_TRUE(write_pic_file(path, "second};"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("second};"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left

  const QString missing = dir.filePath(QStringLiteral("no/such/folder/pic001.pic"));
  const Status s = write_pic_file(missing, "x");
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(s.message().contains(missing));

  if (geteuid() != 0) {  // permissions do not stop root
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(write_pic_file(path, "third").ok());
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    file.seek(0);
    EXPECT_EQ(file.readAll(), QByteArray("second};"));
  }
}
