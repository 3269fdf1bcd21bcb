#pragma once

#include <QFont>

namespace fontgui {

// The font of the window's captions and boxes: a CJK face, so that the Chinese captions show.
QFont interfaceFont();

}  // namespace fontgui
