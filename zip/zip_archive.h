#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "zip/entry_stream.h"
#include "zip/zip_entry.h"
#include "zip/zip_result.h"

namespace zip {

// Reads a ZIP archive (stored and deflated entries, ZIP64 records and sizes, data descriptors,
// traditional encryption, Info-ZIP Unicode Path names, NTFS and Unix times) from a file or from memory. The archive lists its
// entries and opens each one as a stream of its verified bytes; what becomes of the bytes (files
// written into a folder, a skin read into memory) is the caller's business. The central
// directory is read once when the archive opens.
//
// An archive that failed to open, was closed or was moved from holds no archive: every operation
// on it gives ZipResult::kBadArgument. GetEntry, FindEntry and ExtractToMemory remember where they
// are and belong to one thread at a time; GetEntryInfo and Open change nothing and may run on
// several threads at once, beside them.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;

  // Opens the archive file for reading. Check IsOpen().
  static ZipArchive OpenFile(const std::filesystem::path& file, std::string_view password = {});
  // Reads the archive in place: `data` must stay valid and unchanged until the archive and every
  // stream opened from it are gone.
  static ZipArchive OpenMemory(const void* data, std::size_t size, std::string_view password = {});

  bool IsOpen() const { return impl_ != nullptr; }
  // The number of entries; 0 without an archive.
  int EntryCount() const;

  // Index -1: only entry.index is set, to the number of entries. Index 0 to count - 1: the whole
  // record of that entry (its times from the extra fields of its local and central headers, see
  // ReadEntryTimes). Asking for the same index twice in a row returns the remembered record. An
  // entry whose stored name is too long gives kNameTooLong and must be skipped.
  ZipResult GetEntry(int index, ZipEntry& entry);

  // Entry `index` as the central directory describes it; no local header is read.
  ZipResult GetEntryInfo(int index, ZipEntryInfo& info) const;

  // The first entry whose stored name equals `name` (UTF-8), ASCII letters compared without
  // case and "/" equal to "\"; kNotFound when there is none.
  ZipResult FindEntry(std::string_view name, int& index, ZipEntry& entry);

  // Opens entry `index` as a stream of its uncompressed bytes. Its local header is read and must
  // agree with the central directory (kBadLocalHeader), its data must lie inside the archive
  // (kReadFailed), and its method and password are checked before the first byte (kBadData,
  // kPassword); on kOk `stream` is ready to read. A folder entry opens like any other, as its
  // (normally empty) data.
  ZipResult Open(int index, EntryStream& stream) const;

  // Fills `buffer` with the entry's data. kMoreData when the buffer is full and data remains; the
  // next call with the same index continues where this one stopped. kOk once the last byte is
  // delivered and verified (the bytes in the buffer then end at the entry's uncompressed size).
  ZipResult ExtractToMemory(int index, void* buffer, std::size_t size);

  // Closes the archive; kBadArgument when there was none. Streams still open keep reading.
  ZipResult Close();

 private:
  class Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zip
