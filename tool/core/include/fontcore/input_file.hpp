#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "fontcore/status.hpp"

namespace fontcore {

/// Opens `path` for reading only when it names a regular file. A folder, a FIFO, a device or a
/// socket is refused with a message before it is opened (opening a FIFO that has no writer
/// would wait for ever, and a device can be endless); the file is then opened without waiting
/// and checked once more, so nothing put in its place meanwhile is read. On failure the
/// message names the path and says why ("cannot read PATH: ...").
Status open_regular_file(const QString& path, QFile& file);

/// Reads a whole regular file of at most `max_bytes`, in pieces: a larger file is refused as
/// soon as it proves larger, so memory never exceeds the cap.
Status read_regular_file(const QString& path, qint64 max_bytes, QByteArray& out);

/// Why a path of this st_mode is not a regular file ("it is a folder", "it is a FIFO (named
/// pipe), not a file; give a regular file"), or an empty text when it is one.
QString why_not_a_file(unsigned mode);

/// The system's text for an errno value ("No space left on device").
QString system_error_text(int error);

/// A byte count as a user reads it: "128 MiB", "1 KiB", "100 bytes".
QString byte_size_text(qint64 bytes);

}  // namespace fontcore
