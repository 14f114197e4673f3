// Check of the shipped Windows executable, read as a file on the build host:
// a 32-bit GUI program that needs no MinGW runtime DLLs and carries the same
// resources, byte for byte, as the compiled resource script.
//
//   vornak_pe_check --exe=path/to/Vornak.exe --res=path/to/Vornak.res
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "resfile.h"
#include "resource_index.h"

namespace {

// Set once by main before the tests run; Exe() and the resource test read them later.
std::string g_exePath, g_resPath;

// The stream state is not checked, so a file that can't be opened yields an empty vector. For the
// executable, that surfaces as an out_of_range from the first header read.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Bounds-checked view of a PE image file. Reads out of range throw, which
// fails the test that made them.
class PeFile {
public:
    explicit PeFile(std::vector<uint8_t> bytes) : m_b(std::move(bytes)) {}

    // PE fields are little-endian and may sit at any alignment, so values are assembled byte by
    // byte rather than cast. Bytes 4C 01 give 0x014C.
    uint16_t U16(size_t at) const { Need(at, 2); return uint16_t(m_b[at] | m_b[at + 1] << 8); }
    uint32_t U32(size_t at) const { return U16(at) | uint32_t(U16(at + 2)) << 16; }
    // Checks the whole range of n bytes up front. The pointer refers to this object's own buffer
    // and lives only as long as it.
    const uint8_t* Ptr(size_t at, size_t n) const { Need(at, n); return m_b.data() + at; }

    // The DOS header stores the file offset of the "PE\0\0" signature at 0x3C; the other header
    // accessors build on this value.
    size_t PeHeader() const { return U32(0x3C); }
    // Skips the 4-byte signature and the 20-byte COFF file header.
    size_t OptionalHeader() const { return PeHeader() + 24; }
    uint16_t Machine() const { return U16(PeHeader() + 4); }
    uint16_t Magic() const { return U16(OptionalHeader()); }
    uint32_t ImageBase() const { return U32(OptionalHeader() + 28); }
    uint16_t Subsystem() const { return U16(OptionalHeader() + 68); }
    // PE32 data directories: rva and size.
    std::pair<uint32_t, uint32_t> Directory(int index) const {
        // The header states how many directories it has, and a slot past that count would be read
        // from whatever follows. {0, 0} makes it look like an absent directory, which callers
        // detect by a zero rva.
        if (index >= int(U32(OptionalHeader() + 92))) return {0, 0};
        size_t at = OptionalHeader() + 96 + size_t(index) * 8;
        return {U32(at), U32(at + 4)};
    }

    // Turns an address relative to the loaded image into a position in the file, by finding the
    // section that covers it. With va 0x1000, virtual size 0x500, raw size 0x200 and raw 0x400,
    // rva 0x1100 gives 0x500, while 0x1300 lies inside the section but has no bytes in the file
    // and throws.
    size_t Offset(uint32_t rva) const {
        // The section table starts right after the optional header, whose length is taken from the
        // file header instead of being assumed.
        size_t sections = OptionalHeader() + U16(PeHeader() + 20);
        for (uint16_t i = 0; i < U16(PeHeader() + 6); ++i) {
            size_t s = sections + size_t(i) * 40;
            uint32_t va = U32(s + 12), rawSize = U32(s + 16), raw = U32(s + 20);
            // The virtual size can be smaller than the raw size because raw data is padded to the
            // file alignment, or larger when the section ends in zero-filled memory. The larger of
            // the two covers both cases.
            uint32_t span = std::max(U32(s + 8), rawSize);
            if (rva >= va && rva - va < span) {
                if (rva - va >= rawSize) throw std::out_of_range("rva in uninitialised data");
                return raw + (rva - va);
            }
        }
        throw std::out_of_range("rva outside every section");
    }
    // A string with no terminator ends in an exception at the end of the file, since each byte
    // goes through Ptr.
    std::string AsciiZ(size_t at) const {
        std::string s;
        for (char c; (c = char(*Ptr(at, 1))) != 0; ++at) s.push_back(c);
        return s;
    }

private:
    void Need(size_t at, size_t n) const {
        // Comparing n with the remaining length avoids computing at + n, which could wrap around.
        // The first test keeps the subtraction from going below zero.
        if (at > m_b.size() || m_b.size() - at < n) throw std::out_of_range("read past the end of the file");
    }
    std::vector<uint8_t> m_b;
};

// The file is read on the first call, which must come after main has filled g_exePath. The object
// then stays alive until exit, so pointers into its bytes remain usable in every test.
const PeFile& Exe() {
    static const PeFile pe(ReadFile(g_exePath));
    return pe;
}

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
    // could become.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Collects names from both the ordinary and the delay-load import tables, in table order and with
// their case as stored. A DLL found in both is listed twice.
std::vector<std::string> ImportedDlls(const PeFile& pe) {
    std::vector<std::string> dlls;
    auto [importRva, importSize] = pe.Directory(1);
    if (importRva)
        for (size_t d = pe.Offset(importRva);; d += 20) {
            if (pe.U32(d + 12) == 0 && pe.U32(d + 16) == 0) break;  // all-zero terminator
            dlls.push_back(pe.AsciiZ(pe.Offset(pe.U32(d + 12))));
        }
    auto [delayRva, delaySize] = pe.Directory(13);
    if (delayRva)
        for (size_t d = pe.Offset(delayRva);; d += 32) {
            // Delay-load descriptors are 32 bytes with the DLL name at offset 4; a zero name ends
            // the table.
            uint32_t name = pe.U32(d + 4);
            if (name == 0) break;
            // Attribute bit 0 clear: the old form, with addresses instead of RVAs.
            if (!(pe.U32(d) & 1)) name -= pe.ImageBase();
            dlls.push_back(pe.AsciiZ(pe.Offset(name)));
        }
    return dlls;
}

// One leaf of the resource tree: type, name, language -> bytes.
struct PeResource {
    // The ids are copies, but data points into the PeFile's buffer, so that object must outlive
    // the entry.
    vres::ResId type, name;
    uint16_t language;
    const uint8_t* data;
    uint32_t size;
};

// Flattens the three-level tree of type, name and language into one list. Directory, name and leaf
// offsets count from the root of the tree; only the data address inside a leaf is an rva and needs
// Offset().
std::vector<PeResource> Resources(const PeFile& pe) {
    std::vector<PeResource> out;
    auto [rva, size] = pe.Directory(2);
    if (!rva) return out;
    const size_t root = pe.Offset(rva);
    auto entryId = [&](uint32_t field) {
        vres::ResId id;
        // The high bit marks a string name: the low 31 bits lead to a 16-bit length followed by
        // that many UTF-16 units, with no terminator. Otherwise the field holds a numeric id.
        if (field & 0x80000000u) {
            size_t at = root + (field & 0x7FFFFFFFu);
            for (uint16_t i = 0, n = pe.U16(at); i < n; ++i) id.name.push_back(char16_t(pe.U16(at + 2 + i * 2u)));
        } else {
            id.isId = true;
            id.id = uint16_t(field);
        }
        return id;
    };
    auto entries = [&](size_t dir) {
        std::vector<std::pair<uint32_t, uint32_t>> list;
        // Named and numeric entries are counted separately but stored as one run of 8-byte pairs
        // after the 16-byte directory header.
        size_t n = size_t(pe.U16(dir + 12)) + pe.U16(dir + 14);
        for (size_t i = 0; i < n; ++i) list.push_back({pe.U32(dir + 16 + i * 8), pe.U32(dir + 20 + i * 8)});
        return list;
    };
    auto subdir = [&](uint32_t field) {
        // In the second half of an entry the high bit means another directory: 0x80000030 leads to
        // root + 0x30. A clear bit here would mean a leaf too high in the tree.
        if (!(field & 0x80000000u)) throw std::runtime_error("resource tree: expected a directory");
        return root + (field & 0x7FFFFFFFu);
    };
    for (auto [typeField, typeDir] : entries(root))
        for (auto [nameField, nameDir] : entries(subdir(typeDir)))
            for (auto [langField, leaf] : entries(subdir(nameDir))) {
                if (leaf & 0x80000000u) throw std::runtime_error("resource tree: expected a leaf");
                size_t e = root + leaf;
                uint32_t dataSize = pe.U32(e + 4);
                // Ptr checks the full dataSize, so later comparisons may read that many bytes from
                // the stored pointer.
                out.push_back({entryId(typeField), entryId(nameField), uint16_t(langField),
                               pe.Ptr(pe.Offset(pe.U32(e)), dataSize), dataSize});
            }
    return out;
}

std::string Describe(const vres::ResId& id) {
    return id.isId ? std::to_string(id.id) : "\"" + vres::ToUtf8(id.name) + "\"";
}

}  // namespace

TEST(ShippedExe, Is32BitGuiProgram) {
    const PeFile& pe = Exe();
    EXPECT_EQ(0, std::memcmp(pe.Ptr(0, 2), "MZ", 2));
    EXPECT_EQ(0, std::memcmp(pe.Ptr(pe.PeHeader(), 4), "PE\0\0", 4));
    EXPECT_EQ(pe.Machine(), 0x014C) << "IMAGE_FILE_MACHINE_I386";
    EXPECT_EQ(pe.Magic(), 0x010B) << "PE32, not PE32+";
    EXPECT_EQ(pe.Subsystem(), 2) << "IMAGE_SUBSYSTEM_WINDOWS_GUI";
}

TEST(ShippedExe, ImportsOnlySystemDlls) {
    // Everything of the compiler's runtime is linked in statically.
    static const char* const kSystem[] = {
        "kernel32.dll", "user32.dll",   "gdi32.dll",    "gdiplus.dll",  "ole32.dll",    "oleaut32.dll",
        "comctl32.dll", "shell32.dll",  "advapi32.dll", "msvcrt.dll",   "uxtheme.dll",  "shlwapi.dll",
        "comdlg32.dll", "ucrtbase.dll", "version.dll",  "winmm.dll",    "imm32.dll",    "urlmon.dll",
        "oleacc.dll",   "ws2_32.dll",   "rpcrt4.dll",   "ntdll.dll",    "dwmapi.dll",   "msimg32.dll",
        "winspool.drv",
    };
    std::vector<std::string> dlls = ImportedDlls(Exe());
    EXPECT_FALSE(dlls.empty());
    for (const std::string& dll : dlls) {
        std::string name = Lower(dll);
        // Names must match the list in full, after lowering because import tables keep arbitrary
        // case. API set DLLs are accepted by prefix, as their names vary by contract and version.
        bool system = std::find_if(std::begin(kSystem), std::end(kSystem), [&](const char* s) { return name == s; }) !=
                          std::end(kSystem) ||
                      name.rfind("api-ms-win-", 0) == 0;
        EXPECT_TRUE(system) << dll << " is not a Windows system DLL";
    }
}

TEST(ShippedExe, CarriesTheCompiledResources) {
    std::vector<uint8_t> resBytes = ReadFile(g_resPath);
    vres::ResFile res;
    // ASSERT ends the test here, since the comparisons below need a parsed .res.
    ASSERT_TRUE(res.Parse(resBytes.data(), resBytes.size())) << g_resPath;
    std::vector<PeResource> pe = Resources(Exe());

    // Returns a pointer into the pe vector, valid because the vector is not changed afterwards.
    auto findPe = [&](const vres::ResId& type, const vres::ResId& name, uint16_t lang) -> const PeResource* {
        for (const PeResource& r : pe)
            if (r.type.Matches(type) && r.name.Matches(name) && r.language == lang) return &r;
        return nullptr;
    };

    // Every resource of the index, in its language.
    for (const restest::IndexEntry& e : restest::kIndex) {
        vres::ResId type = e.typeName ? vres::ResId::Name(vres::ToUtf16(e.typeName)) : vres::ResId::Id(e.type);
        // EXPECT lets the loop go on, so one run lists every missing resource.
        EXPECT_NE(findPe(type, vres::ResId::Id(e.id), e.language), nullptr)
            << "type " << Describe(type) << " id " << e.id << " language " << e.language;
    }
    // The same bytes as the script compiled for Linux.
    for (const vres::Resource& r : res.All()) {
        const PeResource* p = findPe(r.type, r.name, r.language);
        if (!p) continue;  // reported above
        // Sizes are compared first, so memcmp never runs past the shorter block.
        EXPECT_TRUE(p->size == r.size && std::memcmp(p->data, r.data, r.size) == 0)
            << "type " << Describe(r.type) << " id " << Describe(r.name) << " differs from the .res";
    }
    // One manifest and one icon group: nothing from the toolchain competes with ours.
    for (uint16_t type : {restest::kRtManifest, restest::kRtGroupIcon})
        EXPECT_EQ(std::count_if(pe.begin(), pe.end(), [&](const PeResource& r) { return r.type.isId && r.type.id == type; }),
                  1)
            << "resources of type " << type;
}

int main(int argc, char** argv) {
    // Removes the options GoogleTest recognises from argv, so it runs before the loop below.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "--exe=" is six characters long, hence substr(6). If an option is repeated, the last one
        // wins.
        if (a.rfind("--exe=", 0) == 0) g_exePath = a.substr(6);
        if (a.rfind("--res=", 0) == 0) g_resPath = a.substr(6);
    }
    if (g_exePath.empty() || g_resPath.empty()) {
        std::fprintf(stderr, "usage: %s --exe=Vornak.exe --res=Vornak.res\n", argv[0]);
        // Differs from the 0 or 1 of RUN_ALL_TESTS, so a wrong command line can be told from a
        // failed test.
        return 2;
    }
    return RUN_ALL_TESTS();
}
