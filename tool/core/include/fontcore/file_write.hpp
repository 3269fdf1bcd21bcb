#pragma once

#include <QByteArrayView>
#include <QString>

#include "fontcore/status.hpp"

namespace fontcore {

/// Writes `bytes` to `path` so that the path holds either its earlier content or all of the
/// new one, never a part: the bytes go to an unnamed file in the same folder, are flushed to
/// the disk, and the file is then given a name unique to this process and renamed over the
/// path (a new file gets 0666 less the umask; a replacement keeps the earlier file's read,
/// write and execute bits, never its set-ID or sticky bits). A kill during the write leaves
/// nothing; on a failure nothing is left behind either. The path is checked as resolve_output
/// checks it: a symbolic link is followed and the file it leads to replaced, and anything but a
/// writable regular file is refused. The message names the path and gives the system's reason:
/// "cannot write PATH: No space left on device".
/// Where the folder's file system takes no unnamed files, a named temporary file is written
/// instead and removed on any failure; `named_only` forces that way (for its tests).
Status write_file_replacing(const QString& path, QByteArrayView bytes, bool named_only = false);

/// Writes `bytes` to standard output and flushes it; a full or closed output is a failure
/// with the system's reason.
Status write_standard_output(QByteArrayView bytes);

}  // namespace fontcore
