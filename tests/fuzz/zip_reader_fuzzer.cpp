// Feeds arbitrary bytes to the ZIP reader as the skin loader and the install job use it: open
// from memory, list, look up, read into memory, read as a stream, write into a folder (also with
// the entries decoded ahead on other threads). Any crash, sanitizer report, or file appearing
// outside the extraction folder is a finding.
#include <stdlib.h>

#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "install/extract/entry_writer.h"
#include "install/extract/output_folder.h"
#include "zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;

// One sandbox per fuzzing process: "out" is where extraction goes, "fence" must stay empty.
const fs::path& Sandbox() {
  static const fs::path sandbox = [] {
    std::string pattern = (fs::temp_directory_path() / "zip-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    fs::create_directories(fs::path(pattern) / "fence");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Sandbox(), ec);
    });
    return fs::path(pattern);
  }();
  return sandbox;
}

void CheckNothingEscaped(const fs::path& sandbox) {
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(sandbox, ec)) {
    const std::string name = item.path().filename().string();
    if (name != "out" && name != "fence") abort();
  }
  if (!fs::is_empty(sandbox / "fence", ec)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zip;
  const fs::path& sandbox = Sandbox();
  for (std::string_view password : {std::string_view{}, std::string_view{"pw"}}) {
    ZipArchive zip = ZipArchive::OpenMemory(data, size, password);
    ZipEntry entry;
    if (zip.GetEntry(-1, entry) != ZipResult::kOk) continue;
    const install::OutputFolder out = install::OutputFolder::Open(sandbox / "out");
    {
      install::EntryWriter writer(zip, out);
      // One pass as the skin loader reads, one as package extraction does, decoding ahead.
      if (!password.empty()) writer.StartReadAhead();
      const int count = entry.index < 32 ? entry.index : 32;
      std::vector<std::uint8_t> buffer(4096);
      EntryStream stream;
      for (int i = 0; i < count; ++i) {
        if (zip.GetEntry(i, entry) != ZipResult::kOk) continue;
        int found = -1;
        ZipEntry same;
        zip.FindEntry(entry.name, found, same);
        // Read in pieces, at most 1 MiB per entry.
        for (int piece = 0;
             piece < 256 && zip.ExtractToMemory(i, buffer.data(), buffer.size()) == ZipResult::kMoreData; ++piece) {
        }
        if (zip.Open(i, stream) == ZipResult::kOk) {
          std::size_t produced = 0;
          for (int piece = 0; piece < 256 && !stream.finished() &&
                              stream.Read(buffer.data(), 1000, produced) == ZipResult::kOk;
               ++piece) {
          }
        }
        if (i < 8) writer.Write(i, entry, entry.name);
      }
    }
    zip.Close();
  }
  CheckNothingEscaped(sandbox);
  std::error_code ec;
  fs::remove_all(sandbox / "out", ec);
  return 0;
}
