#pragma once

#include <QIcon>

namespace fontgui {

// The window's icon: a green dot-matrix glyph on a dark panel, drawn at the usual icon sizes.
QIcon appIcon();

}  // namespace fontgui
