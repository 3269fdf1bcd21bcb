#include "scenario/yaml_fields.hpp"

#include <charconv>
#include <set>

namespace vkit::scenario {

namespace {
constexpr uint64_t kHourNs = 3600ull * 1'000'000'000ull;
}

int line_of(const YAML::Node& node) {
  if (!node.IsDefined()) return 0;
  const YAML::Mark m = node.Mark();
  return m.is_null() ? 0 : m.line + 1;
}

void fail(const YAML::Node& at, const std::string& message) {
  throw ScenarioError(line_of(at), message);
}

std::string list_of(const std::vector<std::string>& words) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
    out += words[i];
  }
  return out;
}

MapFields::MapFields(const YAML::Node& map, std::string what, std::vector<std::string> allowed)
    : map_(map), what_(std::move(what)) {
  if (!map.IsMap()) fail(map, what_ + " takes a mapping of " + list_of(allowed));
  std::set<std::string> seen;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it->first.IsScalar()) fail(it->first, what_ + ": a key must be a plain word");
    const std::string key = it->first.Scalar();
    bool known = false;
    for (const auto& a : allowed) known = known || a == key;
    if (!known) fail(it->first, what_ + " has no key '" + key + "'; it takes " + list_of(allowed));
    if (!seen.insert(key).second) fail(it->first, what_ + ": '" + key + "' is given twice");
  }
}

bool MapFields::has(const std::string& key) const {
  for (auto it = map_.begin(); it != map_.end(); ++it)
    if (it->first.Scalar() == key) return true;
  return false;
}

YAML::Node MapFields::get(const std::string& key) const {
  for (auto it = map_.begin(); it != map_.end(); ++it)
    if (it->first.Scalar() == key) return it->second;
  return YAML::Node();
}

YAML::Node MapFields::need(const std::string& key) const {
  if (!has(key)) fail(map_, what_ + " needs '" + key + "'");
  return get(key);
}

std::string text_of(const YAML::Node& node, const std::string& what) {
  if (!node.IsScalar()) fail(node, what + " must be a text");
  return node.Scalar();
}

long integer_of(const YAML::Node& node, const std::string& what, long lo, long hi) {
  const std::string t = node.IsScalar() ? node.Scalar() : std::string();
  long v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v < lo || v > hi)
    fail(node, what + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                   (t.empty() ? std::string() : ", not '" + t + "'"));
  return v;
}

bool level_of(const YAML::Node& node, const std::string& what) {
  const std::string t = node.IsScalar() ? node.Scalar() : std::string();
  if (t == "1" || t == "high") return true;
  if (t == "0" || t == "low") return false;
  fail(node, what + " must be 0 or 1 (or low, high)" + (t.empty() ? std::string() : ", not '" + t + "'"));
}

bool parse_duration(const std::string& text, uint64_t& ns) {
  size_t i = 0;
  uint64_t whole = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (whole > kHourNs) return false;
    whole = whole * 10 + static_cast<uint64_t>(text[i++] - '0');
    ++digits;
  }
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
    if (fraction.empty()) return false;
  }
  if (digits == 0) return false;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::string unit = text.substr(i);
  uint64_t scale = 0;
  if (unit == "s")
    scale = 1'000'000'000ull;
  else if (unit == "ms")
    scale = 1'000'000ull;
  else if (unit == "us")
    scale = 1'000ull;
  else if (unit == "ns")
    scale = 1;
  else
    return false;
  if (whole > kHourNs / scale) return false;
  uint64_t v = whole * scale;
  uint64_t place = scale;
  for (char c : fraction) {
    place /= 10;
    if (place == 0) {
      if (c != '0') return false;  // finer than a nanosecond
      continue;
    }
    v += static_cast<uint64_t>(c - '0') * place;
  }
  if (v > kHourNs) return false;
  ns = v;
  return true;
}

uint64_t duration_of(const YAML::Node& node, const std::string& what) {
  const std::string t = node.IsScalar() ? node.Scalar() : std::string();
  uint64_t ns = 0;
  if (!parse_duration(t, ns))
    fail(node, what + " must be a duration with its unit, up to an hour (500ms, 1.5s, 20us)" +
                   (t.empty() ? std::string() : ", not '" + t + "'"));
  return ns;
}

bool parse_chip_pin(const std::string& text, char& port, unsigned& pin) {
  if (text.size() < 3 || text.size() > 4 || text[0] != 'P' || text[1] < 'A' || text[1] > 'G') return false;
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n > 15 || (text.size() == 4 && text[2] == '0'))
    return false;
  port = text[1];
  pin = n;
  return true;
}

}  // namespace vkit::scenario
