#pragma once

#include <QFont>

namespace fontgui {

// The font of the window's captions and boxes: a CJK face, so that the Chinese captions show.
QFont interfaceFont();

// The font of the colour-code field: a narrow monospaced face in which every code up to
// "0xFFFF" fits the field's 43 pixels whole, at the same width whatever its digits.
QFont codeFont();

}  // namespace fontgui
