// The functions the CPU emulator calls, each handing over to the part of the board it serves.
// Private to the library.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <exception>

#include "run/run_state.hpp"

namespace vkit::cpu_hooks {

void block(uc_engine*, uint64_t address, uint32_t size, void* run_loop);                                 // run_loop.cpp
uint64_t mmio_read(uc_engine*, uint64_t offset, unsigned size, void* page);                              // bus.cpp
void mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* page);                 // bus.cpp
bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* faults);    // faults.cpp
bool protect(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* faults);     // faults.cpp
void interrupt(uc_engine*, uint32_t intno, void* faults);                                                // faults.cpp
void flash_read(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* faults);  // faults.cpp
void code(uc_engine*, uint64_t address, uint32_t size, void* usage_faults);  // usage_faults.cpp

// Runs a hook's work. No exception may cross the emulator's C frames: one that escapes is handed
// to the run, which stops and rethrows it after; the emulator gets `fallback`.
template <class R, class Work>
R guarded(RunState& run, R fallback, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    run.hook_failed(std::current_exception());
    return fallback;
  }
}
template <class Work>
void guarded(RunState& run, Work&& work) noexcept {
  try {
    work();
  } catch (...) {
    run.hook_failed(std::current_exception());
  }
}

}  // namespace vkit::cpu_hooks
