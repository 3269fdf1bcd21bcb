#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "cli_support.hpp"

using testing_support::expect_failure;
using testing_support::font;
using testing_support::FontCli;
using testing_support::Outcome;
using testing_support::read;
using testing_support::temporaries;
using testing_support::write;

namespace {

std::string native(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

mode_t mode_of(const QString& path) {
  struct stat info {};
  return ::stat(native(path).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool is_link(const QString& path) {
  struct stat info {};
  return ::lstat(native(path).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

/// Runs with this umask, as a shell would have set it.
auto with_umask(mode_t mask) {
  return [mask](QProcess& p) { p.setChildProcessModifier([mask] { ::umask(mask); }); };
}

}  // namespace

// An output is checked before any work: what is not a regular file, a link that cannot be
// followed, a read-only file and a file this run reads are refused with the exit code 1 and one
// line, and each stays exactly as it was. "%D" stands for the test's folder.
TEST_F(FontCli, BadOutputTable) {
  const QString D = dir.path();
  const auto at = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
  for (const char* fifo : {"fifo", "fifo.pic"}) ASSERT_EQ(::mkfifo(native(at(fifo)).c_str(), 0600), 0);
  ASSERT_EQ(::symlink(native(at("nowhere/x")).c_str(), native(at("dangling")).c_str()), 0);
  ASSERT_EQ(::symlink("loop", native(at("loop")).c_str()), 0);
  for (const char* name : {"ro.txt", "ro.pic"}) {
    write(at(name), "earlier");
    ASSERT_EQ(::chmod(native(at(name)).c_str(), 0444), 0);
  }
  write(at("chars.txt"), "A");
  ASSERT_EQ(::symlink("chars.txt", native(at("alias.txt")).c_str()), 0);
  ASSERT_EQ(::link(native(at("chars.txt")).c_str(), native(at("hard.txt")).c_str()), 0);
  ASSERT_TRUE(QFile::copy(bmp, at("self.pic")));  // a picture whose name gives NAME.pic itself
  ASSERT_EQ(font({"picture", bmp, "--name", "in", "--out-dir", D}).code, 0);
  const QByteArray in_pic = read(at("in.pic"));

  const QString fifo = QStringLiteral("it is a FIFO (named pipe), not a file; give a regular file");
  const QString own = QStringLiteral("it is also this run's input; write the output to another file");
  const QString same = QStringLiteral(
      "it is the same file as this run's input %D/chars.txt; write the output to another "
      "file");
  const QString od = QStringLiteral("--out-dir");
  const struct {
    QStringList args;
    QString message;
  } cases[] = {
      {{"glyphs", "--chars", "A", "--out", "%D/fifo"}, "cannot write %D/fifo: " + fifo},
      {{"picture", bmp, "--name", "fifo", od, D}, "cannot write %D/fifo.pic: " + fifo},
      // The output is refused before the input is even read.
      {{"decode", "%D/missing.pic", "--png", "%D/fifo"}, "cannot write %D/fifo: " + fifo},
      {{"glyphs", "--chars", "A", "--out", "%D/dangling"},
       "cannot write %D/dangling: it is a symbolic link that cannot be followed (No such file or directory); give the "
       "file itself"},
      {{"decode", "%D/in.pic", "--png", "%D/loop"},
       "cannot write %D/loop: it is a symbolic link that cannot be followed (Too many levels of symbolic links); give "
       "the file itself"},
      {{"glyphs", "--chars", "A", "--out", "%D/ro.txt"},
       "cannot write %D/ro.txt: Permission denied (the file is read-only)"},
      {{"picture", bmp, "--name", "ro", od, D}, "cannot write %D/ro.pic: Permission denied (the file is read-only)"},
      {{"glyphs", "--chars-file", "%D/chars.txt", "--out", "%D/chars.txt"}, "cannot write %D/chars.txt: " + own},
      {{"glyphs", "--chars-file", "%D/chars.txt", "--out", "%D/alias.txt"}, "cannot write %D/alias.txt: " + same},
      {{"glyphs", "--chars-file", "%D/chars.txt", "--out", "%D/hard.txt"}, "cannot write %D/hard.txt: " + same},
      {{"decode", "%D/in.pic", "--png", "%D/in.pic"}, "cannot write %D/in.pic: " + own},
      {{"picture", "%D/self.pic", od, D}, "cannot write %D/self.pic: " + own},
  };
  for (const auto& c : cases) {
    QStringList args;
    for (const QString& a : c.args) args << QString(a).replace(QLatin1String("%D"), D);
    expect_failure(font(args), args.join(u' '), 1, QString(c.message).replace(QLatin1String("%D"), D));
  }
  for (const char* name : {"fifo", "fifo.pic"}) {
    struct stat info {};
    EXPECT_TRUE(::stat(native(at(name)).c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << name;
  }
  EXPECT_TRUE(is_link(at("dangling")) && is_link(at("loop")) && is_link(at("alias.txt")));
  EXPECT_FALSE(QFile::exists(at("nowhere")));
  for (const char* name : {"ro.txt", "ro.pic"}) {
    EXPECT_EQ(read(at(name)), QByteArray("earlier")) << name;
    EXPECT_EQ(mode_of(at(name)), mode_t(0444)) << name;
  }
  EXPECT_EQ(read(at("chars.txt")), QByteArray("A"));
  EXPECT_EQ(read(at("in.pic")), in_pic);
  EXPECT_TRUE(read(at("self.pic")).startsWith("BM"));
  EXPECT_EQ(temporaries(D), QStringList());
}

// A link is followed: the file it leads to is replaced, in that file's folder, and the link stays.
TEST_F(FontCli, LinkedOutputIsReplacedWhereTheLinkLeads) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
  const QString target = dir.filePath(QStringLiteral("real/out.txt"));
  const QString link = dir.filePath(QStringLiteral("out.txt"));
  write(target, "earlier");
  ASSERT_EQ(::symlink("real/out.txt", native(link).c_str()), 0);
  const Outcome r = font({"glyphs", "--font", "Unifont", "--cell", "1x1", "--chars", "A", "--out", link});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(is_link(link));
  EXPECT_EQ(read(target), QByteArray("\"A\",0x00,\r\n"));
  EXPECT_EQ(temporaries(dir.path()) + temporaries(dir.filePath(QStringLiteral("real"))), QStringList());
}

// A new file gets 0666 less the umask, whatever was there before; a replaced file keeps its read,
// write and execute bits but never a set-ID bit.
TEST_F(FontCli, OutputModes) {
  const QString png = dir.filePath(QStringLiteral("back.png"));
  const QString pic = dir.filePath(QStringLiteral("logo.pic"));
  ASSERT_EQ(font({"picture", bmp, "--name", "logo", "--out-dir", dir.path()}, with_umask(027)).code, 0);
  EXPECT_EQ(mode_of(pic), mode_t(0640));
  ASSERT_EQ(font({"decode", pic, "--png", png}, with_umask(022)).code, 0);
  EXPECT_EQ(mode_of(png), mode_t(0644));
  ASSERT_EQ(::chmod(native(png).c_str(), 04755), 0);
  ASSERT_EQ(font({"decode", pic, "--png", png}, with_umask(022)).code, 0);
  EXPECT_EQ(mode_of(png), mode_t(0755));
}

// Names up to the documented 251 bytes are written, multi-byte characters included (the
// temporary file's name is shortened, never the output's).
TEST_F(FontCli, LongestNamesAreWritten) {
  QString cjk;
  for (int i = 0; i < 83; ++i) cjk += QStringLiteral("图");  // 249 bytes
  for (const QString& name : {QString(231, u'a'), QString(251, u'b'), cjk}) {
    const Outcome r = font({"picture", bmp, "--name", name, "--out-dir", dir.path()});
    ASSERT_EQ(r.code, 0) << name.size() << ": " << r.err.toStdString();
    EXPECT_TRUE(read(dir.filePath(name + QStringLiteral(".pic"))).startsWith("const unsigned short " + name.toUtf8()));
  }
  EXPECT_EQ(temporaries(dir.path()), QStringList());
}

// Help and version are output like any other: a full standard output fails the command.
TEST_F(FontCli, HelpAndVersionFailOnAFullStandardOutput) {
  for (const QStringList& args : {QStringList{"--help"}, {"--version"}, {"picture", "--help"}}) {
    const Outcome r = font(args, [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
    expect_failure(r, args.join(u' '), 1, QStringLiteral("cannot write to standard output: No space left on device"));
  }
}

// In the C string of a glyph line a double quote and a backslash are escaped, so the string holds
// the character; the English layout's comment shows it as it is. A leading U+FEFF is a character
// of the run like any other, as in the window's run box: it is kept, not dropped unseen.
TEST_F(FontCli, GlyphLinesHoldTheirCharacters) {
  const struct {
    QStringList extra;
    QString chars;
    QByteArray lines;
  } cases[] = {
      {{}, QStringLiteral("\"\\"), "\"\\\"\",0x00,\r\n\"\\\\\",0x00,\r\n"},
      {{"--english"}, QStringLiteral("\"\\"), "0x00, //\"\"\"\r\n0x00, //\"\\\"\r\n"},
      {{}, QStringLiteral("\uFEFFA"), "\"\xEF\xBB\xBF\",0x00,\r\n\"A\",0x00,\r\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = font(QStringList{"glyphs", "--font", "Unifont", "--cell", "1x1", "--chars", c.chars} + c.extra);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, c.lines) << c.chars.toStdString();
  }
  write(dir.filePath(QStringLiteral("bom.txt")),
        "\xEF\xBB\xBF"
        "A");
  const Outcome file =
      font({"glyphs", "--font", "Unifont", "--cell", "1x1", "--chars-file", dir.filePath(QStringLiteral("bom.txt"))});
  EXPECT_EQ(file.out, QByteArray("\"\xEF\xBB\xBF\",0x00,\r\n\"A\",0x00,\r\n"));
}
