#include "install/extract/entry_read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "platform/write_all.h"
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

// How often a thread decoding a large entry looks whether the writer still wants it.
constexpr int kPiecesBetweenLooks = 64;

}  // namespace

EntryReadAhead::EntryReadAhead(const zip::ZipArchive& archive, const OutputFolder& folder, int threads)
    : archive_(archive),
      folder_(folder),
      count_(archive.EntryCount()),
      threadCount_(std::max(threads, 1)),
      spares_(ClassIndex(SizeClass(kWholeLimit)) + 1) {}

EntryReadAhead::~EntryReadAhead() {
  StopAll();
  std::lock_guard lock(mutex_);
  if (current_) Release(*current_);
  for (const std::shared_ptr<Job>& job : wholeJobs_) Release(*job);
  for (const auto& [index, job] : largeJobs_) Release(*job);
}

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
  if (!folder_.IsOpen()) return false;
  try {
    const auto count = static_cast<std::size_t>(count_);
    kinds_.assign(count, Kind::kSkipped);
    sizes_.assign(count, 0);
    taken_.assign(count, false);
    std::vector<std::uint64_t> work(count, 0);
    zip::ZipEntryInfo info;
    for (int i = 0; i < count_; ++i) {
      if (archive_.GetEntryInfo(i, info) != ZipResult::kOk || info.isFolder) continue;
      const auto at = static_cast<std::size_t>(i);
      sizes_[at] = info.uncompressedSize;
      if (info.uncompressedSize <= kWholeLimit) {
        kinds_[at] = Kind::kWhole;
        continue;
      }
      kinds_[at] = Kind::kLarge;
      largeOrder_.push_back(i);
      // Inflating costs about three times what reading and checking stored bytes does.
      work[at] = info.compressedSize != info.uncompressedSize ? 3 * info.uncompressedSize : info.uncompressedSize;
    }
    std::stable_sort(largeOrder_.begin(), largeOrder_.end(), [&](int a, int b) {
      return work[static_cast<std::size_t>(a)] > work[static_cast<std::size_t>(b)];
    });
    nextWhole_ = NextOfKind(Kind::kWhole, 0);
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

void EntryReadAhead::RemoveTemporary(platform::UniqueFd& file, std::string& temporary) const {
  file.reset();
  if (!temporary.empty()) ::unlinkat(folder_.fd(), temporary.c_str(), 0);
  temporary.clear();
}

int EntryReadAhead::NextOfKind(Kind kind, int index) const {
  while (index < count_ && kinds_[static_cast<std::size_t>(index)] != kind) ++index;
  return index;
}

bool EntryReadAhead::MayTakeWhole() {
  if (nextWhole_ >= count_) return false;
  // The writer's own next entry is always taken, whatever is held, or it would wait for ever.
  if (wholeJobs_.empty()) return true;
  if (takingPaused_) return false;
  if (wholeJobs_.size() < kWindow && held_ < kBudget) return true;
  takingPaused_ = true;
  return false;
}

int EntryReadAhead::NextLarge() {
  while (nextLarge_ < largeOrder_.size()) {
    const int index = largeOrder_[nextLarge_];
    if (!taken_[static_cast<std::size_t>(index)] && index > lastBegun_) return index;
    ++nextLarge_;
  }
  return -1;
}

bool EntryReadAhead::MayTakeLarge() {
  if (largeInHand_ >= threadCount_ || NextLarge() < 0) return false;
  return largeJobs_.empty() || (largeJobs_.size() < kLargeWindow && largeBytes_ < kLargeBytes);
}

void EntryReadAhead::ResumeTaking() {
  if (!takingPaused_ || (!wholeJobs_.empty() && (wholeJobs_.size() > kWindow / 2 || held_ > kBudget / 2))) return;
  takingPaused_ = false;
  room_.notify_all();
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
      job->ended = true;
      if (!job->whole) --largeInHand_;
    }
  }
  if (!lock.owns_lock()) lock.lock();
  ready_.notify_all();
}

void EntryReadAhead::DecodeEntries(std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock) {
  zip::EntryStream stream;
  for (;;) {
    job.reset();
    room_.wait(lock, [this] {
      return stopping_ || (nextWhole_ >= count_ && NextLarge() < 0) || MayTakeLarge() || MayTakeWhole();
    });
    if (stopping_ || (nextWhole_ >= count_ && NextLarge() < 0)) return;
    // One thread is always on the large entries while there are any; the other takes small ones
    // while it may, large ones otherwise.
    const bool large = MayTakeLarge() && (largeInHand_ == 0 || !MayTakeWhole());
    int index;
    if (large) {
      index = NextLarge();
      taken_[static_cast<std::size_t>(index)] = true;
      ++largeInHand_;
    } else {
      index = nextWhole_;
      nextWhole_ = NextOfKind(Kind::kWhole, index + 1);
    }
    auto taken = std::make_shared<Job>();
    taken->index = index;
    taken->whole = !large;
    taken->size = sizes_[static_cast<std::size_t>(index)];
    // The buffer stays this thread's while it decodes; the job has it only once decoding is over.
    Buffer data;
    if (taken->whole) {
      data = TakeBuffer(static_cast<std::size_t>(taken->size));
      taken->held = data.capacity;
      wholeJobs_.push_back(taken);
    } else {
      largeJobs_.emplace(index, taken);
      largeBytes_ += taken->size;
    }
    job = std::move(taken);
    held_ += job->held;

    lock.unlock();
    const ZipResult opened = archive_.Open(index, stream);
    ZipResult verdict = opened;
    zip::ZipEntryInfo info;
    archive_.GetEntryInfo(index, info);
    std::optional<ZipResult> decoded = opened;
    platform::UniqueFd file;
    std::string temporary;
    if (opened == ZipResult::kOk && job->whole) {
      // One read takes the whole entry (and lets a deflated one be inflated in one call).
      while (verdict == ZipResult::kOk && !stream.finished()) {
        std::size_t produced = 0;
        verdict = stream.Read(data.bytes.get() + data.size, data.capacity - data.size, produced);
        data.size += produced;
        if (verdict == ZipResult::kOk && produced == 0 && !stream.finished()) verdict = ZipResult::kBadData;
      }
    } else if (opened == ZipResult::kOk) {
      decoded = DecodeToFile(*job, stream, info.mode, file, temporary);
      if (decoded) verdict = *decoded;
    }
    lock.lock();
    job->ended = true;
    if (!job->whole) {
      --largeInHand_;
      room_.notify_all();  // a thread waiting for room may take the next large entry
    }
    if (job->dropped) {
      ReturnBuffer(std::move(data));
      RemoveTemporary(file, temporary);
      continue;
    }
    job->lost = !decoded.has_value();
    job->started = opened;
    job->verdict = verdict;
    job->data = std::move(data);
    job->file = std::move(file);
    job->temporary = std::move(temporary);
    if (writerWaitsFor_ == index) ready_.notify_one();
  }
}

std::optional<ZipResult> EntryReadAhead::DecodeToFile(Job& job, zip::EntryStream& stream, std::uint32_t mode,
                                                      platform::UniqueFd& file, std::string& temporary) {
  // Made before the file, so that running out of memory leaves no file behind.
  std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceSize);
  std::uint8_t* piece = buffer.get();
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    temporary = folder_.TemporaryName();
    file.reset(::openat(folder_.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode)));
    if (!file.valid() && errno != EEXIST) break;
  }
  if (!file.valid()) {
    temporary.clear();
    return std::nullopt;  // the writer decodes it itself, and finds out what is wrong
  }
  try {
    return WriteToFile(job, stream, piece, file, temporary);
  } catch (const std::bad_alloc&) {
    RemoveTemporary(file, temporary);
    throw;
  }
}

ZipResult EntryReadAhead::WriteToFile(Job& job, zip::EntryStream& stream, std::uint8_t* piece,
                                      platform::UniqueFd& file, std::string& temporary) {
  std::uint64_t written = 0;
  ZipResult result = ZipResult::kOk;
  for (int pieces = 0; !stream.finished(); ++pieces) {
    if (pieces % kPiecesBetweenLooks == 0 && job.dropped.load(std::memory_order_relaxed)) break;
    std::size_t produced = 0;
    result = stream.Read(piece, kPieceSize, produced);
    if (result != ZipResult::kOk) break;
    if (produced == 0 && !stream.finished()) {
      result = ZipResult::kBadData;  // neither delivers nor ends: EntryStream never does that
      break;
    }
    if (!platform::WriteAll(file.get(), piece, produced)) {
      result = ZipResult::kWriteFailed;
      break;
    }
    written += produced;
  }
  // Every byte the stream matched against the size and the CRC-32 must be in the file.
  if (result == ZipResult::kOk && (!stream.finished() || written != stream.size())) result = ZipResult::kWriteFailed;
  if (result != ZipResult::kOk) RemoveTemporary(file, temporary);
  return result;
}

void EntryReadAhead::Release(Job& job) {
  if (!job.whole && !job.dropped) largeBytes_ -= job.size;
  job.dropped = true;
  ReturnBuffer(std::move(job.data));
  job.data = Buffer{};
  RemoveTemporary(job.file, job.temporary);
  held_ -= job.held;
  job.held = 0;
}

void EntryReadAhead::ReleaseCurrent() {
  if (!current_) return;
  Release(*current_);
  if (current_->whole) {
    if (!wholeJobs_.empty() && wholeJobs_.front() == current_) wholeJobs_.pop_front();
  } else {
    largeJobs_.erase(current_->index);
    room_.notify_all();  // room for another large entry
  }
  current_.reset();
}

bool EntryReadAhead::Begin(int index, Decoded& decoded) {
  std::unique_lock lock(mutex_);
  ReleaseCurrent();
  if (!started_ || threads_.empty() || index <= lastBegun_ || index < 0 || index >= count_) {
    ResumeTaking();
    return false;
  }
  lastBegun_ = index;
  // Passed over.
  while (!wholeJobs_.empty() && wholeJobs_.front()->index < index) {
    Release(*wholeJobs_.front());
    wholeJobs_.pop_front();
  }
  while (!largeJobs_.empty() && largeJobs_.begin()->first < index) {
    Release(*largeJobs_.begin()->second);
    largeJobs_.erase(largeJobs_.begin());
    room_.notify_all();  // room for another large entry
  }
  // What the writer passed over is not decoded any more; and an entry nobody has taken yet, the
  // writer decodes itself rather than wait, and the decoding threads go on after it.
  if (nextWhole_ < index) nextWhole_ = NextOfKind(Kind::kWhole, index);
  const Kind kind = kinds_[static_cast<std::size_t>(index)];
  if (kind == Kind::kWhole && index >= nextWhole_) nextWhole_ = NextOfKind(Kind::kWhole, index + 1);
  const bool largeTaken = kind == Kind::kLarge && taken_[static_cast<std::size_t>(index)];
  if (kind == Kind::kLarge) taken_[static_cast<std::size_t>(index)] = true;
  ResumeTaking();
  if (kind == Kind::kWhole && !wholeJobs_.empty() && wholeJobs_.front()->index == index) {
    current_ = wholeJobs_.front();
  } else if (largeTaken && !largeJobs_.empty() && largeJobs_.begin()->first == index) {
    current_ = largeJobs_.begin()->second;
  } else {
    return false;  // a folder, or not decoded here
  }
  if (!current_->ended) {
    writerWaitsFor_ = index;
    ready_.wait(lock, [this] { return current_->ended || stopping_; });
    writerWaitsFor_ = -1;
  }
  if (!current_->ended || current_->lost) {
    ReleaseCurrent();
    return false;
  }
  Job& job = *current_;
  decoded.started = job.started;
  decoded.verdict = job.verdict;
  decoded.data = {job.data.bytes.get(), job.data.size};
  decoded.file = std::move(job.file);
  decoded.temporary = std::move(job.temporary);
  job.temporary.clear();
  return true;
}

}  // namespace install
