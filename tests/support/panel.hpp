// The panel as the tests see it: its size and the controller's commands, from the kit's model.
#pragma once

#include <cstdint>

#include <vkit/ili9341_commands.hpp>
#include <vkit/panel.hpp>

namespace testkit {

// Pixels across and down, portrait, as the firmware addresses them.
inline constexpr int kWidth = vkit::Ili9341::kColumns;
inline constexpr int kHeight = vkit::Ili9341::kRows;
inline constexpr uint32_t kPanelPixels = static_cast<uint32_t>(kWidth) * kHeight;

using vkit::Ili9341Command;
constexpr uint8_t code(Ili9341Command c) {
  return static_cast<uint8_t>(c);
}

}  // namespace testkit
