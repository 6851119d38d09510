#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "zip/zip_archive.h"
#include "zip/zip_result.h"

namespace install {

// Decodes an archive's file entries ahead of the thread that writes them, on threads of their
// own: inflating and checking entries overlaps with writing the ones before them, so a package of
// many files extracts in a fraction of the time decoding and writing take in turn.
//
// It only ever reads the archive, through streams it opens on its own threads (ZipArchive::Open).
// The decoding threads take the file entries in index order, each the next one nobody has taken,
// so that both keep busy whatever the sizes. An entry of up to kWholeLimit bytes is decoded whole
// into one buffer (a deflated one by libdeflate in one call); a larger one streams in pieces of
// kPieceSize bytes, at most kPiecesPerEntry of them waiting, so that no large entry is ever held
// whole in memory. Decoding stays at most kWindow entries and about kBudget bytes ahead of the
// writer, whatever the package's size.
//
// The writer asks for entries in rising order (Begin) and takes their data (Next): a whole entry
// in one piece, a large one a piece at a time. Entries it passes over are dropped. An entry it
// asks for again, or out of order, or one the decoding threads have not reached yet, is not
// available here: the writer decodes it itself, and the threads go on after it, so the writer
// never waits for an entry nobody is decoding.
//
// Threads wake each other only when it pays: a decoding thread that ran out of room sleeps until
// the writer has used up half of what waits, and the writer, when it has to wait, sleeps until
// its entry is decoded or several of its pieces are. Each wake-up costs a system call on both
// sides and, on a virtual machine, an interrupt between processors.
//
// `archive` must stay open for the life of this object. Begin and Next belong to one thread.
class EntryReadAhead {
 public:
  static constexpr std::size_t kPieceSize = 16384;
  static constexpr std::size_t kWholeLimit = std::size_t{4} << 20;
  static constexpr std::size_t kPiecesPerEntry = 128;
  // A writer waiting for a large entry's data is woken once this many pieces wait.
  static constexpr std::size_t kPiecesToWake = 16;
  static constexpr std::size_t kBudget = std::size_t{8} << 20;
  static constexpr std::size_t kWindow = 64;

  EntryReadAhead(const zip::ZipArchive& archive, int threads);
  // Stops the decoding threads and waits for them.
  ~EntryReadAhead();
  EntryReadAhead(const EntryReadAhead&) = delete;
  EntryReadAhead& operator=(const EntryReadAhead&) = delete;

  // Starts decoding; false when the threads could not be started (the writer then decodes
  // everything itself).
  bool Start();

  // Moves on to entry `index`, dropping what was decoded before it. True when its data follows
  // here; `started` then says whether its stream could be opened (header, method, password).
  bool Begin(int index, zip::ZipResult& started);

  // The next piece of the entry begun last; `piece` stays valid until the next call to Next or
  // Begin. At the end `finished` is set and the result is the entry's verdict: kOk only when its
  // size and CRC-32 matched.
  zip::ZipResult Next(std::span<const std::uint8_t>& piece, bool& finished);

 private:
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
  };

  // One entry taken by a decoding thread, until the writer is done with it.
  struct Job {
    int index = -1;
    bool whole = false;
    bool opened = false;   // `started` is known
    bool ended = false;    // decoding is over: `verdict` is known and no piece will follow
    bool dropped = false;  // the writer passed it over: decoding stops
    bool lost = false;     // its thread failed (out of memory): the writer decodes it itself
    bool delivered = false;
    bool decoderWaits = false;  // its decoding thread sleeps until half its pieces are taken
    zip::ZipResult started = zip::ZipResult::kOk;
    zip::ZipResult verdict = zip::ZipResult::kOk;
    Buffer data;  // a whole entry
    std::deque<Buffer> pieces;
    std::size_t held = 0;  // bytes counted against kBudget
  };

  void Decode();
  void DecodeEntries(std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock);
  bool MayTakeAnother();
  // Lets the decoding threads take entries again once the writer has used up half of what waits.
  void ResumeTaking();
  void Published(const Job& job);
  // Takes a buffer of at least `size` bytes from the spares (or makes one).
  Buffer TakeBuffer(std::size_t size);
  void ReturnBuffer(Buffer buffer);
  void Release(Job& job);
  void ReleaseCurrent();
  void StopAll();

  const zip::ZipArchive& archive_;
  const int count_;
  const int threadCount_;

  std::mutex mutex_;
  std::condition_variable ready_;  // for the writer: a job opened, a piece or a verdict arrived
  std::condition_variable room_;   // for the decoders: the writer freed something, or stopping
  std::deque<std::shared_ptr<Job>> jobs_;  // taken and not yet done with, in index order
  std::vector<std::vector<Buffer>> spares_;  // by size class (see TakeBuffer)
  std::size_t spareBytes_ = 0;
  std::size_t held_ = 0;
  int next_ = 0;  // the next entry nobody has taken
  bool takingPaused_ = false;  // the decoding threads wait for the writer to catch up
  int writerWaitsFor_ = -1;    // the entry the writer sleeps for
  bool writerWantsData_ = false;  // its data, rather than the outcome of opening it
  bool stopping_ = false;
  std::vector<std::thread> threads_;

  // The writer's side.
  bool started_ = false;
  int lastBegun_ = -1;
  std::shared_ptr<Job> current_;
  Buffer lent_;  // the piece the writer reads
};

}  // namespace install
