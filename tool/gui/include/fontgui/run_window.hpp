#pragma once

namespace fontgui {

// Opens the generator's window and runs the event loop until it is closed.
// Returns the application's exit code.
int run_window(int argc, char** argv);

}  // namespace fontgui
