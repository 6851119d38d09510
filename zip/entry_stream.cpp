#include "zip/entry_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zip/data_descriptor.h"
#include "zip/zip_format.h"

namespace zip {
namespace {

// Compressed input is fetched in pieces of this size: few enough reads for a large entry, and with
// the 16 KiB output pieces of file extraction one entry's memory use stays small whatever its size.
constexpr std::size_t kInputPiece = 65536;
// Input read in place from memory is handed to zlib in pieces of at most this size.
constexpr std::uint64_t kViewPiece = std::uint64_t{1} << 30;
// A deflated entry whose whole data fits the reader's buffer, with at most this much compressed
// input, is inflated in one call by libdeflate (see ReadWhole).
constexpr std::uint64_t kWholeInputLimit = std::uint64_t{8} << 20;

std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t n) {
  return libdeflate_crc32(crc, data, n);
}

}  // namespace

EntryStream::EntryStream() = default;
EntryStream::~EntryStream() = default;
EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;

void EntryStream::Clear() {
  source_.reset();
  data_ = EntryData{};
  cipher_.reset();
  view_ = nullptr;
  viewStart_ = 0;
  inputOffset_ = 0;
  inputLeft_ = 0;
  delivered_ = 0;
  crc_ = 0;
  started_ = false;
  inflating_ = false;
  finished_ = false;
  error_ = ZipResult::kOk;
}

ZipResult EntryStream::Refuse(ZipResult why) {
  Clear();
  return Fail(why);
}

ZipResult EntryStream::Open(std::shared_ptr<const ByteSource> source, const EntryData& data,
                            std::string_view password) {
  using namespace zipformat;
  Clear();
  source_ = std::move(source);
  data_ = data;
  inputOffset_ = data_.offset;

  if (data_.flags & kFlagStrongEncryption) return Fail(ZipResult::kPassword);
  if (data_.method != kMethodStored && data_.method != kMethodDeflated) return Fail(ZipResult::kBadData);
  if (data_.offset > source_->size() || data_.compressedSize > source_->size() - data_.offset) {
    return Fail(ZipResult::kReadFailed);  // the archive ends before the entry's data does
  }
  inputLeft_ = data_.compressedSize;

  if (data_.flags & kFlagEncrypted) {
    if (password.empty() || inputLeft_ < kEncryptionHeaderLength) return Fail(ZipResult::kPassword);
    std::uint8_t header[kEncryptionHeaderLength];
    if (!source_->Read(inputOffset_, header, sizeof header)) return Fail(ZipResult::kReadFailed);
    const auto check = static_cast<std::uint8_t>((data_.flags & kFlagDataDescriptor) ? data_.dosTime >> 8
                                                                                     : data_.crc32 >> 24);
    cipher_.emplace(password);
    if (!cipher_->AcceptHeader(header, check)) return Fail(ZipResult::kPassword);
    inputOffset_ += kEncryptionHeaderLength;
    inputLeft_ -= kEncryptionHeaderLength;
  }

  if (data_.method == kMethodStored && inputLeft_ != data_.uncompressedSize) {
    return Fail(ZipResult::kDataMismatch);
  }
  if (source_->InMemory() && !cipher_) {
    view_ = source_->View(inputOffset_, static_cast<std::size_t>(inputLeft_));
    viewStart_ = inputOffset_;
  }
  started_ = true;
  return ZipResult::kOk;
}

ZipResult EntryStream::Read(std::uint8_t* out, std::size_t capacity, std::size_t& produced) {
  produced = 0;
  if (error_ != ZipResult::kOk) return error_;
  if (!started_) return Fail(ZipResult::kBadArgument);
  if (finished_) return ZipResult::kOk;
  return data_.method == zipformat::kMethodStored ? ReadStored(out, capacity, produced)
                                                 : ReadDeflated(out, capacity, produced);
}

ZipResult EntryStream::ReadStored(std::uint8_t* out, std::size_t capacity, std::size_t& produced) {
  const std::uint64_t left = data_.uncompressedSize - delivered_;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
  if (n > 0) {
    if (view_ != nullptr) {
      std::memcpy(out, view_ + delivered_, n);
    } else if (!source_->Read(inputOffset_, out, n)) {
      return Fail(ZipResult::kReadFailed);
    }
    if (cipher_) cipher_->Decrypt(out, n);
    inputOffset_ += n;
    inputLeft_ -= n;
    crc_ = Crc(crc_, out, n);
    delivered_ += n;
    produced = n;
  }
  if (delivered_ == data_.uncompressedSize) return Finish();
  return ZipResult::kOk;
}

std::uint8_t* EntryStream::Input(std::size_t size) {
  // Grown, never shrunk, and never cleared: every byte is read into before it is used.
  return input_.Reserve(std::max(size, kInputPiece));
}

bool EntryStream::Refill() {
  z_stream& zs = inflater_->stream();
  if (view_ != nullptr) {
    // In place, in the largest pieces zlib's 32-bit counters take.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(inputLeft_, kViewPiece));
    zs.next_in = const_cast<Bytef*>(view_ + (inputOffset_ - viewStart_));
    zs.avail_in = static_cast<uInt>(n);
    inputOffset_ += n;
    inputLeft_ -= n;
    return true;
  }
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(inputLeft_, kInputPiece));
  std::uint8_t* input = Input(kInputPiece);
  if (input == nullptr || !source_->Read(inputOffset_, input, n)) return false;
  if (cipher_) cipher_->Decrypt(input, n);
  zs.next_in = input;
  zs.avail_in = static_cast<uInt>(n);
  inputOffset_ += n;
  inputLeft_ -= n;
  return true;
}

void EntryStream::FreeDecompressor::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

bool EntryStream::CanReadWhole(std::size_t capacity) {
  if (inflating_ || cipher_ || capacity < data_.uncompressedSize || inputLeft_ > kWholeInputLimit) return false;
  if (!decompressor_) decompressor_.reset(libdeflate_alloc_decompressor());
  return decompressor_ != nullptr;
}

ZipResult EntryStream::ReadWhole(std::uint8_t* out, std::size_t& produced) {
  const auto n = static_cast<std::size_t>(inputLeft_);
  const std::uint8_t* in;
  if (view_ != nullptr) {
    in = view_ + (inputOffset_ - viewStart_);
  } else {
    std::uint8_t* input = Input(n);
    if (input == nullptr || !source_->Read(inputOffset_, input, n)) return Fail(ZipResult::kReadFailed);
    in = input;
  }
  inputOffset_ += n;
  inputLeft_ = 0;
  std::size_t got = 0;
  const auto size = static_cast<std::size_t>(data_.uncompressedSize);
  switch (libdeflate_deflate_decompress(decompressor_.get(), in, n, out, size, &got)) {
    case LIBDEFLATE_SUCCESS:
      break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return Fail(ZipResult::kDataMismatch);  // the data goes on past its declared size
    default:
      return Fail(ZipResult::kBadData);  // corrupt, or the compressed bytes end before the stream
  }
  crc_ = Crc(crc_, out, got);
  delivered_ = got;
  const ZipResult result = Finish();
  if (result == ZipResult::kOk) produced = got;
  return result;
}

ZipResult EntryStream::ReadDeflated(std::uint8_t* out, std::size_t capacity, std::size_t& produced) {
  if (CanReadWhole(capacity)) return ReadWhole(out, produced);
  if (!inflating_) {
    if (!inflater_) inflater_ = std::make_unique<Inflater>();
    if (!inflater_->Reset()) return Fail(ZipResult::kBadData);
    inflating_ = true;
  }
  z_stream& zs = inflater_->stream();
  while (!finished_) {
    const std::uint64_t expected = data_.uncompressedSize - delivered_;
    // Once the declared size is reached only the end of the stream may follow; one spare byte
    // tells whether the data goes on.
    std::uint8_t probe = 0;
    std::uint8_t* target;
    std::size_t room;
    if (expected == 0) {
      target = &probe;
      room = 1;
    } else {
      if (produced == capacity) break;
      target = out + produced;
      room = static_cast<std::size_t>(
          std::min<std::uint64_t>({capacity - produced, expected, std::uint64_t{UINT32_MAX}}));
    }
    if (zs.avail_in == 0 && inputLeft_ > 0 && !Refill()) return Fail(ZipResult::kReadFailed);

    zs.next_out = target;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t got = room - zs.avail_out;
    if (expected == 0 && got > 0) return Fail(ZipResult::kDataMismatch);
    crc_ = Crc(crc_, target, got);
    delivered_ += got;
    produced += got;

    if (rc == Z_STREAM_END) return Finish();
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && (zs.avail_in > 0 || inputLeft_ > 0)) continue;
    // Corrupt data, or the compressed bytes ran out before the stream ended.
    return Fail(ZipResult::kBadData);
  }
  return ZipResult::kOk;
}

ZipResult EntryStream::Finish() {
  if (delivered_ != data_.uncompressedSize || crc_ != data_.crc32) return Fail(ZipResult::kDataMismatch);
  if (data_.hasDescriptor && !DescriptorAgrees()) return Fail(ZipResult::kDataMismatch);
  finished_ = true;
  return ZipResult::kOk;
}

bool EntryStream::DescriptorAgrees() const {
  // Open made sure that the data ends inside the archive.
  const std::uint64_t at = data_.offset + data_.compressedSize;
  const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kLongestDataDescriptor, source_->size() - at));
  std::uint8_t bytes[kLongestDataDescriptor];
  if (!source_->Read(at, bytes, n)) return false;
  return DataDescriptorAgrees({bytes, n}, data_.crc32, data_.compressedSize, data_.uncompressedSize);
}

}  // namespace zip
