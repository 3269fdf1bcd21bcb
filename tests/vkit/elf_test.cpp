// The ELF loader on bad files: one line naming the file and the problem.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "vkit/elf_image.hpp"
#include "vkit/error.hpp"

namespace {

std::vector<uint8_t> tiny_image() {
  std::ifstream in(VKIT_TINY_ELF, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first PT_LOAD segment's file offset, to damage the vector table.
size_t first_load_offset(const std::vector<uint8_t>& f) {
  Elf32_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf32_Phdr ph;
    std::memcpy(&ph, f.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type == PT_LOAD && ph.p_filesz) return ph.p_offset;
  }
  return 0;
}

// The section header of the symbol table.
Elf32_Shdr* symtab_header(std::vector<uint8_t>& f) {
  Elf32_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    auto* sh = reinterpret_cast<Elf32_Shdr*>(f.data() + eh.e_shoff + i * sizeof(Elf32_Shdr));
    if (sh->sh_type == SHT_SYMTAB) return sh;
  }
  return nullptr;
}

// Every PT_LOAD segment with contents loads where the first does.
std::vector<uint8_t> overlapping_segments(std::vector<uint8_t> f) {
  Elf32_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  uint32_t first = 0;
  unsigned seen = 0;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    auto* ph = reinterpret_cast<Elf32_Phdr*>(f.data() + eh.e_phoff + i * sizeof(Elf32_Phdr));
    if (ph->p_type != PT_LOAD || ph->p_filesz == 0) continue;
    if (seen++ == 0) first = ph->p_paddr;
    ph->p_paddr = first;
  }
  EXPECT_GE(seen, 2u) << "the tiny image should have a code and a .data segment";
  return f;
}

// A symbol table of `count` functions that all share one name of `length` bytes: a small file
// whose names, copied for each symbol, would take count times the name.
std::vector<uint8_t> shared_long_name(std::vector<uint8_t> f, uint32_t length, uint32_t count) {
  Elf32_Shdr* symtab = symtab_header(f);
  const uint32_t link = symtab->sh_link;
  const auto names_at = static_cast<uint32_t>(f.size());
  f.insert(f.end(), length, 'n');
  f.push_back(0);
  const auto symbols_at = static_cast<uint32_t>(f.size());
  for (uint32_t i = 0; i < count; ++i) {
    Elf32_Sym sym{};
    sym.st_value = 0x08000001u;
    sym.st_size = 2;
    sym.st_info = ELF32_ST_INFO(STB_GLOBAL, STT_FUNC);
    sym.st_shndx = 1;
    const auto* b = reinterpret_cast<const uint8_t*>(&sym);
    f.insert(f.end(), b, b + sizeof sym);
  }
  Elf32_Ehdr eh;
  std::memcpy(&eh, f.data(), sizeof eh);
  auto* headers = reinterpret_cast<Elf32_Shdr*>(f.data() + eh.e_shoff);
  symtab = symtab_header(f);
  symtab->sh_offset = symbols_at;
  symtab->sh_size = count * sizeof(Elf32_Sym);
  headers[link].sh_offset = names_at;
  headers[link].sh_size = length + 1;
  return f;
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> (*make)(std::vector<uint8_t>);
  const char* problem;
};

class BadElfTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadElfTest, NamesTheFileAndTheProblemInOneLine) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const auto& c = GetParam();
  const auto bytes = c.make(tiny_image());
  try {
    vkit::ElfImage::parse(bytes, "fw.elf");
    FAIL() << "accepted";
  } catch (const vkit::LoadError& e) {
    const std::string msg = e.what();
    EXPECT_EQ(msg.rfind("fw.elf: ", 0), 0u) << msg;
    EXPECT_NE(msg.find(c.problem), std::string::npos) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadElfTest,
    testing::Values(BadCase{"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }, "empty file"},
                    BadCase{"text",
                            [](std::vector<uint8_t>) { return std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}; },
                            "not an ELF file"},
                    BadCase{"truncated_header",
                            [](std::vector<uint8_t> f) {
                              f.resize(30);
                              return f;
                            },
                            "truncated"},
                    BadCase{"truncated_segment",
                            [](std::vector<uint8_t> f) {
                              f.resize(first_load_offset(f) + 16);
                              return f;
                            },
                            "truncated"},
                    BadCase{"not_arm",
                            [](std::vector<uint8_t> f) {
                              const uint16_t x86 = EM_386;
                              std::memcpy(f.data() + offsetof(Elf32_Ehdr, e_machine), &x86, 2);
                              return f;
                            },
                            "not ARM"},
                    BadCase{"sixty_four_bit",
                            [](std::vector<uint8_t> f) {
                              f[EI_CLASS] = ELFCLASS64;
                              return f;
                            },
                            "not a 32-bit"},
                    BadCase{"no_vector_table",
                            [](std::vector<uint8_t> f) {
                              std::memset(f.data() + first_load_offset(f), 0, 8);
                              return f;
                            },
                            "no vector table"},
                    BadCase{"symbol_table_of_a_gigabyte",
                            [](std::vector<uint8_t> f) {
                              symtab_header(f)->sh_size = 1u << 30;
                              return f;
                            },
                            "larger than the 16 MiB the kit reads"},
                    BadCase{"one_long_name_shared_by_many_symbols",
                            [](std::vector<uint8_t> f) { return shared_long_name(std::move(f), 1u << 16, 1000); },
                            "names take more than the 32 MiB the kit keeps for them"},
                    BadCase{"symbol_table_beyond_the_end",
                            [](std::vector<uint8_t> f) {
                              symtab_header(f)->sh_offset = static_cast<uint32_t>(f.size() - 8);
                              return f;
                            },
                            "truncated: the symbol table"},
                    BadCase{"overlapping_segments", overlapping_segments, "overlaps an earlier segment"},
                    BadCase{"reset_vector_even",
                            [](std::vector<uint8_t> f) {
                              f[first_load_offset(f) + 4] &= 0xFE;
                              return f;
                            },
                            "no vector table"}),
    [](const auto& info) { return std::string(info.param.name); });

// Below the cap the same sharing loads: the cap counts what is kept, not the file's tables.
TEST(ElfLoad, SharedNamesBelowTheCapLoad) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const auto img = vkit::ElfImage::parse(shared_long_name(tiny_image(), 1u << 16, 100), "fw.elf");
  ASSERT_EQ(img.functions().size(), 100u);
  EXPECT_EQ(img.functions()[0].name, std::string(1u << 16, 'n'));
}

TEST(ElfLoad, MissingFileSaysSo) {
  try {
    vkit::ElfImage::load("/nonexistent/fw.elf");
    FAIL();
  } catch (const vkit::LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/fw.elf: cannot open"), std::string::npos) << e.what();
  }
}

TEST(ElfLoad, GoodImageHasSegmentsSectionsAndThumbSymbols) {
  if (std::string(VKIT_TINY_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
  const auto img = vkit::ElfImage::load(VKIT_TINY_ELF);
  EXPECT_EQ(img.initial_sp(), 0x20000400u);
  auto add5 = img.symbol("add5");
  ASSERT_TRUE(add5);
  EXPECT_TRUE(add5->function);
  EXPECT_EQ(add5->value & 1u, 1u);
  EXPECT_EQ(add5->address() & 1u, 0u);
  EXPECT_EQ(img.function_at(add5->address() + 2), "add5");
  bool data = false;
  for (const auto& s : img.sections())
    if (s.name == ".data") data = s.load_address != s.address;
  EXPECT_TRUE(data);  // .data runs in SRAM and loads from flash
}

}  // namespace
