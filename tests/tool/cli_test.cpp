#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "fontcore/palette.hpp"
#include "fontcore/pic_reader.hpp"
#include "fontcore/rushpic.hpp"
#include "fontcore/scanpic.hpp"
#include "cli_support.hpp"
#include "helpers.hpp"

using namespace fontcore;
using testing_support::picture;
using testing_support::RecordingHost;
using testing_support::window_lines;

using testing_support::expect_failure;
using testing_support::font;
using testing_support::FontCli;
using testing_support::Outcome;
using testing_support::read;
using testing_support::run_shell;
using testing_support::temporaries;
using testing_support::write;

TEST_F(FontCli, GlyphsGiveTheWindowsLines) {
  FixedControls c;
  c.font_.family = QStringLiteral("Unifont");
  c.run_ = QStringLiteral("我A\"");
  c.x_offset_ = QStringLiteral("1");
  c.y_offset_ = QStringLiteral("-1");
  const Outcome r =
      font({"glyphs", "--font", "Unifont", "--points", "12", "--cell", "16x16", "--offset", "1,-1", "--chars", c.run_});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.out), window_lines(c));

  FixedControls e;
  e.font_.family = QStringLiteral("Unifont");
  e.english_ = true;
  e.cell_width_ = QStringLiteral("8");
  e.run_.clear();
  for (char16_t ch = 32; ch <= 126; ++ch) e.run_ += QChar(ch);
  const QString out = dir.filePath(QStringLiteral("ascii.txt"));
  ASSERT_EQ(font({"glyphs", "--font", "Unifont", "--english", "--out", out}).code, 0);
  EXPECT_EQ(QString::fromUtf8(read(out)), window_lines(e));
  EXPECT_EQ(read(out).count("\r\n"), 95);
}

TEST_F(FontCli, GlyphsFromAFileInGbk) {
  const QString chars = dir.filePath(QStringLiteral("chars.txt"));
  QFile f(chars);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\xE6\x88\x91\r\n\xE4\xB8\xAD\n");
  f.close();
  const Outcome r =
      font({"glyphs", "--font", "Unifont", "--cell", "16x16", "--chars-file", chars, "--encoding", "gbk"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("\"\xCE\xD2\",0x04,0x40,"));
  EXPECT_NE(r.out.indexOf("\r\n\"\xD6\xD0\","), -1);
  EXPECT_EQ(r.out.count("\r\n"), 2);
}

TEST_F(FontCli, CharactersBeyond16BitsAreWarnedOf) {
  const Outcome r =
      font({"glyphs", "--font", "Unifont", "--cell", "1x1", "--chars", QString::fromUtf8("\xF0\x9F\x98\x80")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, QByteArray("\"?\",0x00,\r\n\"?\",0x00,\r\n"));
  EXPECT_TRUE(r.err.contains("warning")) << r.err.toStdString();
}

TEST_F(FontCli, PictureWritesTheFileAndPrintsTheReport) {
  const Outcome r = font({"picture", bmp, "--compress", "--out-dir", dir.path()});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QString path = dir.filePath(QStringLiteral("logo.pic"));
  EXPECT_EQ(QString::fromUtf8(r.out),
            QStringLiteral("尺寸:3 x 2, 颜色表:2, 压缩比:0.75, 字节:16\n\n输出:") + path + u'\n');
  EXPECT_TRUE(read(path).startsWith("const unsigned char logo[]={0x0,0x3,0x0,0x2,0x2,\r\n"));

  const Outcome sized = font({"picture", bmp, "--name", "crop", "--size", "2x1", "--out-dir", dir.path()});
  ASSERT_EQ(sized.code, 0) << sized.err.toStdString();
  EXPECT_EQ(read(dir.filePath(QStringLiteral("crop.pic"))),
            QByteArray("const unsigned short crop[]={0xF800,0xF800,};"));

  const Outcome decoded = font({"decode", path, "--png", dir.filePath(QStringLiteral("back.png"))});
  ASSERT_EQ(decoded.code, 0) << decoded.err.toStdString();
  EXPECT_EQ(decoded.out, QByteArray("width 3, height 2, kind compressed, palette 2\n"));
  const QImage back(dir.filePath(QStringLiteral("back.png")));
  EXPECT_EQ(back.pixel(2, 1), 0xFF0000F8u);
}

// Every bad input ends with its exit code (1: the command could not be done, 2: the command
// line is wrong) and exactly this one line, prints nothing on stdout, never aborts, keeps the
// earlier file and leaves no temporary file. "%D" stands for the test's folder.
TEST_F(FontCli, BadInputTable) {
  const QString earlier = dir.filePath(QStringLiteral("pic001.pic"));
  write(earlier, "earlier");
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  write(dir.filePath(QStringLiteral("bad.png")),
        QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0XXXX", 33));
  write(dir.filePath(QStringLiteral("long.txt")), QByteArray(32768, 'A'));
  write(dir.filePath(QStringLiteral("huge.txt")), QByteArray(2 << 20, 'A'));
  write(dir.filePath(QStringLiteral("latin1.txt")), "caf\xE9");
  write(dir.filePath(QStringLiteral("huge.pic")),
        "const unsigned char p[]={0xFF,0xFF,0xFF,0xFF,0x1,\r\n0x0,0x0,\r\n};");
  write(dir.filePath(QStringLiteral("wide.pic")), "const unsigned char p[]={0x9C,0x40,0x0,0x1,0x1,\r\n0x0,0x0,\r\n};");
  write(dir.filePath(QStringLiteral("nul.txt")), QByteArray("A\0B", 3));
  // 16000 x 16000 one-bit pixels in a few bytes: refused from the header, before decoding.
  write(dir.filePath(QStringLiteral("huge.png")), testing_support::png_header_only(16000, 16000));
  const QString huge_png = QStringLiteral(
      "cannot load picture %D/huge.png: 16000 x 16000 pixels are more than the 16777216 (4096 x 4096) the tool takes; "
      "scale the picture down");
  ASSERT_TRUE(QFile::copy(bmp, dir.filePath(QStringLiteral(".bmp"))));
  const QString pixels = QStringLiteral(
      "a picture of 8000 x 8000 pixels has more than the 16777216 pixels (4096 x 4096) a "
      "picture file may hold; scale the picture down or scan a part of it");
  const QString not_identifier = QStringLiteral("the output name \"%1\" is not a C identifier: %2");
  const QString not_char = QStringLiteral("\"%1\" is not a letter, digit or \"_\"");
  const QString od = QStringLiteral("--out-dir");
  const QString D = dir.path();

  const struct {
    QStringList args;
    int code;
    QString message;
  } cases[] = {
      // font picture
      {{"picture", "%D/missing.gif", od, D}, 1, "cannot load picture %D/missing.gif: No such file or directory"},
      {{"picture", D, "--name", "p", od, D}, 1, "cannot load picture %D: it is a folder"},
      {{"picture", fifo, "--name", "p", od, D},
       1,
       "cannot load picture %D/fifo: it is a FIFO (named pipe), not a file; give a regular file"},
      {{"picture", "/dev/zero", "--name", "p", od, D},
       1,
       "cannot load picture /dev/zero: it is a device, not a file; give a regular file"},
      {{"picture", "%D/bad.png", od, D}, 1, "cannot load picture %D/bad.png: Unable to read image data"},
      {{"picture", bmp, "--name", "pic001", od, "%D/logo.big.bmp/sub"},
       1,
       "cannot create the folder %D/logo.big.bmp/sub; give --out-dir a folder you can write"},
      {{"picture", bmp, "--name", "a/b", od, D}, 2, not_identifier.arg("a/b", not_char.arg("/"))},
      {{"picture", bmp, "--name", "..", od, D}, 2, not_identifier.arg("..", not_char.arg("."))},
      {{"picture", bmp, "--name", "1st", od, D}, 2, not_identifier.arg("1st", "it starts with a digit")},
      {{"picture", bmp, "--name", "", od, D},
       2,
       "the output name is empty; it names the array and its file, for example pic001"},
      {{"picture", "%D/.bmp", od, D},
       2,
       "the output name is empty; it names the array and its file, for example pic001; it comes from the picture's "
       "file name, so give one with --name"},
      {{"picture", bmp, "--name", "int", od, D},
       2,
       "the output name \"int\" is a keyword of C or C++, so it cannot name the array; give another name"},
      {{"picture", bmp, "--name", "class", od, D},
       2,
       "the output name \"class\" is a keyword of C or C++, so it cannot name the array; give another name"},
      {{"picture", "%D/huge.png", "--name", "p", od, D}, 1, huge_png},
      {{"picture", "%D/huge.png", "--name", "p", "--size", "100x100", od, D}, 1, huge_png},
      {{"picture", bmp, "--depth", "40000", od, D}, 1, "the depth 40000 is out of range (-32768 to 32767)"},
      {{"picture", bmp, "--depth", "deep", od, D}, 2, "--depth takes a number, for example 3; \"deep\" is not one"},
      {{"picture", bmp, "--size", "-1x5", od, D}, 1, "the cell size -1 x 5 is below 0; the preview cannot take it"},
      {{"picture", bmp, "--size", "40000x1", "--name", "pic001", od, D},
       1,
       "a picture of 40000 x 1 pixels is larger than 32767 x 32767"},
      {{"picture", bmp, "--size", "8000x8000", "--name", "pic001", od, D}, 1, pixels},
      {{"picture", bmp, "--size", "axb", od, D},
       2,
       "--size takes WxH with a number on each side, for example 240x320; \"axb\" is not of that form"},
      {{"picture", bmp, od, ""}, 2, "--out-dir is empty; give a folder (\".\" for the current one)"},
      {{"picture"}, 2, "IMAGE is required"},
      // font glyphs
      {{"glyphs", "--cell", "32761x16", "--chars", "A"}, 1, "cell width 32761 is out of range (-32768 to 32760)"},
      {{"glyphs", "--cell", "16x32768", "--chars", "A"}, 1, "cell height 32768 is out of range (-32768 to 32767)"},
      {{"glyphs", "--cell", "16", "--chars", "A"},
       2,
       "--cell takes WxH with a number on each side, for example 16x16; \"16\" is not of that form"},
      {{"glyphs", "--cell", "axb", "--chars", "A"},
       2,
       "--cell takes WxH with a number on each side, for example 16x16; \"axb\" is not of that form"},
      {{"glyphs", "--cell", "1e9x1", "--chars", "A"},
       2,
       "--cell takes WxH with a number on each side, for example 16x16; \"1e9x1\" is not of that form"},
      {{"glyphs", "--points", "12abc", "--chars", "A"},
       2,
       "--points takes a number, for example 12; \"12abc\" is not one"},
      {{"glyphs", "--chars-file", "%D/nul.txt"},
       1,
       "the character U+0000 at position 2 of the run cannot stand in a C string; remove it"},
      {{"glyphs", "--chars", QStringLiteral("ab\u202Ec")},
       1,
       "the character U+202E at position 3 of the run is a bidirectional control: a glyph line holding it reads "
       "differently than it compiles; remove it"},
      {{"glyphs", "--chars", QStringLiteral("\u2066")},
       1,
       "the character U+2066 at position 1 of the run is a bidirectional control: a glyph line holding it reads "
       "differently than it compiles; remove it"},
      {{"glyphs", "--chars", "a\nb"},
       1,
       "the character U+000A at position 2 of the run is a line break, which cannot stand in a C string; remove it"},
      {{"glyphs", "--offset", "1", "--chars", "A"},
       2,
       "--offset takes X,Y with a number on each side, for example 0,-1; \"1\" is not of that form"},
      {{"glyphs", "--points", "0", "--chars", "A"}, 1, "--points 0 is out of range (above 0, at most 2000)"},
      {{"glyphs", "--points", "big", "--chars", "A"}, 2, "--points takes a number, for example 12; \"big\" is not one"},
      {{"glyphs", "--font", "No Such Font 123", "--chars", "A"},
       1,
       "the font family \"No Such Font 123\" is not installed"},
      {{"glyphs", "--chars-file", "%D/missing.txt"}, 1, "cannot read %D/missing.txt: No such file or directory"},
      {{"glyphs", "--chars-file", "/dev/zero"},
       1,
       "cannot read /dev/zero: it is a device, not a file; give a regular file"},
      {{"glyphs", "--chars-file", fifo},
       1,
       "cannot read %D/fifo: it is a FIFO (named pipe), not a file; give a regular file"},
      {{"glyphs", "--chars-file", D}, 1, "cannot read %D: it is a folder"},
      {{"glyphs", "--chars-file", "%D/huge.txt"},
       1,
       "%D/huge.txt is larger than 1 MiB; a run takes at most 32767 characters"},
      {{"glyphs", "--chars-file", "%D/latin1.txt"},
       1,
       "%D/latin1.txt is not UTF-8 text: the byte 0xE9 at offset 3 is not UTF-8"},
      {{"glyphs", "--cell", "1x1", "--chars-file", "%D/long.txt"},
       1,
       "the run has 32768 characters; at most 32767 can be scanned"},
      {{"glyphs", "--font", "Unifont", "--chars", QString::fromUtf8("\xE0\xB8\x81"), "--encoding", "gbk"},
       1,
       QString::fromUtf8("the character \xE0\xB8\x81 (U+0E01) has no GBK code")},
      {{"glyphs"}, 2, "give the characters with --chars or --chars-file"},
      {{"glyphs", "--chars", "A", "--encoding", "latin1"}, 2, "--encoding: latin1 not in {utf-8,utf8,gbk}"},
      {{"glyphs", "--chars", "A", "--out", "%D/none/out.txt"},
       1,
       "cannot write %D/none/out.txt: No such file or directory"},
      {{"glyphs", "--chars", "A", "--out", D}, 1, "cannot write %D: it is a folder"},
      // font decode
      {{"decode", "%D/missing.pic"}, 1, "cannot read %D/missing.pic: No such file or directory"},
      {{"decode", fifo}, 1, "cannot read %D/fifo: it is a FIFO (named pipe), not a file; give a regular file"},
      {{"decode", "/dev/zero"}, 1, "cannot read /dev/zero: it is a device, not a file; give a regular file"},
      {{"decode", bmp},
       1,
       "%D/logo.big.bmp: line 1, column 1: expected \"const unsigned short NAME[]={\" or \"const unsigned char "
       "NAME[]={\""},
      {{"decode", "%D/huge.pic"},
       1,
       "%D/huge.pic: line 1, column 26: a picture of 65535 x 65535: 4294836225 pixels are more than the 16777216 "
       "(4096 x 4096) the tool writes and reads"},
      {{"decode", "%D/wide.pic"},
       1,
       "%D/wide.pic: line 1, column 26: a picture of 40000 x 1 is larger than 32767 x 32767, the largest the tool "
       "writes and reads"},
      {{"decode", earlier, "--width", "0"}, 2, "--width: Value 0 not in range 1 to 65535"},
      // the command itself
      {{"frobnicate"},
       2,
       "unknown command \"frobnicate\"; the commands are glyphs, picture and decode (see font --help)"},
      {{"glyph", "--chars", "A"},
       2,
       "unknown command \"glyph\"; the commands are glyphs, picture and decode (see font --help)"},
      {{"glyphs", "--bogus"}, 2, "The following argument was not expected: --bogus"},
  };
  for (const auto& c : cases) {
    QStringList args;
    for (const QString& a : c.args) args << QString(a).replace(QLatin1String("%D"), D);
    expect_failure(font(args), args.join(u' '), c.code, QString(c.message).replace(QLatin1String("%D"), D));
  }
  EXPECT_EQ(read(earlier), QByteArray("earlier"));
  EXPECT_EQ(temporaries(D), QStringList());
}

// Bytes that are not UTF-8 in an option are refused as the file form refuses them.
TEST_F(FontCli, MalformedUtf8InOptions) {
  const struct {
    const char* option;
    const char* value;  // printf format
    const char* message;
  } cases[] = {
      {"--chars", "\\377", "--chars is not UTF-8 text: the byte 0xFF at offset 0 is not UTF-8"},
      {"--chars", "ab\\303(", "--chars is not UTF-8 text: the byte 0xC3 at offset 2 is not UTF-8"},
      {"--font", "Uni\\355\\240\\200", "--font is not UTF-8 text: the byte 0xED at offset 3 is not UTF-8"},
  };
  for (const auto& c : cases) {
    const QString script = QStringLiteral("exec \"$0\" glyphs %1 \"$(printf '%2')\"").arg(c.option, c.value);
    expect_failure(run_shell(script), script, 2, c.message);
  }
  const QString script = QStringLiteral("exec \"$0\" picture \"$1\" --out-dir \"$2\" --name \"$(printf 'a\\377b')\"");
  QProcess p;
  p.start(QStringLiteral("/bin/sh"), {"-c", script, QStringLiteral(FONT_EXECUTABLE), bmp, dir.path()});
  p.waitForFinished(60000);
  expect_failure(Outcome{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()}, script, 2,
                 "--name is not UTF-8 text: the byte 0xFF at offset 1 is not UTF-8");
}

// A full standard output is a failure, not a success; the picture file is written all the same.
TEST_F(FontCli, FullStandardOutputFails) {
  const QString pic = dir.filePath(QStringLiteral("logo.pic"));
  const struct {
    QStringList args;
    QString message;
  } cases[] = {
      {{"picture", bmp, "--out-dir", dir.path()},
       pic + QStringLiteral(" is written, but its report is not: cannot write to standard output: No space left on "
                            "device")},
      {{"decode", pic}, "cannot write to standard output: No space left on device"},
      {{"glyphs", "--font", "Unifont", "--chars", "A"}, "cannot write to standard output: No space left on device"},
  };
  for (const auto& c : cases) {
    const Outcome r = font(c.args, [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
    expect_failure(r, c.args.join(u' '), 1, c.message);
  }
  EXPECT_TRUE(read(pic).startsWith("const unsigned short logo[]={"));
}

// A write the system refuses (here the file size limit, as a full disk refuses it) names the
// file and the system's reason, keeps the earlier file and leaves no temporary file behind.
TEST_F(FontCli, RefusedWriteKeepsTheEarlierFile) {
  const QString earlier = dir.filePath(QStringLiteral("pic001.pic"));
  write(earlier, "earlier");
  const auto limited = [](QProcess& p) {
    p.setChildProcessModifier([] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1000, 1000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
  };
  const Outcome r = font({"picture", bmp, "--name", "pic001", "--size", "64x64", "--out-dir", dir.path()}, limited);
  expect_failure(r, "picture --size 64x64", 1, QStringLiteral("cannot write %1: File too large").arg(earlier));
  const Outcome png = font({"decode", earlier, "--png", dir.filePath(QStringLiteral("p.png"))}, limited);
  EXPECT_EQ(png.code, 1);
  EXPECT_EQ(read(earlier), QByteArray("earlier"));
  EXPECT_EQ(temporaries(dir.path()), QStringList());
}

// Writers racing for one file: each run renames its own complete file into place, so the file
// is always one whole picture and no temporary file is left.
TEST_F(FontCli, RacingWritersLeaveOneWholeFile) {
  std::vector<std::unique_ptr<QProcess>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(std::make_unique<QProcess>());
    const QString size = QStringLiteral("%1x%1").arg(40 + i);
    runs.back()->start(QStringLiteral(FONT_EXECUTABLE),
                       {"picture", bmp, "--name", "shared", "--size", size, "--out-dir", dir.path()});
  }
  for (auto& p : runs) {
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
  }
  const DecodeResult r = decode_pic(read(dir.filePath(QStringLiteral("shared.pic"))));
  ASSERT_TRUE(r.picture) << r.error.text().toStdString();
  EXPECT_EQ(r.picture->name, QByteArray("shared"));
  EXPECT_EQ(temporaries(dir.path()), QStringList());
}

TEST_F(FontCli, HelpEverywhere) {
  for (const QStringList& args :
       {QStringList{"--help"}, {"glyphs", "--help"}, {"picture", "--help"}, {"decode", "--help"}}) {
    const Outcome r = font(args);
    EXPECT_EQ(r.code, 0) << args.join(u' ').toStdString();
    EXPECT_TRUE(r.out.contains("Usage")) << r.out.toStdString();
  }
}

// The README's example on a fresh checkout: a relative --out-dir that does not exist yet is
// created, and the report names the file written by its absolute path.
TEST_F(FontCli, PictureCreatesTheOutputFolder) {
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(QStringLiteral(FONT_EXECUTABLE), {"picture", bmp, "--name", "logo", "--out-dir", "out/nested/"});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QString path = dir.filePath(QStringLiteral("out/nested/logo.pic"));
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
            QStringLiteral("尺寸:3 x 2, 字节:12\n\n输出:") + path + u'\n');
  EXPECT_EQ(read(path), QByteArray("const unsigned short logo[]={0xF800,0xF800,0xF800,0xF800,0x1F,0x1F,};"));
}

// Without --out-dir the file goes into the current folder, never beside the executable (which,
// installed, is /usr/bin).
TEST_F(FontCli, PictureWritesIntoTheCurrentFolder) {
  const QString beside = QFileInfo(QStringLiteral(FONT_EXECUTABLE)).absolutePath() + QStringLiteral("/here_cli.pic");
  QFile::remove(beside);
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(QStringLiteral(FONT_EXECUTABLE), {"picture", bmp, "--name", "here_cli"});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QString path = dir.filePath(QStringLiteral("here_cli.pic"));
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).endsWith(QStringLiteral("输出:") + path + u'\n'));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(QFile::exists(beside));

  // A name taken from the file is made into an identifier, not refused.
  ASSERT_TRUE(QFile::copy(bmp, dir.filePath(QStringLiteral("my logo-2.bmp"))));
  p.start(QStringLiteral(FONT_EXECUTABLE), {"picture", dir.filePath(QStringLiteral("my logo-2.bmp"))});
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(read(dir.filePath(QStringLiteral("my_logo_2.pic"))).startsWith("const unsigned short my_logo_2[]={"));
}

// An empty run is a valid run, as in the window: no lines, no complaint.
TEST_F(FontCli, EmptyRunWritesNothing) {
  for (const QStringList& args : {QStringList{"glyphs", "--chars", ""}, {"glyphs", "--english", "--chars", ""}}) {
    const Outcome r = font(args);
    EXPECT_EQ(r.code, 0) << args.join(u' ').toStdString() << " -> " << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_EQ(r.err, QByteArray());
  }
}
