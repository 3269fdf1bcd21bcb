#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include <QString>

namespace fontcli {

/// Exit codes of `font`, as the README gives them.
enum ExitCode : int {
  kSuccess = 0,
  kFailed = 1,    ///< the command was understood but could not be done (input, output, limits)
  kBadUsage = 2,  ///< the command line itself is wrong (unknown command or option, malformed value)
};

/// A failure that ends the command with one line on stderr and its exit code.
struct CommandError {
  std::string message;
  int code = kFailed;
};

/// Ends the command with `message` and exit code 1 (throws CommandError).
[[noreturn]] inline void fail(const QString& message) {
  throw CommandError{message.toStdString(), kFailed};
}

/// Ends the command with `message` and exit code 2: a value that is not of the option's form.
[[noreturn]] inline void fail_usage(const QString& message) {
  throw CommandError{message.toStdString(), kBadUsage};
}

/// An option's text as UTF-8; malformed bytes end the command (exit code 2) naming the option.
QString utf8_option(const std::string& bytes, const char* option);

/// Writes to standard output; a full or closed output ends the command (exit code 1).
void print(const QString& text);

struct GlyphsOptions {
  std::string font = "宋体";
  std::string points = "12";
  bool bold = false;
  bool italic = false;
  std::string hinting = "default";
  std::string cell;
  std::string offset = "0,0";
  bool english = false;
  std::string chars;
  bool chars_given = false;  ///< --chars was given, perhaps empty (an empty run)
  std::string chars_file;
  std::string out;
  std::string encoding = "utf-8";
  int bpp = 1;  ///< bits a pixel: 1 (no anti-aliasing), 2, 4 or 8
};

struct PictureOptions {
  std::string image;
  std::string name;
  bool name_given = false;
  bool compress = false;
  std::string depth = "3";
  std::string size;
  std::string out_dir;
  bool out_dir_given = false;
  bool depth_given = false;
  bool dither = false;
  std::string resize;  ///< WxH, empty for none
  bool fit = false;
  bool fill = false;
  int rotate = 0;
  bool swap_bytes = false;
  std::string format = "c";
};

struct DecodeOptions {
  std::string file;
  std::string png;
  int width = 0;
  bool swap_bytes = false;
  std::string format;  ///< c or bin; empty: by the file name
  bool compressed = false;
};

CLI::App* add_glyphs_command(CLI::App& app, GlyphsOptions& options);
CLI::App* add_picture_command(CLI::App& app, PictureOptions& options);
CLI::App* add_decode_command(CLI::App& app, DecodeOptions& options);

/// Each needs a QGuiApplication; they throw CommandError.
void run_glyphs(const GlyphsOptions& options);
void run_picture(const PictureOptions& options);
void run_decode(const DecodeOptions& options);

}  // namespace fontcli
