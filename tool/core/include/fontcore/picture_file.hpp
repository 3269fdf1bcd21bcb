#pragma once

#include <QByteArray>
#include <QString>

#include "fontcore/status.hpp"

namespace fontcore {

/// The output name names both the array and its file, so it must be a C identifier: a letter
/// or "_", then letters, digits and "_" (letters of any script, as compilers take UTF-8
/// identifiers), at most pic::max_name_bytes bytes. Anything else is refused with a message
/// naming the first character that cannot be part of it, so no name leaves the output folder,
/// runs over a line, or gives a file the reader refuses.
Status check_output_name(const QString& name);

/// A name taken from a file made into one that check_output_name takes: every character that
/// cannot be part of an identifier becomes "_", a leading digit gets "_" before it, and the
/// name is cut (at a character) to pic::max_name_bytes; a keyword gets "_" after it. An empty
/// name stays empty.
QString identifier_from(const QString& name);

/// folder + "/" + name + ".pic".
QString pic_path(const QString& folder, const QString& name);

/// The output name as it goes into the file. File content is 8-bit text; on this platform
/// the name is written as UTF-8 (everything else the encoders write is ASCII).
QByteArray name_bytes(const QString& name);

/// Writes `content` to `path` through write_file_replacing: an earlier file of that name stays
/// intact on any failure, and the message names the path and the system's reason.
Status write_pic_file(const QString& path, const QByteArray& content);

/// raw / total formatted with the pattern "#0.00": at least one digit before the decimal
/// separator (the locale's), exactly two after it, rounded half up, no grouping.
QString ratio_text(qint64 raw, qint64 total);

/// "尺寸:W x H, 字节:RAW" CR LF CR LF "输出:PATH", RAW = W * H * 2.
QString plain_report(int width, int height, const QString& path);

/// "尺寸:W x H, 颜色表:N, 压缩比:RATIO, 字节:TOTAL" CR LF CR LF "输出:PATH",
/// TOTAL = 5 + 2N + D, RATIO = ratio_text(W * H * 2, TOTAL).
QString compressed_report(int width, int height, int palette_size, qint64 data_bytes, const QString& path);

/// The same reports in English, every figure included.
QString plain_report_english(int width, int height, const QString& path);
QString compressed_report_english(int width, int height, int palette_size, qint64 data_bytes, const QString& path);

}  // namespace fontcore
