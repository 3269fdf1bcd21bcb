// The chip's memory map as a debugger reads it (qXfer:memory-map:read): the flash with its
// erase block, the boot alias and the system memory as read-only, SRAM, the peripheral and the
// system regions (with their bit-band aliases) as RAM-like. With it `info mem` lists the regions,
// `load` writes the flash through vFlashErase/vFlashWrite, and a breakpoint in flash is a
// hardware one.
#pragma once

#include <cstdint>
#include <string>

namespace vkit {

// The flash's erase block (a page of the high-density part).
inline constexpr uint32_t kFlashBlock = 2048;

const std::string& memory_map_xml();

}  // namespace vkit
