#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "install/extract/output_folder.h"
#include "install/extract/staged_write_back.h"
#include "install/extract/staging_area.h"
#include "net/download_tap.h"
#include "platform/unique_fd.h"
#include "zip/entry_times.h"
#include "zip/local_entry.h"

namespace install {

// One file written while the package arrived, as it was left: StagingArea::StreamedName(offset
// of its local header) in the staging folder, its bytes verified against the size and CRC-32 its
// local header declares, with the times that header gives and no permission to run.
struct StreamedFile {
  zip::LocalEntry entry;
  std::uint64_t inode = 0;
  mode_t allowed = 0;  // the permissions the umask leaves
  mode_t mode = 0;     // the permissions it has
  zip::EntryTimes times;
};

// What streaming staged of a package, handed to the extraction once the package is whole.
struct StreamedPackage {
  OutputFolder installFolder;
  StagingArea staging;
  // The files written into the staging area, by the offset of their local header.
  std::unordered_map<std::uint64_t, StreamedFile> files;
  std::uint64_t stagedBytes = 0;  // their sizes, already taken from the file system's free space
  // Starts writing them to disk as they are done; it goes on while the package is extracted.
  std::unique_ptr<StagedWriteBack> writeBack;

  bool IsOpen() const { return staging.IsOpen(); }
};

// Extracts a package while it downloads (a net::DownloadTap of the download): a thread of its
// own follows the bytes as they are written to the package file and reads the local headers in
// order; each entry whose data is all in the file is handed to a few threads that decode it
// into the staging area (StagingArea), verified against its local header. Nothing is committed here, and nothing below the
// install folder but the staging folder is touched: the extraction (package_extraction.h) takes
// what was staged only after the whole package is in, its signature checked, and each entry
// found to be exactly what the central directory describes at that offset.
//
// It stops staging, and the rest waits for the central directory, at the first entry it cannot
// delimit alone (a data descriptor after its data, encryption, another method) or anything else
// than a local header. When an attempt continues or restarts the file, everything streamed is
// dropped: only bytes of the one file written front to back are ever staged. The download never
// waits for it: the thread reads the file, not the download's buffer.
class StreamedStaging final : public net::DownloadTap {
 public:
  // Opens the install folder and a fresh staging area in it (the caller has settled any commit
  // an earlier run left unfinished). Check IsOpen(); one that is not open stages nothing.
  explicit StreamedStaging(const std::filesystem::path& installDir);
  // Stops the thread; what it staged goes with the staging area unless Finish took it.
  ~StreamedStaging() override;
  StreamedStaging(const StreamedStaging&) = delete;
  StreamedStaging& operator=(const StreamedStaging&) = delete;

  bool IsOpen() const { return package_.IsOpen(); }

  void Begin(int file, std::uint64_t kept) override;
  void Take(std::span<const std::uint8_t> bytes) override;

  // Call once the download is done: waits for the thread to stage what is in the file, and gives
  // the staging area with what it holds. `packageFile` must be the very file that was written
  // (the download moves it there); otherwise, or when the writing was not followed from its
  // first byte to its last, the staging area comes back empty. Not open when none could be made.
  StreamedPackage Finish(const std::filesystem::path& packageFile);

 private:
  // The thread that reads the local headers.
  void Follow();
  // A thread that stages the entries Follow hands over.
  void Decode();

  // Waits until the file holds `bytes` bytes or no more will come; false when they will not.
  bool WaitFor(std::uint64_t bytes);
  // Writes the entry under its streamed name; false (and no file) when it cannot be had.
  bool Stage(StreamedFile& file, zip::EntryStream& stream, std::vector<std::uint8_t>& piece, zip::DosTimeMemo& memo);
  bool Dropped();
  void Stop();

  StreamedPackage package_;
  platform::UniqueFd file_;
  std::mutex mutex_;
  std::condition_variable arrived_;  // for Follow: the bytes it waits for are in, or none will come
  std::condition_variable handed_;   // for Decode: an entry is handed over, or none will be
  std::uint64_t written_ = 0;  // guarded by mutex_
  // What Follow waits for; none while it does not wait, so that the download's writes wake it
  // once, not at every write. Guarded by mutex_.
  std::uint64_t wanted_ = UINT64_MAX;
  bool ended_ = false;         // no more bytes come; guarded by mutex_
  bool dropped_ = false;       // the file was not followed front to back; guarded by mutex_
  bool followed_ = false;      // Follow has handed over every entry it will; guarded by mutex_
  std::deque<zip::LocalEntry> entries_;  // handed to Decode; guarded by mutex_
  bool begun_ = false;         // the download's thread only
  std::vector<std::thread> threads_;
};

}  // namespace install
