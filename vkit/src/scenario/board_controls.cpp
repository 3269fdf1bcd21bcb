#include "scenario/board_controls.hpp"

#include "board/board.hpp"
#include "vkit/error.hpp"
#include "vkit/parts.hpp"

namespace vkit::scenario {

// The reader has checked every id and type against the same description: a miss here is the
// kit's own mistake.
template <class Kind>
Kind& BoardControls::part(const std::string& id) const {
  auto* p = dynamic_cast<Kind*>(board_.parts().find(id));
  if (!p) throw RunError("the board has no part '" + id + "' of the kind the step needs");
  return *p;
}

void BoardControls::set_pressed(const std::string& id, bool pressed) {
  part<Button>(id).set_pressed(pressed);
}

void BoardControls::touch(const std::string& id, int x, int y) {
  part<TouchScreen>(id).touch(x, y);
}

void BoardControls::release(const std::string& id) {
  part<TouchScreen>(id).lift();
}

Image BoardControls::screen(const std::string& id) const {
  return part<PanelPart>(id).panel().visible();
}

}  // namespace vkit::scenario
