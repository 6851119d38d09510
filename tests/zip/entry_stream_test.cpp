// Entries opened as streams: what each kind of lie or damage gives, whatever the size of the
// reads; one stream opened again for entry after entry; streams that outlive their archive; and
// damaged archives that must fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "zip/zip_archive.h"
#include "tests/zip/zip_builder.h"

namespace zip {
namespace {

using testzip::Entry;
using testzip::UnixAttributes;

const std::string kText = "some text that deflates well, some text that deflates well\n";

Entry File(std::string name, std::string data, const std::function<void(Entry&)>& change = {}) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  if (change) change(e);
  return e;
}

struct Outcome {
  ZipResult result = ZipResult::kOk;  // of Open, or else of the last Read
  std::string data;                    // every byte the stream delivered
};

// Reads the whole stream `capacity` bytes at a time.
Outcome ReadAll(EntryStream& stream, std::size_t capacity) {
  Outcome outcome;
  std::string buffer(std::max<std::size_t>(capacity, 1), '\0');
  while (!stream.finished()) {
    std::size_t produced = 0;
    outcome.result = stream.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), capacity, produced);
    outcome.data.append(buffer, 0, produced);
    if (outcome.result != ZipResult::kOk) break;
    if (produced == 0 && !stream.finished()) {
      ADD_FAILURE() << "a read of " << capacity << " bytes delivered nothing and did not end";
      break;
    }
  }
  return outcome;
}

Outcome OpenAndRead(const ZipArchive& zip, int index, EntryStream& stream, std::size_t capacity) {
  const ZipResult opened = zip.Open(index, stream);
  if (opened != ZipResult::kOk) return {opened, {}};
  return ReadAll(stream, capacity);
}

struct StreamCase {
  const char* label;
  Entry entry;
  ZipResult result;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

class EntryStreamVerdictTest : public ::testing::TestWithParam<StreamCase> {};

// Small pieces, a buffer of exactly the declared size and one much larger all give the same
// verdict; only a good entry's bytes are ever all delivered.
TEST_P(EntryStreamVerdictTest, TheSameVerdictWhateverTheReadSize) {
  const StreamCase& c = GetParam();
  const std::string bytes = testzip::Build({c.entry});
  ZipArchive zip = ZipArchive::OpenMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(zip.IsOpen());
  const std::size_t declared = c.entry.declaredSize.value_or(c.entry.data.size());
  for (const std::size_t capacity : {std::size_t{7}, declared, declared + 100000}) {
    SCOPED_TRACE("reads of " + std::to_string(capacity) + " bytes");
    EntryStream stream;
    const Outcome outcome = OpenAndRead(zip, 0, stream, capacity);
    EXPECT_EQ(outcome.result, c.result);
    if (c.result == ZipResult::kOk) {
      EXPECT_EQ(outcome.data, c.entry.data);
      EXPECT_TRUE(stream.finished());
    } else {
      EXPECT_FALSE(stream.finished());
      EXPECT_LE(outcome.data.size(), declared) << "never more than the declared size";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryStreamVerdictTest,
    ::testing::Values(
        StreamCase{"Deflated", File("a.txt", kText + kText), ZipResult::kOk},
        StreamCase{"Stored", File("a.bin", kText, [](Entry& e) { e.method = 0; }), ZipResult::kOk},
        StreamCase{"EmptyDeflated", File("e.txt", ""), ZipResult::kOk},
        StreamCase{"EmptyStored", File("e.bin", "", [](Entry& e) { e.method = 0; }), ZipResult::kOk},
        StreamCase{"CrcMismatch", File("c.txt", kText, [](Entry& e) { e.crc = 0x12345678; }), ZipResult::kDataMismatch},
        StreamCase{"CrcMismatchStored", File("c.bin", kText, [](Entry& e) {
                     e.crc = 1;
                     e.method = 0;
                   }),
                   ZipResult::kDataMismatch},
        StreamCase{"DeclaredSizeSmaller", File("s.txt", kText, [](Entry& e) { e.declaredSize = 10; }),
                   ZipResult::kDataMismatch},
        StreamCase{"DeclaredSizeSmallerStored", File("s.bin", kText, [](Entry& e) {
                     e.declaredSize = 10;
                     e.method = 0;
                   }),
                   ZipResult::kDataMismatch},
        StreamCase{"DeclaredSizeLarger", File("l.txt", kText, [](Entry& e) { e.declaredSize = 1000; }),
                   ZipResult::kDataMismatch},
        StreamCase{"DeclaredSizeZero", File("z.txt", kText, [](Entry& e) { e.declaredSize = 0; }),
                   ZipResult::kDataMismatch},
        StreamCase{"Undecodable", File("u.bin", kText, [](Entry& e) { e.payload = std::string("\xff\xfe\xfd garbage", 11); }),
                   ZipResult::kBadData},
        StreamCase{"TruncatedDeflate", File("t.bin", kText, [](Entry& e) { e.payload = testzip::RawDeflate(e.data).substr(0, 10); }),
                   ZipResult::kBadData},
        StreamCase{"EncryptedWithoutPassword", File("p.txt", kText, [](Entry& e) {
                     e.flags = 1;
                     e.method = 0;
                   }),
                   ZipResult::kPassword},
        StreamCase{"UnknownMethod", File("m.bin", kText, [](Entry& e) { e.method = 12; }), ZipResult::kBadData},
        StreamCase{"LocalHeaderNamesAnotherFile", File("n.txt", kText, [](Entry& e) { e.localName = "other.txt"; }),
                   ZipResult::kBadLocalHeader},
        StreamCase{"LocalHeaderOtherMethod", File("o.txt", kText, [](Entry& e) { e.localMethod = 0; }),
                   ZipResult::kBadLocalHeader}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.label); });

// A stream opened again keeps nothing of the entry before: not its decoder's state after a
// failure midway, not its input, not its error.
TEST(EntryStreamReuse, EachEntryOpenedOnOneStreamReadsAsOnItsOwn) {
  std::string large;
  for (int i = 0; i < 20000; ++i) large += "line " + std::to_string(i) + " of a large entry\n";
  const std::vector<Entry> entries = {
      File("large.txt", large),
      File("cut.txt", large, [](Entry& e) { e.payload = testzip::RawDeflate(e.data).substr(0, 5000); }),
      File("stored.bin", kText, [](Entry& e) { e.method = 0; }),
      File("crc.txt", large, [](Entry& e) { e.crc = 7; }),
      File("small.txt", kText),
      File("header.txt", kText, [](Entry& e) { e.localName = "elsewhere.txt"; }),
      File("last.txt", kText + "last"),
  };
  const std::string bytes = testzip::Build(entries);
  ZipArchive zip = ZipArchive::OpenMemory(bytes.data(), bytes.size());
  const ZipResult expected[] = {ZipResult::kOk, ZipResult::kBadData, ZipResult::kOk, ZipResult::kDataMismatch,
                                ZipResult::kOk, ZipResult::kBadLocalHeader, ZipResult::kOk};
  for (const std::size_t capacity : {std::size_t{1000}, std::size_t{1} << 20}) {
    EntryStream stream;
    // Each failing entry is left halfway through before the next one is opened.
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
      SCOPED_TRACE(entries[static_cast<std::size_t>(i)].name);
      const Outcome outcome = OpenAndRead(zip, i, stream, capacity);
      EXPECT_EQ(outcome.result, expected[i]);
      if (expected[i] == ZipResult::kOk) {
        EXPECT_EQ(outcome.data, entries[static_cast<std::size_t>(i)].data);
      }
    }
    // Opening a bad index forgets the entry before it.
    EXPECT_EQ(zip.Open(99, stream), ZipResult::kBadArgument);
    EXPECT_FALSE(stream.finished());
    std::uint8_t byte;
    std::size_t produced = 1;
    EXPECT_EQ(stream.Read(&byte, 1, produced), ZipResult::kBadArgument);
    EXPECT_EQ(produced, 0u);
  }
  EntryStream never;
  std::uint8_t byte;
  std::size_t produced = 0;
  EXPECT_EQ(never.Read(&byte, 1, produced), ZipResult::kBadArgument);
}

TEST(EntryStreamLifetime, AStreamReadsOnAfterItsArchiveIsClosed) {
  std::string large;
  for (int i = 0; i < 5000; ++i) large += "line " + std::to_string(i) + "\n";
  const std::string bytes = testzip::Build({File("large.txt", large)});
  EntryStream stream;
  {
    ZipArchive zip = ZipArchive::OpenMemory(bytes.data(), bytes.size());
    ASSERT_EQ(zip.Open(0, stream), ZipResult::kOk);
    EXPECT_EQ(zip.Close(), ZipResult::kOk);
  }
  EXPECT_EQ(stream.size(), large.size());
  const Outcome outcome = ReadAll(stream, 4096);
  EXPECT_EQ(outcome.result, ZipResult::kOk);
  EXPECT_EQ(outcome.data, large);
}

// Every prefix of a valid archive, and every single flipped byte, opened from memory and read
// whole and in small pieces: no crash, no read outside the buffer (the sanitizers watch), and
// never a wrong byte reported as good.
TEST(DamagedArchives, TruncationsAndFlippedBytesFailCleanly) {
  const std::string original =
      testzip::Build({File("a.txt", kText), File("dir/", "", [](Entry& e) { e.externalAttributes = UnixAttributes(040755); }),
                      File("b.bin", kText + kText, [](Entry& e) { e.method = 0; }),
                      File("c.txt", "c", [](Entry& e) { e.localExtra = testzip::UtExtra(1700000000, 1600000000); })});
  auto exercise = [](const std::string& bytes) {
    ZipArchive zip = ZipArchive::OpenMemory(bytes.data(), bytes.size());
    ZipEntry entry;
    if (zip.GetEntry(-1, entry) != ZipResult::kOk) return;
    for (int i = 0; i < entry.index; ++i) {
      ZipEntry e;
      if (zip.GetEntry(i, e) != ZipResult::kOk) continue;
      std::string buffer(static_cast<std::size_t>(std::max(e.uncompressedSize, 0)), '\0');
      if (zip.ExtractToMemory(i, buffer.data(), buffer.size()) == ZipResult::kOk) {
        EXPECT_TRUE(e.name != "a.txt" || buffer == kText);
        EXPECT_TRUE(e.name != "b.bin" || buffer == kText + kText);
      }
      EntryStream stream;
      const Outcome piecewise = OpenAndRead(zip, i, stream, 7);
      if (piecewise.result == ZipResult::kOk) {
        EXPECT_TRUE(e.name != "a.txt" || piecewise.data == kText);
        EXPECT_TRUE(e.name != "b.bin" || piecewise.data == kText + kText);
      }
    }
  };
  for (std::size_t n = 0; n < original.size(); ++n) {
    const std::string cut = original.substr(0, n);
    ZipArchive zip = ZipArchive::OpenMemory(cut.data(), cut.size());
    EXPECT_FALSE(zip.IsOpen()) << "prefix of " << n << " bytes";
    exercise(cut);
  }
  for (std::size_t i = 0; i < original.size(); ++i) {
    std::string flipped = original;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    exercise(flipped);
  }
}

}  // namespace
}  // namespace zip
