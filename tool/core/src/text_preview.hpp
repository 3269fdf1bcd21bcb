#pragma once

#include <QString>

#include "fontcore/controls.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/status.hpp"

namespace fontcore::detail {

/// What a text-mode redraw reads before it resizes the preview.
struct TextRun {
  QString run;
  qint64 width = 0;   // n x cell width, snapped
  qint64 height = 0;  // cell height, snapped
};

/// The start of every text-mode redraw: reads the run and the cell size, clears the preview
/// (dropping a loaded picture) and gives it the run's size.
Status begin_text_redraw(PreviewImage& preview, const Controls& controls, TextRun& out);

/// Draws the separator lines and characters one after the other (offsets and the cell width
/// read from the controls now, the cell width again for every character).
void draw_run(PreviewImage& preview, const QString& run, const Controls& controls);

/// The same drawing spread over threads (0: up to four); false (the preview cleared again) when
/// some character reaches too far from its cell, and the caller must use draw_run.
bool draw_run_parallel(PreviewImage& preview, const QString& run, const Controls& controls, int threads);

}  // namespace fontcore::detail
