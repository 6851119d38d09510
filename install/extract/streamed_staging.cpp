#include "install/extract/streamed_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/scratch_buffer.h"
#include "platform/write_all.h"
#include "zip/byte_source.h"
#include "zip/zip_format.h"

namespace install {
namespace {

constexpr std::size_t kPiece = 256 * 1024;
// An entry up to this size is read into one buffer, which the stream then inflates in one call
// (libdeflate: about half zlib's processor time), with one such buffer for each decoding thread.
// Larger than the read-ahead's limit: the entries still being decoded when the last byte arrives
// are what the installation waits for, and a package's big entries tend to come last.
constexpr std::size_t kWholeLimit = std::size_t{32} << 20;
// Decoding threads: the download takes a core of its own. More than two made the installation
// slower on 15 processors: each decoder ran slower, and the last big entry waited longer.
constexpr unsigned kDecoders = 2;
// Follow wakes for at least this many more bytes (or the entry it waits for, or the end), so that
// it and the decoders wake once for many small entries, not once for each.
constexpr std::uint64_t kFollowBatch = std::uint64_t{1} << 20;

}  // namespace

StreamedStaging::StreamedStaging(const std::filesystem::path& installDir) {
  installFolder_ =
      OutputFolder::Open(installDir, OutputFolder::Links::kNeverFollow, OutputFolder::Leftovers::kRemove);
  if (installFolder_.IsOpen()) staging_ = StagingArea::Create(installFolder_);
  if (!staging_.IsOpen()) return;
  stagingFd_.reset(::fcntl(staging_.folder().fd(), F_DUPFD_CLOEXEC, 0));
  if (!stagingFd_.valid()) {
    staging_.Discard();
    return;
  }
  writeBack_ = std::make_unique<StagedWriteBack>();
}

StreamedStaging::~StreamedStaging() {
  Stop();
  writeBack_.reset();  // before the staging area it writes goes
}

void StreamedStaging::Stop() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped_ = true;
  }
  arrived_.notify_all();
  handed_.notify_all();
  decoded_.notify_all();
  JoinFollower();
  for (std::thread& thread : decoders_) thread.join();
  decoders_.clear();
  file_.reset();  // the package is read no more
}

void StreamedStaging::JoinFollower() {
  if (follower_.joinable()) follower_.join();
}

void StreamedStaging::Drop() {
  Stop();
  std::lock_guard lock(mutex_);
  for (const auto& [offset, file] : files_) {
    ::unlinkat(stagingFd_.get(), StagingArea::StreamedName(offset).c_str(), 0);
  }
  for (unsigned k = 0; k < StagingArea::kStreamedFolders; ++k) {
    ::unlinkat(stagingFd_.get(), StagingArea::StreamedFolder(k).c_str(), AT_REMOVEDIR);  // those now empty
  }
  files_.clear();
  followedHeaders_.clear();
  stagedBytes_ = 0;
}

bool StreamedStaging::Dropped() {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void StreamedStaging::Begin(int file, std::uint64_t kept) {
  if (!IsOpen()) return;
  if (begun_ || kept != 0) {
    // A second attempt, or one continuing bytes this never saw written: what the file holds is
    // no longer the one sequence of writes that was followed.
    {
      std::lock_guard lock(mutex_);
      dropped_ = true;
    }
    arrived_.notify_all();
    handed_.notify_all();
    begun_ = true;
    return;
  }
  begun_ = true;
  file_.reset(::fcntl(file, F_DUPFD_CLOEXEC, 0));
  if (!file_.valid()) {
    std::lock_guard lock(mutex_);
    dropped_ = true;
    return;
  }
  try {
    follower_ = std::thread([this] { Follow(); });
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned decoders = cores > 2 ? std::min(kDecoders, cores - 1) : 1;
    for (unsigned i = 0; i < decoders; ++i) decoders_.emplace_back([this] { Decode(); });
  } catch (const std::system_error&) {
    // Without its threads the package is extracted once it is whole, as without streaming.
    Stop();
  }
}

void StreamedStaging::Take(std::span<const std::uint8_t> bytes) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    written_ += bytes.size();
    wake = written_ >= wanted_;
    if (wake) wanted_ = UINT64_MAX;
  }
  if (wake) arrived_.notify_one();
}

bool StreamedStaging::WaitFor(std::uint64_t needed, std::uint64_t enough) {
  const std::uint64_t target = std::max(needed, enough);
  std::unique_lock lock(mutex_);
  wanted_ = target;
  arrived_.wait(lock, [&] { return dropped_ || ended_ || written_ >= target; });
  wanted_ = UINT64_MAX;
  return !dropped_ && written_ >= needed;
}

void StreamedStaging::Follow() {
  const auto done = [this] {
    {
      std::lock_guard lock(mutex_);
      followed_ = true;
    }
    handed_.notify_all();
  };
  std::uint64_t offset = 0;
  std::vector<zip::LocalEntry> found;
  for (;;) {
    std::uint64_t have = 0;
    bool dropped = false;
    {
      std::lock_guard lock(mutex_);
      dropped = dropped_;
      have = written_;
    }
    if (dropped) return done();  // not under the lock: done() takes it
    std::optional<zip::ByteSource> source = zip::ByteSource::FromFilePrefix(file_.get(), have);
    if (!source) return done();
    // Every entry whose data is in, handed over together; then what the next one needs.
    std::uint64_t needed = 0;
    bool last = false;
    for (;;) {
      zip::LocalEntry entry;
      const zip::ZipResult read = zip::ReadLocalEntry(*source, offset, entry);
      if (read == zip::ZipResult::kMoreData) {
        const std::uint64_t header = offset + zip::zipformat::kLocalHeaderLength;
        needed = header > have ? header : have + 1;
        break;
      }
      // Anything else than an entry it can delimit: this entry and every later one wait for the
      // central directory.
      if (read != zip::ZipResult::kOk) {
        last = true;
        break;
      }
      if (entry.end > have) {
        needed = entry.end;
        break;
      }
      offset = entry.end;
      found.push_back(std::move(entry));
    }
    if (!found.empty()) {
      {
        std::lock_guard lock(mutex_);
        for (zip::LocalEntry& entry : found) {
          followedHeaders_.insert(entry.headerOffset);
          pending_.insert(entry.headerOffset);
          entries_.push_back(std::move(entry));
        }
      }
      if (found.size() > 1) {
        handed_.notify_all();
      } else {
        handed_.notify_one();
      }
      found.clear();
    }
    if (last || !WaitFor(needed, have + kFollowBatch)) return done();
  }
}

void StreamedStaging::Decode() {
  zip::EntryStream stream;  // its decoder and buffers serve every entry
  platform::ScratchBuffer piece;  // grown to an entry decoded whole
  zip::DosTimeMemo memo;
  for (;;) {
    StreamedFile file;
    {
      std::unique_lock lock(mutex_);
      handed_.wait(lock, [&] { return dropped_ || followed_ || !entries_.empty(); });
      if (dropped_ || entries_.empty()) return;
      file.entry = std::move(entries_.front());
      entries_.pop_front();
    }
    // An entry that fails here (damaged, a full disk) is extracted from the complete file, where
    // it fails or succeeds on its own.
    const bool staged = Stage(file, stream, piece, memo);
    {
      std::lock_guard lock(mutex_);
      const std::uint64_t offset = file.entry.headerOffset;
      pending_.erase(offset);
      if (staged) {
        stagedBytes_ += file.entry.data.uncompressedSize;
        files_.emplace(offset, std::move(file));
      }
    }
    decoded_.notify_all();
  }
}

bool StreamedStaging::Stage(StreamedFile& file, zip::EntryStream& stream, platform::ScratchBuffer& piece,
                            zip::DosTimeMemo& memo) {
  const zip::LocalEntry& entry = file.entry;
  // An empty entry has nothing to stage: a folder's is made from the central directory's record,
  // and an empty file is checked again by its name there.
  if (entry.data.uncompressedSize == 0) return false;
  std::optional<zip::ByteSource> prefix = zip::ByteSource::FromFilePrefix(file_.get(), entry.end);
  if (!prefix) return false;
  if (zip::OpenLocalEntry(std::make_shared<const zip::ByteSource>(std::move(*prefix)), entry, stream) !=
      zip::ZipResult::kOk) {
    return false;
  }
  const int folder = stagingFd_.get();
  const std::string name = StagingArea::StreamedName(entry.headerOffset);
  // Made with every permission, to learn what the umask leaves; the staging folder is the
  // installer's own (0700).
  constexpr int kMade = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  platform::UniqueFd out(::openat(folder, name.c_str(), kMade, 0777));
  if (!out.valid() && errno == ENOENT) {
    // Its folder's first file (another thread may be making the folder too).
    const std::string made = StagingArea::StreamedFolder(StagingArea::StreamedFolderOf(entry.headerOffset));
    if (::mkdirat(folder, made.c_str(), 0700) == 0 || errno == EEXIST) {
      out.reset(::openat(folder, name.c_str(), kMade, 0777));
    }
  }
  if (!out.valid()) return false;
  struct stat made {};
  if (::fstat(out.get(), &made) != 0) {
    ::unlinkat(folder, name.c_str(), 0);
    return false;
  }
  file.inode = made.st_ino;
  file.allowed = made.st_mode & 0777;
  const std::size_t whole = static_cast<std::size_t>(entry.data.uncompressedSize);
  std::uint8_t* const buffer = piece.Reserve(whole <= kWholeLimit ? std::max(whole, kPiece) : kPiece);
  if (buffer == nullptr) {
    ::unlinkat(folder, name.c_str(), 0);
    return false;
  }
  const std::size_t capacity = piece.capacity();
  std::uint64_t written = 0;
  bool ok = true;
  while (ok && !stream.finished()) {
    if (Dropped()) break;
    std::size_t produced = 0;
    ok = stream.Read(buffer, capacity, produced) == zip::ZipResult::kOk &&
         platform::WriteAllInPieces(out.get(), buffer, produced);
    written += produced;
  }
  ok = ok && stream.finished() && written == entry.data.uncompressedSize;
  if (ok) {
    // What most entries turn out to have (the central directory, at the end of the package, has
    // the last word): no permission to run, and the times of the local header. So the extraction
    // only changes the few that differ.
    ok = ::fchmod(out.get(), file.StagedMode()) == 0;
    file.times = zip::ReadEntryTimes(entry.dosDate, entry.data.dosTime, entry.extra, {}, memo);
    const struct timespec times[2] = {zip::FileTimeToTimespec(file.times.access),
                                      zip::FileTimeToTimespec(file.times.write)};
    ::futimens(out.get(), times);  // best effort, as for every file
  }
  // Its writing to disk starts soon, while the download goes on; the commit's flush waits for it.
  platform::UniqueFd writing(ok && writeBack_ && writeBack_->IsRunning() ? ::fcntl(out.get(), F_DUPFD_CLOEXEC, 0) : -1);
  if (::close(out.release()) != 0) ok = false;
  if (ok) {
    if (writing.valid()) writeBack_->Add(std::move(writing), written);
  } else {
    ::unlinkat(folder, name.c_str(), 0);
  }
  return ok;
}

bool StreamedStaging::Finish(const std::filesystem::path& packageFile) {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  arrived_.notify_all();
  JoinFollower();
  bool followed = false;
  {
    std::lock_guard lock(mutex_);
    followed = !dropped_ && file_.valid();
  }
  if (followed) {
    struct stat written {};
    struct stat named {};
    followed = ::fstat(file_.get(), &written) == 0 && ::stat(packageFile.c_str(), &named) == 0 &&
               written.st_dev == named.st_dev && written.st_ino == named.st_ino &&
               static_cast<std::uint64_t>(named.st_size) == written_;
  }
  if (!followed) Drop();
  return followed;
}

OutputFolder StreamedStaging::TakeInstallFolder() { return std::move(installFolder_); }

StagingArea StreamedStaging::TakeStaging() {
  taken_ = true;
  return std::move(staging_);
}

bool StreamedStaging::Staged() {
  std::lock_guard lock(mutex_);
  return !files_.empty() || !pending_.empty();
}

std::uint64_t StreamedStaging::StagedBytes() {
  std::lock_guard lock(mutex_);
  return stagedBytes_;
}

bool StreamedStaging::Followed(std::uint64_t headerOffset) {
  std::lock_guard lock(mutex_);
  return followedHeaders_.contains(headerOffset);
}

std::optional<StreamedFile> StreamedStaging::TakeFile(std::uint64_t headerOffset) {
  std::unique_lock lock(mutex_);
  decoded_.wait(lock, [&] { return dropped_ || !pending_.contains(headerOffset); });
  const auto it = files_.find(headerOffset);
  if (it == files_.end()) return std::nullopt;
  StreamedFile file = std::move(it->second);
  files_.erase(it);
  return file;
}

std::size_t StreamedStaging::WaitUntilDecoded() {
  std::unique_lock lock(mutex_);
  decoded_.wait(lock, [&] { return dropped_ || pending_.empty(); });
  return files_.size();
}

}  // namespace install
