#pragma once

#include <QByteArrayView>
#include <QString>

#include "fontcore/glyph_scan.hpp"
#include "fontcore/status.hpp"

namespace fontcore {

/// Largest character file read for a run: the longest run (max_run_length UTF-16 code units of
/// at most 3 UTF-8 bytes each, 4 for a pair) many times over, so line ends and a trailing
/// newline never matter, and small enough to read whole.
inline constexpr qint64 max_run_file_bytes = qint64(1) << 20;

/// Offset of the first byte that does not belong to well-formed UTF-8 (overlong forms, UTF-16
/// surrogates, values above U+10FFFF and cut sequences included), or -1 when all of it is.
qsizetype first_malformed_utf8(QByteArrayView bytes);

/// Well-formed UTF-8 as text, every character kept: a leading U+FEFF (a byte order mark) too,
/// which QString::fromUtf8 would drop without a word. A run is scanned as the window's box
/// holds it, and the box never drops that character either.
QString text_from_utf8(QByteArrayView bytes);

/// The character run of a file or an argument: UTF-8 text with CR and LF dropped. Malformed
/// UTF-8 is refused (nothing is replaced silently) with a message naming the byte and its
/// offset: "the byte 0xFF at offset 3 is not UTF-8".
Status run_from_utf8(QByteArrayView bytes, QString& run);

}  // namespace fontcore
