// The operations the skin loader and the install job call: counts, the remembered entry, result
// codes, lookups by name, reading into memory, opening as a stream, times, attributes and
// passwords.
#include <unistd.h>

#include <gtest/gtest.h>

#include "zip/entry_attributes.h"
#include "zip/zip_archive.h"
#include "tests/support/run_tool.h"
#include "tests/zip/zip_builder.h"
#include "tests/support/isolated_home.h"

namespace zip {
namespace {

namespace fs = std::filesystem;
using testzip::Entry;

constexpr FileTime AsFileTime(std::int64_t seconds) {
  return static_cast<FileTime>(seconds) * kFileTimeTicksPerSecond + kUnixEpochFileTime;
}

// Packs a small tree with the zip tool for each test and keeps the archive in bytes_, so tests can
// open it from memory. A failed ASSERT in SetUp makes gtest skip the test body.
class ZipArchiveApiTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    src_ = home_.root() / "src";
    // Each line has 31 fixed characters, a number and a line break: 40 * 32 plus 70 digits makes
    // 1350 bytes.
    for (int i = 0; i < 40; ++i) text_ += "themes/default/global.xml line " + std::to_string(i) + "\n";
    testsupport::WriteFile(src_ / "themes/default/global.xml", text_);
    testsupport::WriteFile(src_ / "themes/default/qmvt/bg.png", std::string(5000, '\x89'));
    // Running inside src_ makes the stored names start at themes/, and ../skin.zip puts the
    // archive outside the packed tree. With -r the three folders get entries of their own, next to
    // the two files.
    ASSERT_EQ(testsupport::RunTool({"zip", "-q", "-r", "../skin.zip", "themes"}, src_).exitCode, 0);
    bytes_ = testsupport::ReadFile(home_.root() / "skin.zip");
  }
  fs::path src_;
  std::string text_;
  std::string bytes_;
};

TEST_F(ZipArchiveApiTest, CountRememberedEntryAndBadArguments) {
  ZipArchive zip = ZipArchive::OpenMemory(bytes_.data(), bytes_.size());
  ASSERT_TRUE(zip.IsOpen());
  ZipEntry entry;
  entry.name = "stale";
  // Index -1 asks for the archive itself: the entry count comes back in index, and the stale name
  // must be cleared.
  ASSERT_EQ(zip.GetEntry(-1, entry), ZipResult::kOk);
  EXPECT_EQ(entry.index, 5);  // themes/, default/, global.xml, qmvt/, bg.png
  EXPECT_EQ(entry.name, "");
  // With five entries the accepted indexes run from -1 to 4, so the values on either side are
  // refused.
  EXPECT_EQ(zip.GetEntry(-2, entry), ZipResult::kBadArgument);
  EXPECT_EQ(zip.GetEntry(5, entry), ZipResult::kBadArgument);
  ZipEntry first, again;
  // Asking twice for the same index must give the same answer, whether or not the second one comes
  // from a remembered entry.
  ASSERT_EQ(zip.GetEntry(2, first), ZipResult::kOk);
  ASSERT_EQ(zip.GetEntry(2, again), ZipResult::kOk);
  EXPECT_EQ(first.name, again.name);
  EXPECT_EQ(first.index, 2);
  // The first Close succeeds. After it the object stays usable but refuses work: a second Close
  // and the reads return kBadArgument, and the count is 0.
  EXPECT_EQ(zip.Close(), ZipResult::kOk);
  EXPECT_EQ(zip.Close(), ZipResult::kBadArgument);
  EXPECT_EQ(zip.GetEntry(-1, entry), ZipResult::kBadArgument);
  char buffer[4];
  EXPECT_EQ(zip.ExtractToMemory(0, buffer, sizeof buffer), ZipResult::kBadArgument);
  EntryStream stream;
  EXPECT_EQ(zip.Open(0, stream), ZipResult::kBadArgument);
  EXPECT_EQ(zip.EntryCount(), 0);
  EXPECT_FALSE(ZipArchive::OpenFile(home_.root() / "missing.zip").IsOpen());
  // 35 is the length of the text without its terminating null.
  EXPECT_FALSE(ZipArchive::OpenMemory("not a zip archive at all, just text", 35).IsOpen());
}

TEST_F(ZipArchiveApiTest, FindEntryFoldsAsciiCaseAndSeparators) {
  ZipArchive zip = ZipArchive::OpenMemory(bytes_.data(), bytes_.size());
  int index = -1;
  ZipEntry entry;
  ASSERT_EQ(zip.FindEntry("THEMES/Default/Global.XML", index, entry), ZipResult::kOk);
  // The name comes back as stored in the archive, not as spelled in the lookup.
  EXPECT_EQ(entry.name, "themes/default/global.xml");
  EXPECT_EQ(entry.index, index);
  EXPECT_EQ(entry.uncompressedSize, static_cast<std::int32_t>(text_.size()));
  ASSERT_EQ(zip.FindEntry("themes\\default\\qmvt\\bg.png", index, entry), ZipResult::kOk);
  EXPECT_EQ(entry.name, "themes/default/qmvt/bg.png");
  EXPECT_EQ(zip.FindEntry("themes/default/missing.xml", index, entry), ZipResult::kNotFound);
}

TEST_F(ZipArchiveApiTest, ExtractToMemoryInPiecesAndWhole) {
  ZipArchive zip = ZipArchive::OpenMemory(bytes_.data(), bytes_.size());
  int index = -1;
  ZipEntry entry;
  ASSERT_EQ(zip.FindEntry("themes/default/global.xml", index, entry), ZipResult::kOk);

  // A buffer of exactly the entry's size already gives kOk; no further call is needed to learn
  // that the end was reached.
  std::string whole(text_.size(), '\0');
  EXPECT_EQ(zip.ExtractToMemory(index, whole.data(), whole.size()), ZipResult::kOk);
  EXPECT_EQ(whole, text_);
  std::string roomy(text_.size() + 100, '\0');
  EXPECT_EQ(zip.ExtractToMemory(index, roomy.data(), roomy.size()), ZipResult::kOk);
  EXPECT_EQ(roomy.substr(0, text_.size()), text_);

  // The earlier calls finished the entry, so this loop must start again at its first byte. Each
  // kMoreData means that the piece is full and that the next call with the same index continues
  // after it.
  std::string joined;
  char piece[100];
  ZipResult result;
  while ((result = zip.ExtractToMemory(index, piece, sizeof piece)) == ZipResult::kMoreData) joined.append(piece, sizeof piece);
  ASSERT_EQ(result, ZipResult::kOk);
  // The last call does not report its length, so it is worked out: 13 full pieces hold 1300 of the
  // 1350 bytes, which leaves 50.
  joined.append(piece, text_.size() - joined.size());
  EXPECT_EQ(joined, text_);
}

TEST_F(ZipArchiveApiTest, PasswordProtectedEntries) {
  ASSERT_EQ(testsupport::RunTool({"zip", "-q", "-r", "-P", "s3cret", "../locked.zip", "themes"}, src_).exitCode, 0);
  const fs::path locked = home_.root() / "locked.zip";
  // Names are not encrypted, so the lookup succeeds without a password too, and kPassword appears
  // only when data is asked for.
  for (std::string_view password : {"", "s3cret"}) {
    SCOPED_TRACE(password);
    ZipArchive zip = ZipArchive::OpenFile(locked, password);
    int index = -1;
    ZipEntry entry;
    ASSERT_EQ(zip.FindEntry("themes/default/global.xml", index, entry), ZipResult::kOk);
    std::string data(text_.size(), '\0');
    const ZipResult result = zip.ExtractToMemory(index, data.data(), data.size());
    EntryStream stream;
    // The stream is opened after the same entry was extracted to memory, and must still deliver it
    // from the beginning.
    const ZipResult opened = zip.Open(index, stream);
    if (password.empty()) {
      EXPECT_EQ(result, ZipResult::kPassword);
      EXPECT_EQ(opened, ZipResult::kPassword);
      // Starts at 1 so that the check for 0 proves that Read sets the count even when it fails.
      std::size_t produced = 1;
      EXPECT_EQ(stream.Read(reinterpret_cast<std::uint8_t*>(data.data()), data.size(), produced), ZipResult::kPassword);
      EXPECT_EQ(produced, 0u);
    } else {
      EXPECT_EQ(result, ZipResult::kOk);
      EXPECT_EQ(data, text_);
      ASSERT_EQ(opened, ZipResult::kOk);
      std::string streamed(text_.size(), '\0');
      std::size_t produced = 0;
      EXPECT_EQ(stream.Read(reinterpret_cast<std::uint8_t*>(streamed.data()), streamed.size(), produced), ZipResult::kOk);
      EXPECT_EQ(produced, text_.size());
      EXPECT_TRUE(stream.finished());
      EXPECT_EQ(streamed, text_);
    }
  }
}

// The host number goes in the high byte of the "version made by" field, and external is the
// central header's attribute field.
struct AttributeCase {
  std::uint16_t host;
  std::uint32_t external;
  std::uint32_t attributes;
};

// Hosts 0, 7, 11 and 14 have their DOS attribute bits passed through. Hosts 3, 10 and 19 are read
// as Unix modes from the upper 16 bits: 0100644 gives 0x20 (archive), 0100444 has no write bit and
// adds 0x01 (read-only), and 040755 adds 0x10 (folder). A mode of 0 has no write bit either, so it
// gives 0x21.
TEST(ZipEntryAttributes, FollowTheHostSystem) {
  const AttributeCase cases[] = {
      {0, 0x27, 0x27},        {0, 0x10, 0x10},        {11, 0x01, 0x01},        {14, 0x22, 0x22},
      {7, 0x04, 0x04},        {3, 0100644u << 16, 0x20}, {3, 0100444u << 16, 0x21}, {3, 040755u << 16, 0x30},
      {3, 0, 0x21},           {19, 040555u << 16, 0x31}, {10, 0x80000000u, 0x21},
  };
  for (const AttributeCase& c : cases) {
    EXPECT_EQ(EntryAttributes(static_cast<std::uint16_t>(c.host << 8), c.external), c.attributes)
        << "host " << c.host << " external " << std::hex << c.external;
  }
}

// The 32-bit size and offset fields and the 16-bit counts hold their maximum values here, so the
// right count, sizes and data can come only from the ZIP64 records. One entry is stored with
// method 0, which covers reading without decompression.
TEST(ZipArchiveZip64, HandMadeZip64RecordsAreRead) {
  Entry a;
  a.name = "a.txt";
  a.data = std::string(1000, 'a');
  Entry b;
  b.name = "dir/b.txt";
  b.data = "bee";
  b.method = 0;
  const std::string bytes = testzip::Build({a, b}, /*zip64=*/true);
  ZipArchive zip = ZipArchive::OpenMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(zip.IsOpen());
  ZipEntry e;
  ASSERT_EQ(zip.GetEntry(-1, e), ZipResult::kOk);
  ASSERT_EQ(e.index, 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(zip.GetEntry(i, e), ZipResult::kOk);
    std::string data(static_cast<std::size_t>(e.uncompressedSize), '\0');
    EXPECT_EQ(zip.ExtractToMemory(i, data.data(), data.size()), ZipResult::kOk);
    EXPECT_EQ(data, i == 0 ? a.data : b.data);
  }
}

}  // namespace
}  // namespace zip
