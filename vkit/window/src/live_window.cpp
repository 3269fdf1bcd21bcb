#include "vkit/window/live_window.hpp"

#include <QApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>

#include "vkit/window/board_panel.hpp"
#include "vkit/window/run_window.hpp"

namespace vkit::window {

namespace {
constexpr int kFrameHeight = 90;  // a title bar, the two status lines and the frame, about
}  // namespace

std::string why_no_display() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  // Qt ends the program when its X connection fails, so the display is tried first, as Qt's X
  // platform would connect to it.
  if ((!platform || std::string_view(platform).substr(0, 3) == "xcb") && display) {
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    const int error = xcb_connection_has_error(x);
    xcb_disconnect(x);
    if (error == 0) return "";
    return std::string("--window cannot reach the display DISPLAY=") + display +
           " (no X server answers there, or it refused the connection); start the desktop's X server or give "
           "DISPLAY another display (or set QT_QPA_PLATFORM=offscreen)";
  }
  if (platform || display || std::getenv("WAYLAND_DISPLAY")) return "";
  return "--window needs a display and neither DISPLAY nor WAYLAND_DISPLAY is set; run it on a desktop (or set "
         "QT_QPA_PLATFORM=offscreen)";
}

LiveRun::End run_in_window(LiveRun& loop, int zoom, const std::string& title) {
  static int argc = 1;
  static char name[] = "vkit";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  // The whole window on the screen: the zoom comes down until the panel, with the status lines
  // and a title bar below and above it, fits the screen's free area.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    const int asked = zoom;
    while (zoom > 1 && (240 * zoom > free.width() || 320 * zoom + kFrameHeight > free.height())) --zoom;
    if (zoom != asked) {
      std::printf("vkit: --zoom %d does not fit the screen's %d x %d free pixels; the window shows zoom %d\n", asked,
                  free.width(), free.height(), zoom);
      std::fflush(stdout);
    }
  }
  RunWindow window(loop, zoom, QString::fromStdString(title));
  attach_board_panel(window, loop);
  window.show();
  LiveRun::End end;
  std::exception_ptr error;  // an output failing during the run, for the command line
  std::thread runner([&] {
    try {
      end = loop.run();
      // The summary waits for the window; the terminal hears at once that the run is over.
      if (end.why != LiveRun::kWindowClosed) {
        std::printf("vkit: the run has ended (%s) after %.3f s of virtual time; close the window for the summary\n",
                    end.why.c_str(), static_cast<double>(loop.snapshot().ns) * 1e-9);
        std::fflush(stdout);
      }
    } catch (...) {
      error = std::current_exception();
    }
  });
  app.exec();
  loop.quit();
  runner.join();
  if (error) std::rethrow_exception(error);
  return end;
}

}  // namespace vkit::window
