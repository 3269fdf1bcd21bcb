// The live window as a plug-in: the vkit program loads vkit-window.so (Qt and all) only when a
// run asks for the window, and reaches it through this one table. The plug-in's undefined
// symbols (LiveRun, the PNG writer) are the program's own, which it exports for them.
#pragma once

#include <string>

#include "run/live_run.hpp"

namespace vkit::window {

struct PluginEntry {
  const char* version;  // KIT_VERSION of the build that made the plug-in
  std::string (*why_no_display)();
  LiveRun::End (*run_in_window)(LiveRun& loop, int zoom, const std::string& title);
};

}  // namespace vkit::window

// The one symbol the program looks up.
extern "C" const vkit::window::PluginEntry* vkit_window_plugin_entry();
