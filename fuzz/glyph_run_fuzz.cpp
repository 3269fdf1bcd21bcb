// The reader of a character run (a --chars-file or --chars argument): malformed UTF-8 is found
// exactly where Qt's own decoder finds an error, and a run that is read keeps every character
// but the line ends.
#include <cstddef>
#include <cstdint>

#include <QStringDecoder>

#include "fontcore/char_run.hpp"
#include "fontcore/glyph_scan.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString qt = decoder(bytes);
  const bool malformed = fontcore::first_malformed_utf8(bytes) >= 0;
  FUZZ_CHECK(malformed == decoder.hasError());

  QString run;
  const fontcore::Status s = fontcore::run_from_utf8(bytes, run);
  FUZZ_CHECK(s.ok() == !malformed);
  if (!s.ok()) return 0;
  FUZZ_CHECK(!run.contains(u'\r') && !run.contains(u'\n'));
  QByteArray without_line_ends = bytes.toByteArray();
  without_line_ends.replace("\r", "").replace("\n", "");
  FUZZ_CHECK(run.toUtf8() == without_line_ends);
  const fontcore::Status limits = fontcore::GlyphScan::check(16, 16, run.size());
  FUZZ_CHECK(limits.ok() == (run.size() <= fontcore::max_run_length));
  return 0;
}
