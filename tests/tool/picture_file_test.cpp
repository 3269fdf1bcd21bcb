#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fontcore/file_write.hpp"
#include "fontcore/pic_format.hpp"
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

// A name from a file becomes one the scan takes, character for character where it can.
TEST(OutputNames, NamesFromFilesBecomeIdentifiers) {
  const struct {
    const char16_t* from;
    const char16_t* to;
  } cases[] = {
      {u"gui-photo-comp", u"gui_photo_comp"},
      {u"my photo", u"my_photo"},
      {u"2024_logo", u"_2024_logo"},
      {u"图片-1", u"图片_1"},
      {u"_ok9", u"_ok9"},
      {u"a\U0001F600b", u"a_b"},
      {u"(1)", u"_1_"},
      {u"int", u"int_"},
      {u"-", u"_"},
  };
  for (const auto& c : cases) {
    const QString got = identifier_from(QString::fromUtf16(c.from));
    EXPECT_EQ(got, QString::fromUtf16(c.to)) << QString::fromUtf16(c.from).toStdString();
    EXPECT_TRUE(check_output_name(got)) << got.toStdString();
  }
  EXPECT_EQ(identifier_from(QString()), QString());
  const QString long_name = identifier_from(QString(300, u'图'));
  EXPECT_LE(name_bytes(long_name).size(), pic::max_name_bytes);
  EXPECT_TRUE(check_output_name(long_name));
}

TEST(OutputNames, OnlyCIdentifiersAreTaken) {
  // The name is the array's name too: what is taken compiles, and stays in the folder.
  for (const QString& name :
       {QStringLiteral("pic001"), QStringLiteral("_x"), QStringLiteral("gImage_123"), QStringLiteral("图片"),
        QStringLiteral("图片_1"), QStringLiteral("é1"), QString(pic::max_name_bytes, u'a')})
    EXPECT_TRUE(check_output_name(name).ok())
        << name.toStdString() << ": " << check_output_name(name).message().toStdString();
  const struct {
    QString name;
    const char* message;
  } refused[] = {
      {QString(), "the output name is empty; it names the array and its file, for example pic001"},
      {QStringLiteral("a b"), "the output name \"a b\" is not a C identifier: \" \" is not a letter, digit or \"_\""},
      {QStringLiteral("1abc"), "the output name \"1abc\" is not a C identifier: it starts with a digit"},
      {QStringLiteral("../up"),
       "the output name \"../up\" is not a C identifier: \".\" is not a letter, digit or \"_\""},
      {QStringLiteral("a/b"), "the output name \"a/b\" is not a C identifier: \"/\" is not a letter, digit or \"_\""},
      {QStringLiteral("a\nb"), "the output name is not a C identifier: U+000A is not a letter, digit or \"_\""},
      {QStringLiteral("a\uFFFDb"), "the output name is not a C identifier: U+FFFD is not a letter, digit or \"_\""},
      {QString(QChar(u'\0')), "the output name is not a C identifier: U+0000 is not a letter, digit or \"_\""},
      {QStringLiteral("a.b"), "the output name \"a.b\" is not a C identifier: \".\" is not a letter, digit or \"_\""},
      {QString(pic::max_name_bytes + 1, u'a'),
       "the output name is 252 bytes long; at most 251 (NAME.pic must be a file name)"},
  };
  for (const auto& c : refused) EXPECT_EQ(check_output_name(c.name).message().toStdString(), c.message);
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
  EXPECT_EQ(QFile::permissions(path) & QFileDevice::WriteOther, QFileDevice::Permissions());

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

// Both ways of writing (an unnamed temporary file, or a named one where the file system takes
// no unnamed files): the earlier file's permissions stay, a refused write keeps the earlier
// content, names the system's reason and leaves no temporary file.
TEST(WriteFileReplacing, BothWaysReplaceWholeOrNotAtAll) {
  for (bool named_only : {false, true}) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(write_file_replacing(path, "first", named_only));
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_TRUE(write_file_replacing(path, "second", named_only));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser);

    // The size limit refuses the write as a full disk would (EFBIG instead of ENOSPC).
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const rlimit small{16, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status s = write_file_replacing(path, QByteArray(100, 'x'), named_only);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(s.message(), QStringLiteral("cannot write %1: File too large").arg(path));
    file.seek(0);
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});

    EXPECT_EQ(write_file_replacing(dir.path(), "x", named_only).message(),
              QStringLiteral("cannot write %1: it is a folder").arg(dir.path()));
    EXPECT_EQ(write_file_replacing(QStringLiteral("/dev/null"), "x", named_only).message(),
              QStringLiteral("cannot write /dev/null: it is a device, not a file; give a regular file"));
  }
}
