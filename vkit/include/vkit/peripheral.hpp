// The shape every peripheral model has: a base address, a block size, explicit reset values and
// one switch over its register offsets. Offsets are word-aligned; the bus merges narrower
// accesses. read/write return nullopt/false for an offset the model does not implement, and the
// run then stops with a report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vkit {

class Peripheral {
 public:
  explicit Peripheral(uint32_t base, uint32_t size = 0x400) : base_(base), size_(size) {}
  virtual ~Peripheral() = default;
  Peripheral(const Peripheral&) = delete;
  Peripheral& operator=(const Peripheral&) = delete;

  virtual std::string name() const = 0;
  virtual void reset() = 0;
  // A read with its side effects (flags cleared, ...).
  virtual std::optional<uint32_t> read(uint32_t offset) = 0;
  virtual bool write(uint32_t offset, uint32_t value) = 0;
  // The register's value as a read would return it, without any side effect.
  virtual std::optional<uint32_t> peek(uint32_t offset) const = 0;

  uint32_t base() const { return base_; }
  uint32_t size() const { return size_; }

 private:
  uint32_t base_;
  uint32_t size_;
};

}  // namespace vkit
