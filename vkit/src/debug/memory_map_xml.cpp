#include "debug/memory_map_xml.hpp"

#include <cstdio>

#include "chip/memory_map.hpp"

namespace vkit {

namespace {
std::string region(const char* type, uint64_t start, uint64_t length, uint32_t block = 0) {
  char buf[160];
  if (block)
    std::snprintf(buf, sizeof buf,
                  "<memory type=\"%s\" start=\"0x%llx\" length=\"0x%llx\"><property "
                  "name=\"blocksize\">0x%x</property></memory>\n",
                  type, static_cast<unsigned long long>(start), static_cast<unsigned long long>(length), block);
  else
    std::snprintf(buf, sizeof buf, "<memory type=\"%s\" start=\"0x%llx\" length=\"0x%llx\"/>\n", type,
                  static_cast<unsigned long long>(start), static_cast<unsigned long long>(length));
  return buf;
}
}  // namespace

const std::string& memory_map_xml() {
  namespace mm = memory_map;
  static const std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
      "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n<memory-map>\n" +
      region("rom", mm::kAliasBase, mm::kFlashSize) + region("flash", mm::kFlashBase, mm::kFlashSize, kFlashBlock) +
      region("rom", 0x1FFFF000u, 0x810) +  // system memory: device signature and option bytes
      region("ram", mm::kSramBase, mm::kSramSize) + region("ram", mm::kSramBitBand, uint64_t{mm::kSramSize} * 32) +
      region("ram", mm::kPeripheralBase, 0x20000000u) +  // peripherals and their bit-band alias
      region("ram", 0xE0000000u, 0x20000000u) +          // the core's system region
      "</memory-map>\n";
  return xml;
}

}  // namespace vkit
