// Build-time check: every double-byte character that the demo draws has a glyph in the
// table of its size, within the entries the text drawers scan.
//
// Compiled for the host with -fexec-charset=GBK, as the firmware is, so that the texts and
// the tables' Index bytes are the very bytes of the image. It includes the demo's texts and
// the glyph tables themselves. Usage: glyph_check DEMO_TEXTS_H
// DEMO_TEXTS_H (demo_texts.h) is read only to name the texts in the messages.
// Prints one line per missing glyph and exits 1; prints nothing and exits 0 when all is well.
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "demo_texts.h"
#include "font.cpp"

namespace {

const char* const texts16[] = {DEMO_TEXTS_16};
const char* const texts24[] = {DEMO_TEXTS_24};

// The names in the definition of list_name in the header text, in order.
std::vector<std::string> list_names(const std::string& header, const std::string& list_name) {
  std::string joined;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == '\\' && i + 1 < header.size() && header[i + 1] == '\n') {
      joined += ' ';
      ++i;
    } else {
      joined += header[i];
    }
  }
  std::istringstream lines(joined);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string hash, name;
    words >> hash >> name;
    if (hash != "#define" || name != list_name) continue;
    std::vector<std::string> names;
    std::string item;
    while (std::getline(words, item, ',')) {
      item.erase(0, item.find_first_not_of(" \t"));
      item.erase(item.find_last_not_of(" \t\r") + 1);
      names.push_back(item);
    }
    return names;
  }
  return {};
}

std::string utf8(unsigned char lead, unsigned char trail) {
  char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  std::size_t inleft = 2, outleft = sizeof out - 1;
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  const bool ok = iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok ? std::string(out, outp) : "?";
}

template <class Entry>
int check(const char* const* texts, std::size_t count, const std::vector<std::string>& names, const char* list_name,
          const Entry* table, unsigned entries, unsigned scanned, const char* table_name) {
  int missing = 0;
  for (std::size_t t = 0; t < count; ++t) {
    const std::string name =
        names.size() == count ? names[t] : std::string(list_name) + " item " + std::to_string(t + 1);
    std::vector<std::string> reported;
    for (auto s = reinterpret_cast<const unsigned char*>(texts[t]); *s != 0;) {
      if (*s < 0x80) {
        ++s;
        continue;
      }
      const unsigned char lead = s[0], trail = s[1];
      if (trail == 0) break;
      s += 2;
      unsigned found = entries;
      for (unsigned e = 0; e < entries && found == entries; ++e) {
        if (table[e].Index[0] == lead && table[e].Index[1] == trail) found = e;
      }
      if (found < scanned) continue;
      const std::string ch = utf8(lead, trail);
      if (std::find(reported.begin(), reported.end(), ch) != reported.end()) continue;
      reported.push_back(ch);
      ++missing;
      std::fprintf(stderr, "glyph check: %s (GBK %02X %02X) in %s ", ch.c_str(), lead, trail, name.c_str());
      if (found < entries) {
        std::fprintf(stderr, "is entry %u of %s, beyond the %u entries the drawers scan", found + 1, table_name,
                     scanned);
      } else {
        std::fprintf(stderr, "has no entry in %s", table_name);
      }
      // The dash as UTF-8 bytes: a literal one would be turned into GBK.
      const bool gb2312 = lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
      if (gb2312) {
        std::fprintf(stderr, " \xE2\x80\x94 add it to the tables with scripts/assets/make-assets.py\n");
      } else {
        std::fprintf(stderr,
                     " \xE2\x80\x94 it lies outside GB2312, which is all the tables can hold:"
                     " choose another character\n");
      }
    }
  }
  return missing;
}

}  // namespace

int main(int argc, char** argv) {
  std::string header;
  if (argc > 1) {
    std::ifstream in(argv[1]);
    header.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const int missing = check(texts16, std::size(texts16), list_names(header, "DEMO_TEXTS_16"), "DEMO_TEXTS_16", hz16,
                            hz16_entries, std::min<unsigned>(hz16_num, hz16_entries), "hz16") +
                      check(texts24, std::size(texts24), list_names(header, "DEMO_TEXTS_24"), "DEMO_TEXTS_24", hz24,
                            hz24_entries, std::min<unsigned>(hz24_num, hz24_entries), "hz24");
  return missing == 0 ? 0 : 1;
}
