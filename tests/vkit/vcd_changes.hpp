// A Value Change Dump read back for the tests: every wire's changes by its name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vkit_test {

struct Change {
  uint64_t ns;
  bool level;
};

// The changes of every wire by its name, after the opening levels.
inline std::map<std::string, std::vector<Change>> changes_by_wire(const std::filesystem::path& file) {
  std::map<char, std::string> names;
  std::map<std::string, std::vector<Change>> out;
  std::ifstream in(file);
  std::string tok;
  uint64_t now = 0;
  bool in_dumpvars = false;
  while (in >> tok) {
    if (tok == "$var") {
      std::string type, width, id, name;
      in >> type >> width >> id >> name;
      names[id[0]] = name;
    } else if (tok == "$dumpvars") {
      in_dumpvars = true;
    } else if (tok == "$end") {
      in_dumpvars = false;
    } else if (tok[0] == '#') {
      now = std::stoull(tok.substr(1));
    } else if (tok.size() == 2 && (tok[0] == '0' || tok[0] == '1') && names.count(tok[1]) && !in_dumpvars) {
      out[names[tok[1]]].push_back({now, tok[0] == '1'});
    }
  }
  return out;
}

}  // namespace vkit_test
