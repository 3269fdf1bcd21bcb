#include "fontcli/run_cli.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "fontcore/input_file.hpp"

#include "commands.hpp"

namespace fontcli {

namespace {

void print_error(const std::string& message) {
  std::fprintf(stderr, "font: %s\n", message.c_str());
}

/// Qt's own chatter about the headless session (no runtime folder and the like) is noise on
/// a command line, and so are the picture libraries' lines about a file ("libpng error: ..."):
/// the command's own line already says that the picture cannot be loaded and why. Real
/// warnings still go through.
void quiet_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QLatin1String("QStandardPaths:")) ||
      message.startsWith(QLatin1String("libpng ")))
    return;
  std::fprintf(stderr, "font: qt: %s\n", message.toUtf8().constData());
}

/// The first argument when it names no command and is no option, else empty.
std::string unknown_command(int argc, char** argv, const std::vector<CLI::App*>& commands) {
  if (argc < 2 || argv[1][0] == '-') return {};
  for (const CLI::App* c : commands)
    if (c->get_name() == argv[1]) return {};
  return argv[1];
}

int run_command(CLI::App* glyphs_cmd, const GlyphsOptions& glyphs, CLI::App* picture_cmd, const PictureOptions& picture,
                CLI::App* decode_cmd, const DecodeOptions& decode, char* argv0) {
  // Headless: no display is needed or used.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(quiet_messages);
  int qt_argc = 1;
  char* qt_argv[] = {argv0, nullptr};
  QGuiApplication qt(qt_argc, qt_argv);
  if (glyphs_cmd->parsed())
    run_glyphs(glyphs);
  else if (picture_cmd->parsed())
    run_picture(picture);
  else if (decode_cmd->parsed())
    run_decode(decode);
  return kSuccess;
}

/// Prints the help or version text CLI11 has for `e`; a full or closed standard output is a
/// failure, not the success the text would claim.
int print_help(const CLI::App& app, const CLI::Error& e) {
  errno = 0;
  const int code = app.exit(e);
  std::cout.flush();
  const bool written = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (written) return code;
  const int error = errno;
  print_error("cannot write to standard output: " +
              (error ? fontcore::system_error_text(error).toStdString() : std::string("write failed")));
  return kFailed;
}

}  // namespace

int run(int argc, char** argv) {
  // The name it was started by: font in the build, tarnwick-font where a package installed it.
  std::string program = argc > 0 && argv[0][0] != '\0' ? argv[0] : "font";
  program = program.substr(program.find_last_of('/') + 1);
  if (program.empty()) program = "font";
  CLI::App app(program +
                   ": glyph lines and picture arrays for the kit's firmware.\nWithout "
                   "arguments it opens the window.",
               program);
  app.require_subcommand(1);
  app.set_version_flag("--version", program + " " KIT_VERSION);
  GlyphsOptions glyphs;
  PictureOptions picture;
  DecodeOptions decode;
  CLI::App* glyphs_cmd = add_glyphs_command(app, glyphs);
  CLI::App* picture_cmd = add_picture_command(app, picture);
  CLI::App* decode_cmd = add_decode_command(app, decode);

  if (const std::string name = unknown_command(argc, argv, {glyphs_cmd, picture_cmd, decode_cmd}); !name.empty()) {
    print_error("unknown command \"" + name + "\"; the commands are glyphs, picture and decode (see font --help)");
    return kBadUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return print_help(app, e);
  } catch (const CLI::CallForAllHelp& e) {
    return print_help(app, e);
  } catch (const CLI::CallForVersion& e) {
    return print_help(app, e);
  } catch (const CLI::ParseError& e) {
    print_error(e.what());
    return kBadUsage;
  }
  picture.name_given = picture_cmd->count("--name") > 0;
  glyphs.chars_given = glyphs_cmd->count("--chars") > 0;
  picture.out_dir_given = picture_cmd->count("--out-dir") > 0;
  picture.depth_given = picture_cmd->count("--depth") > 0;

  // Every failure ends here with one line: the command's own, or what escaped it.
  try {
    return run_command(glyphs_cmd, glyphs, picture_cmd, picture, decode_cmd, decode, argv[0]);
  } catch (const CommandError& e) {
    print_error(e.message);
    return e.code;
  } catch (const std::bad_alloc&) {
    print_error("out of memory; nothing was written (try a smaller picture or run)");
  } catch (const std::exception& e) {
    print_error(std::string("unexpected failure: ") + e.what() + "; nothing was written");
  } catch (...) {
    print_error("unexpected failure; nothing was written");
  }
  return kFailed;
}

}  // namespace fontcli
