/*
 * Turns the list of a commit's renames into checked text and back, and keeps that text in one file
 * of the install folder. Encode and Decode mirror each other field by field, so a change to one
 * needs the same change in the other. Decode verifies the CRC over the whole text before it parses
 * anything, and a single bad field gives up the whole journal.
 */
#include "install/extract/commit_journal.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/read_file.h"
#include "platform/unique_fd.h"

namespace install {
namespace {

constexpr std::string_view kMagic = "vantoria-commit 1\n";

std::uint32_t Crc(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A bounds-checked reader of the journal's fields.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Consumes text only on a match, so Decode can try one line kind after another.
  bool Literal(std::string_view expected) {
    if (!text_.starts_with(expected)) return false;
    text_.remove_prefix(expected.size());
    return true;
  }
  template <typename Number>
  bool Field(Number& value, char end) {
    // Takes a number and the one character that must follow it. Without that character nothing is
    // consumed, though `value` may already have changed.
    const char* first = text_.data();
    const char* last = text_.data() + text_.size();
    auto [stop, error] = std::from_chars(first, last, value);
    if (error != std::errc() || stop == last || *stop != end || stop == first) return false;
    text_.remove_prefix(static_cast<std::size_t>(stop - first) + 1);
    return true;
  }
  // The count, not the line end, bounds the value: "5\na/b\nc\n" yields the five bytes "a/b\nc".
  bool Counted(std::string& value) {
    std::size_t count = 0;
    // The second try sees the same digits, because a failed Field leaves the text where it was.
    if (!Field(count, ' ') && !Field(count, '\n')) return false;
    if (count + 1 > text_.size() || text_[count] != '\n') return false;
    value.assign(text_.substr(0, count));
    text_.remove_prefix(count + 1);
    return true;
  }
  std::string_view rest() const { return text_; }

 private:
  std::string_view text_;
};

}  // namespace

std::string CommitJournal::Encode() const {
  std::string text(kMagic);
  text += "registration " + std::to_string(registration.size()) + "\n" + registration + "\n";
  for (const std::string& folder : madeFolders) text += "M " + std::to_string(folder.size()) + "\n" + folder + "\n";
  for (const Item& item : items) {
    // A folder is "D" whatever its other fields say. A streamed file carries one more number, its
    // offset: "B 7 1234 4096 5" is entry 7, inode 1234, header at 4096, and a target of 5 bytes.
    text += item.isFolder ? "D " : !item.streamedAt ? "F " : item.streamedFlat ? "S " : "B ";
    text += std::to_string(item.index) + " " + std::to_string(item.inode) + " ";
    if (item.streamedAt && !item.isFolder) text += std::to_string(*item.streamedAt) + " ";
    text += std::to_string(item.target.size()) + "\n" + item.target + "\n";
  }
  // Zero-padded, so the line is always 13 characters, the length Decode insists on.
  char end[24];
  std::snprintf(end, sizeof end, "end %08x\n", Crc(text));
  return text + end;
}

std::optional<CommitJournal> CommitJournal::Decode(std::string_view text) {
  // Searched from the back, since a target may itself contain "end "; the length test then makes
  // sure that nothing follows the check line.
  const std::size_t endAt = text.rfind("end ");
  if (endAt == std::string_view::npos || text.size() - endAt != 13 || text.back() != '\n') return std::nullopt;
  std::uint32_t crc = 0;
  const std::string_view digits = text.substr(endAt + 4, 8);
  auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), crc, 16);
  // All eight digits must be used: from_chars would otherwise stop at the first character that is
  // not hexadecimal and still report success.
  if (error != std::errc() || stop != digits.data() + digits.size() || crc != Crc(text.substr(0, endAt))) {
    return std::nullopt;
  }
  // The check line is cut off, so an empty rest means that every item has been read.
  Reader reader(text.substr(0, endAt));
  CommitJournal journal;
  if (!reader.Literal(kMagic) || !reader.Literal("registration ")) return std::nullopt;
  if (!reader.Counted(journal.registration)) return std::nullopt;
  // Folder lines are accepted only here, ahead of the items; a later "M " is an unknown kind and
  // fails.
  while (reader.Literal("M ")) {
    std::string folder;
    if (!reader.Counted(folder)) return std::nullopt;
    journal.madeFolders.push_back(std::move(folder));
  }
  while (!reader.rest().empty()) {
    Item item;
    bool streamed = false;
    if (reader.Literal("F ")) {
      item.isFolder = false;
    } else if (reader.Literal("B ")) {
      streamed = true;
    } else if (reader.Literal("S ")) {
      streamed = true;
      item.streamedFlat = true;
    } else if (reader.Literal("D ")) {
      item.isFolder = true;
    } else {
      return std::nullopt;
    }
    // The index is signed, so from_chars would accept "-1"; it is refused here.
    if (!reader.Field(item.index, ' ') || item.index < 0 || !reader.Field(item.inode, ' ')) return std::nullopt;
    if (streamed) {
      std::uint64_t offset = 0;
      if (!reader.Field(offset, ' ')) return std::nullopt;
      item.streamedAt = offset;
    }
    if (!reader.Counted(item.target)) return std::nullopt;
    journal.items.push_back(std::move(item));
  }
  return journal;
}

bool CommitJournal::WriteTo(const std::filesystem::path& installDir) const {
  return platform::WriteFileAtomically(installDir / kFileName, Encode(), 0600);
}

std::optional<CommitJournal> CommitJournal::ReadFrom(const std::filesystem::path& installDir) {
  std::string text;
  // A missing file and a damaged one both give nothing; ExistsIn tells them apart.
  if (platform::ReadWholeFile(installDir / kFileName, text) != platform::ReadStatus::kOk) return std::nullopt;
  return Decode(text);
}

bool CommitJournal::RemoveFrom(const std::filesystem::path& installDir) {
  const std::filesystem::path file = installDir / kFileName;
  // A journal already gone counts as success, as the caller wants none left.
  if (::unlink(file.c_str()) != 0) return errno == ENOENT;
  // The removal is sure to outlast a power loss only once the folder is flushed; until then the
  // old journal could reappear at the next start.
  platform::UniqueFd folder(::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return true;
}

bool CommitJournal::ExistsIn(const std::filesystem::path& installDir) {
  std::error_code error;
  // Does not follow links, so a symbolic link of this name does not count. Errors go into `error`
  // instead of being thrown and read as no journal.
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(installDir / kFileName, error));
}

}  // namespace install
