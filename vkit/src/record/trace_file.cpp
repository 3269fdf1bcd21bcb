#include "record/trace_file.hpp"

#include "vkit/ili9341_commands.hpp"

#include <cstdio>
#include <filesystem>

#include "vkit/error.hpp"

namespace vkit {

namespace fs = std::filesystem;

std::string TraceFile::checked(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (fs::is_directory(st))
    throw OutputError(path + ": is a folder; give --trace the name of a file to write, such as " +
                      (fs::path(path) / "bus.txt").string());
  // Replacing a device or FIFO by a plain file would break it for everyone else.
  if (fs::exists(st) && !fs::is_regular_file(st))
    throw OutputError(path + ": is not a plain file (a device or FIFO); give --trace the name of a file to write");
  return path;
}

TraceFile::TraceFile(const std::string& path, bool command_names)
    : file_(checked(path), "the trace"), command_names_(command_names) {
  buf_.reserve(1 << 16);
}

void TraceFile::drain() {
  file_.write(buf_.data(), buf_.size());
  buf_.clear();
}

void TraceFile::add(uint64_t ns, const TraceEntry& e) {
  char line[112];
  static const char hexd[] = "0123456789ABCDEF";
  const CommandInfo* info = command_names_ && !e.is_data && e.selected ? command_info(e.byte) : nullptr;
  const std::string_view name = info ? info->name : std::string_view{};
  const int n = std::snprintf(line, sizeof line, "%llu.%03llu %c %c%c%s%s%.*s\n",
                              static_cast<unsigned long long>(ns / 1000), static_cast<unsigned long long>(ns % 1000),
                              e.is_data ? 'D' : 'C', hexd[e.byte >> 4], hexd[e.byte & 15], e.selected ? "" : " -",
                              info ? " " : "", static_cast<int>(name.size()), name.data());
  buf_.insert(buf_.end(), line, line + n);
  if (buf_.size() > (1 << 16) - 64) drain();
}

void TraceFile::add_led(uint64_t ns, const std::string& id, bool lit) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%llu.%03llu L ", static_cast<unsigned long long>(ns / 1000),
                              static_cast<unsigned long long>(ns % 1000));
  buf_.insert(buf_.end(), line, line + n);
  buf_.insert(buf_.end(), id.begin(), id.end());
  buf_.push_back(' ');
  buf_.push_back(lit ? '1' : '0');
  buf_.push_back('\n');
  if (buf_.size() > (1 << 16) - 64) drain();
}

void TraceFile::commit() {
  drain();
  file_.commit();
}

}  // namespace vkit
