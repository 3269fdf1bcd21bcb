#pragma once
// Running the font executable in the command-line tests (FONT_EXECUTABLE names it).

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "helpers.hpp"

namespace testing_support {

struct Outcome {
  int code = -1;
  QByteArray out, err;
};

inline Outcome finished(QProcess& p) {
  p.waitForFinished(60000);
  return Outcome{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                 p.readAllStandardError()};
}

inline Outcome font(const QStringList& args, const std::function<void(QProcess&)>& setup = {}) {
  QProcess p;
  if (setup) setup(p);
  p.start(QStringLiteral(FONT_EXECUTABLE), args);
  return finished(p);
}

/// Runs a shell script with $0 set to font, for arguments that are not UTF-8.
inline Outcome run_shell(const QString& script) {
  QProcess p;
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral(FONT_EXECUTABLE)});
  return finished(p);
}

/// Failure: this exit code, nothing on stdout, exactly the line "font: MESSAGE" on stderr.
inline void expect_failure(const Outcome& r, const QString& shown, int code, const QString& message) {
  EXPECT_EQ(r.code, code) << shown.toStdString() << " -> " << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << shown.toStdString() << " -> " << r.out.toStdString();
  EXPECT_EQ(QString::fromUtf8(r.err).toStdString(), ("font: " + message + u'\n').toStdString()) << shown.toStdString();
}

inline void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

/// Temporary files of the writers left in a folder.
inline QStringList temporaries(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.part"), QStringLiteral("*.pic.*")}, QDir::Files | QDir::Hidden);
}

inline QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

class FontCli : public testing::Test {
 protected:
  void SetUp() override {
    bmp = dir.filePath(QStringLiteral("logo.big.bmp"));
    ASSERT_TRUE(picture(3, 2, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF}).save(bmp));
  }
  QTemporaryDir dir;
  QString bmp;
};

}  // namespace testing_support
