#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "fontcore/status.hpp"

namespace fontcore {

/// Where an output's bytes go: the path given, or, when it is a symbolic link, the file the
/// link leads to (the link stays).
struct OutputTarget {
  QByteArray path;      ///< native path of the file to replace or create
  bool exists = false;  ///< a regular file is there now
};

/// Follows `path` to where an output would be written and checks, before any work, that it can
/// be written there: a link that cannot be followed (leading nowhere, a loop) is refused, and so
/// is anything but a regular file (a folder, a FIFO, a device), a read-only file or folder with
/// the system's reason, and a missing folder. Every message names `path`: "cannot write PATH:
/// ...".
Status resolve_output(const QString& path, OutputTarget& target);

/// resolve_output, and the output is none of `inputs` (the same file on the same device, under
/// whatever name): a run never writes over what it reads.
Status check_output(const QString& path, const QStringList& inputs = {});

}  // namespace fontcore
