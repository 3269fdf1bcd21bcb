// Reads a scenario file (YAML): `name`, `version: 1`, `author`, `description` and `steps`, a
// list of steps, each one of
//   delay: 500ms
//   set-control: {part-id: s1, control: pressed, value: 1}
//   touch: {part-id: touch, x: 120, y: 200, duration: 100ms}    (or action: press|move|release)
//   write-serial: "hello\n"                                     (or {text: ..., usart: USART2})
//   wait-serial: "ready"                                        (or {text, timeout, usart})
//   expect-pin: {pin: PA8, value: 0}                            (or {part-id: led1, pin: pin, value: 1})
//   wait-pin: {pin: PB0, value: 1, timeout: 2s}
//   take-screenshot: {save-to: a.png, compare-with: ref.png, tolerance: 4, region: {x, y, width, height}}
//   expect-no-notes: {allow: [panel-serial-clock]}             (or expect-no-notes: true)
// with an optional `name` beside the step's keyword. Everything is checked here, before the run:
// an unknown step or key, a value out of range, a part the board does not have, a reference
// picture that cannot be read or does not fit is refused with its line (ScenarioError).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "scenario/scenario.hpp"
#include "scenario/yaml_fields.hpp"
#include "vkit/board_description.hpp"

namespace vkit::scenario {

// What the scenario may name of the board: its parts by id, with their type ("button",
// "led", "ili9341", "xpt2046") and the chip pins of their connections ({"pin", "PC13"}).
struct PartIndex {
  struct Part {
    std::string id, type;
    std::vector<std::pair<std::string, std::string>> pins;
  };
  std::vector<Part> parts;
  const Part* find(const std::string& id) const;
  std::vector<std::string> ids_of(const std::string& type) const;
};

// The parts of a board description, as the reader names them.
PartIndex parts_of(const BoardDescription& board);

// Reads `path` (a plain file of at most 1 MiB); throws ScenarioError whose message starts with
// "PATH:LINE: ".
Scenario read_scenario(const std::string& path, const PartIndex& board);
// The same from text; `folder` is where `compare-with` pictures are looked for.
Scenario parse_scenario(const std::string& text, const std::string& file, const std::string& folder,
                        const PartIndex& board);

// Default time-out of wait-serial and wait-pin.
inline constexpr uint64_t kDefaultTimeoutNs = 10'000'000'000ull;

}  // namespace vkit::scenario
