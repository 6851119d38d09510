#include "install/extract/entry_read_ahead.h"

#include <algorithm>
#include <bit>
#include <new>
#include <system_error>
#include <utility>

#include "zip/entry_stream.h"

namespace install {

using zip::ZipResult;

namespace {

// Buffers come in sizes of powers of two from a piece up to the whole-entry limit, so that a
// spare fits later entries of about the same size.
std::size_t SizeClass(std::size_t size) { return std::bit_ceil(std::max(size, EntryReadAhead::kPieceSize)); }

std::size_t ClassIndex(std::size_t sizeClass) {
  return static_cast<std::size_t>(std::countr_zero(sizeClass) - std::countr_zero(EntryReadAhead::kPieceSize));
}

}  // namespace

EntryReadAhead::EntryReadAhead(const zip::ZipArchive& archive, int threads)
    : archive_(archive),
      count_(archive.EntryCount()),
      threadCount_(std::max(threads, 1)),
      spares_(ClassIndex(SizeClass(kWholeLimit)) + 1) {}

EntryReadAhead::~EntryReadAhead() { StopAll(); }

void EntryReadAhead::StopAll() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  ready_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

bool EntryReadAhead::Start() {
  if (started_) return !threads_.empty();
  started_ = true;
  try {
    threads_.reserve(static_cast<std::size_t>(threadCount_));
    for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { Decode(); });
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  StopAll();
  return false;
}

EntryReadAhead::Buffer EntryReadAhead::TakeBuffer(std::size_t size) {
  // Spares are reused: that saves the system zero-filling fresh pages for every entry.
  const std::size_t sizeClass = SizeClass(size);
  std::vector<Buffer>& pool = spares_[ClassIndex(sizeClass)];
  if (!pool.empty()) {
    Buffer buffer = std::move(pool.back());
    pool.pop_back();
    spareBytes_ -= buffer.capacity;
    buffer.size = 0;
    return buffer;
  }
  Buffer buffer;
  buffer.capacity = sizeClass;
  buffer.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(sizeClass);
  return buffer;
}

void EntryReadAhead::ReturnBuffer(Buffer buffer) {
  if (!buffer.bytes || buffer.capacity > kBudget) return;
  spareBytes_ += buffer.capacity;
  spares_[ClassIndex(buffer.capacity)].push_back(std::move(buffer));
  // Spares never hold more than the budget. The smallest go first: they are the cheapest to make
  // again, and a large entry's buffer would otherwise be made afresh for every large entry.
  for (std::vector<Buffer>& pool : spares_) {
    while (spareBytes_ > kBudget && !pool.empty()) {
      spareBytes_ -= pool.back().capacity;
      pool.pop_back();
    }
  }
}

bool EntryReadAhead::MayTakeAnother() {
  // The writer's own next entry is always taken, whatever is held, or it would wait for ever.
  if (jobs_.empty()) return true;
  if (takingPaused_) return false;
  if (jobs_.size() < kWindow && held_ < kBudget) return true;
  takingPaused_ = true;
  return false;
}

void EntryReadAhead::ResumeTaking() {
  if (!takingPaused_ || (!jobs_.empty() && (jobs_.size() > kWindow / 2 || held_ > kBudget / 2))) return;
  takingPaused_ = false;
  room_.notify_all();
}

void EntryReadAhead::Published(const Job& job) {
  if (writerWaitsFor_ != job.index) return;
  const bool enough = writerWantsData_ ? job.ended || job.pieces.size() >= kPiecesToWake : job.opened;
  if (enough) ready_.notify_one();
}

void EntryReadAhead::Decode() {
  std::shared_ptr<Job> job;
  std::unique_lock lock(mutex_);
  try {
    DecodeEntries(job, lock);
  } catch (const std::bad_alloc&) {
    // The entry in hand is left to the writer, and so is every later one: this thread ends.
    if (!lock.owns_lock()) lock.lock();
    if (job && !job->ended) {
      job->lost = true;
      job->opened = true;
      job->ended = true;
    }
  }
  if (!lock.owns_lock()) lock.lock();
  ready_.notify_all();
}

void EntryReadAhead::DecodeEntries(std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock) {
  zip::EntryStream stream;
  zip::ZipEntryInfo info;
  for (;;) {
    job.reset();
    room_.wait(lock, [this] { return stopping_ || next_ >= count_ || MayTakeAnother(); });
    if (stopping_ || next_ >= count_) return;
    const int index = next_++;
    if (archive_.GetEntryInfo(index, info) != ZipResult::kOk || info.isFolder) continue;
    auto taken = std::make_shared<Job>();
    taken->index = index;
    taken->whole = info.uncompressedSize <= kWholeLimit;
    // The buffer stays this thread's while it decodes; the job has it only once decoding is over.
    Buffer data;
    if (taken->whole) {
      data = TakeBuffer(static_cast<std::size_t>(info.uncompressedSize));
      taken->held = data.capacity;
    }
    jobs_.push_back(taken);
    job = std::move(taken);
    held_ += job->held;

    lock.unlock();
    const ZipResult opened = archive_.Open(index, stream);
    ZipResult verdict = opened;
    if (job->whole && opened == ZipResult::kOk) {
      // One read takes the whole entry (and lets a deflated one be inflated in one call).
      while (verdict == ZipResult::kOk && !stream.finished()) {
        std::size_t produced = 0;
        verdict = stream.Read(data.bytes.get() + data.size, data.capacity - data.size, produced);
        data.size += produced;
        if (verdict == ZipResult::kOk && produced == 0 && !stream.finished()) verdict = ZipResult::kBadData;
      }
    }
    lock.lock();
    if (job->dropped) {
      ReturnBuffer(std::move(data));
      continue;
    }
    job->opened = true;
    job->started = opened;
    if (job->whole || opened != ZipResult::kOk) {
      job->data = std::move(data);
      job->verdict = verdict;
      job->ended = true;
      Published(*job);
      continue;
    }
    Published(*job);

    // A large entry: piece by piece, never more than kPiecesPerEntry ahead of the writer.
    for (;;) {
      if (job->pieces.size() >= kPiecesPerEntry) {
        job->decoderWaits = true;
        room_.wait(lock, [&] { return stopping_ || job->dropped || !job->decoderWaits; });
      }
      if (stopping_) return;
      if (job->dropped) break;
      Buffer piece = TakeBuffer(kPieceSize);
      lock.unlock();
      std::size_t produced = 0;
      ZipResult result = stream.Read(piece.bytes.get(), kPieceSize, produced);
      piece.size = produced;
      lock.lock();
      if (job->dropped) {
        ReturnBuffer(std::move(piece));
        break;
      }
      bool last = result != ZipResult::kOk || stream.finished();
      // A stream that neither delivers nor ends would never finish; EntryStream does not do that,
      // but the writer must not wait for ever should it happen.
      if (!last && produced == 0) {
        result = ZipResult::kBadData;
        last = true;
      }
      if (produced > 0) {
        job->held += piece.capacity;
        held_ += piece.capacity;
        job->pieces.push_back(std::move(piece));
      } else {
        ReturnBuffer(std::move(piece));
      }
      if (last) {
        job->verdict = result;
        job->ended = true;
      }
      Published(*job);
      if (last) break;
    }
  }
}

void EntryReadAhead::Release(Job& job) {
  job.dropped = true;
  ReturnBuffer(std::move(job.data));
  job.data = Buffer{};
  for (Buffer& piece : job.pieces) ReturnBuffer(std::move(piece));
  job.pieces.clear();
  held_ -= job.held;
  job.held = 0;
  if (job.decoderWaits) {
    job.decoderWaits = false;
    room_.notify_all();
  }
}

void EntryReadAhead::ReleaseCurrent() {
  if (lent_.bytes) {
    ReturnBuffer(std::move(lent_));
    lent_ = Buffer{};
  }
  if (!current_) return;
  Release(*current_);
  if (!jobs_.empty() && jobs_.front() == current_) jobs_.pop_front();
  current_.reset();
}

bool EntryReadAhead::Begin(int index, ZipResult& started) {
  std::unique_lock lock(mutex_);
  ReleaseCurrent();
  if (!started_ || threads_.empty() || index <= lastBegun_) {
    ResumeTaking();
    return false;
  }
  lastBegun_ = index;
  while (!jobs_.empty() && jobs_.front()->index < index) {
    Release(*jobs_.front());  // passed over
    jobs_.pop_front();
  }
  if (index >= next_) {
    // Nobody has taken it yet: the writer decodes it itself rather than wait, and the decoding
    // threads go on after it.
    next_ = index + 1;
  }
  ResumeTaking();
  if (jobs_.empty() || jobs_.front()->index != index) return false;  // a folder, or not decoded here
  current_ = jobs_.front();
  if (!current_->opened) {
    writerWaitsFor_ = index;
    writerWantsData_ = false;
    ready_.wait(lock, [this] { return current_->opened || stopping_; });
    writerWaitsFor_ = -1;
  }
  if (!current_->opened || current_->lost) {
    ReleaseCurrent();
    return false;
  }
  started = current_->started;
  return true;
}

ZipResult EntryReadAhead::Next(std::span<const std::uint8_t>& piece, bool& finished) {
  std::unique_lock lock(mutex_);
  if (lent_.bytes) {
    ReturnBuffer(std::move(lent_));
    lent_ = Buffer{};
  }
  finished = false;
  piece = {};
  if (!current_) return ZipResult::kBadArgument;
  Job& job = *current_;
  if (!job.ended && job.pieces.empty()) {
    writerWaitsFor_ = job.index;
    writerWantsData_ = true;
    ready_.wait(lock, [&] { return job.ended || !job.pieces.empty() || stopping_; });
    writerWaitsFor_ = -1;
  }
  if (job.whole) {
    if (job.verdict == ZipResult::kOk && !job.delivered && job.data.size > 0) {
      job.delivered = true;
      piece = {job.data.bytes.get(), job.data.size};
      return ZipResult::kOk;
    }
    finished = true;
    return job.ended ? job.verdict : ZipResult::kReadFailed;
  }
  if (!job.pieces.empty()) {
    lent_ = std::move(job.pieces.front());
    job.pieces.pop_front();
    job.held -= lent_.capacity;
    held_ -= lent_.capacity;
    if (job.decoderWaits && job.pieces.size() <= kPiecesPerEntry / 2) {
      job.decoderWaits = false;
      room_.notify_all();
    }
    ResumeTaking();
    piece = {lent_.bytes.get(), lent_.size};
    return ZipResult::kOk;
  }
  finished = true;
  // Decoding ended early (it ran out of memory, or it is stopping).
  if (!job.ended || job.lost) return ZipResult::kReadFailed;
  return job.verdict;
}

}  // namespace install
