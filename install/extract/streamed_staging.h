#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "install/extract/output_folder.h"
#include "install/extract/staged_write_back.h"
#include "install/extract/staging_area.h"
#include "net/download_tap.h"
#include "platform/scratch_buffer.h"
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
  zip::EntryTimes times;

  // The permissions it was left with: those the umask leaves, none to run.
  mode_t StagedMode() const { return allowed & 0666; }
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
//
// The decoding goes on after the download: the extraction starts at once and waits only for the
// entries it reaches before their decoding is done (Take), which for a package whose big entries
// come last is where the time goes.
class StreamedStaging final : public net::DownloadTap {
 public:
  // Opens the install folder and a fresh staging area in it (the caller has settled any commit
  // an earlier run left unfinished). Check IsOpen(); one that is not open stages nothing.
  explicit StreamedStaging(const std::filesystem::path& installDir);
  // Stops its threads; what it staged goes with the staging area unless the extraction took it.
  ~StreamedStaging() override;
  StreamedStaging(const StreamedStaging&) = delete;
  StreamedStaging& operator=(const StreamedStaging&) = delete;

  bool IsOpen() const { return staging_.IsOpen() || taken_; }

  void Begin(int file, std::uint64_t kept) override;
  void Take(std::span<const std::uint8_t> bytes) override;

  // Call once the download is done: waits until every entry the file holds is handed over (their
  // decoding goes on), and keeps what was staged only if `packageFile` is the very file that was
  // written (the download moves it there) and its writing was followed from its first byte to its
  // last. False when nothing of it can be used: everything staged is gone then.
  bool Finish(const std::filesystem::path& packageFile);

  // For the extraction, after Finish. The install folder and the staging area the files are in,
  // once; the staging area is the extraction's from then on (the decoding writes through a
  // descriptor of its own).
  OutputFolder TakeInstallFolder();
  StagingArea TakeStaging();
  // Whether any file was or is being staged.
  bool Staged();
  // Bytes of the files staged so far, which the file system's free space no longer holds.
  std::uint64_t StagedBytes();
  // Whether the local header at `headerOffset` is one that was followed: the headers followed lie
  // one after another, each entry's data between its header and the next.
  bool Followed(std::uint64_t headerOffset);
  // The file staged for the entry whose local header is at `headerOffset`, once its decoding is
  // done; nothing when there is none (or it failed). A file is given once.
  std::optional<StreamedFile> TakeFile(std::uint64_t headerOffset);
  // Waits until every entry handed over is decoded; how many files are staged. For tests.
  std::size_t WaitUntilDecoded();
  // Stops the decoding; an entry being decoded leaves no file. Files not taken stay in the
  // staging area.
  void Stop();

 private:
  // The thread that reads the local headers.
  void Follow();
  // A thread that stages the entries Follow hands over.
  void Decode();
  // Waits until the file holds `enough` bytes (at least `needed`) or no more will come; false
  // when it will not hold `needed`.
  bool WaitFor(std::uint64_t needed, std::uint64_t enough);
  // Writes the entry under its streamed name; false (and no file) when it cannot be had.
  bool Stage(StreamedFile& file, zip::EntryStream& stream, platform::ScratchBuffer& piece, zip::DosTimeMemo& memo);
  bool Dropped();
  // Stops every thread and removes every file staged.
  void Drop();
  void JoinFollower();

  OutputFolder installFolder_;
  StagingArea staging_;
  bool taken_ = false;  // the staging area went to the extraction
  platform::UniqueFd stagingFd_;  // the decoders' own descriptor of the staging folder
  // Starts writing the files to disk as they are done; it goes on while the package is extracted.
  std::unique_ptr<StagedWriteBack> writeBack_;
  platform::UniqueFd file_;

  std::mutex mutex_;
  std::condition_variable arrived_;  // for Follow: the bytes it waits for are in, or none will come
  std::condition_variable handed_;   // for Decode: an entry is handed over, or none will be
  std::condition_variable decoded_;  // for TakeFile: an entry's decoding is done
  std::uint64_t written_ = 0;  // guarded by mutex_
  // What Follow waits for; none while it does not wait, so that the download's writes wake it
  // once, not at every write. Guarded by mutex_.
  std::uint64_t wanted_ = UINT64_MAX;
  bool ended_ = false;         // no more bytes come; guarded by mutex_
  bool dropped_ = false;       // stopped: nothing more is decoded; guarded by mutex_
  bool followed_ = false;      // Follow has handed over every entry it will; guarded by mutex_
  std::deque<zip::LocalEntry> entries_;  // handed to Decode; guarded by mutex_
  // Guarded by mutex_: the local headers followed, those handed over and not yet decoded, and the
  // files staged, each by the offset of its header.
  std::unordered_set<std::uint64_t> followedHeaders_;
  std::unordered_set<std::uint64_t> pending_;
  std::unordered_map<std::uint64_t, StreamedFile> files_;
  std::uint64_t stagedBytes_ = 0;
  bool begun_ = false;         // the download's thread only
  std::thread follower_;
  std::vector<std::thread> decoders_;
};

}  // namespace install
