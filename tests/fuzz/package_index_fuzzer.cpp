// Feeds arbitrary bytes to what an upgrade by the difference reads from the server before it
// trusts anything beyond the signature: the entry index, and a central directory fetched as the
// tail of a package (reads before the tail must fail, never reach outside the bytes). Any crash
// or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "install/delta/package_index.h"
#include "zip/byte_source.h"
#include "zip/central_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const install::PackageIndexParse parsed = install::ParsePackageIndex(text);
  if (parsed.index) {
    for (const install::IndexedEntry& entry : parsed.index->entries) (void)entry.end();
  }
  // The same bytes as the last part of a package a little larger than they are.
  const zip::ByteSource tail = zip::ByteSource::FromMemoryTail(data, size, static_cast<std::uint64_t>(size) + 4096);
  (void)zip::ReadCentralDirectory(tail);
  return 0;
}
