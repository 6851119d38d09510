#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zip {

// The most bytes a data descriptor takes: signature, CRC-32 and two 64-bit sizes.
inline constexpr std::size_t kLongestDataDescriptor = 4 + 4 + 8 + 8;

// Whether the data descriptor at the start of `bytes` (the bytes right after an entry's data, at
// most kLongestDataDescriptor of them) states this CRC-32 and these sizes. Writers disagree on its
// form: the signature 0x08074b50 in front or not, the sizes 32 or 64 bits wide (64 where the
// local header has a ZIP64 field, which not every writer keeps to). Every form that fits in
// `bytes` is tried, and one that states all three values is agreement: a descriptor damaged or
// written for other data states none of them.
bool DataDescriptorAgrees(std::span<const std::uint8_t> bytes, std::uint32_t crc32, std::uint64_t compressedSize,
                          std::uint64_t uncompressedSize);

}  // namespace zip
