#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "zip/zip_archive.h"
#include "zip/zip_result.h"

namespace install {

// Decodes an archive's file entries in index order on threads of their own, ahead of the thread
// that writes them: inflating and checking entries overlaps with writing the ones before them,
// so a package of many files extracts in a fraction of the time decoding and writing take in turn.
//
// It only ever reads the archive, through streams it opens on its own threads (ZipArchive::Open).
// Entries are dealt out to `lanes` decoding threads in turn (entry i to lane i % lanes), each a
// little ahead in its own ring of pieces. The writer asks for entries in rising order (Begin) and
// takes their data a piece at a time (Next). Data of entries it passes over is dropped; an entry
// it asks for a second time, or one that was never decoded here (a folder), is not available, and
// the writer decodes it itself. Memory stays bounded: at most kSlots pieces of kPieceSize bytes
// wait in each lane, whatever the entries' sizes.
//
// `archive` must outlive this object. Begin and Next belong to one thread.
class EntryReadAhead {
 public:
  static constexpr std::size_t kPieceSize = 16384;
  static constexpr std::size_t kSlots = 64;

  EntryReadAhead(const zip::ZipArchive& archive, int lanes);
  // Stops the decoding threads and waits for them.
  ~EntryReadAhead();
  EntryReadAhead(const EntryReadAhead&) = delete;
  EntryReadAhead& operator=(const EntryReadAhead&) = delete;

  // Starts decoding; false when the threads could not be started (the writer then decodes
  // everything itself).
  bool Start();

  // Moves on to entry `index`, dropping what was decoded before it. True when its data follows
  // here; `started` then says whether its stream could start (method, password).
  bool Begin(int index, zip::ZipResult& started);

  // The next piece of the entry begun last; `piece` stays valid until the next call to Next or
  // Begin. At the end `finished` is set and the result is the entry's verdict: kOk only when its
  // size and CRC-32 matched.
  zip::ZipResult Next(std::span<const std::uint8_t>& piece, bool& finished);

 private:
  enum class Kind : std::uint8_t { kStart, kData, kEnd };
  struct Slot {
    Kind kind = Kind::kEnd;
    int index = -1;
    zip::ZipResult result = zip::ZipResult::kOk;
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
  };

  // One decoding thread and the ring it fills: the thread writes only the slot at the tail, the
  // writer reads only slots between head and tail.
  struct Lane {
    std::vector<Slot> ring;
    std::mutex mutex;
    std::condition_variable published;  // a slot was filled, or decoding ended
    std::condition_variable freed;      // a slot was emptied, or stopping
    std::uint64_t head = 0;             // oldest slot the writer has not emptied
    std::uint64_t tail = 0;             // next slot to fill
    bool stopping = false;
    bool ended = false;
    std::thread thread;

    Slot* Acquire();
    void Publish();
    // Waits for the next filled slot; nullptr when decoding has ended and none is left.
    Slot* Front(std::unique_lock<std::mutex>& lock);
    void PopFront();
  };

  // Decodes entries first, first + step, ... into `lane`.
  void Decode(Lane& lane, int first, int step);
  void DecodeAll(Lane& lane, int first, int step);
  void StopAll();
  Lane& LaneOf(int index) { return *lanes_[static_cast<std::size_t>(index) % lanes_.size()]; }
  void ReleaseHeld();

  const zip::ZipArchive& archive_;
  const int count_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  // Entries below this one are no longer wanted: decoders skip them, or stop one midway.
  std::atomic<int> wanted_{0};

  // The writer's side.
  bool started_ = false;
  int lastBegun_ = -1;
  Lane* holding_ = nullptr;  // the lane whose front slot the writer still reads
};

}  // namespace install
