// The hex writers are header-only templates; this unit keeps them compiled once with the
// library's warnings so that mistakes show up even before a caller uses them.
#include "hex_writer.hpp"

namespace fontcore::hex {
template char* element<char>(char*, std::uint32_t);
template char16_t* element<char16_t>(char16_t*, std::uint32_t);
template char* byte2<char>(char*, unsigned);
template char16_t* byte2<char16_t>(char16_t*, unsigned);
}  // namespace fontcore::hex
