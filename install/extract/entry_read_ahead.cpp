#include "install/extract/entry_read_ahead.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "zip/entry_stream.h"

namespace install {

using zip::ZipResult;

EntryReadAhead::EntryReadAhead(const zip::ZipArchive& archive, int lanes)
    : archive_(archive), count_(archive.EntryCount()) {
  for (int i = 0; i < std::max(lanes, 1); ++i) lanes_.push_back(std::make_unique<Lane>());
}

EntryReadAhead::~EntryReadAhead() { StopAll(); }

void EntryReadAhead::StopAll() {
  for (auto& lane : lanes_) {
    {
      std::lock_guard lock(lane->mutex);
      lane->stopping = true;
    }
    lane->freed.notify_all();
  }
  for (auto& lane : lanes_) {
    if (lane->thread.joinable()) lane->thread.join();
  }
}

bool EntryReadAhead::Start() {
  if (started_) return !lanes_.empty();
  started_ = true;
  const int step = static_cast<int>(lanes_.size());
  try {
    for (int first = 0; first < step; ++first) {
      Lane& lane = *lanes_[static_cast<std::size_t>(first)];
      lane.ring.resize(kSlots);
      for (Slot& slot : lane.ring) slot.bytes = std::make_unique<std::uint8_t[]>(kPieceSize);
      lane.thread = std::thread([this, &lane, first, step] { Decode(lane, first, step); });
    }
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  // Every lane or none: entries are dealt out by their number.
  StopAll();
  lanes_.clear();
  return false;
}

void EntryReadAhead::Decode(Lane& lane, int first, int step) {
  try {
    DecodeAll(lane, first, step);
  } catch (const std::bad_alloc&) {
    // Whatever was not decoded here, the writer decodes itself.
  }
  {
    std::lock_guard lock(lane.mutex);
    lane.ended = true;
  }
  lane.published.notify_all();
}

void EntryReadAhead::DecodeAll(Lane& lane, int first, int step) {
  zip::EntryStream stream;
  zip::ZipEntryInfo info;
  for (int index = first; index < count_; index += step) {
    if (index < wanted_.load(std::memory_order_acquire)) continue;
    if (archive_.GetEntryInfo(index, info) != ZipResult::kOk || info.isFolder) continue;
    const ZipResult started = archive_.Open(index, stream);
    Slot* slot = lane.Acquire();
    if (slot == nullptr) return;
    slot->kind = Kind::kStart;
    slot->index = index;
    slot->result = started;
    slot->size = 0;
    lane.Publish();
    if (started != ZipResult::kOk) continue;

    while (index >= wanted_.load(std::memory_order_acquire)) {
      slot = lane.Acquire();
      if (slot == nullptr) return;
      std::size_t produced = 0;
      ZipResult result = stream.Read(slot->bytes.get(), kPieceSize, produced);
      if (produced > 0) {
        slot->kind = Kind::kData;
        slot->index = index;
        slot->size = produced;
        lane.Publish();
      }
      const bool last = result != ZipResult::kOk || stream.finished();
      // A stream that neither delivers nor ends would never finish; EntryStream does not do that,
      // but the writer must not wait forever should it ever happen.
      if (!last && produced == 0) result = ZipResult::kBadData;
      if (last || produced == 0) {
        slot = lane.Acquire();
        if (slot == nullptr) return;
        slot->kind = Kind::kEnd;
        slot->index = index;
        slot->result = result;
        slot->size = 0;
        lane.Publish();
        break;
      }
    }
  }
}

EntryReadAhead::Slot* EntryReadAhead::Lane::Acquire() {
  std::unique_lock lock(mutex);
  freed.wait(lock, [this] { return stopping || tail - head < ring.size(); });
  if (stopping) return nullptr;
  return &ring[tail % ring.size()];
}

void EntryReadAhead::Lane::Publish() {
  {
    std::lock_guard lock(mutex);
    ++tail;
  }
  published.notify_one();
}

EntryReadAhead::Slot* EntryReadAhead::Lane::Front(std::unique_lock<std::mutex>& lock) {
  published.wait(lock, [this] { return ended || tail > head; });
  return tail > head ? &ring[head % ring.size()] : nullptr;
}

void EntryReadAhead::Lane::PopFront() {
  ++head;
  freed.notify_one();
}

void EntryReadAhead::ReleaseHeld() {
  if (holding_ == nullptr) return;
  Lane& lane = *std::exchange(holding_, nullptr);
  std::lock_guard lock(lane.mutex);
  lane.PopFront();
}

bool EntryReadAhead::Begin(int index, ZipResult& started) {
  ReleaseHeld();
  if (index <= lastBegun_ || !started_ || lanes_.empty()) return false;
  lastBegun_ = index;
  wanted_.store(index, std::memory_order_release);
  Lane& lane = LaneOf(index);
  std::unique_lock lock(lane.mutex);
  while (Slot* slot = lane.Front(lock)) {
    if (slot->index > index) return false;  // never decoded here
    if (slot->index == index && slot->kind == Kind::kStart) {
      started = slot->result;
      lane.PopFront();
      return true;
    }
    lane.PopFront();  // an entry passed over
  }
  return false;
}

ZipResult EntryReadAhead::Next(std::span<const std::uint8_t>& piece, bool& finished) {
  ReleaseHeld();
  finished = false;
  piece = {};
  if (lastBegun_ < 0 || !started_ || lanes_.empty()) return ZipResult::kBadArgument;
  Lane& lane = LaneOf(lastBegun_);
  std::unique_lock lock(lane.mutex);
  Slot* slot = lane.Front(lock);
  // Decoding ended early (it ran out of memory), or the writer asks past the entry's end.
  if (slot == nullptr || slot->index != lastBegun_) return ZipResult::kReadFailed;
  if (slot->kind == Kind::kData) {
    piece = {slot->bytes.get(), slot->size};
    holding_ = &lane;  // emptied on the next call
    return ZipResult::kOk;
  }
  finished = true;
  const ZipResult result = slot->kind == Kind::kEnd ? slot->result : ZipResult::kReadFailed;
  lane.PopFront();
  return result;
}

}  // namespace install
