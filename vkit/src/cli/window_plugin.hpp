// The live window's plug-in, loaded the first time a run asks for the window: a run without
// --window never maps Qt or its GL libraries. It lies where the build and the installed kit put
// it, relative to the program (KIT_WINDOW_PLUGIN: bin/../lib/tarnwick/plugins/vkit-window.so).
#pragma once

#include "vkit/window/plugin.hpp"

namespace vkit {

// The plug-in's entry table; throws LoadError, saying what to do, when it cannot be loaded.
const window::PluginEntry& load_window_plugin();

}  // namespace vkit
