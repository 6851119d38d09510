#include "install/zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "install/zip/byte_cursor.h"
#include "install/zip/byte_source.h"
#include "install/zip/central_directory.h"
#include "install/zip/entry_attributes.h"
#include "install/zip/entry_name.h"
#include "install/zip/entry_stream.h"
#include "install/zip/entry_times.h"
#include "install/zip/inflater.h"
#include "install/zip/zip_format.h"

namespace install {
namespace {

// File data moves through a buffer of this size: no entry is ever held whole in memory.
constexpr std::size_t kPieceSize = 16384;
// Files up to this size are created under their own name (see ExtractInto).
constexpr std::uint64_t kInPlaceLimit = 4 * kPieceSize;
// Local headers are read with this much room for their extra field, so that one read nearly
// always covers the whole header.
constexpr std::size_t kLocalExtraGuess = 256;

char FoldAscii(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if (c == '\\') return '/';
  return c;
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
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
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
  // What GetEntry reports plus what extraction needs, for the remembered entry.
  struct LoadedEntry {
    ZipEntry entry;
    EntryData data;
    bool isFolder = false;
    mode_t mode = 0;
  };

  ZipResult EndMemoryStream(ZipResult result) {
    memoryStream_.reset();
    memoryIndex_ = -1;
    return result;
  }

  ZipResult Load(int index) {
    if (index < 0 || index >= count()) return ZipResult::kBadArgument;
    if (index == loadedIndex_) return loadedResult_;
    loadedIndex_ = index;
    loadedResult_ = LoadUncached(static_cast<std::size_t>(index));
    return loadedResult_;
  }

  ZipResult LoadUncached(std::size_t index) {
    using namespace zipformat;
    const CentralRecord& record = directory_.records[index];
    const std::string_view storedName = directory_.Name(record);
    auto name = MakeEntryName(storedName);
    if (!name) return ZipResult::kNameTooLong;

    // The fixed header, the name and (usually) the whole extra field in one read.
    const std::uint64_t offset = record.localHeaderOffset;
    const std::uint64_t available = source_.size() - offset;
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(available, kLocalHeaderLength + record.nameLength + kLocalExtraGuess));
    if (want < kLocalHeaderLength) return ZipResult::kReadFailed;
    std::span<const std::uint8_t> header;
    if (const std::uint8_t* view = source_.View(offset, want)) {
      header = {view, want};
    } else {
      headerBuffer_.resize(want);
      if (!source_.Read(offset, headerBuffer_.data(), want)) return ZipResult::kReadFailed;
      header = headerBuffer_;
    }
    ByteCursor c(header);
    if (c.U32() != kLocalHeaderSignature) return ZipResult::kBadLocalHeader;
    c.Skip(2);  // version needed
    const std::uint16_t flags = c.U16();
    const std::uint16_t method = c.U16();
    const std::uint16_t dosTime = c.U16();
    const std::uint16_t dosDate = c.U16();
    c.Skip(12);  // CRC-32 and sizes: the central directory's are the ones that count
    const std::uint16_t nameLength = c.U16();
    const std::uint16_t extraLength = c.U16();
    const std::size_t headerLength = kLocalHeaderLength + nameLength + extraLength;
    if (headerLength > available) return ZipResult::kReadFailed;
    if (headerLength > header.size()) {
      if (const std::uint8_t* view = source_.View(offset, headerLength)) {
        header = {view, headerLength};
      } else {
        headerBuffer_.resize(headerLength);
        if (!source_.Read(offset, headerBuffer_.data(), headerLength)) return ZipResult::kReadFailed;
        header = headerBuffer_;
      }
    }
    auto localName = header.subspan(kLocalHeaderLength, nameLength);
    auto localExtra = header.subspan(kLocalHeaderLength + nameLength, extraLength);
    // A local header that names another file or another method is not this entry's: reading on
    // would extract bytes the central directory does not describe.
    if (method != record.method ||
        std::string_view(reinterpret_cast<const char*>(localName.data()), localName.size()) != storedName) {
      return ZipResult::kBadLocalHeader;
    }

    LoadedEntry& loaded = loaded_;
    const EntryTimes times = ReadEntryTimes(dosDate, dosTime, localExtra);
    loaded.entry.index = static_cast<std::int32_t>(index);
    loaded.entry.name = std::move(*name);
    loaded.entry.attributes = EntryAttributes(record.versionMadeBy, record.externalAttributes);
    loaded.entry.accessTime = times.access;
    loaded.entry.creationTime = times.creation;
    loaded.entry.writeTime = times.write;
    loaded.entry.compressedSize = static_cast<std::int32_t>(record.compressedSize);
    loaded.entry.uncompressedSize = static_cast<std::int32_t>(record.uncompressedSize);
    loaded.isFolder = (loaded.entry.attributes & kAttrDirectory) != 0 || EndsInSeparator(storedName);
    loaded.mode = EntryFileMode(record.versionMadeBy, record.externalAttributes, loaded.isFolder);
    loaded.data.offset = offset + headerLength;
    loaded.data.compressedSize = record.compressedSize;
    loaded.data.uncompressedSize = record.uncompressedSize;
    loaded.data.crc32 = record.crc32;
    loaded.data.method = record.method;
    loaded.data.flags = static_cast<std::uint16_t>(record.flags | (flags & kFlagEncrypted));
    loaded.data.dosTime = dosTime;
    return ZipResult::kOk;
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
    result = stream.Start(password_);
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

    result = WriteData(stream, out.get());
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

  ZipResult WriteData(EntryStream& stream, int fd) {
    piece_.resize(kPieceSize);
    while (!stream.finished()) {
      std::size_t produced = 0;
      const ZipResult result = stream.Read(piece_.data(), piece_.size(), produced);
      if (result != ZipResult::kOk) return result;
      if (!WriteAll(fd, piece_.data(), produced)) return ZipResult::kWriteFailed;
    }
    return ZipResult::kOk;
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

ZipResult ZipArchive::FindEntry(std::string_view name, int& index, ZipEntry& entry) {
  return impl_ ? impl_->FindEntry(name, index, entry) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::ExtractToFile(int index, const std::filesystem::path& target) {
  return impl_ ? impl_->ExtractToFile(index, target) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::ExtractToFile(int index, const std::filesystem::path& target, const OutputFolder& folder) {
  return impl_ ? impl_->ExtractToFile(index, target, folder) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::ExtractToMemory(int index, void* buffer, std::size_t size) {
  return impl_ ? impl_->ExtractToMemory(index, buffer, size) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::Close() {
  if (!impl_) return ZipResult::kBadArgument;
  impl_.reset();
  return ZipResult::kOk;
}

}  // namespace install
