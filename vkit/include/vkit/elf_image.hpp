// A firmware image read from a 32-bit little-endian ARM ELF file: the PT_LOAD segments at their
// load addresses, the allocated sections (for the .data copy and .bss fill), and .symtab.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vkit {

class ElfSource;

struct Segment {
  uint32_t load_address;       // where the bytes live in flash (p_paddr)
  uint32_t run_address;        // where the code expects them (p_vaddr)
  std::vector<uint8_t> bytes;  // p_filesz bytes
  uint32_t mem_size;           // p_memsz
};

struct Section {
  std::string name;
  uint32_t address;       // run address (sh_addr)
  uint32_t load_address;  // where its initial bytes are in flash (== address outside .data)
  uint32_t size;
  bool nobits;  // .bss-like: no bytes in the file
};

struct Symbol {
  std::string name;
  uint32_t value;  // as in the ELF: Thumb functions have bit 0 set
  uint32_t size;
  bool function;
  // The address proper: bit 0 cleared for functions.
  uint32_t address() const { return function ? (value & ~1u) : value; }
};

class ElfImage {
 public:
  // Reads and checks the file; throws LoadError with "FILE: problem" on any fault. Only a plain
  // file is opened (a folder, FIFO or device is refused first), and only the parts the kit uses
  // are read, each bounded: the loaded bytes by the flash, the symbol and name tables by 16 MiB,
  // and what the names and symbols kept cost in all by kNamesCap.
  static ElfImage load(const std::string& path);
  // The most the section and symbol names and the symbols kept take in all: every copy of a
  // name (a symbol's is kept twice, a function's three times) and each entry's own size.
  static constexpr uint64_t kNamesCap = uint64_t{32} << 20;
  // Same from bytes already in memory; `name` is used in messages.
  static ElfImage parse(const std::vector<uint8_t>& file, const std::string& name);

  const std::string& path() const { return path_; }
  const std::vector<Segment>& segments() const { return segments_; }
  const std::vector<Section>& sections() const { return sections_; }

  std::optional<Symbol> symbol(std::string_view name) const;
  // The function whose range holds `address` (bit 0 ignored), or "" when none does.
  std::string function_at(uint32_t address) const;
  const std::vector<Symbol>& functions() const { return functions_; }

  // The vector table words as loaded at the flash base (at least two words).
  uint32_t initial_sp() const { return initial_sp_; }
  uint32_t reset_vector() const { return reset_vector_; }

 private:
  static ElfImage parse(const ElfSource& source, const std::string& name);

  std::string path_;
  std::vector<Segment> segments_;
  std::vector<Section> sections_;
  std::map<std::string, Symbol, std::less<>> symbols_;
  std::vector<Symbol> functions_;  // sorted by address
  uint32_t initial_sp_ = 0;
  uint32_t reset_vector_ = 0;
};

}  // namespace vkit
