#include "cpu/capstone_calls.hpp"

#include "cpu/capstone_ahead.hpp"

#include <dlfcn.h>

#include <future>
#include <mutex>
#include <string>

#include "vkit/error.hpp"

namespace vkit::capstone {

namespace {

[[noreturn]] void fail(const char* why) {
  std::string message = "the instruction decoder (Capstone, " KIT_CAPSTONE_LIBRARY ") cannot be loaded: ";
  message += why;
  message += "; install Debian's package " KIT_CAPSTONE_PACKAGE;
  throw RunError(message);
}

template <typename F>
void look_up(void* library, const char* name, F& to) {
  void* found = ::dlsym(library, name);
  if (!found) fail(::dlerror());
  to = reinterpret_cast<F>(found);
}

Calls load() {
  // Never unloaded: decoders live as long as the boards that own them.
  void* library = ::dlopen(KIT_CAPSTONE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) fail(::dlerror());
  Calls c{};
  look_up(library, "cs_open", c.open);
  look_up(library, "cs_option", c.option);
  look_up(library, "cs_malloc", c.malloc);
  look_up(library, "cs_free", c.free);
  look_up(library, "cs_close", c.close);
  look_up(library, "cs_disasm_iter", c.disasm_iter);
  return c;
}

std::mutex started_guard;
std::shared_future<Calls> started;  // the one load, once begun

std::shared_future<Calls> start(std::launch how) {
  const std::lock_guard lock(started_guard);
  if (!started.valid()) started = std::async(how, load).share();
  return started;
}

}  // namespace

const Calls& calls() {
  // A load not begun ahead runs here; a failure throws again at the next call.
  static const Calls loaded = start(std::launch::deferred).get();
  return loaded;
}

void load_ahead() {
  start(std::launch::async);
}

}  // namespace vkit::capstone
