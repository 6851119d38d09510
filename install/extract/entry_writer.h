#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "install/extract/deferred_close.h"
#include "install/extract/entry_read_ahead.h"
#include "install/extract/output_folder.h"
#include "zip/entry_stream.h"
#include "zip/zip_archive.h"
#include "zip/zip_entry.h"
#include "zip/zip_result.h"

namespace install {

// Writes the entries of an archive below an output folder, each file only ever complete and
// verified.
//
// A folder entry makes the folder and its parents. A file entry makes its parents, then streams
// its data in 16 KiB pieces into a temporary file beside the target (decoded ahead, a large entry
// is in a temporary file in the folder's root already, and a small one in memory, written in
// pieces of 64 KiB), which replaces the target (renamed over it: what stood there is never
// removed first) only once the data is complete and verified (size and CRC-32), with the entry's
// times: a failure never leaves a partial file, and a file already there stays as it was. Small
// files (up to 64 KiB) whose name is free are created under that name directly and removed again
// should their data fail (once a name was found taken, as in an update, that attempt waits until
// a rename finds a name free).
// A file a rename replaces is freed on another thread (DeferredClose). An entry that holds a
// symbolic link is written as a regular file holding the link text. Every write, and every
// folder walked, stays inside the folder (see OutputFolder).
//
// `archive` and `folder` must outlive the writer; one thread uses it.
class EntryWriter {
 public:
  EntryWriter(const zip::ZipArchive& archive, const OutputFolder& folder);
  ~EntryWriter();
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;

  // Decodes the file entries in index order on two threads of their own, ahead of Write: a
  // caller that writes every entry in order then has its writing overlap with the decoding.
  // Entries written out of order, or again, are decoded by Write itself. False when the threads
  // could not be started, which changes nothing but the speed.
  bool StartReadAhead();

  // Writes entry `index`, which ZipArchive::GetEntry described as `entry` (its times are used),
  // at `relative` below the folder. kOk, or the reader's verdict on the entry's data, or
  // kCannotOpen (a file or folder could not be made, or the new file could not take the
  // target's place) or kWriteFailed.
  zip::ZipResult Write(int index, const zip::ZipEntry& entry, std::string_view relative);

 private:
  zip::ZipResult WriteStream(int fd, std::uint64_t& written);
  // Gives a large entry decoded ahead into a temporary file in the root its times and its name.
  zip::ZipResult PutInPlace(EntryReadAhead::Decoded& decoded, const struct timespec (&times)[2],
                            const OutputFolder::Parent& parent);
  void RemoveDecodedFile(EntryReadAhead::Decoded& decoded) const;
  // Renames `from` in the folder open at `fromFolder` over the target `parent` names.
  bool Replace(int fromFolder, const std::string& from, const OutputFolder::Parent& parent);

  const zip::ZipArchive& archive_;
  const OutputFolder& folder_;
  zip::EntryStream stream_;
  std::vector<std::uint8_t> piece_;
  bool namesTaken_ = false;  // the last small file's name was taken: write it under a temporary one
  DeferredClose closer_;  // the files that renames replaced
  // Declared last, so that its threads stop before anything they read goes away.
  std::unique_ptr<EntryReadAhead> readAhead_;
};

}  // namespace install
