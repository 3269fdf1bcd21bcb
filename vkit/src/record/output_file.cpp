#include "record/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
// of the user gets (an unnamed file gets it from open()).
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "TARGET.XXXXXX.part" with TARGET's own name cut to 200 bytes (at a character's start), so the
// temporary's name stays within 255 bytes for every name the folder takes.
std::string temporary_template(const std::string& place) {
  const size_t slash = place.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t keep = place.size() - start;
  if (keep > 200) {
    keep = 200;
    while (keep > 0 && (static_cast<unsigned char>(place[start + keep]) & 0xC0) == 0x80) --keep;
  }
  return place.substr(0, start + keep) + ".XXXXXX.part";
}

std::string why_not_a_file(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a FIFO (named pipe), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  return "it is not a regular file";
}

}  // namespace

std::string check_output(const std::string& path, const std::string& what, std::initializer_list<std::string> inputs) {
  const auto refuse = [&](const std::string& why) {
    throw OutputError("cannot write " + (what.empty() ? "" : what + " ") + path + ": " + why);
  };
  std::string place = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
      refuse(std::string("it is a symbolic link that cannot be followed (") + std::strerror(errno) +
             "); give the file itself");
    place = resolved;
  }
  const bool exists = ::stat(place.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) refuse(std::strerror(errno));
  if (exists) {
    if (!S_ISREG(st.st_mode)) refuse(why_not_a_file(st.st_mode) + "; give the name of a file to write");
    // Permissions do not stop root: a file nobody may write is refused all the same.
    if ((st.st_mode & 0222) == 0) refuse(std::string(std::strerror(EACCES)) + " (the file is read-only)");
    if (::faccessat(AT_FDCWD, place.c_str(), W_OK, AT_EACCESS) != 0) refuse(std::strerror(errno));
    for (const std::string& input : inputs) {
      struct stat in {};
      if (input.empty() || ::stat(input.c_str(), &in) != 0) continue;
      if (in.st_dev == st.st_dev && in.st_ino == st.st_ino)
        refuse("it is " + (input == path ? std::string("also") : "the same file as") + " this run's input " + input +
               "; write the output to another file");
    }
  }
  if (::faccessat(AT_FDCWD, folder_of(place).c_str(), W_OK | X_OK, AT_EACCESS) != 0) refuse(std::strerror(errno));
  return place;
}

OutputFile::OutputFile(std::string target, std::string what) : target_(std::move(target)), what_(std::move(what)) {
  place_ = check_output(target_, what_);
  // First choice: an unnamed file, which a killed run cannot leave behind. It can be named at
  // the end only through /proc.
  int fd = -1;
  if (::access("/proc/self/fd", X_OK) == 0) {
    fd = ::open(folder_of(place_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail_with(errno);
    unnamed_ = fd >= 0;
  }
  if (!unnamed_) {
    std::string name = temporary_template(place_);
    fd = ::mkstemps(name.data(), 5);
    if (fd < 0) fail_with(errno);
    temp_ = name;
    slot_ = claim(temp_);
    if (::fchmod(fd, new_file_mode()) != 0) {
      const int error = errno;
      ::close(fd);
      fail_with(error);
    }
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
  if (unnamed_) {
    // Named beside the target only now, under a name of its own, then renamed into place.
    std::string name = temporary_template(place_);
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(file_));
    for (int tries = 0;; ++tries) {
      std::string candidate = name;
      const int probe = ::mkstemps(candidate.data(), 5);  // reserves a unique name...
      if (probe < 0) fail_with(errno);
      ::close(probe);
      ::unlink(candidate.c_str());  // ...which the link then takes
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = candidate;
        slot_ = claim(temp_);
        break;
      }
      if (errno != EEXIST || tries == 8) fail_with(errno);
    }
  }
  FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) fail_with(errno ? errno : EIO);
  if (std::rename(temp_.c_str(), place_.c_str()) != 0) fail_with(errno);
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
