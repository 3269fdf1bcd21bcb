// A file written as an unnamed temporary in its target's folder and linked into place when
// complete, so a reader never sees half a file and a failed or killed write (SIGKILL included)
// leaves nothing behind.
//
// Where the file system takes no unnamed files (or /proc is missing), the temporary has a name
// unique to the writer ("TARGET.XXXXXX.part", created exclusively; TARGET cut to 200 bytes), so
// runs sharing a folder never touch each other's temporaries. Until commit() such a temporary is
// listed for the interrupt handler (remove_partial_files), and the destructor removes it.
//
// The target is checked first (check_output): a symbolic link is followed to the file it leads
// to, which is replaced (the link stays).
#pragma once

#include <cstdio>
#include <initializer_list>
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
  std::string place_;  // where commit() puts the file: the target, or where its link leads
  FILE* file_ = nullptr;
  bool unnamed_ = false;  // an O_TMPFILE file, named only by commit()
  int slot_ = -1;         // entry in the list of partial files
};

// Where an output named `path` goes: `path` itself, or the file its symbolic link leads to.
// Throws OutputError ("cannot write WHAT PATH: ...") when it cannot be written there: a link
// that cannot be followed (leading nowhere, a loop), anything but a regular file (a folder, a
// FIFO, a device), a read-only file (with the system's reason; root included), a folder that
// takes no new file, or a file that is one of `inputs` (the same device and inode).
std::string check_output(const std::string& path, const std::string& what = {},
                         std::initializer_list<std::string> inputs = {});

// Throws OutputError unless a file can be created in `dir` (tried with a temporary that is
// removed again).
void check_writable_folder(const std::string& dir, const std::string& what);

// Removes every temporary still open. Async-signal-safe: for a handler of SIGINT or SIGTERM.
void remove_partial_files();

}  // namespace vkit
