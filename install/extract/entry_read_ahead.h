#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "install/extract/output_folder.h"
#include "platform/unique_fd.h"
#include "zip/zip_archive.h"
#include "zip/zip_result.h"

namespace install {

// Decodes an archive's file entries ahead of the thread that writes them, on threads of their
// own: inflating and checking entries overlaps with writing the ones before them, so a package of
// many files extracts in a fraction of the time decoding and writing take in turn.
//
// It only ever reads the archive, through streams it opens on its own threads (ZipArchive::Open).
// Entries are of two kinds:
//   - An entry of up to kWholeLimit bytes is decoded whole into a buffer (a deflated one by
//     libdeflate in one call), which the writer then writes in one go. These are taken in index
//     order, at most kWindow entries and about kBudget bytes of buffers ahead of the writer.
//   - A larger one is decoded in pieces of kPieceSize bytes straight into a temporary file in the
//     folder's root (OutputFolder::TemporaryName, created with O_EXCL, never beside its target:
//     no folder is made before the writer comes to it), and left open there, checked. The writer
//     gives it its times and renames it into place. A large entry is never held in memory, so
//     nothing stops decoding it early: one thread starts on the large entries at once, the
//     longest work first (deflated data by its size, counted thrice, stored data by its size),
//     while the other keeps the writer supplied with small ones; either takes more large ones
//     when it has nothing else to do. Begun first, the entries that take longest are done by the
//     time the writer comes to them, instead of holding it up at the end.
// At most kLargeWindow large entries, and about kLargeBytes bytes of them, wait in temporary
// files ahead of the writer (the disk need not hold much more than the finished install); memory
// stays within the budget, the buffers of the entries in hand and one piece a thread, whatever
// the package's size.
//
// The writer asks for entries in rising order (Begin). Entries it passes over are dropped, and a
// temporary file of theirs is removed. An entry it asks for again, or out of order, or one the
// decoding threads have not reached yet, is not available here: the writer decodes it itself,
// and the threads go on after it, so the writer never waits for an entry nobody is decoding.
//
// Threads wake each other only when it pays: a decoding thread that ran out of room sleeps until
// the writer has used up half of what waits, and the writer sleeps only for the entry it needs.
// Each wake-up costs a system call on both sides and, on a virtual machine, an interrupt between
// processors.
//
// `archive` must stay open, and `folder` open, for the life of this object. Begin belongs to one
// thread.
class EntryReadAhead {
 public:
  static constexpr std::size_t kPieceSize = 16384;
  // Whole up to 4 MiB: libdeflate inflates such an entry in about half zlib's processor time,
  // and the budget holds the two the decoders have in hand and one the writer writes.
  static constexpr std::size_t kWholeLimit = std::size_t{4} << 20;
  static constexpr std::size_t kBudget = std::size_t{12} << 20;
  static constexpr std::size_t kWindow = 64;
  // Large entries decoded (each an open temporary file) or being decoded, ahead of the writer.
  static constexpr std::size_t kLargeWindow = 32;
  static constexpr std::uint64_t kLargeBytes = std::uint64_t{256} << 20;

  EntryReadAhead(const zip::ZipArchive& archive, const OutputFolder& folder, int threads);
  // Stops the decoding threads, waits for them, and removes the temporary files nobody took.
  ~EntryReadAhead();
  EntryReadAhead(const EntryReadAhead&) = delete;
  EntryReadAhead& operator=(const EntryReadAhead&) = delete;

  // Starts decoding; false when the threads could not be started (the writer then decodes
  // everything itself).
  bool Start();

  // An entry as the decoding threads left it.
  struct Decoded {
    zip::ZipResult started = zip::ZipResult::kOk;  // opening its stream: header, method, password
    zip::ZipResult verdict = zip::ZipResult::kOk;  // its data: kOk only when size and CRC-32 matched
    // A whole entry's bytes, valid until the next call to Begin.
    std::span<const std::uint8_t> data;
    // A large entry's checked data, in the temporary file `temporary` in the folder's root, open
    // as `file`; the writer owns both from here on (and removes the file should it not use it).
    platform::UniqueFd file;
    std::string temporary;
  };

  // Moves on to entry `index`, dropping what was decoded before it, and waits until it is decoded.
  // True when it was decoded here; `decoded` then holds it.
  bool Begin(int index, Decoded& decoded);

 private:
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
  };

  enum class Kind : std::uint8_t { kSkipped, kWhole, kLarge };

  // One entry taken by a decoding thread, until the writer is done with it.
  struct Job {
    int index = -1;
    bool whole = false;
    std::uint64_t size = 0;
    bool ended = false;  // decoding is over: the results are known
    bool lost = false;   // it could not be decoded here (out of memory, no temporary file)
    std::atomic<bool> dropped{false};  // the writer passed it over: decoding stops
    zip::ZipResult started = zip::ZipResult::kOk;
    zip::ZipResult verdict = zip::ZipResult::kOk;
    Buffer data;  // a whole entry
    platform::UniqueFd file;  // a large entry
    std::string temporary;
    std::size_t held = 0;  // bytes counted against kBudget
  };

  void Decode();
  void DecodeEntries(std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock);
  // Decodes a large entry into a temporary file in the root; the verdict, or nothing when no
  // temporary file could be made.
  std::optional<zip::ZipResult> DecodeToFile(Job& job, zip::EntryStream& stream, std::uint32_t mode,
                                             platform::UniqueFd& file, std::string& temporary);
  zip::ZipResult WriteToFile(Job& job, zip::EntryStream& stream, std::uint8_t* piece, platform::UniqueFd& file,
                             std::string& temporary);
  bool MayTakeWhole();
  bool MayTakeLarge();
  // The next large entry nobody has taken and the writer has not passed; -1 when there is none.
  int NextLarge();
  // The first entry of `kind` at or after `index`; count_ when there is none.
  int NextOfKind(Kind kind, int index) const;
  // Lets the decoding threads take entries again once the writer has used up half of what waits.
  void ResumeTaking();
  // Takes a buffer of at least `size` bytes from the spares (or makes one).
  Buffer TakeBuffer(std::size_t size);
  void ReturnBuffer(Buffer buffer);
  void Release(Job& job);
  void ReleaseCurrent();
  void RemoveTemporary(platform::UniqueFd& file, std::string& temporary) const;
  void StopAll();

  const zip::ZipArchive& archive_;
  const OutputFolder& folder_;
  const int count_;
  const int threadCount_;

  std::mutex mutex_;
  std::condition_variable ready_;  // for the writer: the entry it waits for is decoded
  std::condition_variable room_;   // for the decoders: the writer caught up, or stopping
  // Taken and not yet done with, each in index order.
  std::deque<std::shared_ptr<Job>> wholeJobs_;
  std::map<int, std::shared_ptr<Job>> largeJobs_;
  std::uint64_t largeBytes_ = 0;  // the sizes of the large jobs
  std::vector<Kind> kinds_;  // of every entry, from the central directory
  std::vector<std::uint64_t> sizes_;  // of every entry, uncompressed
  std::vector<bool> taken_;  // large entries: someone decodes it, or the writer passed it
  std::vector<int> largeOrder_;  // the large entries, the longest work first
  std::vector<std::vector<Buffer>> spares_;  // by size class (see TakeBuffer)
  std::size_t spareBytes_ = 0;
  std::size_t held_ = 0;
  int nextWhole_ = 0;  // the next small entry nobody has taken (or count_)
  std::size_t nextLarge_ = 0;  // where in largeOrder_ to look for the next large entry
  int largeInHand_ = 0;  // large entries being decoded
  bool takingPaused_ = false;  // the decoding threads wait for the writer to catch up
  int writerWaitsFor_ = -1;    // the entry the writer sleeps for
  bool stopping_ = false;
  std::vector<std::thread> threads_;

  // The writer's side.
  bool started_ = false;
  int lastBegun_ = -1;
  std::shared_ptr<Job> current_;
};

}  // namespace install
