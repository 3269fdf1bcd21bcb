#include "fontcli/run_cli.hpp"

#include <cstdio>

#include <QGuiApplication>

#include "commands.hpp"

namespace fontcli {

namespace {

void print_error(const std::string& message) {
  std::fprintf(stderr, "font: %s\n", message.c_str());
}

/// Qt's own chatter about the headless session (no runtime folder and the like) is noise on
/// a command line; real warnings still go through.
void quiet_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QLatin1String("QStandardPaths:"))) return;
  std::fprintf(stderr, "font: qt: %s\n", message.toUtf8().constData());
}

}  // namespace

int run(int argc, char** argv) {
  CLI::App app(
      "font: glyph lines and picture arrays for the kit's firmware.\nWithout "
      "arguments it opens the window.",
      "font");
  app.require_subcommand(1);
  GlyphsOptions glyphs;
  PictureOptions picture;
  DecodeOptions decode;
  CLI::App* glyphs_cmd = add_glyphs_command(app, glyphs);
  CLI::App* picture_cmd = add_picture_command(app, picture);
  CLI::App* decode_cmd = add_decode_command(app, decode);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    print_error(e.what());
    return e.get_exit_code() != 0 ? e.get_exit_code() : 2;
  }
  picture.name_given = picture_cmd->count("--name") > 0;
  glyphs.chars_given = glyphs_cmd->count("--chars") > 0;

  // Headless: no display is needed or used.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(quiet_messages);
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QGuiApplication qt(qt_argc, qt_argv);

  try {
    if (glyphs_cmd->parsed())
      run_glyphs(glyphs);
    else if (picture_cmd->parsed())
      run_picture(picture);
    else if (decode_cmd->parsed())
      run_decode(decode);
  } catch (const CommandError& e) {
    print_error(e.message);
    return 1;
  }
  return 0;
}

}  // namespace fontcli
