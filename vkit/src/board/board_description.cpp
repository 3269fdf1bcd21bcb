#include "vkit/board_description.hpp"

#include <cctype>

namespace vkit {

std::string PinName::text() const {
  if (!valid()) return "(none)";
  std::string s = "P";
  s += port;
  s += std::to_string(pin);
  return s;
}

bool parse_pin(std::string_view t, PinName& out) {
  if (t.size() < 3 || t.size() > 4 || std::toupper(static_cast<unsigned char>(t[0])) != 'P') return false;
  const char port = static_cast<char>(std::toupper(static_cast<unsigned char>(t[1])));
  if (port < 'A' || port > 'G') return false;
  unsigned n = 0;
  for (char c : t.substr(2)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 15 || (t.size() == 4 && t[2] == '0')) return false;
  out = {port, static_cast<uint8_t>(n)};
  return true;
}

const char* to_string(PartType type) {
  switch (type) {
    case PartType::Ili9341: return "ili9341";
    case PartType::Xpt2046: return "xpt2046";
    case PartType::Button: return "button";
    case PartType::Led: return "led";
  }
  return "?";
}

SpiPins spi_pins(unsigned spi, bool remapped) {
  switch (spi) {
    case 1:
      if (remapped) return {{'B', 3}, {'B', 4}, {'B', 5}};
      return {{'A', 5}, {'A', 6}, {'A', 7}};
    case 2: return {{'B', 13}, {'B', 14}, {'B', 15}};
    case 3: return {{'B', 3}, {'B', 4}, {'B', 5}};  // no remap on high-density parts
    default: return {};
  }
}

std::vector<std::pair<std::string, PinName>> PartSpec::connections() const {
  std::vector<std::pair<std::string, PinName>> c;
  auto add = [&](const char* role, PinName p) {
    if (p.valid()) c.emplace_back(role, p);
  };
  switch (type) {
    case PartType::Ili9341:
    case PartType::Xpt2046: {
      const SpiPins s = spi_pins(spi, spi_remapped);
      add("sck", s.sck);
      add("miso", s.miso);
      add("mosi", s.mosi);
      add("cs", cs);
      add("dc", dc);
      add("rst", rst);
      add("led", led);
      add("irq", irq);
      break;
    }
    case PartType::Button:
    case PartType::Led: add("pin", pin); break;
  }
  return c;
}

const PartSpec* BoardDescription::find(std::string_view id) const {
  for (const PartSpec& p : parts)
    if (p.id == id) return &p;
  return nullptr;
}

const PartSpec* BoardDescription::first(PartType type) const {
  for (const PartSpec& p : parts)
    if (p.type == type) return &p;
  return nullptr;
}

std::string BoardDescription::ids() const {
  std::string s;
  for (const PartSpec& p : parts) {
    if (!s.empty()) s += ", ";
    s += p.id;
  }
  return s.empty() ? "no parts" : s;
}

const BoardDescription& kit_board() {
  static const BoardDescription kit = parse_board(std::string(kit_board_text()), "boards/kit.yaml");
  return kit;
}

}  // namespace vkit
