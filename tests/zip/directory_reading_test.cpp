// How the end record and the central directory are read: one reading of every archive, the one
// the common readers (Python's zipfile, libarchive's bsdtar) give, and 32-bit values that are all
// ones read as themselves where no ZIP64 record or field stands for them.
#include <sys/mman.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/isolated_home.h"
#include "tests/support/run_tool.h"
#include "tests/zip/zip_builder.h"
#include "zip/zip_archive.h"

namespace zip {
namespace {

namespace fs = std::filesystem;
using testzip::Entry;

Entry File(std::string name, std::string data) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

void Put16At(std::string& bytes, std::size_t at, std::uint16_t v) {
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>(v >> 8);
}
void Put32At(std::string& bytes, std::size_t at, std::uint32_t v) {
  Put16At(bytes, at, static_cast<std::uint16_t>(v));
  Put16At(bytes, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Build's archives end in an end record without a comment: its fields from the end.
constexpr std::size_t kCommentLengthFromEnd = 2;
constexpr std::size_t kDirectorySizeFromEnd = 10;

const std::string kRefused = "refused";

std::string OurNames(const fs::path& file) {
  ZipArchive zip = ZipArchive::OpenFile(file);
  if (!zip.IsOpen()) return kRefused;
  std::string names;
  ZipEntryInfo info;
  for (int i = 0; i < zip.EntryCount(); ++i) {
    if (zip.GetEntryInfo(i, info) != ZipResult::kOk) return "entry " + std::to_string(i) + " unreadable";
    names += (names.empty() ? "" : ",") + info.storedName;
  }
  return names;
}

std::string PythonNames(const fs::path& file) {
  const testsupport::ToolRun run = testsupport::RunPython(
      "import zipfile\n"
      "try:\n"
      "    print(','.join(zipfile.ZipFile('" + file.string() + "').namelist()), end='')\n"
      "except zipfile.BadZipFile:\n"
      "    print('" + kRefused + "', end='')\n");
  return run.exitCode == 0 ? run.output : "python failed: " + run.errors;
}

std::string BsdtarNames(const fs::path& file) {
  const testsupport::ToolRun run =
      testsupport::RunTool({"bsdtar", "-tf", file.string()}, {}, testsupport::OnFailure::kQuiet);
  if (run.exitCode != 0) return kRefused;
  std::string names = run.output;
  if (names.ends_with('\n')) names.pop_back();
  for (char& c : names) c = c == '\n' ? ',' : c;
  return names;
}

struct EndRecordCase {
  const char* label;
  std::string bytes;
  std::string names;  // what every reader lists, or kRefused
  bool bsdtarAgrees;
};

void PrintTo(const EndRecordCase& c, std::ostream* os) { *os << c.label; }

std::vector<EndRecordCase> EndRecordCases() {
  const std::string hidden = testzip::Build({File("hidden.txt", "hidden")});
  const std::string visible = testzip::Build({File("visible.txt", "visible"), File("also.txt", "also")});

  std::string overlong = hidden + visible;
  Put16At(overlong, overlong.size() - kCommentLengthFromEnd, 100);  // 100 bytes claimed, none there

  std::string broken = overlong;
  Put32At(broken, broken.size() - kDirectorySizeFromEnd, static_cast<std::uint32_t>(broken.size()));

  // An end record whose comment is a whole archive: the last end record in the file is the one
  // inside the comment, and every reader reads that one.
  std::string commented = visible;
  Put16At(commented, commented.size() - kCommentLengthFromEnd, static_cast<std::uint16_t>(hidden.size()));
  commented += hidden;

  return {
      {"ACommentRunningPastTheEndIsCutThere", overlong, "visible.txt,also.txt", true},
      // bsdtar alone goes on to the record further back and lists the archive in front.
      {"ALastRecordWithoutADirectoryIsRefusedNotAnEarlierOneRead", broken, kRefused, false},
      {"AnArchiveInTheCommentIsTheLastRecord", commented, "hidden.txt", true},
      {"TheArchiveInFrontOfAnotherIsNotRead", hidden + visible, "visible.txt,also.txt", true},
  };
}

class EndRecordTest : public testsupport::IsolatedHomeTest, public ::testing::WithParamInterface<EndRecordCase> {};

TEST_P(EndRecordTest, OneReadingTheOneTheCommonReadersGive) {
  const EndRecordCase& c = GetParam();
  const fs::path file = home_.root() / "a.zip";
  testsupport::WriteFile(file, c.bytes);
  EXPECT_EQ(OurNames(file), c.names);
  EXPECT_EQ(PythonNames(file), c.names);
  if (c.bsdtarAgrees) {
    EXPECT_EQ(BsdtarNames(file), c.names);
  }
  ZipArchive zip = ZipArchive::OpenFile(file);
  for (int i = 0; i < zip.EntryCount(); ++i) {
    ZipEntry entry;
    ASSERT_EQ(zip.GetEntry(i, entry), ZipResult::kOk);
    std::string data(static_cast<std::size_t>(entry.uncompressedSize), '\0');
    EXPECT_EQ(zip.ExtractToMemory(i, data.data(), data.size()), ZipResult::kOk) << entry.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, EndRecordTest, ::testing::ValuesIn(EndRecordCases()),
                         [](const ::testing::TestParamInfo<EndRecordCase>& param) {
                           return std::string(param.param.label);
                         });

class SaturatedValueTest : public testsupport::IsolatedHomeTest {};

// A stored entry of exactly 0xFFFFFFFF bytes written without ZIP64 (sizes and CRC in the 32-bit
// fields), in a sparse file: the data is a hole of zeros that costs no disk. The central directory
// comes first, so that its offset fits in 32 bits although the data does not.
TEST_F(SaturatedValueTest, ASizeOfAllOnesWithoutAZip64FieldIsThatSize) {
  constexpr std::uint32_t kSize = 0xFFFFFFFF;
  const std::string zeros(1 << 20, '\0');
  const uLong zerosCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  uLong crc = 0;
  for (std::uint64_t done = 0; done < kSize;) {
    const std::uint64_t n = std::min<std::uint64_t>(zeros.size(), kSize - done);
    const uLong pieceCrc =
        n == zeros.size() ? zerosCrc : crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(n));
    crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(n));
    done += n;
  }
  Entry e = File("big.bin", "");
  e.method = 0;
  e.crc = static_cast<std::uint32_t>(crc);
  e.declaredSize = kSize;
  e.payload = std::string();
  // Build's layout with no data: local header, central header, end record; rearranged.
  const std::string built = testzip::Build({e});
  const std::size_t localLength = 30 + e.name.size();
  std::string local = built.substr(0, localLength);
  std::string central = built.substr(localLength, built.size() - 22 - localLength);
  std::string end = built.substr(built.size() - 22);
  Put32At(local, 18, kSize);                                        // compressed size
  Put32At(central, 20, kSize);                                      // compressed size
  Put32At(central, 42, static_cast<std::uint32_t>(central.size()));  // local header offset
  Put32At(end, 16, 0);                                              // directory offset
  // In memory that is never written (the kernel's page of zeros) but for the headers.
  const std::size_t length = central.size() + local.size() + std::size_t{kSize} + end.size();
  void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* bytes = static_cast<char*>(mapped);
  std::memcpy(bytes, central.data(), central.size());
  std::memcpy(bytes + central.size(), local.data(), local.size());
  std::memcpy(bytes + length - end.size(), end.data(), end.size());
  struct Unmap {
    void* at;
    std::size_t size;
    ~Unmap() { ::munmap(at, size); }
  } unmap{mapped, length};
  ZipArchive zip = ZipArchive::OpenMemory(bytes, length);
  ASSERT_TRUE(zip.IsOpen());
  ZipEntryInfo info;
  ASSERT_EQ(zip.GetEntryInfo(0, info), ZipResult::kOk);
  EXPECT_EQ(info.uncompressedSize, kSize);
  EXPECT_EQ(info.compressedSize, kSize);
  EntryStream stream;
  ASSERT_EQ(zip.Open(0, stream), ZipResult::kOk);
  std::vector<std::uint8_t> piece(4 << 20);
  std::uint64_t total = 0;
  while (!stream.finished()) {
    std::size_t produced = 0;
    ASSERT_EQ(stream.Read(piece.data(), piece.size(), produced), ZipResult::kOk) << "after " << total;
    total += produced;
  }
  EXPECT_EQ(total, kSize);
}

// Python's zipfile writes an archive of exactly 65,535 entries without ZIP64 records: the count
// in the end record is all ones and means what it says.
TEST_F(SaturatedValueTest, ACountOfAllOnesWithoutZip64RecordsIsThatCount) {
  const fs::path file = home_.root() / "many.zip";
  ASSERT_EQ(testsupport::RunPython("import zipfile\n"
                                   "with zipfile.ZipFile('" + file.string() + "', 'w') as z:\n"
                                   "    for i in range(65535): z.writestr('e%d' % i, b'')\n")
                .exitCode,
            0);
  const std::string bytes = testsupport::ReadFile(file);
  ASSERT_EQ(bytes.substr(bytes.size() - 22, 4), "PK\x05\x06");
  ASSERT_EQ(bytes.substr(bytes.size() - 12, 2), "\xff\xff") << "the count is saturated";
  ASSERT_EQ(bytes.find("PK\x06\x07"), std::string::npos) << "no ZIP64 locator";
  ZipArchive zip = ZipArchive::OpenFile(file);
  ASSERT_TRUE(zip.IsOpen());
  EXPECT_EQ(zip.EntryCount(), 65535);
  ZipEntryInfo info;
  ASSERT_EQ(zip.GetEntryInfo(65534, info), ZipResult::kOk);
  EXPECT_EQ(info.storedName, "e65534");
}

}  // namespace
}  // namespace zip
