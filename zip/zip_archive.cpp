/*
 * Serves the entries of an archive from a central directory that is read once, at opening.
 * ZipArchive forwards to an Impl, which keeps the source, directory and password unchanged for its
 * whole life and finds entries by their position in the directory. Beside these it remembers two
 * things, each under an index: the last record loaded for GetEntry, and the stream that
 * ExtractToMemory is part-way through. GetEntryInfo and Open touch neither.
 */
#include "zip/zip_archive.h"

#include <string>
#include <vector>

#include "zip/byte_source.h"
#include "zip/central_directory.h"
#include "zip/entry_attributes.h"
#include "zip/entry_loader.h"
#include "platform/ascii_case.h"

namespace zip {
namespace {

char FoldAscii(char c) {
  return c == '\\' ? '/' : platform::AsciiLower(c);
}

// Folding maps one character to one, so names of different lengths can be told apart at once.
// `Res\A.TXT` and `res/a.txt` are equal here.
bool SameStoredName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

class ZipArchive::Impl {
 public:
  Impl(std::shared_ptr<const ByteSource> source, CentralDirectory directory, std::string_view password)
      : source_(std::move(source)), directory_(std::move(directory)), password_(password) {}

  int count() const { return static_cast<int>(directory_.records.size()); }

  ZipResult GetEntry(int index, ZipEntry& entry) {
    if (index == -1) {
      entry = ZipEntry{};
      entry.index = count();
      return ZipResult::kOk;
    }
    const ZipResult result = Load(index);
    // On failure the caller's `entry` keeps what it held.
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
    info.mode = EntryFileMode(record.versionMadeBy, record.externalAttributes, info.isFolder);
    info.localHeaderOffset = record.localHeaderOffset;
    info.crc32 = record.crc32;
    info.method = record.method;
    info.flags = record.flags;
    return ZipResult::kOk;
  }

  ZipResult FindEntry(std::string_view name, int& index, ZipEntry& entry) {
    for (int i = 0; i < count(); ++i) {
      if (SameStoredName(directory_.Name(directory_.records[static_cast<std::size_t>(i)]), name)) {
        // Set before the record is loaded, so the caller knows which entry matched even when
        // GetEntry then fails, for instance with kNameTooLong.
        index = i;
        return GetEntry(i, entry);
      }
    }
    return ZipResult::kNotFound;
  }

  ZipResult Open(int index, EntryStream& stream) const {
    if (index < 0 || index >= count()) return stream.Refuse(ZipResult::kBadArgument);
    LoadedEntry loaded;
    // The local header goes into the stream's own buffer, not headerBuffer_, so that concurrent
    // calls with different streams share nothing they write to.
    const ZipResult result = LoadEntry(*source_, directory_, static_cast<std::size_t>(index), loaded, stream.header_,
                                       EntryDetail::kDataOnly);
    if (result != ZipResult::kOk) return stream.Refuse(result);
    // The stream receives its own share of the source, which is why it can go on reading after
    // Close.
    return stream.Open(source_, loaded.data, password_);
  }

  ZipResult ExtractToMemory(int index, void* buffer, std::size_t size) {
    if (buffer == nullptr && size != 0) return ZipResult::kBadArgument;
    ZipResult result;
    // Another index gives up the current position: after part of entry 3 and then a call for entry
    // 5, entry 3 starts again from its first byte.
    if (memoryIndex_ != index) {
      memoryIndex_ = index;
      result = Open(index, memoryStream_);
      if (result != ZipResult::kOk) return EndMemoryStream(result);
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t filled = 0;
    // With a 4-byte buffer, a 10-byte entry takes three calls: 4 bytes and kMoreData, 4 bytes and
    // kMoreData, then 2 bytes and kOk. The fill count is not reported, so the caller works out the
    // last part from the entry's size.
    do {
      std::size_t produced = 0;
      result = memoryStream_.Read(out + filled, size - filled, produced);
      if (result != ZipResult::kOk) return EndMemoryStream(result);
      filled += produced;
      // A full buffer still gets one more call, so that an entry that fits exactly ends here.
    } while (!memoryStream_.finished() && filled < size);
    if (!memoryStream_.finished()) {
      std::size_t produced = 0;
      result = memoryStream_.Read(out + filled, 0, produced);
      if (result != ZipResult::kOk) return EndMemoryStream(result);
    }
    return memoryStream_.finished() ? EndMemoryStream(ZipResult::kOk) : ZipResult::kMoreData;
  }

 private:
  // Forgetting the index makes the next call for the same entry open it afresh, both after its
  // last byte and after an error.
  ZipResult EndMemoryStream(ZipResult result) {
    memoryIndex_ = -1;
    return result;
  }

  ZipResult Load(int index) {
    if (index < 0 || index >= count()) return ZipResult::kBadArgument;
    // Failures are remembered as well, so loaded_ may be used only when this result is kOk.
    if (index == loadedIndex_) return loadedResult_;
    loadedIndex_ = index;
    loadedResult_ = LoadEntry(*source_, directory_, static_cast<std::size_t>(index), loaded_, headerBuffer_,
                              EntryDetail::kWhole, &times_);
    return loadedResult_;
  }

  const std::shared_ptr<const ByteSource> source_;
  const CentralDirectory directory_;
  const std::string password_;

  int loadedIndex_ = -1;
  ZipResult loadedResult_ = ZipResult::kOk;
  LoadedEntry loaded_;
  std::vector<std::uint8_t> headerBuffer_;
  // Kept across entries, so that a run of entries with the same DOS time is converted once.
  DosTimeMemo times_;

  EntryStream memoryStream_;
  int memoryIndex_ = -1;
};

// These are defaulted here, not in the header, because destroying the unique_ptr needs the
// complete Impl.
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
  // The source moves into shared ownership only now, after the directory has been read through it.
  return ZipArchive(std::make_unique<Impl>(std::make_shared<const ByteSource>(std::move(*source)),
                                           std::move(*directory), password));
}

ZipArchive ZipArchive::OpenMemory(const void* data, std::size_t size, std::string_view password) {
  ByteSource source = ByteSource::FromMemory(data, size);
  auto directory = ReadCentralDirectory(source);
  if (!directory) return ZipArchive();
  return ZipArchive(
      std::make_unique<Impl>(std::make_shared<const ByteSource>(std::move(source)), std::move(*directory), password));
}

int ZipArchive::EntryCount() const { return impl_ ? impl_->count() : 0; }

ZipResult ZipArchive::GetEntry(int index, ZipEntry& entry) {
  return impl_ ? impl_->GetEntry(index, entry) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::GetEntryInfo(int index, ZipEntryInfo& info) const {
  return impl_ ? impl_->GetEntryInfo(index, info) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::FindEntry(std::string_view name, int& index, ZipEntry& entry) {
  return impl_ ? impl_->FindEntry(name, index, entry) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::Open(int index, EntryStream& stream) const {
  return impl_ ? impl_->Open(index, stream) : stream.Refuse(ZipResult::kBadArgument);
}

ZipResult ZipArchive::ExtractToMemory(int index, void* buffer, std::size_t size) {
  return impl_ ? impl_->ExtractToMemory(index, buffer, size) : ZipResult::kBadArgument;
}

ZipResult ZipArchive::Close() {
  if (!impl_) return ZipResult::kBadArgument;
  // Ends only the archive's own share of the source.
  impl_.reset();
  return ZipResult::kOk;
}

}  // namespace zip
