#include "zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "zip/byte_source.h"
#include "zip/central_directory.h"
#include "zip/entry_loader.h"
#include "zip/entry_name.h"
#include "zip/entry_read_ahead.h"
#include "zip/entry_stream.h"
#include "zip/entry_times.h"
#include "zip/inflater.h"
#include "platform/ascii_case.h"
#include "platform/folder_path.h"
#include "platform/write_all.h"

namespace zip {
namespace {

// File data moves through a buffer of this size: no entry is ever held whole in memory.
constexpr std::size_t kPieceSize = 16384;
// Files up to this size are created under their own name (see ExtractInto).
constexpr std::uint64_t kInPlaceLimit = 4 * kPieceSize;
// Threads that decode ahead of extraction: two keep both cores of a small machine busy while the
// extracting thread, which mostly waits on the file system, writes.
constexpr int kDecodingLanes = 2;

char FoldAscii(char c) {
  return c == '\\' ? '/' : platform::AsciiLower(c);
}

bool SameStoredName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::string CurrentFolder() {
  std::error_code ec;
  std::string folder = std::filesystem::current_path(ec).string();
  platform::AddTrailingSlash(folder, platform::EmptyFolder::kBecomesRoot);
  return folder;
}

}  // namespace

class ZipArchive::Impl {
 public:
  Impl(ByteSource source, CentralDirectory directory, std::string_view password)
      : source_(std::move(source)), directory_(std::move(directory)), password_(password), base_(CurrentFolder()) {}

  int count() const { return static_cast<int>(directory_.records.size()); }

  ZipResult GetEntry(int index, ZipEntry& entry) {
    if (index == -1) {
      entry = ZipEntry{};
      entry.index = count();
      return ZipResult::kOk;
    }
    const ZipResult result = Load(index);
    if (result == ZipResult::kOk) entry = loaded_.entry;
    return result;
  }

  ZipResult GetEntryInfo(int index, ZipEntryInfo& info) const {
    if (index < 0 || index >= count()) return ZipResult::kBadArgument;
    const CentralRecord& record = directory_.records[static_cast<std::size_t>(index)];
    info.compressedSize = record.compressedSize;
    info.uncompressedSize = record.uncompressedSize;
    info.storedName.assign(directory_.Name(record));
    info.isFolder = IsFolderRecord(directory_, record);
    return ZipResult::kOk;
  }

  ZipResult FindEntry(std::string_view name, int& index, ZipEntry& entry) {
    for (int i = 0; i < count(); ++i) {
      if (SameStoredName(directory_.Name(directory_.records[static_cast<std::size_t>(i)]), name)) {
        index = i;
        return GetEntry(i, entry);
      }
    }
    return ZipResult::kNotFound;
  }

  ZipResult ExtractToFile(int index, const std::filesystem::path& target) {
    std::string absolute = target.string();
    if (absolute.empty() || (absolute[0] != '/' && absolute[0] != '\\')) absolute = base_ + absolute;
    std::replace(absolute.begin(), absolute.end(), '\\', '/');
    // The caller named this path: its folders are followed like any path the system opens.
    OutputFolder root = OutputFolder::Open("/", OutputFolder::Links::kFollow);
    return ExtractInto(index, root, std::string_view(absolute).substr(1));
  }

  ZipResult ExtractToFile(int index, const std::filesystem::path& target, const OutputFolder& folder) {
    const std::string& text = target.native();
    auto relative = folder.RelativePart(text);
    if (!folder.IsOpen() || !relative) return ZipResult::kCannotOpen;
    return ExtractInto(index, folder, *relative);
  }

  bool StartReadAhead() {
    if (readAhead_) return true;
    auto readAhead = std::make_unique<EntryReadAhead>(source_, directory_, password_, kDecodingLanes);
    if (!readAhead->Start()) return false;
    readAhead_ = std::move(readAhead);
    return true;
  }

  ZipResult ExtractToMemory(int index, void* buffer, std::size_t size) {
    if (buffer == nullptr && size != 0) return ZipResult::kBadArgument;
    ZipResult result = Load(index);
    if (result != ZipResult::kOk) return result;
    if (!memoryStream_ || memoryIndex_ != index) {
      memoryStream_ = std::make_unique<EntryStream>(source_, loaded_.data, &memoryInflater_);
      memoryIndex_ = index;
      result = memoryStream_->Start(password_);
      if (result != ZipResult::kOk) return EndMemoryStream(result);
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t filled = 0;
    do {
      std::size_t produced = 0;
      result = memoryStream_->Read(out + filled, size - filled, produced);
      if (result != ZipResult::kOk) return EndMemoryStream(result);
      filled += produced;
      // A full buffer still gets one more call, so that an entry that fits exactly ends here.
    } while (!memoryStream_->finished() && filled < size);
    if (!memoryStream_->finished()) {
      std::size_t produced = 0;
      result = memoryStream_->Read(out + filled, 0, produced);
      if (result != ZipResult::kOk) return EndMemoryStream(result);
    }
    return memoryStream_->finished() ? EndMemoryStream(ZipResult::kOk) : ZipResult::kMoreData;
  }

 private:
  ZipResult EndMemoryStream(ZipResult result) {
    memoryStream_.reset();
    memoryIndex_ = -1;
    return result;
  }

  ZipResult Load(int index) {
    if (index < 0 || index >= count()) return ZipResult::kBadArgument;
    if (index == loadedIndex_) return loadedResult_;
    loadedIndex_ = index;
    loadedResult_ = LoadEntry(source_, directory_, static_cast<std::size_t>(index), loaded_, headerBuffer_);
    return loadedResult_;
  }

  ZipResult ExtractInto(int index, const OutputFolder& folder, std::string_view relative) {
    ZipResult result = Load(index);
    if (result != ZipResult::kOk) return result;
    const LoadedEntry& loaded = loaded_;
    if (loaded.isFolder || EndsInSeparator(relative)) {
      return folder.MakeFolders(relative, loaded.mode) ? ZipResult::kOk : ZipResult::kCannotOpen;
    }

    // Check method and password before anything is created.
    EntryStream stream(source_, loaded.data, &inflater_);
    const bool ahead = readAhead_ && readAhead_->Begin(index, result);
    if (!ahead) result = stream.Start(password_);
    if (result != ZipResult::kOk) return result;

    auto parent = folder.OpenParent(relative, true);
    if (!parent) return ZipResult::kCannotOpen;
    std::string temporary;
    platform::UniqueFd out;
    // A small file whose name is free is written in place, which spares a rename per file in
    // packages of thousands; should its data fail, it is removed again below, so a partial file
    // never stays at the target either way. A name that is taken (a folder, a file that could not
    // be deleted) goes through the temporary file.
    if (loaded.data.uncompressedSize <= kInPlaceLimit) {
      out.reset(::openat(parent->fd, parent->leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         loaded.mode));
      if (out.valid()) temporary = parent->leaf;
    }
    for (int attempt = 0; attempt < 16 && !out.valid(); ++attempt) {
      temporary = folder.TemporaryName();
      out.reset(::openat(parent->fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         loaded.mode));
      if (!out.valid() && errno != EEXIST) break;
    }
    if (!out.valid()) return ZipResult::kCannotOpen;

    std::uint64_t written = 0;
    result = ahead ? WriteReadAhead(out.get(), written) : WriteData(stream, out.get(), written);
    // The stream has matched the size and the CRC-32 of what it delivered; every byte of it must
    // also have reached the file.
    if (result == ZipResult::kOk && written != loaded.data.uncompressedSize) result = ZipResult::kWriteFailed;
    if (result == ZipResult::kOk) {
      const struct timespec times[2] = {FileTimeToTimespec(loaded.entry.accessTime),
                                        FileTimeToTimespec(loaded.entry.writeTime)};
      ::futimens(out.get(), times);  // times are best effort, as on every file system
      if (::close(out.release()) != 0) result = ZipResult::kWriteFailed;
    }
    // Only complete, verified data ever takes the target's name. A folder standing there makes
    // the rename fail, which is what sends the caller's replacement steps to move it aside.
    if (result == ZipResult::kOk && temporary != parent->leaf &&
        ::renameat(parent->fd, temporary.c_str(), parent->fd, parent->leaf.c_str()) != 0) {
      result = ZipResult::kCannotOpen;
    }
    if (result != ZipResult::kOk) {
      out.reset();
      ::unlinkat(parent->fd, temporary.c_str(), 0);
    }
    return result;
  }

  ZipResult WriteData(EntryStream& stream, int fd, std::uint64_t& written) {
    piece_.resize(kPieceSize);
    while (!stream.finished()) {
      std::size_t produced = 0;
      const ZipResult result = stream.Read(piece_.data(), piece_.size(), produced);
      if (result != ZipResult::kOk) return result;
      if (!platform::WriteAll(fd, piece_.data(), produced)) return ZipResult::kWriteFailed;
      written += produced;
    }
    return ZipResult::kOk;
  }

  ZipResult WriteReadAhead(int fd, std::uint64_t& written) {
    for (;;) {
      std::span<const std::uint8_t> piece;
      bool finished = false;
      const ZipResult result = readAhead_->Next(piece, finished);
      if (result != ZipResult::kOk || finished) return result;
      if (!platform::WriteAll(fd, piece.data(), piece.size())) return ZipResult::kWriteFailed;
      written += piece.size();
    }
  }

  ByteSource source_;
  CentralDirectory directory_;
  std::string password_;
  std::string base_;

  int loadedIndex_ = -1;
  ZipResult loadedResult_ = ZipResult::kOk;
  LoadedEntry loaded_;
  std::vector<std::uint8_t> headerBuffer_;

  Inflater inflater_;
  std::vector<std::uint8_t> piece_;

  Inflater memoryInflater_;
  std::unique_ptr<EntryStream> memoryStream_;
  int memoryIndex_ = -1;

  // Declared last, so that its thread stops before anything it reads goes away.
  std::unique_ptr<EntryReadAhead> readAhead_;
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ZipArchive ZipArchive::OpenFile(const std::filesystem::path& file, std::string_view password) {
  auto source = ByteSource::OpenFile(file);
  if (!source) return ZipArchive();
  auto directory = ReadCentralDirectory(*source);
  if (!directory) return ZipArchive();
  return ZipArchive(std::make_unique<Impl>(std::move(*source), std::move(*directory), password));
}

ZipArchive ZipArchive::OpenMemory(const void* data, std::size_t size, std::string_view password) {
  ByteSource source = ByteSource::FromMemory(data, size);
  auto directory = ReadCentralDirectory(source);
  if (!directory) return ZipArchive();
  return ZipArchive(std::make_unique<Impl>(std::move(source), std::move(*directory), password));
}

ZipResult ZipArchive::GetEntry(int index, ZipEntry& entry) {
  return impl_ ? impl_->GetEntry(index, entry) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::GetEntryInfo(int index, ZipEntryInfo& info) const {
  return impl_ ? impl_->GetEntryInfo(index, info) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::FindEntry(std::string_view name, int& index, ZipEntry& entry) {
  return impl_ ? impl_->FindEntry(name, index, entry) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::ExtractToFile(int index, const std::filesystem::path& target) {
  return impl_ ? impl_->ExtractToFile(index, target) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::ExtractToFile(int index, const std::filesystem::path& target, const OutputFolder& folder) {
  return impl_ ? impl_->ExtractToFile(index, target, folder) : ZipResult::kBadArgument;
}

bool ZipArchive::StartReadAhead() { return impl_ && impl_->StartReadAhead(); }

ZipResult ZipArchive::ExtractToMemory(int index, void* buffer, std::size_t size) {
  return impl_ ? impl_->ExtractToMemory(index, buffer, size) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::Close() {
  if (!impl_) return ZipResult::kBadArgument;
  impl_.reset();
  return ZipResult::kOk;
}

}  // namespace zip
