#include "cli/window_plugin.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "vkit/error.hpp"

namespace vkit {

namespace {

std::string plugin_path() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw LoadError("--window cannot find the program's own folder (/proc/self/exe: " + error.message() + ")");
  return (program.parent_path() / KIT_WINDOW_PLUGIN).lexically_normal().string();
}

[[noreturn]] void fail(const std::string& path, std::string_view why) {
  std::string message = "--window cannot load the window's plug-in ";
  message += path;
  message += " (";
  message += why;
  message += "); reinstall or rebuild the kit, or run without --window";
  throw LoadError(message);
}

}  // namespace

const window::PluginEntry& load_window_plugin() {
  static const window::PluginEntry* loaded = nullptr;
  if (loaded) return *loaded;
  const std::string path = plugin_path();
  // Never unloaded: Qt keeps threads and handlers of its own until the program ends.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) fail(path, ::dlerror());
  using EntryFunction = const window::PluginEntry* (*)();
  auto entry = reinterpret_cast<EntryFunction>(::dlsym(library, "vkit_window_plugin_entry"));
  if (!entry) fail(path, "it has no vkit_window_plugin_entry");
  const window::PluginEntry* table = entry();
  if (std::string_view(table->version) != KIT_VERSION) {
    std::string why = "it is of version ";
    why += table->version;
    why += ", the program of " KIT_VERSION;
    fail(path, why);
  }
  loaded = table;
  return *loaded;
}

}  // namespace vkit
