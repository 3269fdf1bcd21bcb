#include "fontcore/picture_file.hpp"

#include <algorithm>

#include <QList>
#include <QStringList>
#include <QLocale>

#include "fontcore/file_write.hpp"
#include "fontcore/pic_format.hpp"

namespace fontcore {

namespace {

/// A character as a message shows it: itself in quotes, or its code when it is invisible.
QString shown(char32_t c) {
  if (c >= 0x20 && c != 0x7F && c != 0xFFFD && QChar::isPrint(c)) return u'"' + QString::fromUcs4(&c, 1) + u'"';
  return QStringLiteral("U+%1").arg(QString::number(quint32(c), 16).toUpper().rightJustified(4, u'0'));
}

/// The same in a Chinese sentence: in Chinese quotes, or its code.
QString shown_zh(char32_t c) {
  const QString english = shown(c);
  return english.startsWith(u'"') ? u'“' + english.mid(1, english.size() - 2) + u'”' : english;
}

bool starts_identifier(char32_t c) {
  return c == U'_' || (c < 0x80 ? ((c | 0x20) >= U'a' && (c | 0x20) <= U'z') : QChar::isLetter(c));
}

bool continues_identifier(char32_t c) {
  if (c < 0x80) return starts_identifier(c) || (c >= U'0' && c <= U'9');
  if (QChar::isLetterOrNumber(c)) return true;
  const QChar::Category k = QChar::category(c);
  return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Punctuation_Connector;
}

/// The keywords of C (to C23) and C++ (to C++20, alternative tokens included): an array of such a
/// name does not compile in the firmware's sources.
bool is_keyword(const QString& name) {
  static const QStringList keywords = {"_Alignas",
                                       "_Alignof",
                                       "_Atomic",
                                       "_BitInt",
                                       "_Bool",
                                       "_Complex",
                                       "_Decimal128",
                                       "_Decimal32",
                                       "_Decimal64",
                                       "_Generic",
                                       "_Imaginary",
                                       "_Noreturn",
                                       "_Static_assert",
                                       "_Thread_local",
                                       "alignas",
                                       "alignof",
                                       "and",
                                       "and_eq",
                                       "asm",
                                       "auto",
                                       "bitand",
                                       "bitor",
                                       "bool",
                                       "break",
                                       "case",
                                       "catch",
                                       "char",
                                       "char16_t",
                                       "char32_t",
                                       "char8_t",
                                       "class",
                                       "co_await",
                                       "co_return",
                                       "co_yield",
                                       "compl",
                                       "concept",
                                       "const",
                                       "const_cast",
                                       "consteval",
                                       "constexpr",
                                       "constinit",
                                       "continue",
                                       "decltype",
                                       "default",
                                       "delete",
                                       "do",
                                       "double",
                                       "dynamic_cast",
                                       "else",
                                       "enum",
                                       "explicit",
                                       "export",
                                       "extern",
                                       "false",
                                       "float",
                                       "for",
                                       "friend",
                                       "goto",
                                       "if",
                                       "inline",
                                       "int",
                                       "long",
                                       "mutable",
                                       "namespace",
                                       "new",
                                       "noexcept",
                                       "not",
                                       "not_eq",
                                       "nullptr",
                                       "operator",
                                       "or",
                                       "or_eq",
                                       "private",
                                       "protected",
                                       "public",
                                       "register",
                                       "reinterpret_cast",
                                       "requires",
                                       "restrict",
                                       "return",
                                       "short",
                                       "signed",
                                       "sizeof",
                                       "static",
                                       "static_assert",
                                       "static_cast",
                                       "struct",
                                       "switch",
                                       "template",
                                       "this",
                                       "thread_local",
                                       "throw",
                                       "true",
                                       "try",
                                       "typedef",
                                       "typeid",
                                       "typename",
                                       "typeof",
                                       "typeof_unqual",
                                       "union",
                                       "unsigned",
                                       "using",
                                       "virtual",
                                       "void",
                                       "volatile",
                                       "wchar_t",
                                       "while",
                                       "xor",
                                       "xor_eq"};
  return keywords.contains(name);
}

}  // namespace

Status check_output_name(const QString& name) {
  if (name.isEmpty())
    return Status::failure(QStringLiteral("the output name is empty; it names the array and its file, for example "
                                          "pic001"),
                           QStringLiteral("生成文件名是空的；它是数组名，也是文件名，例如 pic001。"));
  const qsizetype bytes = name_bytes(name).size();
  if (bytes > pic::max_name_bytes)
    return Status::failure(QStringLiteral("the output name is %1 bytes long; at most %2 (NAME.pic must be a file "
                                          "name)")
                               .arg(bytes)
                               .arg(pic::max_name_bytes),
                           QStringLiteral("生成文件名长 %1 字节，最多 %2 字节。").arg(bytes).arg(pic::max_name_bytes));
  const QList<uint> text = name.toUcs4();
  const bool visible =
      std::all_of(text.begin(), text.end(), [](uint c) { return c >= 0x20 && c != 0x7F && c != 0xFFFD; });
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char32_t c = char32_t(text[i]);
    if (i == 0 ? starts_identifier(c) : continues_identifier(c)) continue;
    const QString quoted = visible ? QStringLiteral(" \"%1\"").arg(name) : QString();
    const bool digit = i == 0 && c >= U'0' && c <= U'9';
    const QString why = digit ? QStringLiteral("it starts with a digit")
                              : QStringLiteral("%1 is not a letter, digit or \"_\"").arg(shown(c));
    const QString zh =
        digit ? QStringLiteral("生成文件名%1以数字开头，不是 C 标识符。").arg(visible ? u'“' + name + u'”' : QString())
              : QStringLiteral("生成文件名%1不是 C 标识符：%2不能用在名字里（只能用字母、数字和“_”）。")
                    .arg(visible ? u'“' + name + u'”' : QString(), shown_zh(c));
    return Status::failure(QStringLiteral("the output name%1 is not a C identifier: %2").arg(quoted, why), zh);
  }
  if (is_keyword(name))
    return Status::failure(
        QStringLiteral("the output name \"%1\" is a keyword of C or C++, so it cannot name the array; give another "
                       "name")
            .arg(name),
        QStringLiteral("生成文件名“%1”是 C 或 C++ 的关键字，不能作数组名；请换一个名字。").arg(name));
  return Status::success();
}

QString identifier_from(const QString& name) {
  QString out;
  const QList<uint> text = name.toUcs4();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char32_t c = char32_t(text[i]);
    if (i == 0 && c >= U'0' && c <= U'9') out += u'_';
    if (i == 0 ? starts_identifier(c) || (c >= U'0' && c <= U'9') : continues_identifier(c))
      out += QString::fromUcs4(&c, 1);
    else
      out += u'_';
  }
  while (name_bytes(out).size() > pic::max_name_bytes) out.chop(out.back().isLowSurrogate() ? 2 : 1);
  if (is_keyword(out)) out += u'_';  // a picture called int.png gives the array int_
  return out;
}

QString pic_path(const QString& folder, const QString& name) {
  return folder + u'/' + name + QLatin1String(".pic");
}

QByteArray name_bytes(const QString& name) {
  return name.toUtf8();
}

Status write_pic_file(const QString& path, const QByteArray& content) {
  return write_file_replacing(path, content);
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

QString plain_report_english(int width, int height, const QString& path) {
  const qint64 raw = qint64(width) * height * 2;
  return QStringLiteral("Size %1 x %2, %3 bytes (plain RGB565).\r\n\r\nWritten to %4")
      .arg(width)
      .arg(height)
      .arg(raw)
      .arg(path);
}

QString compressed_report_english(int width, int height, int palette_size, qint64 data_bytes, const QString& path) {
  const qint64 raw = qint64(width) * height * 2;
  const qint64 total = 5 + 2 * qint64(palette_size) + data_bytes;
  return QStringLiteral(
             "Size %1 x %2, colour table of %3 colours, compression ratio %4 (%5 bytes plain), %6 bytes."
             "\r\n\r\nWritten to %7")
      .arg(width)
      .arg(height)
      .arg(palette_size)
      .arg(ratio_text(raw, total))
      .arg(raw)
      .arg(total)
      .arg(path);
}

}  // namespace fontcore
