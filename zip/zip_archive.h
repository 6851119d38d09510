#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "zip/output_folder.h"
#include "zip/zip_entry.h"
#include "zip/zip_result.h"

namespace zip {

// Reads a ZIP archive (stored and deflated entries, ZIP64 records and sizes, traditional
// encryption, Info-ZIP Unicode Path names) from a file or from memory. The central directory is
// read once when the archive opens.
//
// An archive that failed to open, was closed or was moved from holds no archive: every operation
// on it gives ZipResult::kBadArgument. One archive is used by one thread at a time.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;

  // Opens the archive file for reading and remembers the current folder as the base of relative
  // targets. Check IsOpen().
  static ZipArchive OpenFile(const std::filesystem::path& file, std::string_view password = {});
  // Reads the archive in place: `data` must stay valid and unchanged until Close().
  static ZipArchive OpenMemory(const void* data, std::size_t size, std::string_view password = {});

  bool IsOpen() const { return impl_ != nullptr; }

  // Index -1: only entry.index is set, to the number of entries. Index 0 to count - 1: the whole
  // record of that entry (its times come from its local header). Asking for the same index twice
  // in a row returns the remembered record. An entry whose stored name is too long gives
  // kNameTooLong and must be skipped.
  ZipResult GetEntry(int index, ZipEntry& entry);

  // Entry `index` as the central directory describes it; no local header is read.
  ZipResult GetEntryInfo(int index, ZipEntryInfo& info) const;

  // The first entry whose stored name equals `name` (UTF-8), ASCII letters compared without
  // case and "/" equal to "\"; kNotFound when there is none.
  ZipResult FindEntry(std::string_view name, int& index, ZipEntry& entry);

  // Writes entry `index` to `target` (a relative target is taken from the folder remembered at
  // open). Folder entries make the folder and its parents; file entries make their parents, then
  // stream the data in 16 KiB pieces into a temporary file beside the target, which replaces the
  // target (renamed over it: what stood there is never removed first) only once the data is
  // complete and verified, with its times: a failure never leaves a partial file. Small files
  // (up to 64 KiB) whose name is free are created under that name directly and removed again
  // should their data fail.
  // Entries that hold a symbolic link are written as a regular file holding the link text.
  ZipResult ExtractToFile(int index, const std::filesystem::path& target);

  // The same, with every write, and every folder walked, kept inside `folder`; `target` must
  // start with folder.path(). Links inside the folder are never followed.
  ZipResult ExtractToFile(int index, const std::filesystem::path& target, const OutputFolder& folder);

  // Decodes the file entries in index order on two threads of their own, ahead of ExtractToFile:
  // a caller that extracts every entry in order then has its writing overlap with the decoding.
  // Entries asked for out of order are decoded as before. False when the threads could not be
  // started, which changes nothing but the speed.
  bool StartReadAhead();
  // Fills `buffer` with the entry's data. kMoreData when the buffer is full and data remains; the
  // next call with the same index continues where this one stopped. kOk once the last byte is
  // delivered and verified (the bytes in the buffer then end at the entry's uncompressed size).
  ZipResult ExtractToMemory(int index, void* buffer, std::size_t size);

  // Closes the archive; kBadArgument when there was none.
  ZipResult Close();

 private:
  class Impl;
  explicit ZipArchive(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zip
