#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crypto/blake2b.h"
#include "install/delta/package_index.h"
#include "platform/unique_fd.h"
#include "zip/central_directory.h"

namespace install {

// One entry to take from the package: its span as the index gives it and its record in the
// package's own central directory.
struct WantedEntry {
  IndexedEntry span;
  zip::CentralRecord record;
};

// Writes the wanted entries of a package, fetched as ranges of it, into a ZIP archive of their
// own that the extraction reads like the whole package: each entry's bytes, from its local header
// to its data descriptor, exactly as the package holds them, then a central directory of those
// entries alone. No byte that does not hash to the index gets into it: each entry's bytes are
// checked against its span hash as soon as the last of them has arrived, before anything decodes
// them, and a mismatch ends the writing.
//
// The archive is written under "<file>.entries" (a whole download keeps "<file>.part" for the
// next run) and takes its name only when Finish succeeds;
// otherwise (and when the writer goes unfinished) nothing is left.
class PartialPackageWriter {
 public:
  // `wanted` in ascending order of their offsets; `directory` holds their names.
  static std::unique_ptr<PartialPackageWriter> Create(const std::filesystem::path& file,
                                                      std::vector<WantedEntry> wanted,
                                                      const zip::CentralDirectory& directory, std::string& error);
  PartialPackageWriter(const PartialPackageWriter&) = delete;
  PartialPackageWriter& operator=(const PartialPackageWriter&) = delete;
  ~PartialPackageWriter();

  // Bytes of the package starting at `offset`, in ascending order of offsets; bytes outside the
  // wanted entries are passed over. False (and every later call false) when an entry's bytes do
  // not match the index or cannot be written; error() says which.
  bool Take(std::uint64_t offset, std::span<const std::uint8_t> bytes);

  // Once every wanted byte has been taken: writes the central directory, closes the file and
  // gives it its name. False when an entry is incomplete or the file cannot be written.
  bool Finish();

  const std::string& error() const { return error_; }

 private:
  PartialPackageWriter() = default;
  bool Fail(std::string error);
  bool EndEntry();
  std::string CentralDirectoryBytes() const;

  std::filesystem::path file_;
  std::filesystem::path partial_;
  platform::UniqueFd fd_;
  std::vector<WantedEntry> wanted_;
  std::vector<std::string> names_;            // stored names of the wanted entries
  std::vector<std::string> unicodeNames_;     // their Unicode Path names (empty when none)
  std::vector<std::uint64_t> newOffsets_;     // where each entry's local header lands here
  std::size_t current_ = 0;                   // the entry being taken
  std::uint64_t taken_ = 0;                   // bytes of it taken so far
  std::uint8_t header_[30] = {};              // its fixed local header
  std::optional<crypto::Blake2b512> hash_;
  std::uint64_t written_ = 0;
  bool failed_ = false;
  bool finished_ = false;
  std::string error_;
};

}  // namespace install
