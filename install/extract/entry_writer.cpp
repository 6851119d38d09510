#include "install/extract/entry_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "install/extract/entry_read_ahead.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"
#include "zip/entry_name.h"
#include "zip/entry_times.h"

namespace install {
namespace {

using zip::ZipResult;

// Streamed file data moves through a buffer of this size (only entries decoded whole ahead, up to
// EntryReadAhead::kWholeLimit, are ever held whole in memory).
constexpr std::size_t kPieceSize = 16384;
// Files up to this size are created under their own name (see Write).
constexpr std::uint64_t kInPlaceLimit = 4 * kPieceSize;
// Threads that decode ahead of the writer: two keep both cores of a small machine busy while the
// writing thread, which mostly waits on the file system, writes.
constexpr int kDecodingLanes = 2;

}  // namespace

EntryWriter::EntryWriter(const zip::ZipArchive& archive, const OutputFolder& folder)
    : archive_(archive), folder_(folder) {}

EntryWriter::~EntryWriter() = default;

bool EntryWriter::StartReadAhead() {
  if (readAhead_) return true;
  if (!archive_.IsOpen()) return false;
  auto readAhead = std::make_unique<EntryReadAhead>(archive_, folder_, kDecodingLanes);
  if (!readAhead->Start()) return false;
  readAhead_ = std::move(readAhead);
  return true;
}

ZipResult EntryWriter::Write(int index, const zip::ZipEntry& entry, std::string_view relative) {
  zip::ZipEntryInfo info;
  ZipResult result = archive_.GetEntryInfo(index, info);
  if (result != ZipResult::kOk) return result;
  if (!folder_.IsOpen()) return ZipResult::kCannotOpen;
  const auto mode = static_cast<mode_t>(info.mode);
  if (info.isFolder || zip::EndsInSeparator(relative)) {
    return folder_.MakeFolders(relative, mode) ? ZipResult::kOk : ZipResult::kCannotOpen;
  }

  // Check method and password before anything is created.
  EntryReadAhead::Decoded decoded;
  const bool ahead = readAhead_ && readAhead_->Begin(index, decoded);
  result = ahead ? decoded.started : archive_.Open(index, stream_);
  if (result != ZipResult::kOk) return result;

  auto parent = folder_.OpenParent(relative, true);
  if (!parent) {
    RemoveDecodedFile(decoded);
    return ZipResult::kCannotOpen;
  }
  const struct timespec times[2] = {zip::FileTimeToTimespec(entry.accessTime),
                                    zip::FileTimeToTimespec(entry.writeTime)};
  if (ahead && decoded.verdict != ZipResult::kOk) return decoded.verdict;
  if (ahead && decoded.file.valid()) return PutInPlace(decoded, times, *parent);

  std::string temporary;
  platform::UniqueFd out;
  // A small file whose name is free is written in place, which spares a rename per file in
  // packages of thousands; should its data fail, it is removed again below, so a partial file
  // never stays at the target either way. A name that is taken (a folder, a file that could not
  // be deleted) goes through the temporary file.
  // Once a name was found taken, the next ones are expected taken too (an update) until a rename
  // finds one free: the attempt would cost a system call for each file.
  if (info.uncompressedSize <= kInPlaceLimit && !namesTaken_) {
    out.reset(::openat(parent->fd, parent->leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.valid()) {
      temporary = parent->leaf;
    } else if (errno == EEXIST) {
      namesTaken_ = true;
    }
  }
  for (int attempt = 0; attempt < 16 && !out.valid(); ++attempt) {
    temporary = folder_.TemporaryName();
    out.reset(::openat(parent->fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!out.valid() && errno != EEXIST) break;
  }
  if (!out.valid()) return ZipResult::kCannotOpen;

  std::uint64_t written = 0;
  if (!ahead) {
    result = WriteStream(out.get(), written);
  } else if (platform::WriteAllInPieces(out.get(), decoded.data.data(), decoded.data.size())) {
    written = decoded.data.size();  // a whole entry, decoded and checked
  } else {
    result = ZipResult::kWriteFailed;
  }
  // The stream has matched the size and the CRC-32 of what it delivered; every byte of it must
  // also have reached the file.
  if (result == ZipResult::kOk && written != info.uncompressedSize) result = ZipResult::kWriteFailed;
  if (result == ZipResult::kOk) {
    ::futimens(out.get(), times);  // times are best effort, as on every file system
    if (::close(out.release()) != 0) result = ZipResult::kWriteFailed;
  }
  // Only complete, verified data ever takes the target's name. A folder standing there makes
  // the rename fail, which is what sends the caller's replacement steps to move it aside.
  if (result == ZipResult::kOk && temporary != parent->leaf && !Replace(parent->fd, temporary, *parent)) {
    result = ZipResult::kCannotOpen;
  }
  if (result != ZipResult::kOk) {
    out.reset();
    ::unlinkat(parent->fd, temporary.c_str(), 0);
  }
  return result;
}

ZipResult EntryWriter::PutInPlace(EntryReadAhead::Decoded& decoded, const struct timespec (&times)[2],
                                  const OutputFolder::Parent& parent) {
  ZipResult result = ZipResult::kOk;
  ::futimens(decoded.file.get(), times);
  if (::close(decoded.file.release()) != 0) result = ZipResult::kWriteFailed;
  if (result == ZipResult::kOk && !Replace(folder_.fd(), decoded.temporary, parent)) result = ZipResult::kCannotOpen;
  if (result != ZipResult::kOk) RemoveDecodedFile(decoded);
  return result;
}

bool EntryWriter::Replace(int fromFolder, const std::string& from, const OutputFolder::Parent& parent) {
  // What stands at the target is held across the rename, so that freeing it (when it was the last
  // name of a file) happens where the descriptor is closed, off this thread.
  platform::UniqueFd replaced(::openat(parent.fd, parent.leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!replaced.valid() && errno == ENOENT) namesTaken_ = false;
  if (::renameat(fromFolder, from.c_str(), parent.fd, parent.leaf.c_str()) != 0) return false;
  closer_.Close(std::move(replaced));
  return true;
}

void EntryWriter::RemoveDecodedFile(EntryReadAhead::Decoded& decoded) const {
  decoded.file.reset();
  if (!decoded.temporary.empty()) ::unlinkat(folder_.fd(), decoded.temporary.c_str(), 0);
  decoded.temporary.clear();
}

ZipResult EntryWriter::WriteStream(int fd, std::uint64_t& written) {
  piece_.resize(kPieceSize);
  while (!stream_.finished()) {
    std::size_t produced = 0;
    const ZipResult result = stream_.Read(piece_.data(), piece_.size(), produced);
    if (result != ZipResult::kOk) return result;
    if (!platform::WriteAll(fd, piece_.data(), produced)) return ZipResult::kWriteFailed;
    written += produced;
  }
  return ZipResult::kOk;
}

}  // namespace install
