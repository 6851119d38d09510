/*
 * Parses the text of a package index into its sizes, hashes and entries, refusing the whole text
 * at the first line that does not fit. The order is fixed: the magic line, one package line, one
 * directory line, then the entries by rising offset. Each line is checked against values from
 * earlier ones, which is why the order matters.
 */
#include "install/delta/package_index.h"

#include <charconv>

#include "crypto/digest_hex.h"
#include "install/record/listed_name.h"

namespace install {
namespace {

constexpr std::string_view kMagic = "vantoria-package-index 1";

// The whole text must be digits: "12a" stops short of the end, an empty text has no number, and a
// value beyond 64 bits reports an error. All three give none.
std::optional<std::uint64_t> Number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits off the next field, separated by one space.
std::string_view NextField(std::string_view& rest) {
  // Without a space the field is all that remains and `rest` becomes empty, so a missing field
  // turns up as an empty one, which Number refuses.
  const std::size_t space = rest.find(' ');
  const std::string_view field = rest.substr(0, space);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return field;
}

PackageIndexParse Refused(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

PackageIndexParse ParsePackageIndex(std::string_view text) {
  if (text.size() > kMaximumPackageIndexSize) return Refused("the index is too large");
  PackageIndex index;
  int lineNumber = 0;
  bool haveSize = false;
  bool haveDirectory = false;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    // A text cut off in the middle of its last line is caught here.
    if (newline == std::string_view::npos) return Refused("the index does not end in a line break");
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline + 1);
    ++lineNumber;
    const std::string where = "index line " + std::to_string(lineNumber) + ": ";
    if (lineNumber == 1) {
      if (line != kMagic) return Refused("not a package index of version 1");
      continue;
    }
    const std::string_view kind = NextField(line);
    // The flags enforce order and uniqueness: a second package line, or an entry before the
    // directory, matches no branch and ends as an unexpected line.
    if (kind == "package" && !haveSize) {
      const std::optional<std::uint64_t> size = Number(line);
      if (!size) return Refused(where + "malformed package size");
      index.packageSize = *size;
      haveSize = true;
    } else if (kind == "directory" && haveSize && !haveDirectory) {
      const std::optional<std::uint64_t> offset = Number(NextField(line));
      const std::optional<crypto::Blake2b512Digest> hash = crypto::ParseDigestHex(line);
      // The offset must lie strictly below the package size, so the directory has at least one
      // byte.
      if (!offset || !hash || *offset >= index.packageSize) return Refused(where + "malformed central directory");
      index.directoryOffset = *offset;
      index.directoryHash = *hash;
      haveDirectory = true;
    } else if (kind == "entry" && haveDirectory) {
      IndexedEntry entry;
      const std::optional<std::uint64_t> offset = Number(NextField(line));
      const std::optional<std::uint64_t> length = Number(NextField(line));
      const std::optional<std::uint64_t> compressed = Number(NextField(line));
      const std::optional<crypto::Blake2b512Digest> span = crypto::ParseDigestHex(NextField(line));
      const std::optional<crypto::Blake2b512Digest> content = crypto::ParseDigestHex(NextField(line));
      // The name comes last and takes the rest of the line, so spaces in it do not split it.
      const std::optional<std::string> name = UnescapeListedName(line);
      if (!offset || !length || !compressed || !span || !content || !name || name->empty()) {
        return Refused(where + "malformed entry");
      }
      entry.offset = *offset;
      entry.length = *length;
      entry.compressedSize = *compressed;
      entry.spanHash = *span;
      entry.contentHash = *content;
      entry.storedName = *name;
      // A span holds a local header (30 bytes at least) and the data; spans follow one another
      // and end before the directory.
      if (entry.length < 30 || entry.compressedSize > entry.length || entry.length > index.directoryOffset ||
          entry.offset > index.directoryOffset - entry.length) {
        // The length was compared with directoryOffset first, so the subtraction cannot wrap. With
        // the directory at 1000 and a length of 100, offset 900 passes and 901 is refused.
        return Refused(where + "entry outside the package's entries");
      }
      // Comparing with the last entry alone is enough, as the entries rise. After one that ends at
      // 100, an offset of 100 is accepted and 99 refused; gaps are allowed.
      if (!index.entries.empty() && entry.offset < index.entries.back().end()) {
        return Refused(where + "entry overlaps the one before it");
      }
      index.entries.push_back(std::move(entry));
    } else {
      return Refused(where + "unexpected line");
    }
  }
  // A directory line is accepted only after the package line, so this covers a missing package
  // size too.
  if (!haveDirectory) return Refused("the index names no central directory");
  if (index.entries.empty()) return Refused("the index lists no entries");
  return {std::move(index), {}};
}

}  // namespace install
