// The run drawn in parts on several threads gives the preview that drawing one character after
// the other gives, pixel for pixel, and takes the parallel way for the runs the command line
// draws (it never falls back to the drawing one by one there).
#include <gtest/gtest.h>

#include "fontcore/controls.hpp"
#include "fontcore/rushpic.hpp"
#include "helpers.hpp"
#include "text_preview.hpp"

using namespace fontcore;
using testing_support::RecordingHost;

namespace {

/// 6763 ideographs from U+4E00 on and ASCII 0x20-0x7E: the size and mix of GB2312's hanzi with
/// the English characters.
QString hanzi_and_ascii() {
  QString run;
  for (char16_t c = 0x4E00; run.size() < 6763; ++c) run += QChar(c);
  for (char16_t c = 0x20; c <= 0x7E; ++c) run += QChar(c);
  return run;
}

QString first(int count) {
  return hanzi_and_ascii().first(count);
}

}  // namespace

TEST(ParallelText, SameAsDrawingOneByOne) {
  const struct {
    const char* family;
    double points;
    bool italic;
    const char* w;
    const char* h;
    const char* x;
    const char* y;
    QString run;
    int bits;
    int threads;
  } cases[] = {
      // The benchmark's run: shades at every separator column and where neighbours touch.
      {"Unifont", 12, false, "16", "16", "0", "0", hanzi_and_ascii(), 4, 4},
      {"Unifont", 12, false, "16", "16", "0", "0", hanzi_and_ascii(), 1, 4},
      {"Unifont", 12, false, "16", "16", "0", "0", first(900), 2, 3},
      {"Unifont", 12, false, "16", "16", "0", "0", first(900), 8, 7},
      // Shades reaching into the neighbours' cells, offsets either way.
      {"WenQuanYi Zen Hei", 18, false, "24", "24", "-5", "-3", first(700), 8, 4},
      {"DejaVu Sans", 12, true, "6", "16", "-1", "2", first(6763 + 95).right(95).repeated(6), 4, 5},
      // Cells narrower than a glyph: one part's characters reach over the next part's columns.
      {"Unifont", 12, false, "0.3", "16", "0", "0", first(600), 4, 4},
      {"Unifont", 12, false, "0", "16", "3", "0", first(400), 4, 3},
      // Characters far outside the preview on the left and through its right edge.
      {"Unifont", 12, false, "16", "16", "-150", "0", first(500), 4, 4},
      {"Unifont", 12, false, "2", "16", "40", "0", first(500), 2, 4},
  };
  for (const auto& c : cases) {
    FixedControls ctl;
    ctl.font_ = FontChoice{QString::fromUtf8(c.family), c.points, false, c.italic, Hinting::Default, c.bits};
    ctl.cell_width_ = QString::fromLatin1(c.w);
    ctl.cell_height_ = QString::fromLatin1(c.h);
    ctl.x_offset_ = QString::fromLatin1(c.x);
    ctl.y_offset_ = QString::fromLatin1(c.y);
    ctl.run_ = c.run;
    const QString what =
        QStringLiteral("%1 cell %2 offset %3,%4 bits %5 threads %6, %7 characters")
            .arg(QString::fromUtf8(c.family), QLatin1String(c.w), QLatin1String(c.x), QLatin1String(c.y))
            .arg(c.bits)
            .arg(c.threads)
            .arg(c.run.size());
    PreviewImage one, parts;
    RecordingHost host;
    ASSERT_TRUE(rushpic(one, ctl, host)) << what.toStdString();
    detail::TextRun text;
    ASSERT_TRUE(detail::begin_text_redraw(parts, ctl, text)) << what.toStdString();
    EXPECT_TRUE(detail::draw_run_parallel(parts, text.run, ctl, c.threads)) << what.toStdString();
    ASSERT_EQ(one.width(), parts.width()) << what.toStdString();
    qint64 differ = 0;
    for (int y = 0; y < one.height(); ++y)
      for (int x = 0; x < one.width(); ++x) differ += one.pixel(x, y) != parts.pixel(x, y);
    EXPECT_EQ(differ, 0) << what.toStdString();
  }
}
