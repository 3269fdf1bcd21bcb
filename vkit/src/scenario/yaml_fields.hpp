// Reading the values of a scenario's YAML nodes, each refusal naming the line it is on: maps
// with only the keys a step takes (a misspelt or repeated key is an error, never skipped),
// texts, whole numbers, durations with their unit and chip pins.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vkit/error.hpp"

namespace vkit::scenario {

// A scenario that cannot be run as written; `line` is 1-based (0: the file as a whole).
class ScenarioError : public LoadError {
 public:
  ScenarioError(int line, const std::string& message) : LoadError(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// The 1-based line a node starts on (0 when it has none: a key that is missing).
int line_of(const YAML::Node& node);
[[noreturn]] void fail(const YAML::Node& at, const std::string& message);

// A mapping whose keys must be among `allowed`: an unknown key is refused, naming the keys
// taken, and so is a key given twice.
class MapFields {
 public:
  MapFields(const YAML::Node& map, std::string what, std::vector<std::string> allowed);
  bool has(const std::string& key) const;
  YAML::Node get(const std::string& key) const;   // a null node when missing
  YAML::Node need(const std::string& key) const;  // refused when missing
  const YAML::Node& node() const { return map_; }

 private:
  YAML::Node map_;
  std::string what_;
};

// "a, b or c"
std::string list_of(const std::vector<std::string>& words);

// A scalar's text (a number is taken as it is written).
std::string text_of(const YAML::Node& node, const std::string& what);
// A whole number from lo to hi, written as one ("12", never "12px" or "1e3").
long integer_of(const YAML::Node& node, const std::string& what, long lo, long hi);
// A level: 0 or 1 (also low and high).
bool level_of(const YAML::Node& node, const std::string& what);
// A duration with its unit ("500ms", "1.5 s", "20us", "100ns"), up to an hour of virtual time.
uint64_t duration_of(const YAML::Node& node, const std::string& what);
// Parses a duration's text; false when it is not one.
bool parse_duration(const std::string& text, uint64_t& ns);
// A chip pin "PA0" .. "PG15".
bool parse_chip_pin(const std::string& text, char& port, unsigned& pin);

}  // namespace vkit::scenario
