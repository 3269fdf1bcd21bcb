#include "vkit/parts.hpp"

namespace vkit {

std::optional<PinName> Part::pin(std::string_view role) const {
  for (const auto& [name, pin] : spec_.connections())
    if (name == role) return pin;
  return std::nullopt;
}

}  // namespace vkit
