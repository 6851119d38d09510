#include "install/extract/streamed_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "zip/byte_source.h"
#include "zip/zip_format.h"

namespace install {
namespace {

constexpr std::size_t kPiece = 256 * 1024;
// An entry up to this size is read into one buffer, which the stream then inflates in one call
// (libdeflate: about half zlib's processor time); as EntryReadAhead does, with one such buffer for
// each decoding thread.
constexpr std::size_t kWholeLimit = std::size_t{4} << 20;
// Decoding threads: the download takes a core of its own.
constexpr unsigned kDecoders = 3;

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

std::string StreamedPackage::StreamedName(std::uint64_t headerOffset) {
  std::string name = std::to_string(headerOffset);
  name.insert(name.begin(), 's');  // as StagingArea::StagedName, for GCC 12 at -O3
  return name;
}

StreamedStaging::StreamedStaging(const std::filesystem::path& installDir) {
  package_.installFolder =
      OutputFolder::Open(installDir, OutputFolder::Links::kNeverFollow, OutputFolder::Leftovers::kRemove);
  if (package_.installFolder.IsOpen()) package_.staging = StagingArea::Create(package_.installFolder);
}

StreamedStaging::~StreamedStaging() { Stop(); }

void StreamedStaging::Stop() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped_ = true;
  }
  arrived_.notify_all();
  handed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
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
    dropped_ = true;
    return;
  }
  try {
    threads_.emplace_back([this] { Follow(); });
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned decoders = cores > 2 ? std::min(kDecoders, cores - 1) : 1;
    for (unsigned i = 0; i < decoders; ++i) threads_.emplace_back([this] { Decode(); });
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

bool StreamedStaging::WaitFor(std::uint64_t bytes) {
  std::unique_lock lock(mutex_);
  wanted_ = bytes;
  arrived_.wait(lock, [&] { return dropped_ || ended_ || written_ >= bytes; });
  wanted_ = UINT64_MAX;
  return !dropped_ && written_ >= bytes;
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
    zip::LocalEntry entry;
    const zip::ZipResult read = zip::ReadLocalEntry(*source, offset, entry);
    if (read == zip::ZipResult::kMoreData) {
      const std::uint64_t header = offset + zip::zipformat::kLocalHeaderLength;
      if (!WaitFor(header > have ? header : have + 1)) return done();
      continue;
    }
    // Anything else than an entry it can delimit: this entry and every later one wait for the
    // central directory.
    if (read != zip::ZipResult::kOk) return done();
    if (!WaitFor(entry.end)) return done();
    offset = entry.end;
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(std::move(entry));
    }
    handed_.notify_one();
  }
}

void StreamedStaging::Decode() {
  zip::EntryStream stream;  // its decoder and buffers serve every entry
  std::vector<std::uint8_t> piece(kPiece);
  for (;;) {
    zip::LocalEntry entry;
    {
      std::unique_lock lock(mutex_);
      handed_.wait(lock, [&] { return dropped_ || followed_ || !entries_.empty(); });
      if (dropped_ || entries_.empty()) return;
      entry = std::move(entries_.front());
      entries_.pop_front();
    }
    // An entry that fails here (damaged, a full disk) is extracted from the complete file, where
    // it fails or succeeds on its own.
    if (!Stage(entry, stream, piece)) continue;
    std::lock_guard lock(mutex_);
    package_.stagedBytes += entry.data.uncompressedSize;
    package_.entries.emplace(entry.headerOffset, std::move(entry));
  }
}

bool StreamedStaging::Stage(const zip::LocalEntry& entry, zip::EntryStream& stream, std::vector<std::uint8_t>& piece) {
  // A folder entry has nothing to stage: the extraction makes its folder from the central
  // directory's record.
  if (entry.data.uncompressedSize == 0 && !entry.storedName.empty() &&
      (entry.storedName.back() == '/' || entry.storedName.back() == '\\')) {
    return false;
  }
  std::optional<zip::ByteSource> prefix = zip::ByteSource::FromFilePrefix(file_.get(), entry.end);
  if (!prefix) return false;
  if (zip::OpenLocalEntry(std::make_shared<const zip::ByteSource>(std::move(*prefix)), entry, stream) !=
      zip::ZipResult::kOk) {
    return false;
  }
  const int folder = package_.staging.folder().fd();
  const std::string name = StreamedPackage::StreamedName(entry.headerOffset);
  // Every permission the umask leaves: the extraction narrows them to the entry's own once the
  // central directory gives them. The staging folder is the installer's own (0700).
  platform::UniqueFd out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0777));
  if (!out.valid()) return false;
  if (entry.data.uncompressedSize <= kWholeLimit && piece.size() < entry.data.uncompressedSize) {
    piece.resize(static_cast<std::size_t>(entry.data.uncompressedSize));
  }
  std::uint64_t written = 0;
  bool ok = true;
  while (ok && !stream.finished()) {
    if (Dropped()) break;
    std::size_t produced = 0;
    ok = stream.Read(piece.data(), piece.size(), produced) == zip::ZipResult::kOk && WriteAll(out.get(), piece.data(), produced);
    written += produced;
  }
  ok = ok && stream.finished() && written == entry.data.uncompressedSize;
  if (::close(out.release()) != 0) ok = false;
  if (!ok) ::unlinkat(folder, name.c_str(), 0);
  return ok;
}

StreamedPackage StreamedStaging::Finish(const std::filesystem::path& packageFile) {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  arrived_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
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
  if (!followed && package_.IsOpen()) {
    for (const auto& [offset, entry] : package_.entries) {
      ::unlinkat(package_.staging.folder().fd(), StreamedPackage::StreamedName(offset).c_str(), 0);
    }
    package_.entries.clear();
    package_.stagedBytes = 0;
  }
  file_.reset();
  return std::move(package_);
}

}  // namespace install
