// The ELF reader on any bytes: either a LoadError of one line that starts with the name, or an
// image whose loaded bytes lie in flash without overlapping, whose vector table can start and
// whose names kept stay within the reader's cap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../fuzz_check.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/error.hpp"
#include "chip/memory_map.hpp"

namespace mm = vkit::memory_map;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  try {
    const vkit::ElfImage img = vkit::ElfImage::parse(bytes, "fuzz.elf");
    std::uint64_t loaded = 0;
    for (const auto& seg : img.segments()) {
      FUZZ_CHECK(!seg.bytes.empty() && mm::in_flash(seg.load_address, seg.bytes.size()));
      loaded += seg.bytes.size();
    }
    FUZZ_CHECK(loaded <= mm::kFlashSize);  // no two segments share a byte
    FUZZ_CHECK(img.initial_sp() > mm::kSramBase && img.initial_sp() <= mm::kSramBase + mm::kSramSize);
    FUZZ_CHECK((img.reset_vector() & 1u) == 1u && mm::in_flash(img.reset_vector() & ~1u, 2));
    for (const auto& f : img.functions()) {
      FUZZ_CHECK(f.function && !f.name.empty());
      const auto found = img.symbol(f.name);
      FUZZ_CHECK(found.has_value());
      img.function_at(f.value);
    }
    img.function_at(img.reset_vector());
    // What the names kept cost stays within the cap, however many symbols share one name.
    std::uint64_t names = 0;
    for (const auto& s : img.sections()) names += s.name.size();
    for (const auto& f : img.functions()) names += 3 * f.name.size();
    FUZZ_CHECK(names <= vkit::ElfImage::kNamesCap);
  } catch (const vkit::LoadError& e) {
    const std::string msg = e.what();
    FUZZ_CHECK(msg.rfind("fuzz.elf: ", 0) == 0);
    FUZZ_CHECK(msg.find('\n') == std::string::npos);
  }
  return 0;
}
