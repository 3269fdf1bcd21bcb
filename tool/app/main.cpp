// `font`: a subcommand runs headless; no arguments opens the window when it is built.
#include <cstdio>
#include <cstdlib>

#include <QByteArray>

#include "fontcli/run_cli.hpp"
#ifdef FONT_HAS_WINDOW
#include "fontgui/run_window.hpp"
#endif

int main(int argc, char** argv) {
  if (argc > 1) return fontcli::run(argc, argv);
#ifdef FONT_HAS_WINDOW
  // Without a display the window would open nowhere and never end: say so instead.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fputs(
        "font: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
        "unset); run it in a desktop session, under xvfb-run, or use a subcommand "
        "(see \"font --help\")\n",
        stderr);
    return 1;
  }
  return fontgui::run_window(argc, argv);
#else
  std::fputs(
      "font: the window is not built in this configuration; see \"font --help\" for "
      "the glyphs, picture and decode commands\n",
      stderr);
  return 1;
#endif
}
