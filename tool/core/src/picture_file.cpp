#include "fontcore/picture_file.hpp"

#include <QLocale>
#include <QSaveFile>

namespace fontcore {

Status check_output_name(const QString& name) {
  if (name == QLatin1String(".") || name == QLatin1String(".."))
    return Status::failure(QStringLiteral("the output name \"%1\" is not allowed").arg(name));
  if (name.contains(u'/'))
    return Status::failure(QStringLiteral("the output name \"%1\" holds a \"/\"; the file "
                                          "must stay in the output folder")
                               .arg(name));
  if (name.contains(QChar(u'\0'))) return Status::failure(QStringLiteral("the output name holds a NUL character"));
  return Status::success();
}

QString pic_path(const QString& folder, const QString& name) {
  return folder + u'/' + name + QLatin1String(".pic");
}

QByteArray name_bytes(const QString& name) {
  return name.toUtf8();
}

Status write_pic_file(const QString& path, const QByteArray& content) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  if (file.write(content) != content.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, reason));
  }
  if (!file.commit()) return Status::failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
  return Status::success();
}

QString ratio_text(qint64 raw, qint64 total) {
  if (total <= 0 || raw < 0) return QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("00");
  // Hundredths rounded half up, in exact integer arithmetic.
  const qint64 hundredths = (raw * 200 + total) / (2 * total);
  return QString::number(hundredths / 100) + QLocale().decimalPoint() +
         QStringLiteral("%1").arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

QString plain_report(int width, int height, const QString& path) {
  const qint64 raw = qint64(width) * height * 2;
  return QStringLiteral("尺寸:%1 x %2, 字节:%3\r\n\r\n输出:%4").arg(width).arg(height).arg(raw).arg(path);
}

QString compressed_report(int width, int height, int palette_size, qint64 data_bytes, const QString& path) {
  const qint64 raw = qint64(width) * height * 2;
  const qint64 total = 5 + 2 * qint64(palette_size) + data_bytes;
  return QStringLiteral("尺寸:%1 x %2, 颜色表:%3, 压缩比:%4, 字节:%5\r\n\r\n输出:%6")
      .arg(width)
      .arg(height)
      .arg(palette_size)
      .arg(ratio_text(raw, total))
      .arg(total)
      .arg(path);
}

}  // namespace fontcore
