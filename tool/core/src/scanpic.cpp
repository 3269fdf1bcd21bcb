#include "fontcore/scanpic.hpp"

#include "fontcore/glyph_scan.hpp"
#include "fontcore/picture_encoders.hpp"
#include "fontcore/picture_file.hpp"
#include "fontcore/pic_format.hpp"
#include "fontcore/settings.hpp"

namespace fontcore {

Status choose_picture(PreviewImage& preview, const QString& path) {
  const bool was = preview.auto_size();
  preview.set_auto_size(true);
  Status s = preview.load_picture(path);
  preview.set_auto_size(s ? false : was);
  return s;
}

namespace {

/// The loaded picture turned, scaled and dithered in place; the preview takes its new size.
Status shape_preview(PreviewImage& preview, const PictureShaping& shaping, bool compressed) {
  QImage picture = preview.image().copy();
  if (Status s = shape_picture(picture, shaping, compressed); !s) return s;
  const bool was = preview.auto_size();
  preview.set_auto_size(true);
  Status s = picture.isNull() ? preview.resize(0, 0) : preview.set_picture(picture);
  preview.set_auto_size(was);
  return s;
}

}  // namespace

Status scan_picture(PreviewImage& preview, Palette& palette, const Controls& controls, Host& host,
                    const QString& output_folder, PictureSummary* summary, const PictureOutput& output) {
  // Every setting is read before the first row.
  const QString picture = controls.picture_path();
  const QString name = controls.output_name();
  const double tolerance = read_whole(controls.depth_text());
  const bool compress = controls.compress();

  if (Status s = check_output_name(name); !s) return s;
  if (!whole_in_range(tolerance, -32768, 32767))
    return Status::failure(
        QStringLiteral("the depth %1 is out of range (-32768 to 32767)").arg(controls.depth_text().trimmed()),
        QStringLiteral("深度 %1 超出范围（-32768 到 32767）。").arg(controls.depth_text().trimmed()));
  if (Status s = preview.load_picture(picture); !s) return s;
  if (output.shaping.any())
    if (Status s = shape_preview(preview, output.shaping, compress); !s) return s;
  const int width = preview.width();
  const int height = preview.height();
  if (width > pic::max_side || height > pic::max_side)
    return Status::failure(
        QStringLiteral("a picture of %1 x %2 pixels is larger than %3 x %3").arg(width).arg(height).arg(pic::max_side),
        QStringLiteral("图片 %1 x %2 像素，超过 %3 x %3。").arg(width).arg(height).arg(pic::max_side));
  // The reader takes pictures up to this size; larger ones are refused before any work.
  if (qint64(width) * height > pic::max_pixels)
    return Status::failure(
        QStringLiteral("a picture of %1 x %2 pixels has more than the %3 pixels (4096 x 4096) a picture file may hold; "
                       "scale the picture down or scan a part of it")
            .arg(width)
            .arg(height)
            .arg(pic::max_pixels),
        QStringLiteral("图片 %1 x %2 像素，超过图片文件能容纳的 %3 像素（4096 x 4096）；请缩小图片或只扫描其中一部分。")
            .arg(width)
            .arg(height)
            .arg(pic::max_pixels));

  palette.reset(int(tolerance));
  host.set_depth_overflow(false);
  host.set_progress_maximum(height);
  const QString path =
      output.binary ? output_folder + u'/' + name + QLatin1String(".bin") : pic_path(output_folder, name);
  const QByteArray array_name = name_bytes(name);

  QByteArray text;
  CompressedStats stats;
  Status encoded = compress ? encode_compressed(preview, palette, width, height, array_name, host, text, stats)
                            : encode_plain(preview, width, height, array_name, host, text, output.swap_bytes);
  if (!encoded) return encoded;
  text += "};";
  if (output.binary) text = raw_bytes(text, !compress);

  if (Status s = write_pic_file(path, text); !s) return s;

  // The compress box is read again for the form of the report.
  const bool compressed_report_form = controls.compress();
  const QString report = compressed_report_form
                             ? compressed_report(width, height, palette.colorcount(), stats.data_bytes, path)
                             : plain_report(width, height, path);
  if (summary) {
    *summary = PictureSummary{
        path, report, compressed_report_form, width, height, palette.colorcount(), stats.data_bytes, stats.overflowed};
  }
  const QString english = compressed_report_form
                              ? compressed_report_english(width, height, palette.colorcount(), stats.data_bytes, path)
                              : plain_report_english(width, height, path);
  host.report(report, english);
  return Status::success();
}

Status scanpic(PreviewImage& preview, Palette& palette, const Controls& controls, Host& host,
               const QString& output_folder, PictureSummary* summary, const PictureOutput& output) {
  host.set_scan_enabled(false);
  const double cell_width = read_whole(controls.cell_width_text());
  const double cell_height = read_whole(controls.cell_height_text());
  host.clear_output();
  const Status outcome = controls.text_mode()
                             ? scan_glyphs(preview, controls, host, cell_width, cell_height)
                             : scan_picture(preview, palette, controls, host, output_folder, summary, output);
  host.set_scan_enabled(true);
  return outcome;
}

}  // namespace fontcore
