/*
 * Finds the program's own path and reads a version from an ELF file by parsing its section table
 * directly, without loading the file. ReadFileVersion opens the file, ElfFile checks the header
 * and locates the section by name, and ReadAt does the reading for them all, testing each range
 * against the file size. ReadHeader must succeed before FindSection is used, because it sets the
 * section count and the string table index.
 */
#include "platform/executable.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kSectionName = ".file_version";

// Reads exactly `size` bytes at `offset`, refusing any range that does not lie in the file.
bool ReadAt(int fd, std::uint64_t fileSize, std::uint64_t offset, void* out, std::size_t size) {
  // Written as a subtraction because offset + size could wrap around: in a 100-byte file, offset
  // 90 leaves room for 10 bytes at most.
  if (offset > fileSize || size > fileSize - offset) return false;
  auto* dest = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, dest, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for instance because it was shortened after its size was
    // taken.
    if (n <= 0) return false;
    dest += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// A view of an open file: it borrows the descriptor, which must stay open as long as the object is
// used.
class ElfFile {
 public:
  ElfFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  bool ReadHeader() {
    if (!ReadAt(fd_, size_, 0, &header_, sizeof(header_))) return false;
    // The entry size must equal Elf64_Shdr because Section computes its offsets with that size.
    if (std::memcmp(header_.e_ident, ELFMAG, SELFMAG) != 0 || header_.e_ident[EI_CLASS] != ELFCLASS64 ||
        header_.e_ident[EI_DATA] != ELFDATA2LSB || header_.e_shentsize != sizeof(Elf64_Shdr) || header_.e_shoff == 0) {
      return false;
    }
    // With many sections the real count and string table index live in section 0.
    count_ = header_.e_shnum;
    stringsIndex_ = header_.e_shstrndx;
    if (count_ == 0 || stringsIndex_ == SHN_XINDEX) {
      Elf64_Shdr first{};
      if (!Section(0, first)) return false;
      // Section 0 holds the count in sh_size and the string table index in sh_link when the header
      // fields are too small for them.
      if (count_ == 0) count_ = first.sh_size;
      if (stringsIndex_ == SHN_XINDEX) stringsIndex_ = first.sh_link;
    }
    return count_ > 0 && stringsIndex_ < count_;
  }

  bool Section(std::uint64_t index, Elf64_Shdr& out) const {
    // Limits the index before the multiplication so that the product cannot overflow: a 6400-byte
    // file allows indexes up to 100 with 64-byte entries.
    if (index >= (size_ / sizeof(Elf64_Shdr)) + 1) return false;
    const std::uint64_t offset = header_.e_shoff + index * sizeof(Elf64_Shdr);
    // A sum smaller than its first term has wrapped around.
    if (offset < header_.e_shoff) return false;
    return ReadAt(fd_, size_, offset, &out, sizeof(out));
  }

  std::optional<Elf64_Shdr> FindSection(std::string_view name) const {
    Elf64_Shdr strings{};
    // A NOBITS section takes up no bytes in the file, so there would be no names to read.
    if (!Section(stringsIndex_, strings) || strings.sh_type == SHT_NOBITS) return std::nullopt;
    for (std::uint64_t i = 0; i < count_; ++i) {
      Elf64_Shdr section{};
      if (!Section(i, section)) return std::nullopt;
      // The name and its NUL must fit in the rest of the string table. ".file_version" needs 14
      // bytes, so an entry starting 10 bytes before the table's end is skipped.
      if (section.sh_name >= strings.sh_size || strings.sh_size - section.sh_name < name.size() + 1) continue;
      // Sized for kSectionName, so a longer name must not be passed in.
      char found[kSectionName.size() + 1];
      if (!ReadAt(fd_, size_, strings.sh_offset + section.sh_name, found, name.size() + 1)) return std::nullopt;
      // The NUL check rejects names that merely begin with the wanted one.
      if (std::string_view(found, name.size()) == name && found[name.size()] == '\0') return section;
    }
    return std::nullopt;
  }

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
  Elf64_Ehdr header_{};
  std::uint64_t count_ = 0;
  std::uint64_t stringsIndex_ = 0;
};

}  // namespace

fs::path ExecutablePath() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : path;
}

std::optional<std::array<std::uint16_t, 4>> ReadFileVersion(const fs::path& exe) {
  UniqueFd fd(::open(exe.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // Only a regular file has an st_size that can serve as the limit for the reads.
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  ElfFile elf(fd.get(), static_cast<std::uint64_t>(st.st_size));
  if (!elf.ReadHeader()) return std::nullopt;
  const auto section = elf.FindSection(kSectionName);
  if (!section || section->sh_type == SHT_NOBITS || section->sh_size != 8) return std::nullopt;
  unsigned char bytes[8];
  if (!ReadAt(elf.fd(), elf.size(), section->sh_offset, bytes, sizeof(bytes))) return std::nullopt;
  std::array<std::uint16_t, 4> version{};
  for (std::size_t i = 0; i < version.size(); ++i) {
    // Low byte first: bytes 02 01 give 0x0102, which is 258.
    version[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return version;
}

}  // namespace platform
