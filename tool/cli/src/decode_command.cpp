#include <QBuffer>

#include "fontcore/file_write.hpp"
#include "fontcore/output_target.hpp"
#include "fontcore/pic_reader.hpp"

#include "commands.hpp"

namespace fontcli {

CLI::App* add_decode_command(CLI::App& app, DecodeOptions& o) {
  CLI::App* cmd = app.add_subcommand("decode",
                                     "Check a .pic file (plain or compressed), or a raw .bin file, and turn it back "
                                     "into a picture; prints width, height, kind and palette size, or the first "
                                     "fault found");
  cmd->add_option("FILE", o.file, "The .pic file, or the .bin file of --format bin")->required();
  cmd->add_option("--format", o.format,
                  "c: a C array (.pic); bin: the raw bytes of font picture --format bin (default: bin for a "
                  "name ending in .bin, else c)")
      ->check(CLI::IsMember({"c", "bin"}));
  cmd->add_flag("--compressed", o.compressed,
                "A raw file written with --compress (its header gives the size); without it a raw file is plain "
                "RGB565, two bytes a pixel, low byte first");
  cmd->add_option("--png", o.png, "Write the decoded picture to this PNG file");
  cmd->add_option("--width", o.width,
                  "Width of a plain array or plain raw file, which carry no size: the report's first figure "
                  "(default: one row)")
      ->check(CLI::Range(1, 65535));
  cmd->add_flag("--swap-bytes", o.swap_bytes, "A plain array written with --swap-bytes: each value's bytes exchanged");
  return cmd;
}

void run_decode(const DecodeOptions& o) {
  const QString path = QString::fromStdString(o.file);
  // The PNG is checked before the file is read; it must not be the file itself.
  if (!o.png.empty())
    if (fontcore::Status s = fontcore::check_output(QString::fromStdString(o.png), {path}); !s) fail(s.message());
  const std::optional<int> width = o.width > 0 ? std::optional<int>(o.width) : std::nullopt;
  const bool raw = o.format.empty() ? path.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) : o.format == "bin";
  if (o.compressed && !raw)
    fail_usage(QStringLiteral("--compressed is for a raw file (--format bin); a .pic says its kind itself"));
  if (o.compressed && width)
    fail_usage(QStringLiteral("--width is for a plain picture; a compressed one's header gives its size"));
  fontcore::DecodeResult result =
      raw ? fontcore::decode_raw_file(path, o.compressed, width) : fontcore::decode_pic_file(path, width);
  if (!result.picture)
    fail(result.error.line > 0 || result.error.byte >= 0 ? path + QStringLiteral(": ") + result.error.text()
                                                         : result.error.text());
  fontcore::DecodedPicture& picture = *result.picture;
  if (o.swap_bytes) {
    if (picture.kind != fontcore::DecodedPicture::Kind::Plain)
      fail_usage(QStringLiteral("--swap-bytes is for a plain array; %1 is compressed").arg(path));
    for (quint16& v : picture.pixels) v = quint16((v << 8) | (v >> 8));
  }
  print(QStringLiteral("width %1, height %2, kind %3, palette %4\n")
            .arg(picture.width)
            .arg(picture.height)
            .arg(picture.kind_name())
            .arg(picture.palette.size()));
  if (o.png.empty()) return;
  const QString png = QString::fromStdString(o.png);
  const QImage image = picture.to_image();
  if (image.isNull() && picture.pixels.empty()) fail(QStringLiteral("the picture is empty; %1 not written").arg(png));
  if (image.isNull())
    fail(QStringLiteral("not enough memory for an image of %1 x %2 pixels; %3 not written")
             .arg(picture.width)
             .arg(picture.height)
             .arg(png));
  // Encoded in memory first, so that the file is written in one piece or not at all.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
    fail(QStringLiteral("cannot encode the picture as PNG; %1 not written").arg(png));
  if (fontcore::Status s = fontcore::write_file_replacing(png, bytes); !s) fail(s.message());
}

}  // namespace fontcli
