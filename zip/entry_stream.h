#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/scratch_buffer.h"
#include "zip/byte_source.h"
#include "zip/inflater.h"
#include "zip/traditional_cipher.h"
#include "zip/zip_result.h"

struct libdeflate_decompressor;

namespace zip {

struct LocalEntry;

// Where an entry's data is and what it must turn out to be.
struct EntryData {
  std::uint64_t offset = 0;  // first byte after the local header
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t dosTime = 0;  // local header's; the password check byte may come from it
  // A data descriptor follows the data; its CRC-32 and sizes must be the central directory's.
  bool hasDescriptor = false;
};

// The uncompressed bytes of one entry, as ZipArchive::Open gives them, delivered piece by piece.
// It never yields more than the declared size, and it only reports the end once the size and the
// CRC-32 have both matched and a data descriptor after the data (where the local header has one)
// agrees with them (kDataMismatch otherwise: the entry is damaged); the first error sticks. A
// stream that is opened again for another entry keeps its decoder and buffers, so that thousands
// of small entries allocate them once.
//
// A stream holds the archive's bytes alive (a file stays open until the stream lets go of it);
// a stream read from memory needs that memory as the archive does. One thread reads a stream at
// a time; streams of the same archive may be read on several threads at once.
class EntryStream {
 public:
  EntryStream();
  ~EntryStream();
  EntryStream(EntryStream&&) noexcept;
  EntryStream& operator=(EntryStream&&) noexcept;
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;

  // Writes up to `capacity` bytes to `out`, as many as there are, and sets `produced`. kOk also
  // at the end (then finished() is true); kBadArgument for a stream that was never opened.
  ZipResult Read(std::uint8_t* out, std::size_t capacity, std::size_t& produced);

  // Every byte was delivered and verified.
  bool finished() const { return finished_; }
  // The entry's declared uncompressed size, 64-bit.
  std::uint64_t size() const { return data_.uncompressedSize; }

 private:
  friend class ZipArchive;
  friend ZipResult OpenLocalEntry(std::shared_ptr<const ByteSource> source, const LocalEntry& entry,
                                  EntryStream& stream);

  // Readies the stream for the entry that `data` describes, then checks its method and password.
  ZipResult Open(std::shared_ptr<const ByteSource> source, const EntryData& data, std::string_view password);
  // Forgets the entry it read (keeping its buffers) and fails every read with `why`.
  ZipResult Refuse(ZipResult why);
  void Clear();
  ZipResult ReadStored(std::uint8_t* out, std::size_t capacity, std::size_t& produced);
  ZipResult ReadDeflated(std::uint8_t* out, std::size_t capacity, std::size_t& produced);
  // A deflated entry read into a buffer that holds all of it, unencrypted and not begun, is
  // inflated in one call by libdeflate: several times faster than zlib's streaming inflate.
  bool CanReadWhole(std::size_t capacity);
  ZipResult ReadWhole(std::uint8_t* out, std::size_t& produced);
  // A buffer of at least `size` bytes for compressed input; nothing when memory runs out.
  std::uint8_t* Input(std::size_t size);
  bool Refill();
  ZipResult Finish();
  bool DescriptorAgrees() const;
  ZipResult Fail(ZipResult result) { return error_ = result; }

  std::shared_ptr<const ByteSource> source_;
  EntryData data_;
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const;
  };
  std::unique_ptr<Inflater> inflater_;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
  std::optional<TraditionalCipher> cipher_;
  platform::ScratchBuffer input_;  // compressed bytes read from a file (see Input)
  std::vector<std::uint8_t> header_;    // the local header, for ZipArchive::Open
  const std::uint8_t* view_ = nullptr;  // memory sources: the whole input, in place
  std::uint64_t viewStart_ = 0;         // archive offset of view_[0]
  std::uint64_t inputOffset_ = 0;       // next compressed byte not yet fetched
  std::uint64_t inputLeft_ = 0;         // compressed bytes not yet fetched
  std::uint64_t delivered_ = 0;
  std::uint32_t crc_ = 0;
  bool started_ = false;
  bool inflating_ = false;  // zlib has begun on this entry
  bool finished_ = false;
  ZipResult error_ = ZipResult::kOk;
};

}  // namespace zip
