#include "install/record/installed_files.h"

#include <sys/stat.h>

#include <charconv>
#include <string_view>

#include "crypto/digest_hex.h"
#include "install/record/listed_name.h"
#include "platform/atomic_file.h"
#include "platform/read_file.h"

namespace install {
namespace {

constexpr std::string_view kMagic = "vantoria-installed-files 1";

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string_view NextField(std::string_view& rest) {
  const std::size_t space = rest.find(' ');
  const std::string_view field = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return field;
}

template <typename T>
std::optional<T> Number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A name that stays inside the folder it is appended to: relative, no ".." part, no empty part
// except after a folder's final separator ("./a" is inside; archivers write such names).
bool StaysInside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    if (part.find('\0') != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool InstalledFile::Unchanged(const std::filesystem::path& path) const {
  struct stat st {};
  if (folder || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return static_cast<std::uint64_t>(st.st_size) == size && Nanoseconds(st.st_mtim) == modifiedNs &&
         Nanoseconds(st.st_ctim) == changedNs && static_cast<std::uint64_t>(st.st_ino) == inode;
}

std::optional<InstalledFiles> ReadInstalledFiles(const std::string& installDir) {
  std::string text;
  if (platform::ReadWholeFile(std::filesystem::path(installDir) / kInstalledFilesName, text) !=
      platform::ReadStatus::kOk) {
    return std::nullopt;
  }
  std::string_view rest = text;
  const auto nextLine = [&rest]() -> std::optional<std::string_view> {
    const std::size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline + 1);
    return line;
  };
  if (nextLine() != kMagic) return std::nullopt;
  InstalledFiles record;
  while (!rest.empty()) {
    std::optional<std::string_view> line = nextLine();
    if (!line) return std::nullopt;  // cut short: not the record that was written
    const std::string_view kind = NextField(*line);
    InstalledFile file;
    if (kind == "folder") {
      file.folder = true;
    } else if (kind == "file") {
      const auto size = Number<std::uint64_t>(NextField(*line));
      const auto modified = Number<std::int64_t>(NextField(*line));
      const auto changed = Number<std::int64_t>(NextField(*line));
      const auto inode = Number<std::uint64_t>(NextField(*line));
      const std::string_view hash = NextField(*line);
      if (!size || !modified || !changed || !inode) return std::nullopt;
      file.size = *size;
      file.modifiedNs = *modified;
      file.changedNs = *changed;
      file.inode = *inode;
      if (hash != "-") {
        file.contentHash = crypto::ParseDigestHex(hash);
        if (!file.contentHash) return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
    std::optional<std::string> name = UnescapeListedName(*line);
    if (!name) return std::nullopt;
    if (!StaysInside(*name)) continue;
    file.name = std::move(*name);
    record.files.push_back(std::move(file));
  }
  return record;
}

bool WriteInstalledFiles(const std::string& installDir, const InstalledFiles& entries) {
  std::string text(kMagic);
  text += '\n';
  for (const InstalledFile& entry : entries.files) {
    if (entry.folder) {
      text += "folder " + EscapeListedName(entry.name) + "\n";
      continue;
    }
    // A file that is not there (or not a file) is not recorded: nothing of it to remove or spare.
    struct stat st {};
    const std::string path = installDir + entry.name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    text += "file " + std::to_string(st.st_size) + " " + std::to_string(Nanoseconds(st.st_mtim)) + " " +
            std::to_string(Nanoseconds(st.st_ctim)) + " " + std::to_string(st.st_ino) + " " +
            (entry.contentHash ? crypto::DigestHex(*entry.contentHash) : std::string("-")) + " " +
            EscapeListedName(entry.name) + "\n";
  }
  return platform::WriteFileAtomically(std::filesystem::path(installDir) / kInstalledFilesName, text, 0644);
}

}  // namespace install
