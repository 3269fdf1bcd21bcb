// Reads the firmware's ELF file with glibc's <elf.h> structures. Every check names the file and
// the problem in one line. Only what the headers point to is read (headers, loadable segments,
// section names, the symbol table), each piece bounded, so memory stays small for any file.
#include "vkit/elf_image.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vkit/error.hpp"
#include "chip/memory_map.hpp"

namespace vkit {

// The bytes of an ELF file, read piece by piece where the headers point: a large image (debug
// information, say) costs only what the kit uses of it.
class ElfSource {
 public:
  virtual ~ElfSource() = default;
  virtual uint64_t size() const = 0;
  // Copies n bytes at `offset`, which the caller has checked against size(); false on a read error.
  virtual bool read(uint64_t offset, void* out, size_t n) const = 0;
};

namespace {

// What the reader keeps in memory beyond the loaded bytes (which flash bounds): a symbol table
// or a string table larger than this is refused, so any file costs at most a few tens of MiB.
constexpr uint64_t kTableCap = 16u << 20;
// What the names and symbols kept cost in all (every copy of a name, and each entry's own
// size): names are looked up in a table by offset, so one long name shared by many symbols
// would otherwise cost its length for every one of them.
constexpr uint64_t kKeptCap = ElfImage::kNamesCap;
// Loadable segments with contents: a linked image has two or three.
constexpr size_t kMaxSegments = 256;

class MemorySource : public ElfSource {
 public:
  explicit MemorySource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read(uint64_t offset, void* out, size_t n) const override {
    if (n != 0) std::memcpy(out, bytes_.data() + offset, n);
    return true;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

class FileSource : public ElfSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, void* out, size_t n) const override {
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file shrank under us
      p += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class Reader {
 public:
  Reader(const ElfSource& source, const std::string& name) : src_(source), name_(name) {}

  [[noreturn]] void fail(const std::string& problem) const { throw LoadError(name_ + ": " + problem); }
  uint64_t size() const { return src_.size(); }
  template <typename T>
  T at(uint64_t offset, const char* what) const {
    T value;
    copy(offset, &value, sizeof(T), what);
    return value;
  }
  void check_range(uint64_t offset, uint64_t size, const std::string& what) const {
    if (offset > src_.size() || src_.size() - offset < size)
      fail("truncated: " + what + " lies beyond the end of the file");
  }
  std::vector<uint8_t> bytes(uint64_t offset, uint64_t size, const std::string& what) const {
    check_range(offset, size, what);
    std::vector<uint8_t> out(size);
    copy(offset, out.data(), out.size(), what);
    return out;
  }

 private:
  void copy(uint64_t offset, void* out, size_t n, const std::string& what) const {
    check_range(offset, n, what);
    if (!src_.read(offset, out, n)) fail("read error in " + what + " (" + std::strerror(errno ? errno : EIO) + ")");
  }
  const ElfSource& src_;
  const std::string& name_;
};

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

std::string mib(uint64_t bytes) {
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// A string table, read once; names are looked up in it by offset.
class Strings {
 public:
  Strings() = default;
  Strings(const Reader& rd, const Elf32_Shdr& sh, const char* what) {
    if (sh.sh_type == SHT_NOBITS) return;
    if (sh.sh_size > kTableCap)
      rd.fail(std::string(what) + " of " + mib(sh.sh_size) + " is larger than the " + mib(kTableCap) +
              " the kit reads; strip the image's symbols");
    bytes_ = rd.bytes(sh.sh_offset, sh.sh_size, what);
  }
  std::string at(uint32_t offset) const {
    if (offset >= bytes_.size()) return {};
    const char* p = reinterpret_cast<const char*>(bytes_.data() + offset);
    return std::string(p, strnlen(p, bytes_.size() - offset));
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
  // Only a plain file is opened: a FIFO would block in open() and a device could be endless.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    throw LoadError(path + ": cannot open the file (" + std::strerror(errno) +
                    "); give the path of a firmware .elf image");
  }
  if (S_ISDIR(st.st_mode)) throw LoadError(path + ": is a folder; give the path of a firmware .elf image");
  if (!S_ISREG(st.st_mode))
    throw LoadError(path + ": is not a plain file (a device, FIFO or socket); give the path of a firmware .elf image");
  // O_NONBLOCK: should the name have become a FIFO since, open() still returns at once.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    throw LoadError(path + ": cannot open the file (" + std::strerror(errno) +
                    "); give the path of a firmware .elf image");
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw LoadError(path + ": is not a plain file (a device, FIFO or socket); give the path of a firmware .elf image");
  }
  const FileSource file(fd, static_cast<uint64_t>(st.st_size));
  return parse(file, path);
}

ElfImage ElfImage::parse(const std::vector<uint8_t>& file, const std::string& name) {
  return parse(MemorySource(file), name);
}

ElfImage ElfImage::parse(const ElfSource& source, const std::string& name) {
  Reader rd(source, name);
  if (rd.size() == 0) rd.fail("empty file, not a firmware image");
  if (rd.size() < SELFMAG ||
      std::memcmp(rd.at<std::array<char, SELFMAG>>(0, "the ELF magic").data(), ELFMAG, SELFMAG) != 0)
    rd.fail("not an ELF file (no ELF magic at its start)");
  if (rd.size() < sizeof(Elf32_Ehdr)) rd.fail("truncated: the ELF header is incomplete");
  const auto eh = rd.at<Elf32_Ehdr>(0, "the ELF header");
  if (eh.e_ident[EI_CLASS] != ELFCLASS32) rd.fail("not a 32-bit ELF file, so not a Cortex-M3 image");
  if (eh.e_ident[EI_DATA] != ELFDATA2LSB) rd.fail("not a little-endian ELF file, so not a Cortex-M3 image");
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
    if (img.segments_.size() == kMaxSegments)
      rd.fail("more than " + std::to_string(kMaxSegments) + " loadable segments; give the linked firmware image");
    rd.check_range(ph.p_offset, ph.p_filesz, "segment " + std::to_string(i) + "'s contents");
    if (!memory_map::in_flash(ph.p_paddr, ph.p_filesz)) {
      rd.fail("segment " + std::to_string(i) + " loads " + std::to_string(ph.p_filesz) + " bytes at " +
              hex(ph.p_paddr) + ", outside the 256 KiB flash; only flash can be programmed");
    }
    // Segments never share flash bytes, so together they hold at most the flash's size.
    for (const auto& other : img.segments_) {
      if (ph.p_paddr < other.load_address + other.bytes.size() && other.load_address < ph.p_paddr + ph.p_filesz)
        rd.fail("segment " + std::to_string(i) + " at " + hex(ph.p_paddr) + " overlaps an earlier segment in flash");
    }
    Segment seg;
    seg.load_address = ph.p_paddr;
    seg.run_address = ph.p_vaddr;
    seg.mem_size = ph.p_memsz;
    seg.bytes = rd.bytes(ph.p_offset, ph.p_filesz, "segment " + std::to_string(i) + "'s contents");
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
    const Strings section_names =
        eh.e_shstrndx < sh.size() ? Strings(rd, sh[eh.e_shstrndx], "the section name table") : Strings();
    uint64_t kept = 0;
    const auto keep = [&](uint64_t bytes) {
      kept += bytes;
      if (kept > kKeptCap)
        rd.fail("the section and symbol names take more than the " + mib(kKeptCap) +
                " the kit keeps for them (one long name shared by many symbols?); strip the image's symbols");
    };
    for (const auto& s : sh) {
      if (!(s.sh_flags & SHF_ALLOC) || s.sh_size == 0) continue;
      Section sec;
      sec.name = section_names.at(s.sh_name);
      keep(sizeof(Section) + sec.name.size());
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
    // The symbol table (an image has one) and its names.
    const auto symtab = std::find_if(sh.begin(), sh.end(), [](const Elf32_Shdr& s) { return s.sh_type == SHT_SYMTAB; });
    if (symtab != sh.end()) {
      const Elf32_Shdr& s = *symtab;
      if (s.sh_entsize != sizeof(Elf32_Sym) || s.sh_link >= sh.size()) rd.fail("malformed symbol table");
      if (s.sh_size > kTableCap)
        rd.fail("symbol table of " + mib(s.sh_size) + " is larger than the " + mib(kTableCap) +
                " the kit reads; strip the image's symbols");
      const std::vector<uint8_t> table = rd.bytes(s.sh_offset, s.sh_size, "the symbol table");
      const Strings names(rd, sh[s.sh_link], "the symbol name table");
      for (size_t off = 0; off + sizeof(Elf32_Sym) <= table.size(); off += sizeof(Elf32_Sym)) {
        Elf32_Sym sym;
        std::memcpy(&sym, table.data() + off, sizeof sym);
        const unsigned type = ELF32_ST_TYPE(sym.st_info);
        if (sym.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE)) continue;
        std::string nm = names.at(sym.st_name);
        if (nm.empty() || nm[0] == '$') continue;  // mapping symbols $t, $d
        Symbol out{nm, sym.st_value, sym.st_size, type == STT_FUNC};
        // The map's key and entry, and the function list's entry.
        keep(2 * (sizeof(Symbol) + nm.size()) + (out.function ? sizeof(Symbol) + nm.size() : 0));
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
