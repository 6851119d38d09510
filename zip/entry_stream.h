#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "zip/byte_source.h"
#include "zip/inflater.h"
#include "zip/traditional_cipher.h"
#include "zip/zip_result.h"

namespace zip {

// Where an entry's data is and what it must turn out to be.
struct EntryData {
  std::uint64_t offset = 0;  // first byte after the local header
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t dosTime = 0;  // local header's; the password check byte may come from it
};

// The uncompressed bytes of one entry, delivered piece by piece. It never yields more than the
// declared size, and it only reports the end once the size and the CRC-32 have both matched;
// the first error sticks.
class EntryStream {
 public:
  // `inflater` may be shared between streams that never run at the same time; without one the
  // stream keeps its own.
  EntryStream(const ByteSource& source, const EntryData& data, Inflater* inflater = nullptr);
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;

  // Checks the method and the password; must succeed before Read.
  ZipResult Start(std::string_view password);

  // Writes up to `capacity` bytes to `out`, as many as there are, and sets `produced`.
  ZipResult Read(std::uint8_t* out, std::size_t capacity, std::size_t& produced);

  // Every byte was delivered and verified.
  bool finished() const { return finished_; }

 private:
  ZipResult ReadStored(std::uint8_t* out, std::size_t capacity, std::size_t& produced);
  ZipResult ReadDeflated(std::uint8_t* out, std::size_t capacity, std::size_t& produced);
  bool Refill();
  ZipResult Finish();
  ZipResult Fail(ZipResult result) { return error_ = result; }

  const ByteSource& source_;
  EntryData data_;
  Inflater* inflater_;
  std::unique_ptr<Inflater> ownInflater_;
  std::optional<TraditionalCipher> cipher_;
  std::vector<std::uint8_t> input_;
  const std::uint8_t* view_ = nullptr;  // memory sources: the whole input, in place
  std::uint64_t viewStart_ = 0;         // archive offset of view_[0]
  std::uint64_t inputOffset_ = 0;       // next compressed byte not yet fetched
  std::uint64_t inputLeft_ = 0;         // compressed bytes not yet fetched
  std::uint64_t delivered_ = 0;
  std::uint32_t crc_ = 0;
  bool started_ = false;
  bool finished_ = false;
  ZipResult error_ = ZipResult::kOk;
};

}  // namespace zip
