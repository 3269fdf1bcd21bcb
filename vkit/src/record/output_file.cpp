#include "record/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "vkit/error.hpp"

namespace vkit {

namespace {

// Temporaries not yet committed, for remove_partial_files(). A signal handler reads this list,
// so entries are plain arrays, claimed and released through `used` only.
struct Partial {
  volatile std::sig_atomic_t used = 0;
  char path[4096] = {};
};
Partial partials[16];

int claim(const std::string& path) {
  if (path.size() >= sizeof Partial::path) return -1;
  for (int i = 0; i < static_cast<int>(std::size(partials)); ++i) {
    if (partials[i].used) continue;
    std::memcpy(partials[i].path, path.c_str(), path.size() + 1);
    partials[i].used = 1;
    return i;
  }
  return -1;  // not listed: only an interrupt would leave it behind
}

void release(int slot) {
  if (slot >= 0) partials[slot].used = 0;
}

// mkstemps() creates the file for its owner only; a finished output gets the mode any new file
// of the user gets.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

OutputFile::OutputFile(std::string target, std::string what) : target_(std::move(target)), what_(std::move(what)) {
  std::string name = target_ + ".XXXXXX.part";
  const int fd = ::mkstemps(name.data(), 5);
  if (fd < 0) fail_with(errno);
  temp_ = name;
  slot_ = claim(temp_);
  if (::fchmod(fd, new_file_mode()) != 0) {
    const int error = errno;
    ::close(fd);
    fail_with(error);
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    fail_with(error);
  }
}

OutputFile::~OutputFile() {
  discard();
}

void OutputFile::discard() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  release(slot_);
  slot_ = -1;
}

void OutputFile::fail_with(int error) {
  discard();
  throw OutputError("cannot write " + (what_.empty() ? "" : what_ + " ") + target_ + ": " + std::strerror(error));
}

void OutputFile::write(const void* data, size_t n) {
  if (!file_) throw OutputError("cannot write " + target_ + ": already closed");
  errno = 0;
  if (n != 0 && std::fwrite(data, 1, n, file_) != n) fail_with(errno ? errno : EIO);
}

void OutputFile::commit() {
  if (!file_) throw OutputError("cannot write " + target_ + ": already closed");
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) fail_with(errno ? errno : EIO);
  FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) fail_with(errno ? errno : EIO);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) fail_with(errno);
  temp_.clear();
  release(slot_);
  slot_ = -1;
}

void check_writable_folder(const std::string& dir, const std::string& what) {
  std::string name = dir + "/.vkit-check.XXXXXX.part";
  const int fd = ::mkstemps(name.data(), 5);
  if (fd < 0) {
    throw OutputError(dir + ": cannot write in the " + what + " folder (" + std::strerror(errno) +
                      "); give a folder you can write to");
  }
  ::close(fd);
  ::unlink(name.c_str());
}

void remove_partial_files() {
  for (auto& p : partials)
    if (p.used) ::unlink(p.path);
}

}  // namespace vkit
