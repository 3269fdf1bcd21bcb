// Reads the firmware's ELF file with glibc's <elf.h> structures. Every check names the file and
// the problem in one line.
#include "vkit/elf_image.hpp"

#include <elf.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "vkit/error.hpp"
#include "vkit/memory_map.hpp"

namespace vkit {
namespace {

class Reader {
 public:
  Reader(const std::vector<uint8_t>& file, const std::string& name) : file_(file), name_(name) {}

  [[noreturn]] void fail(const std::string& problem) const { throw LoadError(name_ + ": " + problem); }
  template <typename T>
  T at(uint64_t offset, const char* what) const {
    if (offset > file_.size() || file_.size() - offset < sizeof(T))
      fail(std::string("truncated: ") + what + " lies beyond the end of the file");
    T value;
    std::memcpy(&value, file_.data() + offset, sizeof(T));
    return value;
  }
  void check_range(uint64_t offset, uint64_t size, const std::string& what) const {
    if (offset > file_.size() || file_.size() - offset < size)
      fail("truncated: " + what + " lies beyond the end of the file");
  }

 private:
  const std::vector<uint8_t>& file_;
  const std::string& name_;
};

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw LoadError(path + ": is a folder; give the path of a firmware .elf image");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw LoadError(path + ": cannot open the file (" + std::strerror(errno) +
                    "); give the path of a firmware .elf image");
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw LoadError(path + ": read error");
  return parse(bytes, path);
}

ElfImage ElfImage::parse(const std::vector<uint8_t>& file, const std::string& name) {
  Reader rd(file, name);
  if (file.empty()) rd.fail("empty file, not a firmware image");
  if (file.size() < 4 || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
    rd.fail("not an ELF file (no ELF magic at its start)");
  if (file.size() < sizeof(Elf32_Ehdr)) rd.fail("truncated: the ELF header is incomplete");
  if (file[EI_CLASS] != ELFCLASS32) rd.fail("not a 32-bit ELF file, so not a Cortex-M3 image");
  if (file[EI_DATA] != ELFDATA2LSB) rd.fail("not a little-endian ELF file, so not a Cortex-M3 image");
  const auto eh = rd.at<Elf32_Ehdr>(0, "the ELF header");
  if (eh.e_machine != EM_ARM)
    rd.fail("ELF for machine " + std::to_string(eh.e_machine) + ", not ARM; build the firmware with arm-none-eabi-gcc");
  if (eh.e_type != ET_EXEC) rd.fail("not an executable ELF (an object file or library?); give the linked image");
  if (eh.e_phnum == 0) rd.fail("no program headers: nothing to load");
  if (eh.e_phentsize != sizeof(Elf32_Phdr)) rd.fail("unexpected program header size");
  rd.check_range(eh.e_phoff, uint64_t{eh.e_phnum} * sizeof(Elf32_Phdr), "the program header table");

  ElfImage img;
  img.path_ = name;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    const auto ph = rd.at<Elf32_Phdr>(eh.e_phoff + uint64_t{i} * sizeof(Elf32_Phdr), "a program header");
    if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
    rd.check_range(ph.p_offset, ph.p_filesz, "segment " + std::to_string(i) + "'s contents");
    if (!memory_map::in_flash(ph.p_paddr, ph.p_filesz)) {
      rd.fail("segment " + std::to_string(i) + " loads " + std::to_string(ph.p_filesz) + " bytes at " +
              hex(ph.p_paddr) + ", outside the 256 KiB flash; only flash can be programmed");
    }
    Segment seg;
    seg.load_address = ph.p_paddr;
    seg.run_address = ph.p_vaddr;
    seg.mem_size = ph.p_memsz;
    seg.bytes.assign(file.begin() + ph.p_offset, file.begin() + ph.p_offset + ph.p_filesz);
    img.segments_.push_back(std::move(seg));
  }
  if (img.segments_.empty()) rd.fail("no loadable segment with contents: nothing to put in flash");

  // Sections: names, run and load addresses (for the .data copy and the .bss fill) and .symtab.
  if (eh.e_shnum != 0) {
    if (eh.e_shentsize != sizeof(Elf32_Shdr)) rd.fail("unexpected section header size");
    rd.check_range(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf32_Shdr), "the section header table");
    std::vector<Elf32_Shdr> sh(eh.e_shnum);
    for (unsigned i = 0; i < eh.e_shnum; ++i)
      sh[i] = rd.at<Elf32_Shdr>(eh.e_shoff + uint64_t{i} * sizeof(Elf32_Shdr), "a section header");
    auto name_of = [&](const Elf32_Shdr& strtab, uint32_t off) -> std::string {
      if (off >= strtab.sh_size) return {};
      uint64_t start = uint64_t{strtab.sh_offset} + off;
      rd.check_range(strtab.sh_offset, strtab.sh_size, "a string table");
      const char* p = reinterpret_cast<const char*>(file.data() + start);
      return std::string(p, strnlen(p, strtab.sh_size - off));
    };
    const Elf32_Shdr* shstr = eh.e_shstrndx < sh.size() ? &sh[eh.e_shstrndx] : nullptr;
    for (const auto& s : sh) {
      if (!(s.sh_flags & SHF_ALLOC) || s.sh_size == 0) continue;
      Section sec;
      sec.name = shstr ? name_of(*shstr, s.sh_name) : std::string();
      sec.address = s.sh_addr;
      sec.size = s.sh_size;
      sec.nobits = s.sh_type == SHT_NOBITS;
      sec.load_address = s.sh_addr;
      for (const auto& seg : img.segments_) {  // a section inside a segment loads with it
        if (s.sh_addr >= seg.run_address && s.sh_addr - seg.run_address < seg.mem_size)
          sec.load_address = seg.load_address + (s.sh_addr - seg.run_address);
      }
      img.sections_.push_back(std::move(sec));
    }
    for (const auto& s : sh) {
      if (s.sh_type != SHT_SYMTAB) continue;
      if (s.sh_entsize != sizeof(Elf32_Sym) || s.sh_link >= sh.size()) rd.fail("malformed symbol table");
      rd.check_range(s.sh_offset, s.sh_size, "the symbol table");
      const Elf32_Shdr& strtab = sh[s.sh_link];
      for (uint32_t off = 0; off + sizeof(Elf32_Sym) <= s.sh_size; off += sizeof(Elf32_Sym)) {
        const auto sym = rd.at<Elf32_Sym>(uint64_t{s.sh_offset} + off, "a symbol");
        const unsigned type = ELF32_ST_TYPE(sym.st_info);
        if (sym.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE)) continue;
        std::string nm = name_of(strtab, sym.st_name);
        if (nm.empty() || nm[0] == '$') continue;  // mapping symbols $t, $d
        Symbol out{nm, sym.st_value, sym.st_size, type == STT_FUNC};
        // Global symbols win over local ones of the same name.
        if (ELF32_ST_BIND(sym.st_info) != STB_LOCAL || !img.symbols_.count(nm)) img.symbols_[nm] = out;
        if (out.function) img.functions_.push_back(out);
      }
    }
    std::sort(img.functions_.begin(), img.functions_.end(),
              [](const Symbol& a, const Symbol& b) { return a.address() < b.address(); });
  }

  // The vector table: the first two words at the flash base.
  const Segment* first = nullptr;
  for (const auto& seg : img.segments_)
    if (seg.load_address == memory_map::kFlashBase) first = &seg;
  if (!first || first->bytes.size() < 8)
    rd.fail("no vector table: nothing is loaded at the flash base " + hex(memory_map::kFlashBase));
  std::memcpy(&img.initial_sp_, first->bytes.data(), 4);
  std::memcpy(&img.reset_vector_, first->bytes.data() + 4, 4);
  if (img.initial_sp_ <= memory_map::kSramBase || img.initial_sp_ > memory_map::kSramBase + memory_map::kSramSize)
    rd.fail("no vector table: word 0 (initial stack pointer) is " + hex(img.initial_sp_) + ", not inside SRAM");
  if ((img.reset_vector_ & 1u) == 0 || !memory_map::in_flash(img.reset_vector_ & ~1u, 2))
    rd.fail("no vector table: word 1 (reset vector) is " + hex(img.reset_vector_) + ", not a Thumb address in flash");
  return img;
}

std::optional<Symbol> ElfImage::symbol(std::string_view name) const {
  auto it = symbols_.find(name);
  if (it == symbols_.end()) return std::nullopt;
  return it->second;
}

std::string ElfImage::function_at(uint32_t address) const {
  address &= ~1u;
  if (memory_map::in_flash_alias(address)) address += memory_map::kFlashBase;
  auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                             [](uint32_t a, const Symbol& s) { return a < s.address(); });
  if (it == functions_.begin()) return {};
  const Symbol& s = *(it - 1);
  if (address < s.address() + std::max<uint32_t>(s.size, 2)) return s.name;
  return {};
}

}  // namespace vkit
