#pragma once

namespace fontcli {

/// Runs one headless subcommand of `font` (glyphs, picture, decode) on Qt's offscreen
/// platform and returns the process exit code: 0 on success, non-zero after one line on
/// stderr otherwise. `--help` works on every level.
int run(int argc, char** argv);

}  // namespace fontcli
