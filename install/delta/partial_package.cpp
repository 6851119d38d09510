/*
 * Builds a smaller ZIP archive out of chosen entries of a package whose bytes arrive as ranges.
 * Create opens a temporary file and copies the names; Take then appends each entry's bytes,
 * hashing them on the way and noting where the entry lands; EndEntry compares the hash once the
 * span is complete. Finish writes a new central directory from those noted positions and renames
 * the file. Calls must come in that order, with offsets ascending, and the first failure sticks
 * for all later calls.
 */
#include "install/delta/partial_package.h"

#include <fcntl.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/write_all.h"

namespace install {
namespace {

// In ZIP's 32-bit and 16-bit fields these values mean "see the ZIP64 record", so a real value
// equal to one of them already counts as too large, hence the >= tests below.
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint16_t kSaturated16 = 0xFFFF;

// ZIP numbers are little-endian: 0x7075 goes out as 75 70. Higher bits are dropped silently, so a
// caller must saturate or widen beforehand.
void Put16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint64_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, (value >> 16) & 0xFFFF);
}
void Put64(std::string& out, std::uint64_t value) {
  Put32(out, value & 0xFFFFFFFF);
  Put32(out, value >> 32);
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
  // 24 would not fit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::unique_ptr<PartialPackageWriter> PartialPackageWriter::Create(const std::filesystem::path& file,
                                                                   std::vector<WantedEntry> wanted,
                                                                   const zip::CentralDirectory& directory,
                                                                   std::string& error) {
  // The constructor is private, so std::make_unique could not reach it.
  std::unique_ptr<PartialPackageWriter> made(new PartialPackageWriter());
  PartialPackageWriter& writer = *made;
  writer.file_ = file;
  writer.partial_ = file;
  // Appended to the whole name, so the file stays in the same folder and Finish can rename it in
  // one step. A leftover from an earlier run is unlinked first, since O_EXCL refuses an existing
  // name.
  writer.partial_ += ".entries";
  ::unlink(writer.partial_.c_str());
  // Private while it is written: the package is code that will run.
  writer.fd_ = platform::UniqueFd(::open(writer.partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!writer.fd_.valid()) {
    error = "cannot write " + writer.partial_.string() + ": " + std::strerror(errno);
    writer.finished_ = true;  // nothing of its own to remove
    return nullptr;
  }
  for (const WantedEntry& entry : wanted) {
    // Copied, so the writer needs `directory` only during this call. Both lists get one element
    // per entry, an empty one where there is no Unicode name, so that one index serves them and
    // wanted_.
    writer.names_.emplace_back(directory.Name(entry.record));
    writer.unicodeNames_.emplace_back(entry.record.unicodeNameLength == 0 ? std::string_view()
                                                                          : directory.PathName(entry.record));
  }
  writer.wanted_ = std::move(wanted);
  return made;
}

PartialPackageWriter::~PartialPackageWriter() {
  // Covers both a failed writer and one dropped before Finish; after the rename there is no
  // partial file left to remove.
  if (!finished_) ::unlink(partial_.c_str());
}

// Keeps the first error, the one that explains the rest, and returns false so that callers can
// return its result directly.
bool PartialPackageWriter::Fail(std::string error) {
  if (!failed_) error_ = std::move(error);
  failed_ = true;
  return false;
}

// Called by Take when the last byte of the span is in. current_ moves on only after both checks
// pass, so it counts the entries that are complete and verified.
bool PartialPackageWriter::EndEntry() {
  const WantedEntry& entry = wanted_[current_];
  const std::optional<crypto::Blake2b512Digest> digest = hash_->Finish();
  hash_.reset();
  if (!digest || *digest != entry.span.spanHash) {
    return Fail("the bytes of " + names_[current_] + " do not match the package index");
  }
  // The span must hold the local header it starts with and the whole data after it.
  const std::uint64_t headerLength = 30ULL + Get16(header_ + 26) + Get16(header_ + 28);
  // Bytes 26 and 28 hold the lengths of the name and the extra field. With 8 and 20 the header
  // takes 58 bytes, so 1,000 compressed bytes need a span of at least 1,058; whatever is left over
  // can hold the data descriptor.
  if (Get32(header_) != 0x04034b50 || headerLength + entry.record.compressedSize > entry.span.length) {
    return Fail("the index's range of " + names_[current_] + " does not hold its local header and data");
  }
  ++current_;
  taken_ = 0;
  return true;
}

// For an entry at 100 of length 50, a call with 40 bytes at 80 drops 20 and takes 20. The next
// byte needed is then 120: a call starting at 110 has its first 10 bytes dropped, one starting at
// 125 fails.
bool PartialPackageWriter::Take(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (failed_) return false;
  while (!bytes.empty() && current_ < wanted_.size()) {
    const IndexedEntry& span = wanted_[current_].span;
    const std::uint64_t position = span.offset + taken_;
    if (offset + bytes.size() <= position) return true;  // all before the entry
    if (offset > position) return Fail("a range skipped bytes of " + names_[current_]);
    bytes = bytes.subspan(static_cast<std::size_t>(position - offset));
    offset = position;
    // Stops at the end of the span; the loop goes on with the rest, so one call may finish an
    // entry and begin the next.
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), span.length - taken_));
    // First bytes of an entry: written_ is still the place of its local header, so it must be
    // noted before it grows.
    if (taken_ == 0) {
      newOffsets_.push_back(written_);
      hash_.emplace();
    }
    // The fixed header may arrive split: after a piece of 10 bytes, the next one supplies the
    // remaining 20.
    if (taken_ < sizeof header_) {
      const std::size_t headerPiece = static_cast<std::size_t>(std::min<std::uint64_t>(piece, sizeof header_ - taken_));
      std::memcpy(header_ + taken_, bytes.data(), headerPiece);
    }
    if (!hash_->Update(bytes.first(piece))) return Fail("libcrypto cannot hash the entries");
    // Pieces reach the disk before their entry's hash is known, which is why the file keeps its
    // temporary name until Finish.
    if (!platform::WriteAll(fd_.get(), bytes.data(), piece)) {
      return Fail("cannot write " + partial_.string() + ": " + std::strerror(errno));
    }
    written_ += piece;
    taken_ += piece;
    offset += piece;
    bytes = bytes.subspan(piece);
    if (taken_ == span.length && !EndEntry()) return false;
  }
  return true;
}

// Needs a noted offset for every wanted entry, so Finish calls it only after its completeness
// check.
std::string PartialPackageWriter::CentralDirectoryBytes() const {
  std::string out;
  for (std::size_t i = 0; i < wanted_.size(); ++i) {
    const zip::CentralRecord& r = wanted_[i].record;
    // The one value that differs from the package's own record; sizes, CRC and times are carried
    // over.
    const std::uint64_t offset = newOffsets_[i];
    std::string extra;
    // ZIP64 fields, in the format's order, for the values that do not fit 32 bits.
    const bool wideUncompressed = r.uncompressedSize >= kSaturated32;
    const bool wideCompressed = r.compressedSize >= kSaturated32;
    const bool wideOffset = offset >= kSaturated32;
    if (wideUncompressed || wideCompressed || wideOffset) {
      std::string data;
      if (wideUncompressed) Put64(data, r.uncompressedSize);
      if (wideCompressed) Put64(data, r.compressedSize);
      if (wideOffset) Put64(data, offset);
      // With only the offset too wide this field is 12 bytes: tag, size and 8 bytes of offset. A
      // reader knows which values are present from the fields saturated below.
      Put16(extra, 0x0001);
      Put16(extra, data.size());
      extra += data;
    }
    const std::string& name = names_[i];
    const std::string& unicode = unicodeNames_[i];
    if (!unicode.empty()) {
      // Unicode Path field: a version byte, the CRC-32 of the stored name it belongs to, then the
      // name. A Unicode name of 11 bytes gives a size of 16.
      Put16(extra, 0x7075);
      Put16(extra, 1 + 4 + unicode.size());
      extra.push_back(1);
      Put32(extra, crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
      extra += unicode;
    }
    Put32(out, 0x02014b50);
    Put16(out, r.versionMadeBy);
    // Recognises a ZIP64 field by the low byte of its tag, so that field must stay first in
    // `extra`; the Unicode field starts with 0x75. ZIP64 needs version 4.5 to extract, other
    // entries 2.0.
    Put16(out, extra.empty() || extra[0] != 1 ? 20 : 45);
    Put16(out, r.flags);
    Put16(out, r.method);
    Put16(out, r.dosTime);
    Put16(out, r.dosDate);
    Put32(out, r.crc32);
    Put32(out, wideCompressed ? kSaturated32 : r.compressedSize);
    Put32(out, wideUncompressed ? kSaturated32 : r.uncompressedSize);
    Put16(out, name.size());
    Put16(out, extra.size());
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, r.externalAttributes);
    Put32(out, wideOffset ? kSaturated32 : offset);
    out += name;
    out += extra;
  }
  return out;
}

bool PartialPackageWriter::Finish() {
  if (failed_) return false;
  // Also catches an entry taken in part, since current_ advances only at its end.
  if (current_ != wanted_.size()) return Fail("the ranges did not bring every wanted entry");
  const std::string directory = CentralDirectoryBytes();
  const std::uint64_t directoryOffset = written_;
  const std::uint64_t count = wanted_.size();
  std::string end;
  const bool wide = count >= kSaturated16 || directory.size() >= kSaturated32 || directoryOffset >= kSaturated32;
  if (wide) {
    const std::uint64_t recordOffset = directoryOffset + directory.size();
    Put32(end, 0x06064b50);
    // The size of the rest of the record: 56 bytes less the 12 of the signature and this field.
    Put64(end, 44);
    Put16(end, 45);
    Put16(end, 45);
    Put32(end, 0);
    Put32(end, 0);
    Put64(end, count);
    Put64(end, count);
    Put64(end, directory.size());
    Put64(end, directoryOffset);
    // The locator, which tells a reader where the ZIP64 record starts: right after the directory.
    Put32(end, 0x07064b50);
    Put32(end, 0);
    Put64(end, recordOffset);
    Put32(end, 1);
  }
  Put32(end, 0x06054b50);
  Put16(end, 0);
  Put16(end, 0);
  // If one value is too large, all four are saturated and the reader takes them from the ZIP64
  // record.
  Put16(end, wide ? kSaturated16 : count);
  Put16(end, wide ? kSaturated16 : count);
  Put32(end, wide ? kSaturated32 : directory.size());
  Put32(end, wide ? kSaturated32 : directoryOffset);
  Put16(end, 0);
  const std::string tail = directory + end;
  // Closed by hand because close can still report a failed write; release keeps the descriptor
  // from being closed twice.
  if (!platform::WriteAll(fd_.get(), tail.data(), tail.size()) ||
      ::close(fd_.release()) != 0) {
    return Fail("cannot write " + partial_.string() + ": " + std::strerror(errno));
  }
  if (::rename(partial_.c_str(), file_.c_str()) != 0) {
    return Fail("cannot name " + file_.string() + ": " + std::strerror(errno));
  }
  // Set only after the rename, so that any earlier failure leaves the destructor to remove the
  // partial file.
  finished_ = true;
  return true;
}

}  // namespace install
