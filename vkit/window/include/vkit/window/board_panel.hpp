// The live window as the board: beside the glass, the board's buttons to click (or to hold with
// their keyboard shortcuts), its LEDs, and a serial console on USART1 that shows what the
// firmware sends and takes typed lines; the mouse on the glass is the touch controller's pen.
// Everything a person does is posted to the run (LiveRun::inputs) and happens on the board's
// thread at the virtual time the run has reached.
#pragma once

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "run/live_run.hpp"
#include "vkit/parts.hpp"
#include "vkit/serial_line.hpp"

class QMainWindow;

namespace vkit::window {

class PanelView;

// USART1's other end in the window: what the firmware sends, and the lines typed.
class WindowConsole final : public SerialLine {
 public:
  void sent(uint16_t data, uint64_t end_cycle) override;
  size_t take(uint8_t* out, size_t max) override;
  bool more() const override { return true; }
  bool waits_for_reader() const override { return true; }
  // From the window's thread.
  void type(const std::string& text);
  std::string received();

 private:
  std::mutex mutex_;
  std::string out_, in_;
};

class BoardPanel : public QWidget {
  Q_OBJECT
 public:
  // A click is a press and a release at once: the release comes no sooner than this long after
  // the press in virtual time, so that a firmware polling its key or its pen sees it.
  static constexpr uint64_t kShortestPressNs = 50'000'000;

  // Made before the run starts: it looks at the board's parts and, when nothing else is on
  // USART1, puts its console there.
  BoardPanel(LiveRun& loop, PanelView* view, QWidget* parent = nullptr);
  ~BoardPanel() override;

  // For tests: the widgets by what they are for.
  QPushButton* button(const std::string& id) const;
  QLabel* led(const std::string& id) const;
  QPlainTextEdit* console_output() const { return output_; }
  QLineEdit* console_input() const { return input_; }

 public Q_SLOTS:
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Key {
    Button* part;
    QPushButton* widget;
    QKeySequence shortcut;
    std::unique_ptr<uint64_t> down_ns;  // when the press reached the board (its thread only)
  };
  struct Light {
    const Led* part;
    QLabel* widget;
    // Shared with the LED's observer, which outlives the window on the board.
    std::shared_ptr<std::atomic<bool>> lit;
    bool shown = false;
  };
  void set_pressed(Key& k, bool pressed);
  void show_light(Light& l, bool lit);
  void send_line();
  // `act` on the board's thread once kShortestPressNs have passed since *down_ns.
  void post_release(const uint64_t* down_ns, std::function<void()> act);
  bool pen(QEvent* event);

  LiveRun& loop_;
  PanelView* view_;
  std::vector<Key> keys_;
  std::vector<Light> lights_;
  TouchScreen* touch_ = nullptr;
  bool pen_down_ = false;
  uint64_t pen_down_ns_ = 0;  // the board's thread only
  WindowConsole console_;
  bool console_connected_ = false;
  QPlainTextEdit* output_ = nullptr;
  QLineEdit* input_ = nullptr;
  QTimer timer_;
};

// Puts a BoardPanel beside the glass of `window` (a RunWindow) for the run `loop`.
BoardPanel* attach_board_panel(QMainWindow& window, LiveRun& loop);

}  // namespace vkit::window
