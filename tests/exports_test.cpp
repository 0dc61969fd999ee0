// The shared library's dynamic symbol table exports exactly the three entry
// points, and nothing else: no other function, no data, no typeinfo.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the whole file in binary mode. A path that cannot be opened gives an empty vector, which
// the test's ASSERT_FALSE reports together with the path.
std::vector<char> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ExportedSymbol {
    std::string name;
    // The symbol type from st_info (an STT_ value), kept so that the test can reject exported data
    // or other non-function symbols by name.
    int type;
};

// Defined symbols of global or weak binding in .dynsym.
std::vector<ExportedSymbol> definedDynamicSymbols(const std::vector<char>& file) {
    std::vector<ExportedSymbol> out;
    // A file shorter than an ELF header, without the ELF magic, or not 64-bit gives an empty list,
    // so the exact name comparison in the test fails.
    if (file.size() < sizeof(Elf64_Ehdr)) return out;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return out;
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        // Section header i is copied from e_shoff plus i times e_shentsize.
        std::memcpy(&sh, file.data() + eh.e_shoff + i * eh.e_shentsize, sizeof sh);
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_type != SHT_DYNSYM) continue;
        // sh_link of the dynamic symbol section is the index of its string table, and each st_name
        // is a byte offset into that table.
        const Elf64_Shdr strtab = section(sh.sh_link);
        for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are skipped, which covers imports from other libraries and the
            // null symbol at index 0. Local bindings are skipped as well, so only symbols the
            // library defines and exposes remain.
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            out.push_back({file.data() + strtab.sh_offset + sym.st_name, ELF64_ST_TYPE(sym.st_info)});
        }
    }
    return out;
}

TEST(Exports, ExactlyTheThreeEntryPoints) {
    const std::vector<char> file = readFile(KORVEX_SHARED_LIB_PATH);
    ASSERT_FALSE(file.empty()) << KORVEX_SHARED_LIB_PATH;
    std::set<std::string> names;
    for (const ExportedSymbol& s : definedDynamicSymbols(file)) {
        EXPECT_EQ(s.type, STT_FUNC) << s.name << " is exported but is not a function";
        names.insert(s.name);
    }
    // Set equality fails on a missing name and on any extra name.
    EXPECT_EQ(names, (std::set<std::string>{"deJpeg", "deJpeg_Sharpen", "pmYUVEdgeRGB"}));
}

}  // namespace
