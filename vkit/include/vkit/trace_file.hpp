// The bus trace as text, one byte a line: virtual time in microseconds (three decimals),
// C (command, LCD_RS low) or D (data), the byte in hex. Bytes the panel did not take because
// it was not selected carry a trailing "-". Written through a temporary name; commit() puts it
// in place, and a writer destroyed without commit() removes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vkit/bus_trace.hpp"

namespace vkit {

class TraceFile {
 public:
  explicit TraceFile(std::string path);  // throws RunError when the file cannot be created
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  void add(uint64_t time_ns, const TraceEntry& e);
  void commit();  // throws RunError on a write failure (and removes the temporary)

 private:
  void drain();
  std::string path_, tmp_;
  FILE* file_ = nullptr;
  std::vector<char> buf_;
  bool failed_ = false;
};

}  // namespace vkit
