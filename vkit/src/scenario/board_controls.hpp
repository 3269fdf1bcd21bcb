// The scenario steps' hold on a board's parts (Board::parts(), by their ids in its
// description): buttons pressed and released, a touch controller's pen, a panel's picture.
#pragma once

#include "scenario/scenario_runner.hpp"

namespace vkit {
class Board;
}

namespace vkit::scenario {

class BoardControls final : public PartControls {
 public:
  explicit BoardControls(Board& board) : board_(board) {}
  void set_pressed(const std::string& id, bool pressed) override;
  void touch(const std::string& id, int x, int y) override;
  void release(const std::string& id) override;
  Image screen(const std::string& id) const override;

 private:
  template <class Kind>
  Kind& part(const std::string& id) const;
  Board& board_;
};

}  // namespace vkit::scenario
