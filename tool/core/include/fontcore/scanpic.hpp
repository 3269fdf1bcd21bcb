#pragma once

#include <QString>

#include "fontcore/controls.hpp"
#include "fontcore/host.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/picture_shaping.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/status.hpp"

namespace fontcore {

/// Figures of the last picture scan (filled on success).
struct PictureSummary {
  QString path;
  QString report;
  bool compressed = false;  ///< the compress box as read for the report
  int width = 0;
  int height = 0;
  int palette_size = 0;
  qint64 data_bytes = 0;
  bool overflowed = false;

  /// W x H x 2, the plain size.
  qint64 raw_bytes() const { return qint64(width) * height * 2; }
  /// 5 + 2N + D, the compressed array's size.
  qint64 total_bytes() const { return 5 + 2 * qint64(palette_size) + data_bytes; }
};

/// What the command line adds to a picture scan; the defaults scan as the window does.
struct PictureOutput {
  /// Turned, scaled and dithered after loading, before the colour table.
  PictureShaping shaping;
  /// Plain array: each value's two bytes exchanged (see encode_plain).
  bool swap_bytes = false;
  /// NAME.bin instead of NAME.pic: the array's bytes as a raw little-endian file (raw_bytes).
  bool binary = false;
};

/// Chooses a picture as the "..." button does: auto-size on, load, auto-size off. On failure
/// the preview and the auto-size flag are unchanged.
Status choose_picture(PreviewImage& preview, const QString& path);

/// The picture branch of scanpic. Reads the path, name, depth and compress box before the
/// first row; refuses (before any work) an unloadable picture, a name leaving the folder, a
/// depth outside -32768..32767, a picture wider or taller than pic::max_side or of more than
/// pic::max_pixels (so that the reader takes every file written). Then loads the picture,
/// resets the palette (host.set_depth_overflow(false)), sets the progress maximum to H,
/// encodes plainly or compressed, appends "};", writes the file (temporary file renamed
/// over; a failure names the path and is never reported as success), reads the compress box
/// again and shows the report through host.report. A cancel writes nothing.
Status scan_picture(PreviewImage& preview, Palette& palette, const Controls& controls, Host& host,
                    const QString& output_folder, PictureSummary* summary = nullptr, const PictureOutput& output = {});

/// The Scan command: host.set_scan_enabled(false), cell size read as whole numbers,
/// host.clear_output(), then the text branch (scan_glyphs) when controls.text_mode(), else
/// scan_picture; host.set_scan_enabled(true) at the end whatever the outcome.
Status scanpic(PreviewImage& preview, Palette& palette, const Controls& controls, Host& host,
               const QString& output_folder, PictureSummary* summary = nullptr, const PictureOutput& output = {});

}  // namespace fontcore
