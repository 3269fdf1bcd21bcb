// The board file reader: YAML through yaml-cpp, every refusal naming the file and the line.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "vkit/board_description.hpp"
#include "vkit/error.hpp"

namespace vkit {

namespace {

// Refusals carry the place: "board.yaml:7: ...".
class Reader {
 public:
  explicit Reader(std::string name) : name_(std::move(name)) {}

  [[noreturn]] void fail(int line, const std::string& what) const {
    std::string m = name_;
    m += ":";
    m += std::to_string(line);
    m += ": ";
    m += what;
    throw LoadError(m);
  }
  static int line_of(const YAML::Node& n) { return n.Mark().is_null() ? 1 : n.Mark().line + 1; }

  std::string scalar(const YAML::Node& n, const std::string& key) const {
    if (!n.IsScalar()) fail(line_of(n), key + " needs a single value");
    return n.Scalar();
  }
  double number(const YAML::Node& n, const std::string& key, double lo, double hi) const {
    const std::string s = scalar(n, key);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi) {
      std::ostringstream m;
      m << key << " must be a number from " << lo << " to " << hi << ", not '" << s << "'";
      fail(line_of(n), m.str());
    }
    return v;
  }
  PinName pin(const YAML::Node& n, const std::string& key) const {
    PinName p;
    const std::string s = scalar(n, key);
    if (!parse_pin(s, p)) fail(line_of(n), key + ": '" + s + "' is not a pin of the chip (PA0 to PG15)");
    return p;
  }
  bool flag(const YAML::Node& n, const std::string& key) const {
    std::string s = scalar(n, key);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "true" || s == "yes" || s == "1") return true;
    if (s == "false" || s == "no" || s == "0") return false;
    fail(line_of(n), key + " must be true or false, not '" + s + "'");
  }
  // One of `words`, the index of it.
  size_t choice(const YAML::Node& n, const std::string& key, std::initializer_list<const char*> words) const {
    const std::string s = scalar(n, key);
    size_t i = 0;
    std::string list;
    for (const char* w : words) {
      if (s == w) return i;
      if (i) list += i + 1 == words.size() ? " or " : ", ";
      list += w;
      ++i;
    }
    fail(line_of(n), key + " must be " + list + ", not '" + s + "'");
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The keys each part type takes, the first ones required.
struct Keys {
  std::vector<std::string> required, optional;
};
const Keys& keys_of(PartType t) {
  static const Keys panel{{"id", "type", "spi", "cs", "dc"}, {"rst", "led", "sck", "miso", "mosi", "label"}};
  static const Keys touch{{"id", "type", "spi", "cs"},
                          {"irq", "sck", "miso", "mosi", "x-min", "x-max", "y-min", "y-max", "swap-xy", "x-plate-ohms",
                           "y-plate-ohms", "touch-ohms", "label"}};
  static const Keys button{{"id", "type", "pin"}, {"active", "pull", "bounce-ms", "bounce-edges", "label", "key"}};
  static const Keys led{{"id", "type", "pin"}, {"active", "label"}};
  switch (t) {
    case PartType::Ili9341: return panel;
    case PartType::Xpt2046: return touch;
    case PartType::Button: return button;
    case PartType::Led: return led;
  }
  return led;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const auto& w : words) {
    if (!s.empty()) s += ", ";
    s += w;
  }
  return s;
}

// Keys of a map in order, a key given twice refused.
std::vector<std::pair<std::string, YAML::Node>> entries(const Reader& r, const YAML::Node& map) {
  std::vector<std::pair<std::string, YAML::Node>> out;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const std::string key = it->first.IsScalar() ? it->first.Scalar() : std::string();
    if (key.empty()) r.fail(Reader::line_of(it->first), "a key must be a word");
    for (const auto& e : out)
      if (e.first == key) r.fail(Reader::line_of(it->first), "'" + key + "' is given twice");
    out.emplace_back(key, it->second);
  }
  return out;
}

bool id_ok(const std::string& id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

PartSpec read_part(const Reader& r, const YAML::Node& node) {
  const int line = Reader::line_of(node);
  if (!node.IsMap()) r.fail(line, "a part is a map of keys (id, type and its connections)");
  const auto items = entries(r, node);
  auto find = [&](const std::string& key) -> const YAML::Node* {
    for (const auto& e : items)
      if (e.first == key) return &e.second;
    return nullptr;
  };
  PartSpec p;
  p.line = line;
  const YAML::Node* type = find("type");
  if (!type) r.fail(line, "the part has no 'type' (ili9341, xpt2046, button or led)");
  const std::string type_name = r.scalar(*type, "type");
  if (type_name == "ili9341")
    p.type = PartType::Ili9341;
  else if (type_name == "xpt2046")
    p.type = PartType::Xpt2046;
  else if (type_name == "button")
    p.type = PartType::Button;
  else if (type_name == "led")
    p.type = PartType::Led;
  else
    r.fail(Reader::line_of(*type), "unknown part type '" + type_name + "' (the kit has ili9341, xpt2046, button, led)");
  const Keys& keys = keys_of(p.type);
  for (const auto& [key, value] : items) {
    const bool known = std::find(keys.required.begin(), keys.required.end(), key) != keys.required.end() ||
                       std::find(keys.optional.begin(), keys.optional.end(), key) != keys.optional.end();
    if (!known) {
      std::vector<std::string> all = keys.required;
      all.insert(all.end(), keys.optional.begin(), keys.optional.end());
      r.fail(Reader::line_of(value),
             "unknown key '" + key + "' for a " + type_name + " (it takes " + joined(all) + ")");
    }
  }
  for (const std::string& key : keys.required)
    if (!find(key))
      r.fail(line, "the " + type_name + " part has no '" + key + "' (required: " + joined(keys.required) + ")");
  p.id = r.scalar(*find("id"), "id");
  if (!id_ok(p.id)) r.fail(Reader::line_of(*find("id")), "id '" + p.id + "' must be letters, digits, - and _");
  p.label = p.id;
  std::transform(p.label.begin(), p.label.end(), p.label.begin(), [](unsigned char c) { return std::toupper(c); });
  if (p.type == PartType::Led) p.active_low = false;
  if (p.type == PartType::Button) p.active_low = true;

  PinName sck, miso, mosi;
  for (const auto& [key, v] : items) {
    if (key == "spi") {
      p.spi = static_cast<unsigned>(r.choice(v, key, {"SPI1", "SPI2", "SPI3"}) + 1);
    } else if (key == "cs") {
      p.cs = r.pin(v, key);
    } else if (key == "dc") {
      p.dc = r.pin(v, key);
    } else if (key == "rst") {
      p.rst = r.pin(v, key);
    } else if (key == "led") {
      p.led = r.pin(v, key);
    } else if (key == "irq") {
      p.irq = r.pin(v, key);
    } else if (key == "pin") {
      p.pin = r.pin(v, key);
    } else if (key == "sck") {
      sck = r.pin(v, key);
    } else if (key == "miso") {
      miso = r.pin(v, key);
    } else if (key == "mosi") {
      mosi = r.pin(v, key);
    } else if (key == "active") {
      p.active_low = r.choice(v, key, {"low", "high"}) == 0;
    } else if (key == "pull") {
      static constexpr int pulls[3] = {1, -1, 0};
      p.pull = pulls[r.choice(v, key, {"up", "down", "none"})];
    } else if (key == "bounce-ms") {
      p.bounce_ms = r.number(v, key, 0, 1000);
    } else if (key == "bounce-edges") {
      const double e = r.number(v, key, 1, 99);
      if (e != std::floor(e) || static_cast<unsigned>(e) % 2 == 0)
        r.fail(Reader::line_of(v), "bounce-edges must be an odd whole number (the contact ends where it was moved)");
      p.bounce_edges = static_cast<unsigned>(e);
    } else if (key == "label") {
      p.label = r.scalar(v, key);
    } else if (key == "key") {
      p.key = r.scalar(v, key);
    } else if (key == "x-min" || key == "x-max" || key == "y-min" || key == "y-max") {
      const int raw = static_cast<int>(r.number(v, key, 0, 4095));
      int& field = key == "x-min"   ? p.calibration.x_min
                   : key == "x-max" ? p.calibration.x_max
                   : key == "y-min" ? p.calibration.y_min
                                    : p.calibration.y_max;
      field = raw;
    } else if (key == "swap-xy") {
      p.calibration.swap_xy = r.flag(v, key);
    } else if (key == "x-plate-ohms") {
      p.calibration.x_plate_ohms = r.number(v, key, 1, 1e6);
    } else if (key == "y-plate-ohms") {
      p.calibration.y_plate_ohms = r.number(v, key, 1, 1e6);
    } else if (key == "touch-ohms") {
      p.calibration.touch_ohms = r.number(v, key, 0, 1e6);
    }
  }
  if (p.spi) {
    // The bus pins are the chip's: given or not, they must be the block's (SPI1 has two sets).
    const SpiPins plain = spi_pins(p.spi, false), remapped = spi_pins(p.spi, true);
    const PinName given[3] = {sck, miso, mosi};
    auto matches = [&](const SpiPins& s) {
      const PinName want[3] = {s.sck, s.miso, s.mosi};
      for (int i = 0; i < 3; ++i)
        if (given[i].valid() && !(given[i] == want[i])) return false;
      return true;
    };
    p.spi_pins_given = sck.valid() || miso.valid() || mosi.valid();
    if (matches(plain)) {
      p.spi_remapped = false;
    } else if (p.spi == 1 && matches(remapped)) {
      p.spi_remapped = true;
    } else {
      std::string m = "SPI" + std::to_string(p.spi) + "'s SCK, MISO and MOSI are " + plain.sck.text() + ", " +
                      plain.miso.text() + " and " + plain.mosi.text();
      if (p.spi == 1)
        m +=
            " (or " + remapped.sck.text() + ", " + remapped.miso.text() + " and " + remapped.mosi.text() + " remapped)";
      m += " on this chip; give those pins or another SPI";
      r.fail(line, m);
    }
  }
  return p;
}

// Every pin belongs to one part's line, or to one bus shared by its parts.
void check_pins(const Reader& r, BoardDescription& b) {
  struct Use {
    std::string what;
    int line;
  };
  std::map<std::pair<char, int>, Use> used;
  auto claim = [&](PinName pin, const std::string& what, int line) {
    if (!pin.valid()) return;
    const auto key = std::make_pair(pin.port, static_cast<int>(pin.pin));
    auto it = used.find(key);
    if (it != used.end())
      r.fail(line, pin.text() + " is used twice: " + it->second.what + " (line " + std::to_string(it->second.line) +
                       ") and " + what + "; give each line a pin of its own");
    used[key] = {what, line};
  };
  // A part that names no bus pins is on the pins the bus's other parts name.
  for (PartSpec& p : b.parts) {
    if (!p.spi || p.spi_pins_given) continue;
    for (const PartSpec& q : b.parts)
      if (q.spi == p.spi && q.spi_pins_given) {
        p.spi_remapped = q.spi_remapped;
        break;
      }
  }
  std::map<unsigned, const PartSpec*> buses;
  for (const PartSpec& p : b.parts) {
    if (!p.spi) continue;
    auto it = buses.find(p.spi);
    if (it == buses.end()) {
      buses[p.spi] = &p;
      const SpiPins s = spi_pins(p.spi, p.spi_remapped);
      const std::string bus = "SPI" + std::to_string(p.spi);
      claim(s.sck, bus + "'s SCK", p.line);
      claim(s.miso, bus + "'s MISO", p.line);
      claim(s.mosi, bus + "'s MOSI", p.line);
    } else if (it->second->spi_remapped != p.spi_remapped) {  // both named their pins
      r.fail(p.line, "SPI1 is remapped for " + it->second->id + " (line " + std::to_string(it->second->line) +
                         ") but not for " + p.id + ": the parts of one bus share its pins");
    }
  }
  for (const PartSpec& p : b.parts)
    for (const auto& [role, pin] : p.connections())
      if (role != "sck" && role != "miso" && role != "mosi") claim(pin, p.id + "'s " + role, p.line);
}

}  // namespace

BoardDescription parse_board(const std::string& text, const std::string& name) {
  const Reader r(name);
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    r.fail(e.mark.is_null() ? 1 : e.mark.line + 1, "not a YAML text the kit can read: " + e.msg);
  }
  if (!root.IsMap()) r.fail(Reader::line_of(root), "a board file is a map with crystal-mhz and parts");
  BoardDescription b;
  b.file = name;
  bool have_parts = false;
  for (const auto& [key, v] : entries(r, root)) {
    if (key == "crystal-mhz") {
      b.crystal_hz = static_cast<uint32_t>(r.number(v, key, 4, 16) * 1e6 + 0.5);
    } else if (key == "name" || key == "description") {
      r.scalar(v, key);
    } else if (key == "parts") {
      have_parts = true;
      if (!v.IsSequence()) r.fail(Reader::line_of(v), "parts is a list of parts, each starting with '- '");
      for (const YAML::Node& n : v) {
        PartSpec p = read_part(r, n);
        if (const PartSpec* twin = b.find(p.id))
          r.fail(p.line, "id '" + p.id + "' is taken by the part on line " + std::to_string(twin->line));
        b.parts.push_back(std::move(p));
      }
    } else {
      r.fail(Reader::line_of(v), "unknown key '" + key + "' (a board file has crystal-mhz, parts, name, description)");
    }
  }
  if (!have_parts) r.fail(1, "the board has no 'parts' (a list, which may be empty: parts: [])");
  check_pins(r, b);
  return b;
}

BoardDescription read_board_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LoadError(path + ": cannot read the board file; give --board an existing YAML file");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw LoadError(path + ": cannot read the board file");
  return parse_board(text.str(), path);
}

}  // namespace vkit
