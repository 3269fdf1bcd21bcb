#include "vkit/window/live_window.hpp"

#include <QApplication>

#include <cstdlib>
#include <exception>
#include <thread>

#include "vkit/window/run_window.hpp"

namespace vkit::window {

std::string why_no_display() {
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return "";
  return "--window needs a display and neither DISPLAY nor WAYLAND_DISPLAY is set; run it on a desktop (or set "
         "QT_QPA_PLATFORM=offscreen)";
}

LiveRun::End run_in_window(LiveRun& loop, int zoom, const std::string& title) {
  static int argc = 1;
  static char name[] = "vkit";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  RunWindow window(loop, zoom, QString::fromStdString(title));
  window.show();
  LiveRun::End end;
  std::exception_ptr error;  // an output failing during the run, for the command line
  std::thread runner([&] {
    try {
      end = loop.run();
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
