// A Value Change Dump read back for the tests: every wire's changes by its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vkit_test {

// A whole file: the wires by id, their opening levels, every later change in file order, and
// every time stamp.
struct Dump {
  std::map<char, std::string> names;  // id -> wire name
  std::map<std::string, bool> initial;
  struct Change {
    uint64_t ns;
    std::string wire;
    bool level;
  };
  std::vector<Change> changes;
  std::vector<uint64_t> stamps;
};

inline Dump read_vcd(const std::filesystem::path& file) {
  Dump d;
  std::ifstream in(file);
  std::string tok;
  uint64_t now = 0;
  bool in_dumpvars = false;
  while (in >> tok) {
    if (tok == "$var") {
      std::string type, width, id, name;
      in >> type >> width >> id >> name;
      d.names[id[0]] = name;
    } else if (tok == "$dumpvars") {
      in_dumpvars = true;
    } else if (tok == "$end") {
      in_dumpvars = false;
    } else if (tok[0] == '#') {
      now = std::stoull(tok.substr(1));
      d.stamps.push_back(now);
    } else if ((tok[0] == '0' || tok[0] == '1') && tok.size() == 2 && d.names.count(tok[1])) {
      if (in_dumpvars)
        d.initial[d.names[tok[1]]] = tok[0] == '1';
      else
        d.changes.push_back({now, d.names[tok[1]], tok[0] == '1'});
    }
  }
  return d;
}

struct Change {
  uint64_t ns;
  bool level;
};

// The changes of every wire by its name, after the opening levels.
inline std::map<std::string, std::vector<Change>> changes_by_wire(const std::filesystem::path& file) {
  std::map<std::string, std::vector<Change>> out;
  for (const Dump::Change& c : read_vcd(file).changes) out[c.wire].push_back({c.ns, c.level});
  return out;
}

}  // namespace vkit_test
