/*
 * Checks how a program finds its own path and how a four-part version is read back from an ELF
 * file. One test reads the running test binary, which carries a version itself. The others pass
 * bytes through a probe file, mainly a tiny ELF image built in memory, and expect the version or
 * nullopt. A case changes the image before Bytes lays it out, so a failure points at one check.
 */
#include "platform/executable.h"

#include <elf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/file_version_note.h"
#include "tests/support/isolated_home.h"

// ReadsTheVersionThisProgramCarries expects these same four numbers, so change both together.
PLATFORM_FILE_VERSION(1, 25, 6, 91);

namespace {
namespace fs = std::filesystem;
using Version = std::array<std::uint16_t, 4>;

TEST(ExecutableTest, PathIsThisProgram) {
  const fs::path exe = platform::ExecutablePath();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "platform_tests");
}

TEST(ExecutableTest, ReadsTheVersionThisProgramCarries) {
  EXPECT_EQ(platform::ReadFileVersion(platform::ExecutablePath()), (Version{1, 25, 6, 91}));
}

// A minimal ELF64 file: header, section name table, the version section, section headers.
struct ElfImage {
  Elf64_Ehdr header{};
  // The sh_name offsets point in here: .shstrtab starts at 1, .file_version at 11. The explicit
  // length keeps the embedded zero bytes.
  std::string names = std::string("\0.shstrtab\0.file_version\0", 25);
  // Four little-endian 16-bit numbers: 01 00 is 1, 19 00 is 25, 06 00 is 6, 5b 00 is 91.
  std::string versionBytes = std::string("\x01\x00\x19\x00\x06\x00\x5b\x00", 8);
  Elf64_Shdr sections[3]{};

  ElfImage() {
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 1;
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[2].sh_name = 11;
    sections[2].sh_type = SHT_PROGBITS;
  }

  // Fills in just the offsets and sizes that are still zero, so a value set by a test survives. By
  // default the names start at 64, the version at 89 and the section headers at 97, in a file of
  // 289 bytes.
  std::string Bytes() {
    const std::uint64_t namesAt = sizeof(Elf64_Ehdr);
    const std::uint64_t versionAt = namesAt + names.size();
    if (sections[1].sh_offset == 0) sections[1].sh_offset = namesAt;
    if (sections[1].sh_size == 0) sections[1].sh_size = names.size();
    if (sections[2].sh_offset == 0) sections[2].sh_offset = versionAt;
    if (sections[2].sh_size == 0) sections[2].sh_size = versionBytes.size();
    if (header.e_shoff == 0) header.e_shoff = versionAt + versionBytes.size();
    std::string out(reinterpret_cast<const char*>(&header), sizeof(header));
    out += names + versionBytes;
    out.append(reinterpret_cast<const char*>(sections), sizeof(sections));
    return out;
  }
};

class ReadFileVersionTest : public testsupport::IsolatedHomeTest {
 protected:
  std::optional<Version> Read(const std::string& bytes) {
    const fs::path file = home_.root() / "probe";
    testsupport::WriteFile(file, bytes);
    return platform::ReadFileVersion(file);
  }
};

TEST_F(ReadFileVersionTest, FindsTheSectionInAHandMadeFile) {
  EXPECT_EQ(Read(ElfImage().Bytes()), (Version{1, 25, 6, 91}));
}

TEST_F(ReadFileVersionTest, AnythingMalformedGivesNothing) {
  // The wrapping offsets make an unchecked sum land inside the file: ~0ull - 8 plus 192 bytes of
  // headers gives 183, and ~0ull - 2 plus 8 gives 5. The 16-byte section also fits in the file, so
  // its size alone must rule it out. The changed section name keeps its length, so the other
  // offsets stay right.
  const std::pair<const char*, std::function<void(ElfImage&)>> cases[] = {
      {"32-bit class", [](ElfImage& e) { e.header.e_ident[EI_CLASS] = ELFCLASS32; }},
      {"big endian", [](ElfImage& e) { e.header.e_ident[EI_DATA] = ELFDATA2MSB; }},
      {"bad magic", [](ElfImage& e) { e.header.e_ident[1] = 'X'; }},
      {"section headers past the end", [](ElfImage& e) { e.header.e_shoff = 1u << 20; }},
      {"section header offset wraps", [](ElfImage& e) { e.header.e_shoff = ~0ull - 8; }},
      {"odd header size", [](ElfImage& e) { e.header.e_shentsize = 32; }},
      {"name table index out of range", [](ElfImage& e) { e.header.e_shstrndx = 7; }},
      {"name offset outside the table", [](ElfImage& e) { e.sections[2].sh_name = 1000; }},
      {"name table outside the file", [](ElfImage& e) { e.sections[1].sh_offset = 1u << 30; }},
      {"section too short", [](ElfImage& e) { e.sections[2].sh_size = 4; }},
      {"section too long", [](ElfImage& e) { e.sections[2].sh_size = 16; }},
      {"section data outside the file", [](ElfImage& e) { e.sections[2].sh_offset = 1u << 20; }},
      {"section data offset wraps", [](ElfImage& e) { e.sections[2].sh_offset = ~0ull - 2; }},
      {"no such section", [](ElfImage& e) { e.names = std::string("\0.shstrtab\0.file_versioN\0", 25); }},
  };
  for (const auto& [label, mutate] : cases) {
    ElfImage image;
    mutate(image);
    EXPECT_EQ(Read(image.Bytes()), std::nullopt) << label;
  }
  EXPECT_EQ(Read(""), std::nullopt);
  EXPECT_EQ(Read("#!/bin/sh\necho hi\n"), std::nullopt);
  // A genuine header whose section headers, usually near the end of a program, are cut off.
  EXPECT_EQ(Read(testsupport::ReadFile(platform::ExecutablePath()).substr(0, 4096)), std::nullopt);
  EXPECT_EQ(platform::ReadFileVersion(home_.root() / "missing"), std::nullopt);
  EXPECT_EQ(platform::ReadFileVersion(home_.root()), std::nullopt);
}

}  // namespace
