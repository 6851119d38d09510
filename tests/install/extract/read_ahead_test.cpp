// Extraction with the decoding done ahead on a second thread must give exactly what extraction
// without it gives: the same result for every call, in whatever order entries are asked for, and
// the same tree, also when entries are damaged, encrypted, unreadable or fail to be written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <chrono>
#include <random>
#include <thread>

#include "install/extract/entry_writer.h"
#include "install/extract/output_folder.h"
#include "zip/zip_archive.h"
#include "tests/zip/tree_compare.h"
#include "tests/zip/zip_builder.h"
#include "tests/support/isolated_home.h"

namespace install {
namespace {

using zip::ZipArchive;
using zip::ZipEntry;
using zip::ZipResult;

namespace fs = std::filesystem;
using testzip::Entry;

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

std::string Text(std::size_t lines, const std::string& word) {
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) out += word + " line " + std::to_string(i) + "\n";
  return out;
}

Entry Make(std::string name, std::string data, std::uint16_t method = 8) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

// Entries decoded whole (up to 4 MiB) and entries decoded into a file of their own (larger),
// next to small ones, folders, and every way an entry's data can fail.
std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  entries.push_back(Make("app/", ""));
  entries.back().externalAttributes = testzip::UnixAttributes(040755);
  entries.push_back(Make("app/big-random.bin", RandomBytes(3u << 20, 1), 0));  // stored, 3 MiB
  entries.push_back(Make("app/big-text.txt", Text(120000, "deflated")));        // deflated, ~2.5 MiB
  entries.push_back(Make("app/large-random.bin", RandomBytes(5u << 20, 3), 0));  // stored, 5 MiB
  entries.push_back(Make("app/large-text.txt", Text(300000, "large")));          // deflated, ~6 MiB
  Entry largeDamaged = Make("app/large-damaged.txt", Text(400000, "crc"));      // a file, then a CRC mismatch
  largeDamaged.crc = 0x12345678;
  entries.push_back(largeDamaged);
  Entry largeCut = Make("app/large-cut.txt", Text(400000, "cut"));  // a file, then the data breaks off
  largeCut.payload = testzip::RawDeflate(largeCut.data).substr(0, 400000);
  entries.push_back(largeCut);
  for (int i = 0; i < 12; ++i) {
    entries.push_back(Make("app/small/" + std::to_string(i) + ".txt", Text(static_cast<std::size_t>(i * 40), "s"),
                           i % 3 == 0 ? 0 : 8));
  }
  entries.push_back(Make("app/empty.txt", ""));
  Entry damaged = Make("app/damaged.txt", Text(20000, "crc"));  // many pieces, then a CRC mismatch
  damaged.crc = 0x12345678;
  entries.push_back(damaged);
  Entry encrypted = Make("app/encrypted.txt", "secret");
  encrypted.flags = 1;
  entries.push_back(encrypted);
  Entry unknownMethod = Make("app/method.bin", "bytes");
  unknownMethod.method = 12;
  entries.push_back(unknownMethod);
  Entry elsewhere = Make("app/header.txt", "local header names another file");
  elsewhere.localName = "app/other.txt";
  entries.push_back(elsewhere);
  Entry truncated = Make("app/truncated.txt", Text(3000, "t"));
  truncated.payload = testzip::RawDeflate(Text(3000, "t")).substr(0, 2000);
  entries.push_back(truncated);
  entries.push_back(Make("app/after.txt", Text(500, "after")));
  entries.push_back(Make("app/big-text.txt", Text(1000, "same name again")));
  return entries;
}

// The tree below `root`; folders get no times from these archives, so theirs are left out.
std::map<std::string, testzip::PathState> Tree(const fs::path& root) {
  auto tree = testzip::Snapshot(root);
  for (auto& [path, state] : tree) {
    if (state.type == 'd') state.mtime = state.atime = 0;
  }
  return tree;
}

enum class Source { kFile, kMemory };

struct OrderCase {
  const char* label;
  Source source;
  std::vector<int> (*order)(int count);
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

std::vector<int> InOrder(int count) {
  std::vector<int> order(static_cast<std::size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

std::vector<int> Reversed(int count) {
  std::vector<int> order = InOrder(count);
  std::reverse(order.begin(), order.end());
  return order;
}

std::vector<int> EachTwice(int count) {
  std::vector<int> order;
  for (int i = 0; i < count; ++i) order.insert(order.end(), {i, i});
  return order;
}

std::vector<int> EveryThird(int count) {
  std::vector<int> order;
  for (int i = 0; i < count; i += 3) order.push_back(i);
  return order;
}

std::vector<int> Shuffled(int count) {
  std::vector<int> order = InOrder(count);
  std::shuffle(order.begin(), order.end(), std::mt19937(20261216));
  return order;
}

class ReadAheadOrderTest : public testsupport::IsolatedHomeTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ReadAheadOrderTest, GivesTheSameResultsAndTreeAsDecodingInTurn) {
  const OrderCase& c = GetParam();
  const std::string bytes = testzip::Build(Entries());
  const fs::path package = home_.root() / "package.zip";
  testsupport::WriteFile(package, bytes);

  auto extract = [&](bool readAhead, const fs::path& folder) {
    ZipArchive zip = c.source == Source::kFile ? ZipArchive::OpenFile(package)
                                               : ZipArchive::OpenMemory(bytes.data(), bytes.size());
    EXPECT_TRUE(zip.IsOpen());
    const OutputFolder out = OutputFolder::Open(folder);
    EntryWriter writer(zip, out);
    if (readAhead) {
      EXPECT_TRUE(writer.StartReadAhead());
    }
    std::vector<std::pair<int, ZipResult>> results;
    for (int index : c.order(zip.EntryCount())) {
      ZipEntry entry;
      ZipResult result = zip.GetEntry(index, entry);
      if (result == ZipResult::kOk) result = writer.Write(index, entry, entry.name);
      results.emplace_back(index, result);
    }
    return results;
  };

  const auto plain = extract(false, home_.root() / "plain");
  const auto ahead = extract(true, home_.root() / "ahead");
  EXPECT_EQ(ahead, plain);
  EXPECT_EQ(Tree(home_.root() / "ahead"), Tree(home_.root() / "plain"));
  // The damaged entries really failed (and left nothing), the others really arrived.
  EXPECT_FALSE(fs::exists(home_.root() / "ahead/app/damaged.txt"));
  EXPECT_FALSE(fs::exists(home_.root() / "ahead/app/truncated.txt"));
  EXPECT_FALSE(fs::exists(home_.root() / "ahead/app/large-damaged.txt"));
  EXPECT_FALSE(fs::exists(home_.root() / "ahead/app/large-cut.txt"));
  if (c.order == InOrder) {
    EXPECT_EQ(testsupport::ReadFile(home_.root() / "ahead/app/big-random.bin"), RandomBytes(3u << 20, 1));
    EXPECT_EQ(testsupport::ReadFile(home_.root() / "ahead/app/big-text.txt"), Text(1000, "same name again"));
    EXPECT_EQ(testsupport::ReadFile(home_.root() / "ahead/app/large-random.bin"), RandomBytes(5u << 20, 3));
    EXPECT_EQ(testsupport::ReadFile(home_.root() / "ahead/app/large-text.txt"), Text(300000, "large"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ReadAheadOrderTest,
    ::testing::Values(OrderCase{"InOrderFromAFile", Source::kFile, InOrder},
                      OrderCase{"InOrderFromMemory", Source::kMemory, InOrder},
                      OrderCase{"Reversed", Source::kFile, Reversed},
                      OrderCase{"EachTwice", Source::kFile, EachTwice},
                      OrderCase{"EveryThird", Source::kFile, EveryThird},
                      OrderCase{"Shuffled", Source::kFile, Shuffled}),
    [](const auto& test) { return std::string(test.param.label); });

class ReadAheadTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    package_ = home_.root() / "package.zip";
    // A large entry, decoded into a file of its own, and one decoded whole.
    testsupport::WriteFile(package_, testzip::Build({Make("big.bin", RandomBytes(6u << 20, 2), 0),
                                                     Make("next.txt", Text(2000, "next"))}));
  }
  fs::path package_;
};

// A write that fails partway leaves the rest of that entry undelivered; asking for the entry again
// decodes it afresh, and the entries after it still come from the read-ahead intact.
TEST_F(ReadAheadTest, AFailedWriteIsRetriedAndTheNextEntryIsWhole) {
  ZipArchive zip = ZipArchive::OpenFile(package_);
  const fs::path root = home_.root() / "out";
  const OutputFolder out = OutputFolder::Open(root);
  EntryWriter writer(zip, out);
  ASSERT_TRUE(writer.StartReadAhead());
  ZipEntry big, next;
  ASSERT_EQ(zip.GetEntry(0, big), ZipResult::kOk);
  ASSERT_EQ(zip.GetEntry(1, next), ZipResult::kOk);
  // A folder with something in it stands at the target: the data is written, the rename fails.
  testsupport::WriteFile(root / "big.bin/keep.txt", "kept");
  EXPECT_EQ(writer.Write(0, big, "big.bin"), ZipResult::kCannotOpen);
  fs::remove_all(root / "big.bin");
  EXPECT_EQ(writer.Write(0, big, "big.bin"), ZipResult::kOk);
  EXPECT_EQ(writer.Write(1, next, "next.txt"), ZipResult::kOk);
  EXPECT_EQ(testsupport::ReadFile(root / "big.bin"), RandomBytes(6u << 20, 2));
  EXPECT_EQ(testsupport::ReadFile(root / "next.txt"), Text(2000, "next"));
  // Nothing temporary is left beside the files.
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(root)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "next.txt"}));
}

// Ending the writer while the decoders work ends at once and leaves nothing behind (no temporary
// file of an entry nobody took); so does ending it before anything was asked for.
TEST_F(ReadAheadTest, EndingWhileTheDecoderWaitsEnds) {
  {
    ZipArchive zip = ZipArchive::OpenFile(package_);
    const OutputFolder out = OutputFolder::Open(home_.root() / "unused");
    EntryWriter writer(zip, out);
    ASSERT_TRUE(writer.StartReadAhead());
    EXPECT_TRUE(writer.StartReadAhead());
  }
  {
    ZipArchive zip = ZipArchive::OpenFile(package_);
    const OutputFolder out = OutputFolder::Open(home_.root() / "partial");
    EntryWriter writer(zip, out);
    ASSERT_TRUE(writer.StartReadAhead());
    ZipEntry next;
    ASSERT_EQ(zip.GetEntry(1, next), ZipResult::kOk);
    EXPECT_EQ(writer.Write(1, next, "next.txt"), ZipResult::kOk);
    EXPECT_EQ(testsupport::ReadFile(home_.root() / "partial/next.txt"), Text(2000, "next"));
  }
  {
    // The large entry is being decoded, or lies decoded in its temporary file, when the writer ends.
    ZipArchive zip = ZipArchive::OpenFile(package_);
    const OutputFolder out = OutputFolder::Open(home_.root() / "ended");
    EntryWriter writer(zip, out);
    ASSERT_TRUE(writer.StartReadAhead());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fs::is_empty(home_.root() / "ended"));
  EXPECT_TRUE(fs::is_empty(home_.root() / "unused"));
  EXPECT_EQ(testzip::Snapshot(home_.root() / "partial").size(), 1u) << "only next.txt";
  ZipArchive closed;
  const OutputFolder out = OutputFolder::Open(home_.root() / "none");
  EXPECT_FALSE(EntryWriter(closed, out).StartReadAhead());
}

}  // namespace
}  // namespace install
