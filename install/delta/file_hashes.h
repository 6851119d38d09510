#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "crypto/blake2b.h"

namespace install {

// The BLAKE2b-512 hash of each file's content, in the order given; none for a file that cannot
// be read. The files are shared out among a few threads (one per processor, at most four), each
// reading its files whole in large pieces, so that hashing an installation is bound by the
// memory or the disk rather than by one core.
std::vector<std::optional<crypto::Blake2b512Digest>> HashFiles(const std::vector<std::filesystem::path>& files);

}  // namespace install
