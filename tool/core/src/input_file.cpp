#include "fontcore/input_file.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fontcore {

namespace {

Status cannot_read(const QString& path, const QString& why) {
  return Status::failure(QStringLiteral("cannot read %1: %2").arg(path, why));
}

}  // namespace

QString why_not_a_file(unsigned mode) {
  if (S_ISREG(mode)) return QString();
  if (S_ISDIR(mode)) return QStringLiteral("it is a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("it is a FIFO (named pipe), not a file; give a regular file");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("it is a device, not a file; give a regular file");
  if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a file; give a regular file");
  return QStringLiteral("it is not a regular file");
}

QString system_error_text(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

QString byte_size_text(qint64 bytes) {
  if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0) return QStringLiteral("%1 MiB").arg(bytes >> 20);
  if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KiB").arg(bytes >> 10);
  return QStringLiteral("%1 bytes").arg(bytes);
}

Status open_regular_file(const QString& path, QFile& file) {
  if (path.isEmpty()) return Status::failure(QStringLiteral("no file given"));
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::stat(native.constData(), &info) != 0) return cannot_read(path, system_error_text(errno));
  if (QString why = why_not_a_file(info.st_mode); !why.isEmpty()) return cannot_read(path, why);
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return cannot_read(path, system_error_text(errno));
  const auto give_up = [&](const QString& why) {
    ::close(fd);
    return cannot_read(path, why);
  };
  if (::fstat(fd, &info) != 0) return give_up(system_error_text(errno));
  if (QString why = why_not_a_file(info.st_mode); !why.isEmpty()) return give_up(why);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return give_up(system_error_text(errno));
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return give_up(file.errorString());
  return Status::success();
}

Status read_regular_file(const QString& path, qint64 max_bytes, QByteArray& out) {
  QFile file;
  if (Status s = open_regular_file(path, file); !s) return s;
  out.clear();
  const auto larger = [&] {
    out.clear();
    return Status::failure(QStringLiteral("%1 is larger than %2").arg(path, byte_size_text(max_bytes)));
  };
  if (file.size() > max_bytes) return larger();
  out.reserve(qsizetype(file.size()));
  char buffer[1 << 16];
  for (;;) {
    const qint64 got = file.read(buffer, sizeof buffer);
    if (got < 0) return cannot_read(path, file.errorString());
    if (got == 0) break;
    if (out.size() + got > max_bytes) return larger();  // the file grew while it was read
    out.append(buffer, qsizetype(got));
  }
  return Status::success();
}

}  // namespace fontcore
