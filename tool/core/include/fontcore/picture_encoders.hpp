#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "fontcore/host.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/pic_format.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/status.hpp"

namespace fontcore {

/// Text of the colour-loss warning shown between the passes of the compressed encoder.
QString overflow_warning();
/// The same in English with every fact: the depth of the scan, and the smallest depth with which
/// the picture's colours fit the table, with the number of colours it then takes.
QString overflow_warning_english(int depth, int fitting_depth, int fitting_colors);

/// Plain encoder: appends "const unsigned short NAME[]={" and one "0xV," per pixel of the
/// W x H area of the preview (rows from the top, RGB565 in upper-case hex without leading
/// zeros), CR LF after every 16th (pic::plain_per_line) element counted over the whole picture. The closing "};"
/// is not added. Progress value y and one yield after each row. `name` is the output name's
/// bytes as they go into the file. The output buffer is sized once; no quadratic growth.
/// Returns a cancel when host.cancelled() after a yield. With `swap_bytes` each value has its
/// two bytes exchanged (0xF800 is written 0xF8): stored little-endian, the array then holds the
/// high byte first, in the order a byte-wide DMA sends pixels to the panel.
Status encode_plain(const PreviewImage& preview, int width, int height, QByteArrayView name, Host& host,
                    QByteArray& out, bool swap_bytes = false);

/// The bytes of an array's elements as a raw file: a plain array's values as two bytes each,
/// low byte first, a compressed array's elements a byte each. `text` is what an encoder wrote.
QByteArray raw_bytes(QByteArrayView text, bool plain);

/// Figures of a compressed encoding, for the report.
struct CompressedStats {
  int palette_size = 0;   ///< N, colorcount after the first pass
  qint64 data_bytes = 0;  ///< D, bytes of the pixel tokens
  bool overflowed = false;
  int fitting_depth = 0;   ///< after an overflow: the smallest depth at which the colours fit
  int fitting_colors = 0;  ///< and the palette size they then take
};

/// Compressed encoder, both passes. First pass: every pixel reduced, `addcolor`-ed and
/// repainted with `curcolor` (host.preview_changed() and one yield per row). Then the header
/// line (NAME, W and H high/low bytes, N), the palette line, the overflow warning through
/// host.warn when the palette overflowed (naming the smallest depth that fits), and the second
/// pass: every pixel read again from the repainted preview (and, after an overflow, repainted
/// with the entry it is written as), `findcolor`, and run-length tokens per row (runs of pic::min_run to
/// pic::max_run after pic::run_marker). The closing "};" is not added. The palette must have been reset by the caller.
Status encode_compressed(PreviewImage& preview, Palette& palette, int width, int height, QByteArrayView name,
                         Host& host, QByteArray& out, CompressedStats& stats);

}  // namespace fontcore
