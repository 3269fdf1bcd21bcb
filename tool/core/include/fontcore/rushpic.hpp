#pragma once

#include "fontcore/controls.hpp"
#include "fontcore/host.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/status.hpp"

namespace fontcore {

/// Redraws the preview from the controls.
///
/// Text mode: reads the run; clears the image; sets its size to n x cell width by cell height
/// (cell sizes as read, not rounded; pixel sizes and positions snap half-to-even); yields
/// once (host.yield()); reads the offsets (rounded) and then, for each character i = 1..n,
/// draws the red column at x = i x cell width over the image height and the i-th character
/// with the top-left corner of its font cell at ((i - 1) x cell width + X, Y). The cell width
/// is read again for each i and the height taken from the image; the characters come from the
/// run read at the start. A redraw started during the yield runs to its end before this one
/// goes on.
///
/// Picture mode: only sets the preview size to cell width x cell height.
///
/// Refused with a message (preview unchanged): a cell size below 0, a preview above
/// PreviewImage's limits. A cancel during the yield stops before drawing.
Status rushpic(PreviewImage& preview, const Controls& controls, Host& host);

}  // namespace fontcore

namespace fontcore {

/// rushpic for scripted use (the command line): the same preview that rushpic gives when the
/// controls do not change meanwhile, without the yield. In text mode the run is cut into
/// `threads` parts (0: up to four), each drawn by its own thread on its own columns of the
/// preview, and the columns where two parts' characters may meet are drawn again afterwards
/// with every step touching them, in the run's order; when a character reaches too far from
/// its cell for that (a very wide glyph) the run is drawn one character after the other
/// instead, so the result is always exactly rushpic's.
Status rushpic_batch(PreviewImage& preview, const Controls& controls, int threads = 0);

}  // namespace fontcore
