// A file written under a temporary name beside its target and renamed into place when complete,
// so a reader never sees half a file and a failed write leaves nothing behind.
//
// The temporary name is unique to the writer ("TARGET.XXXXXX.part", created exclusively), so
// runs sharing a folder never touch each other's temporaries. Until commit() the temporary is
// listed for the interrupt handler (remove_partial_files), and the destructor removes it.
#pragma once

#include <cstdio>
#include <string>

namespace vkit {

class OutputFile {
 public:
  // Creates the temporary; throws OutputError naming the target when that is impossible.
  // `what` names the output in messages ("the trace"), before the file name.
  explicit OutputFile(std::string target, std::string what = {});
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  FILE* stream() const { return file_; }
  const std::string& target() const { return target_; }
  // Writes n bytes; throws OutputError (with the system's reason) when they do not all go out.
  void write(const void* data, size_t n);
  // Flushes, closes and renames into place; throws OutputError and removes the temporary on failure.
  void commit();
  // Gives up: removes the temporary and throws OutputError with the system's reason `error`.
  [[noreturn]] void fail_with(int error);

 private:
  void discard();
  std::string target_, what_, temp_;
  FILE* file_ = nullptr;
  int slot_ = -1;  // entry in the list of partial files
};

// Throws OutputError unless a file can be created in `dir` (tried with a temporary that is
// removed again).
void check_writable_folder(const std::string& dir, const std::string& what);

// Removes every temporary still open. Async-signal-safe: for a handler of SIGINT or SIGTERM.
void remove_partial_files();

}  // namespace vkit
