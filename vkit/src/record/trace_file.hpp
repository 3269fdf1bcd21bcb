// The bus trace as text, one byte a line: virtual time in microseconds (three decimals),
// C (command, LCD_RS low) or D (data), the byte in hex. An LED of the board that changes is a
// line of its own: the time, L, the LED's id and 1 (lit) or 0. Bytes the panel did not take because
// it was not selected carry a trailing "-". With command names on, a command byte the panel
// took is followed by the data sheet's name of the command ("12.345 C 2A Column Address Set").
// Written through a temporary name; commit() puts it
// in place, and a writer destroyed without commit() removes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vkit/bus_trace.hpp"
#include "record/output_file.hpp"

namespace vkit {

class TraceFile {
 public:
  // Throws OutputError when `path` is a folder or not a plain file, or cannot be created.
  explicit TraceFile(const std::string& path, bool command_names = false);

  void add(uint64_t time_ns, const TraceEntry& e);  // throws OutputError when a write fails
  void add_led(uint64_t time_ns, const std::string& id, bool lit);
  void commit();  // throws OutputError on a write failure

 private:
  static std::string checked(const std::string& path);
  void drain();
  OutputFile file_;
  std::vector<char> buf_;
  bool command_names_;
};

}  // namespace vkit
