#include "fontcore/output_target.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "fontcore/input_file.hpp"

namespace fontcore {

namespace {

Status cannot_write(const QString& path, const QString& why) {
  return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, why));
}

/// The folder part of a native path ("." when it has none).
QByteArray folder_of(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  if (slash == 0) return "/";
  return path.left(slash);
}

}  // namespace

Status resolve_output(const QString& path, OutputTarget& target) {
  if (path.isEmpty()) return Status::failure(QStringLiteral("no output file given"));
  QByteArray native = QFile::encodeName(path);
  struct stat link {};
  if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // Written where the link leads; a link to nothing or a loop is not guessed at.
    char resolved[PATH_MAX];
    if (::realpath(native.constData(), resolved) == nullptr)
      return cannot_write(path, QStringLiteral("it is a symbolic link that cannot be followed (%1); give the file "
                                               "itself")
                                    .arg(system_error_text(errno)));
    native = resolved;
  }
  target.path = native;
  struct stat info {};
  target.exists = ::stat(native.constData(), &info) == 0;
  if (!target.exists && errno != ENOENT) return cannot_write(path, system_error_text(errno));
  if (target.exists) {
    if (QString why = why_not_a_file(info.st_mode); !why.isEmpty()) return cannot_write(path, why);
    // Permissions do not stop root: a file nobody may write is refused all the same.
    if ((info.st_mode & 0222) == 0)
      return cannot_write(path, system_error_text(EACCES) + QStringLiteral(" (the file is read-only)"));
    if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
      return cannot_write(path, system_error_text(errno));
  }
  // The file is replaced by a new one in its folder, so the folder must take it.
  const QByteArray folder = folder_of(native);
  if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
    return cannot_write(path, system_error_text(errno));
  return Status::success();
}

Status check_output(const QString& path, const QStringList& inputs) {
  OutputTarget target;
  if (Status s = resolve_output(path, target); !s) return s;
  if (!target.exists) return Status::success();
  struct stat out {};
  if (::stat(target.path.constData(), &out) != 0) return Status::success();
  for (const QString& input : inputs) {
    struct stat in {};
    if (input.isEmpty() || ::stat(QFile::encodeName(input).constData(), &in) != 0) continue;
    if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) continue;
    const QString why = input == path ? QStringLiteral("it is also this run's input")
                                      : QStringLiteral("it is the same file as this run's input %1").arg(input);
    return cannot_write(path, why + QStringLiteral("; write the output to another file"));
  }
  return Status::success();
}

}  // namespace fontcore
