#include "fontcore/file_write.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "fontcore/input_file.hpp"
#include "fontcore/output_target.hpp"

namespace fontcore {

namespace {

Status cannot_write(const QString& path, int error) {
  return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, system_error_text(error)));
}

/// Writes all of `bytes` to `fd`; errno is set when it returns false.
bool write_all(int fd, QByteArrayView bytes) {
  const char* p = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, std::size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

/// "FOLDER/.NAME.PID-N-RANDOM.part": unique per process and per call, and unlike the name of a
/// file that a killed run with the same process id might have left. NAME is cut to 200 bytes
/// (at a character's start), so the temporary name stays within 255 bytes for every name the
/// folder takes.
QByteArray temporary_name(const QByteArray& folder, QByteArray name) {
  static std::atomic<unsigned> counter{0};
  constexpr qsizetype kept = 200;
  if (name.size() > kept) {
    qsizetype cut = kept;
    while (cut > 0 && (quint8(name[cut]) & 0xC0) == 0x80) --cut;
    name.truncate(cut);
  }
  return folder + "/." + name + '.' + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(++counter) +
         '-' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
}

/// The permission bits a replacement keeps from the file it replaces: read, write and execute
/// for owner, group and others, never set-user-ID, set-group-ID or sticky.
mode_t kept_mode(const struct stat& earlier) {
  return earlier.st_mode & 0777;
}

}  // namespace

Status write_file_replacing(const QString& path, QByteArrayView bytes, bool named_only) {
  OutputTarget resolved;
  if (Status s = resolve_output(path, resolved); !s) return s;
  const QByteArray& target = resolved.path;
  const qsizetype slash = target.lastIndexOf('/');
  const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
  const QByteArray name = target.mid(slash + 1);

  struct stat earlier {};
  const bool exists = resolved.exists && ::stat(target.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode);
  const struct stat* keep = exists ? &earlier : nullptr;
  const QByteArray temporary = temporary_name(folder, name);

  // First choice: an unnamed file, given its temporary name only once it is complete. A new
  // file has the usual 0666 less the umask.
  bool named = false;
  if (!named_only) {
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
      if (!write_all(fd, bytes) || (keep && ::fchmod(fd, kept_mode(*keep)) != 0) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return cannot_write(path, error);
      }
      named = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) == 0;
      const int error = errno;
      ::close(fd);
      if (!named && error != ENOENT && error != EPERM && error != EXDEV) return cannot_write(path, error);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return cannot_write(path, errno);
    }
  }
  // Where the folder takes no unnamed files (or /proc is missing): a named temporary file.
  if (!named) {
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return cannot_write(path, errno);
    bool ok = write_all(fd, bytes) && (!keep || ::fchmod(fd, kept_mode(*keep)) == 0) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (!ok) {
      ::unlink(temporary.constData());
      return cannot_write(path, error);
    }
  }
  if (::rename(temporary.constData(), target.constData()) != 0) {
    const int error = errno;
    ::unlink(temporary.constData());
    return cannot_write(path, error);
  }
  return Status::success();
}

Status write_standard_output(QByteArrayView bytes) {
  errno = 0;
  const bool written =
      bytes.isEmpty() || std::fwrite(bytes.data(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size());
  const bool ok = written && std::fflush(stdout) == 0;
  if (ok) return Status::success();
  const int error = errno;
  std::clearerr(stdout);
  return Status::failure(QStringLiteral("cannot write to standard output: %1")
                             .arg(error ? system_error_text(error) : QStringLiteral("write failed")));
}

}  // namespace fontcore
