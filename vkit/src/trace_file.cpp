#include "vkit/trace_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "vkit/error.hpp"

namespace vkit {

TraceFile::TraceFile(std::string path) : path_(std::move(path)), tmp_(path_ + ".part") {
  file_ = std::fopen(tmp_.c_str(), "w");
  if (!file_) throw RunError("cannot write the trace " + path_ + ": " + std::strerror(errno));
  buf_.reserve(1 << 16);
}

TraceFile::~TraceFile() {
  if (file_) {
    std::fclose(file_);
    std::error_code ec;
    std::filesystem::remove(tmp_, ec);
  }
}

void TraceFile::drain() {
  if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size()) failed_ = true;
  buf_.clear();
}

void TraceFile::add(uint64_t ns, const TraceEntry& e) {
  char line[48];
  static const char hexd[] = "0123456789ABCDEF";
  const int n = std::snprintf(line, sizeof line, "%llu.%03llu %c %c%c%s\n", static_cast<unsigned long long>(ns / 1000),
                              static_cast<unsigned long long>(ns % 1000), e.is_data ? 'D' : 'C', hexd[e.byte >> 4],
                              hexd[e.byte & 15], e.selected ? "" : " -");
  buf_.insert(buf_.end(), line, line + n);
  if (buf_.size() > (1 << 16) - 64) drain();
}

void TraceFile::commit() {
  drain();
  const bool ok = !failed_ && std::fclose(file_) == 0;
  file_ = nullptr;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp_, path_, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp_, ec);
    throw RunError("cannot write the trace " + path_ + " (disk full?)");
  }
}

}  // namespace vkit
