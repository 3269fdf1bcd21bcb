#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include <QString>

namespace fontcli {

/// A failure that ends the command with one line on stderr and exit code 1.
struct CommandError {
  std::string message;
};

/// Ends the command with `message` (throws CommandError).
[[noreturn]] inline void fail(const QString& message) {
  throw CommandError{message.toStdString()};
}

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
};

struct PictureOptions {
  std::string image;
  std::string name;
  bool name_given = false;
  bool compress = false;
  std::string depth = "3";
  std::string size;
  std::string out_dir;
};

struct DecodeOptions {
  std::string file;
  std::string png;
  int width = 0;
};

CLI::App* add_glyphs_command(CLI::App& app, GlyphsOptions& options);
CLI::App* add_picture_command(CLI::App& app, PictureOptions& options);
CLI::App* add_decode_command(CLI::App& app, DecodeOptions& options);

/// Each needs a QGuiApplication; they throw CommandError.
void run_glyphs(const GlyphsOptions& options);
void run_picture(const PictureOptions& options);
void run_decode(const DecodeOptions& options);

}  // namespace fontcli
