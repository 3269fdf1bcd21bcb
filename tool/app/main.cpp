// `font`: a subcommand runs headless; no arguments opens the window when it is built.
#include <cstdio>
#include <cstdlib>

#include <QByteArray>

#include "fontcli/run_cli.hpp"
#ifdef FONT_HAS_WINDOW
#include "fontgui/run_window.hpp"
#endif

int main(int argc, char** argv)
{
    if (argc > 1)
        return fontcli::run(argc, argv);
#ifdef FONT_HAS_WINDOW
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return fontgui::run_window(argc, argv);
#else
    std::fputs("font: the window is not built in this configuration; see \"font --help\" for "
               "the glyphs, picture and decode commands\n",
               stderr);
    return 1;
#endif
}
