// The functions the CPU emulator calls, each handing over to the board. Private to the library.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <exception>

#include "board/board.hpp"

namespace vkit::cpu_hooks {

void block(uc_engine*, uint64_t address, uint32_t size, void* board);                                   // run_loop.cpp
uint64_t mmio_read(uc_engine*, uint64_t offset, unsigned size, void* page);                             // bus.cpp
void mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* page);                // bus.cpp
bool unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* board);    // faults.cpp
bool protect(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* board);     // faults.cpp
void interrupt(uc_engine*, uint32_t intno, void* board);                                                // faults.cpp
void flash_read(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t value, void* board);  // faults.cpp
void code(uc_engine*, uint64_t address, uint32_t size, void* board);  // usage_faults.cpp

// Runs a hook's work. No exception may cross the emulator's C frames: one that escapes is handed
// to the board, which stops the run and rethrows it after; the emulator gets `fallback`.
template <class R, class Work>
R guarded(Board& board, R fallback, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    board.hook_failed(std::current_exception());
    return fallback;
  }
}
template <class Work>
void guarded(Board& board, Work&& work) noexcept {
  try {
    work();
  } catch (...) {
    board.hook_failed(std::current_exception());
  }
}

}  // namespace vkit::cpu_hooks
