#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/blake2b.h"

namespace install {

// An index larger than this is not one the publisher's command wrote for a package of ours.
inline constexpr std::size_t kMaximumPackageIndexSize = 64 * 1024 * 1024;

// One entry of the package as the publisher indexed it: the bytes from its local header to the
// end of its data (and data descriptor), and what they must hash to.
struct IndexedEntry {
  std::uint64_t offset = 0;          // of the local header
  std::uint64_t length = 0;          // local header, data and data descriptor
  std::uint64_t compressedSize = 0;  // of the data alone
  crypto::Blake2b512Digest spanHash{};     // BLAKE2b-512 of the `length` bytes at `offset`
  crypto::Blake2b512Digest contentHash{};  // BLAKE2b-512 of the uncompressed content
  std::string storedName;            // the name as the central directory stores it (bytes)

  std::uint64_t end() const { return offset + length; }
};

// The entry index that scripts/publish.sh writes beside the package (docs/PACKAGE_INDEX.md):
//   vantoria-package-index 1
//   package <size of the package>
//   directory <offset of the central directory> <BLAKE2b-512 of the bytes from there to the end>
//   entry <offset> <length> <compressed size> <span hash> <content hash> <stored name>
// Numbers in decimal, hashes in lower-case hexadecimal, the name with every byte outside
// printable ASCII (and "%") written %XX; lines end in "\n".
struct PackageIndex {
  std::uint64_t packageSize = 0;
  std::uint64_t directoryOffset = 0;
  crypto::Blake2b512Digest directoryHash{};
  std::vector<IndexedEntry> entries;  // in the order of their offsets
};

struct PackageIndexParse {
  std::optional<PackageIndex> index;
  std::string error;  // why there is none
};

// Parses an index and checks that it describes a possible package: entries in ascending order,
// none overlapping another, all before the central directory, which lies inside the package.
// Anything else (an unknown version, a malformed line, an entry out of place) gives no index.
PackageIndexParse ParsePackageIndex(std::string_view text);

}  // namespace install
