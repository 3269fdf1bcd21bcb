#include "vkit/window/plugin.hpp"

#include "vkit/window/live_window.hpp"

extern "C" const vkit::window::PluginEntry* vkit_window_plugin_entry() {
  static const vkit::window::PluginEntry entry{KIT_VERSION, &vkit::window::why_no_display,
                                               &vkit::window::run_in_window};
  return &entry;
}
