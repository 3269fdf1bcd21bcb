// The shape every peripheral model has: a base address, a block size, explicit reset values and
// one switch over its register offsets. Offsets are word-aligned; the bus merges narrower
// accesses. read/write return nullopt/false for an offset the model does not implement, and the
// run then stops with a report.
//
// A model whose status register a firmware busy-waits on says so through pollable() and tells
// when that register next changes on its own (next_change); the board then jumps over the wait
// instead of running it.
//
// A model that keeps time on its own (a timer, a watchdog, a serial line) tells when it next does
// something the board must see on time (next_event: an interrupt line, a request, a pin edge)
// and is brought up to a cycle with advance_to(). Only models on the chip's list of timed models
// (chip/timed_models.hpp) are visited, from the moment they start keeping time, so a model the
// firmware never enables costs nothing.
#pragma once

#include <cstdint>
#include <limits>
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

  // True for an offset where the chip has a register the model leaves out: an access there
  // stops the run as "not modelled" rather than "no register here".
  virtual bool unmodelled(uint32_t /*offset*/) const { return false; }

  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  // True for a register whose value changes on its own, with time, and that a firmware waits on.
  // A read of it that returns what the read before returned must change nothing (reads the
  // jump over a wait skips are never made).
  virtual bool pollable(uint32_t /*offset*/) const { return false; }
  // For a pollable register: the first core cycle at which a read may return something else
  // (0 when it already would, kNever when it cannot change without the firmware's help).
  virtual uint64_t next_change(uint32_t /*offset*/) const { return kNever; }

  // The DMA's accesses, landing at core cycle `at`: a model whose own request the DMA serves
  // takes them without bringing itself up to date again. By default the core's accesses.
  virtual std::optional<uint32_t> read_for_dma(uint32_t offset) { return read(offset); }
  virtual bool write_for_dma(uint32_t offset, uint32_t value, uint64_t /*at*/) { return write(offset, value); }

  // For a model that keeps time: the first core cycle at which it raises a line, makes a request
  // or changes a pin by itself (kNever: none without the firmware's help). After advance_to(c)
  // it is later than c.
  virtual uint64_t next_event() const { return kNever; }
  // Brings the model's state up to core cycle `cycle` (never earlier than the cycle before).
  virtual void advance_to(uint64_t /*cycle*/) {}

  uint32_t base() const { return base_; }
  uint32_t size() const { return size_; }

 private:
  uint32_t base_;
  uint32_t size_;
};

}  // namespace vkit
