// Hand-made archives that lie, break or try to escape: each gives its result, and nothing is
// ever written outside the folder extraction is given.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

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
using testzip::UnixAttributes;

// Sets only the name and the data. Every other field keeps the default that Entry gives it, so a
// case spells out just what it wants to be wrong.
Entry File(std::string name, std::string data) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

// The change runs last, when name and data are already in place, so it can work from them:
// TruncatedDeflate compresses e.data again and cuts it, and WithDescriptor takes its sums from it.
template <typename Change>
Entry File(std::string name, std::string data, Change change) {
  Entry e = File(std::move(name), std::move(data));
  change(e);
  return e;
}

// entries and results run in parallel, one result per entry in archive order. files is compared
// for equality, so an entry that fails must be left out of it, and a half-written file left behind
// would fail the case.
struct HostileCase {
  const char* label;
  std::vector<Entry> entries;
  std::vector<ZipResult> results;               // of GetEntry, then Write, entry by entry
  std::map<std::string, std::string> files;     // the whole tree afterwards (path -> content)
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// HostileCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.label; }

class HostileArchiveTest : public testsupport::IsolatedHomeTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchiveTest, GivesItsResultAndWritesOnlyInsideTheFolder) {
  const HostileCase& c = GetParam();
  // The archive, the target and a bystander folder are siblings, so a path that climbs out of
  // install by one step lands where the checks at the end look. Only outside is made here; install
  // is not, yet it is expected afterwards even in cases that write no file.
  const fs::path sandbox = home_.root() / "sandbox";
  fs::create_directories(sandbox / "outside");
  const std::string bytes = testzip::Build(c.entries);
  testsupport::WriteFile(sandbox / "a.zip", bytes);

  ZipArchive zip = ZipArchive::OpenFile(sandbox / "a.zip");
  ASSERT_TRUE(zip.IsOpen());
  OutputFolder out = OutputFolder::Open(sandbox / "install");
  EntryWriter writer(zip, out);
  // Has to stop the test, because the loop indexes results by entry number and a shorter list
  // would be read past its end.
  ASSERT_EQ(c.results.size(), c.entries.size());
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    ZipEntry entry;
    const int index = static_cast<int>(i);
    ZipResult result = zip.GetEntry(index, entry);
    // Write is tried only on an entry that GetEntry accepted, so result holds the first failure of
    // the two steps, or kOk when both went through.
    if (result == ZipResult::kOk) result = writer.Write(index, entry, entry.name);
    // EXPECT rather than ASSERT keeps the loop going after a mismatch. Cases such as
    // LocalHeaderNamesAnotherFile rely on later entries being tried, since next.txt must still
    // extract after good.txt is refused.
    EXPECT_EQ(result, c.results[i]) << "entry " << i;
  }

  // Only regular files are collected, so folders that an entry left behind do not count against a
  // case. Links fail at once, whatever the case expects.
  std::map<std::string, std::string> files;
  for (const auto& [path, state] : testzip::Snapshot(sandbox / "install")) {
    EXPECT_NE(state.type, 'l') << "a link was created: " << path;
    if (state.type == 'f') files[path] = state.content;
  }
  EXPECT_EQ(files, c.files);
  EXPECT_TRUE(fs::is_empty(sandbox / "outside"));
  // Catches anything dropped beside the target. If "../o2.dll" were simply joined to the install
  // path it would become sandbox/o2.dll, and this set would have a fourth name.
  std::set<std::string> top;
  for (const auto& item : fs::directory_iterator(sandbox)) top.insert(item.path().filename().string());
  EXPECT_EQ(top, (std::set<std::string>{"a.zip", "install", "outside"}));
}

// 59 bytes long, which the declared sizes of 10 and 1000 further down are chosen to miss on either
// side. The repeated phrase gives deflate something to shorten.
const std::string kText = "some text that deflates well, some text that deflates well\n";

// A data descriptor after the entry's data, in one of its forms, with one of its values changed.
enum class Lie { kNone, kCrc, kCompressedSize, kSize };
// Returns a change to hand to File. The values are worked out when it runs on the entry, not here,
// so data and method must be final by then. Each lie is the smallest possible: one flipped bit in
// the checksum, or a size one too large, such as 60 for the 59 bytes of kText.
auto WithDescriptor(bool signature, bool wide, Lie lie = Lie::kNone) {
  return [=](Entry& e) {
    const std::uint32_t crc = testzip::Crc32(e.data) ^ (lie == Lie::kCrc ? 1u : 0u);
    const std::uint64_t compressed = testzip::Payload(e).size() + (lie == Lie::kCompressedSize ? 1 : 0);
    const std::uint64_t size = e.data.size() + (lie == Lie::kSize ? 1 : 0);
    e.descriptor = testzip::Descriptor(crc, compressed, size, signature, wide);
  };
}

// In EdgeNames, drive letters, leading slashes and climbing steps are gone from the expected
// paths: "C:\\o3.dll" ends up as o3.dll and "a/../../b.txt" as b.txt, all inside the folder. Names
// that are nothing but climbing, such as "a/..", give kCannotOpen instead. The label of each case
// becomes part of its test name, so labels must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchiveTest,
    ::testing::Values(
        HostileCase{"EdgeNames",
                    {File("..\\o1.dll", "1"), File("../o2.dll", "2"), File("C:\\o3.dll", "3"), File("\\o4.dll", "4"),
                     File("/o5.dll", "5"), File("a/../../b.txt", "b"), File("/tmp/abs.txt", "abs"),
                     File("../../../outside/escape.txt", "e")},
                    {ZipResult::kOk, ZipResult::kOk, ZipResult::kOk, ZipResult::kOk, ZipResult::kOk, ZipResult::kOk,
                     ZipResult::kOk, ZipResult::kOk},
                    {{"o1.dll", "1"}, {"o2.dll", "2"}, {"o3.dll", "3"}, {"o4.dll", "4"}, {"o5.dll", "5"},
                     {"b.txt", "b"}, {"tmp/abs.txt", "abs"}, {"outside/escape.txt", "e"}}},
        HostileCase{"ClimbingThatTheRulesLeave",
                    {File("a/..", "x"), File("sub/../..", "y"), File("..", "z")},
                    {ZipResult::kCannotOpen, ZipResult::kCannotOpen, ZipResult::kCannotOpen},
                    {}},
        HostileCase{"SymbolicLinkEntryIsAPlainFile",
                    {File("link", "/etc/passwd", [](Entry& e) { e.externalAttributes = UnixAttributes(0120777); })},
                    {ZipResult::kOk},
                    {{"link", "/etc/passwd"}}},
        HostileCase{"LocalHeaderNamesAnotherFile",
                    {File("good.txt", kText, [](Entry& e) { e.localName = "evil.txt"; }), File("next.txt", "n")},
                    {ZipResult::kBadLocalHeader, ZipResult::kOk},
                    {{"next.txt", "n"}}},
        HostileCase{"LocalHeaderOtherMethod",
                    {File("m.txt", kText, [](Entry& e) { e.localMethod = 0; })},
                    {ZipResult::kBadLocalHeader},
                    {}},
        HostileCase{"CrcMismatch",
                    {File("crc.txt", kText, [](Entry& e) { e.crc = 0x12345678; }),
                     File("crc0.txt", kText, [](Entry& e) {
                       // The same wrong checksum on a stored entry (method 0), where nothing is
                       // inflated, so the check has to hold on that path as well.
                       e.crc = 1;
                       e.method = 0;
                     })},
                    {ZipResult::kDataMismatch, ZipResult::kDataMismatch},
                    {}},
        HostileCase{"UndecodableDeflate",
                    {File("bad.bin", kText, [](Entry& e) { e.payload = std::string("\xff\xfe\xfd garbage", 11); })},
                    {ZipResult::kBadData},
                    {}},
        HostileCase{"TruncatedDeflate",
                    {File("cut.bin", kText, [](Entry& e) { e.payload = testzip::RawDeflate(e.data).substr(0, 10); })},
                    {ZipResult::kBadData},
                    {}},
        HostileCase{"EncryptedWithoutPassword",
                    {File("secret.txt", kText, [](Entry& e) {
                       // Bit 0 of the ZIP flags marks an entry as encrypted. The test gives the
                       // archive no password, so the entry must end in kPassword and leave no
                       // file.
                       e.flags = 1;
                       e.method = 0;
                     })},
                    {ZipResult::kPassword},
                    {}},
        HostileCase{"DeclaredSizeSmallerThanData",
                    {File("more.txt", kText, [](Entry& e) { e.declaredSize = 10; }),
                     File("more0.txt", kText, [](Entry& e) {
                       // The stored counterpart of more.txt: 59 bytes of data are present where 10
                       // are declared, and nothing may remain on disk, not even the first 10.
                       e.declaredSize = 10;
                       e.method = 0;
                     })},
                    {ZipResult::kDataMismatch, ZipResult::kDataMismatch},
                    {}},
        HostileCase{"DeclaredSizeLargerThanData",
                    {File("less.txt", kText, [](Entry& e) { e.declaredSize = 1000; })},
                    {ZipResult::kDataMismatch},
                    {}},
        HostileCase{"UnknownMethod",
                    {File("bz.bin", kText, [](Entry& e) { e.method = 12; })},
                    {ZipResult::kBadData},
                    {}},
        HostileCase{"NameTooLong",
                    {File(std::string(300, 'n'), "long"), File(std::string(259, 'k'), "fits?")},
                    // 259 bytes is a valid entry name but longer than one file name may be
                    {ZipResult::kNameTooLong, ZipResult::kCannotOpen},
                    {}},
        HostileCase{"DataDescriptorsInEveryFormThatAgree",
                    {File("signed32", kText, WithDescriptor(true, false)),
                     File("plain32", kText, WithDescriptor(false, false)),
                     File("signed64", kText, WithDescriptor(true, true)),
                     File("plain64", kText, WithDescriptor(false, true)),
                     File("stored", kText, [](Entry& e) {
                       // The method is set before the descriptor is made, because the descriptor
                       // takes its compressed size from the entry's payload.
                       e.method = 0;
                       WithDescriptor(true, false)(e);
                     })},
                    {ZipResult::kOk, ZipResult::kOk, ZipResult::kOk, ZipResult::kOk, ZipResult::kOk},
                    {{"signed32", kText},
                     {"plain32", kText},
                     {"signed64", kText},
                     {"plain64", kText},
                     {"stored", kText}}},
        HostileCase{"DataDescriptorThatDisagreesWithTheDirectory",
                    {File("crc", kText, WithDescriptor(true, false, Lie::kCrc)),
                     File("compressed", kText, WithDescriptor(false, true, Lie::kCompressedSize)),
                     File("size", kText, WithDescriptor(true, true, Lie::kSize)),
                     File("stored-crc", kText, [](Entry& e) {
                       // Method first again, so that the compressed size in the descriptor fits
                       // the stored data and the checksum is the only thing that disagrees.
                       e.method = 0;
                       WithDescriptor(false, false, Lie::kCrc)(e);
                     }),
                     File("missing", kText, [](Entry& e) { e.flags = 8; }), File("after", "a")},
                    {ZipResult::kDataMismatch, ZipResult::kDataMismatch, ZipResult::kDataMismatch,
                     ZipResult::kDataMismatch, ZipResult::kDataMismatch, ZipResult::kOk},
                    {{"after", "a"}}},
        HostileCase{"SetIdAndWorldWritableBitsAreDropped",
                    {File("suid", "x", [](Entry& e) { e.externalAttributes = UnixAttributes(0106777); })},
                    {ZipResult::kOk},
                    {{"suid", "x"}}}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.label); });

// Here install exists before extraction, so that a test can plant links in it first and then see
// how the writer treats them.
class OutputFolderLinkTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    sandbox_ = home_.root() / "sandbox";
    fs::create_directories(sandbox_ / "outside");
    fs::create_directories(sandbox_ / "install");
  }
  // Rewrites a.zip and opens archive and folder afresh on each call, while install keeps its
  // contents, so one test can call it several times against the same planted link.
  ZipResult ExtractOne(const Entry& entry) {
    testsupport::WriteFile(sandbox_ / "a.zip", testzip::Build({entry}));
    ZipArchive zip = ZipArchive::OpenFile(sandbox_ / "a.zip");
    OutputFolder out = OutputFolder::Open(sandbox_ / "install");
    ZipEntry e;
    // ASSERT cannot be used in a function that returns a value. With this check passed, the result
    // returned below comes from Write alone.
    EXPECT_EQ(zip.GetEntry(0, e), ZipResult::kOk);
    return EntryWriter(zip, out).Write(0, e, e.name);
  }
  fs::path sandbox_;
};

// Tries the link as the parent of a file, as the parent of a folder that would have to be created,
// and as the folder entry itself. The link must also survive: a link in the middle of a path is
// refused, not replaced.
TEST_F(OutputFolderLinkTest, ALinkedFolderInsideIsNeverFollowedOut) {
  fs::create_directory_symlink(sandbox_ / "outside", sandbox_ / "install/lib");
  EXPECT_EQ(ExtractOne(File("lib/evil.so", "evil")), ZipResult::kCannotOpen);
  EXPECT_EQ(ExtractOne(File("lib/deeper/evil.so", "evil")), ZipResult::kCannotOpen);
  EXPECT_EQ(ExtractOne(File("lib/", "")), ZipResult::kCannotOpen);
  EXPECT_TRUE(fs::is_empty(sandbox_ / "outside"));
  EXPECT_TRUE(fs::is_symlink(sandbox_ / "install/lib"));
}

// The other half of the link rule: when the last part of the path is a link, the entry takes its
// place as a regular file. Writing through it would show up as "new" in outside/target.txt.
TEST_F(OutputFolderLinkTest, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
  testsupport::WriteFile(sandbox_ / "outside/target.txt", "original");
  fs::create_symlink(sandbox_ / "outside/target.txt", sandbox_ / "install/leaf.txt");
  EXPECT_EQ(ExtractOne(File("leaf.txt", "new")), ZipResult::kOk);
  EXPECT_FALSE(fs::is_symlink(sandbox_ / "install/leaf.txt"));
  EXPECT_EQ(testsupport::ReadFile(sandbox_ / "install/leaf.txt"), "new");
  EXPECT_EQ(testsupport::ReadFile(sandbox_ / "outside/target.txt"), "original");
}

TEST_F(OutputFolderLinkTest, TheProceduresFileOperationsStayInside) {
  testsupport::WriteFile(sandbox_ / "outside/victim.txt", "keep");
  fs::create_directory_symlink(sandbox_ / "outside", sandbox_ / "install/lib");
  OutputFolder out = OutputFolder::Open(sandbox_ / "install");
  // victim.txt does exist behind the link, so these refusals cannot be explained by a missing
  // file.
  EXPECT_FALSE(out.RemoveFile("lib/victim.txt"));
  EXPECT_FALSE(out.RegularFileSize("lib/victim.txt").has_value());
  EXPECT_FALSE(out.MoveToRoot("lib/victim.txt", "moved.del"));
  // Climbs out by name instead of through the link. The content check below shows that neither way
  // removed or moved the file.
  EXPECT_FALSE(out.RemoveFile("../outside/victim.txt"));
  EXPECT_EQ(testsupport::ReadFile(sandbox_ / "outside/victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(sandbox_ / "install/moved.del"));
}

// The umask is set so that the expected modes do not depend on the environment of the run. For
// suid, 0106777 is a regular file with setuid, setgid and 0777; it must come out as 0755. A umask
// does not clear setuid or setgid, so those have to be dropped by the extraction itself.
TEST(HostileArchiveModes, EntriesKeepAtMost0755) {
  testsupport::IsolatedHome home;
  ::umask(022);
  const fs::path root = home.root() / "install";
  testsupport::WriteFile(home.root() / "a.zip",
                         testzip::Build({File("suid", "x", [](Entry& e) { e.externalAttributes = UnixAttributes(0106777); }),
                                         File("prog", "x", [](Entry& e) { e.externalAttributes = UnixAttributes(0100775); }),
                                         File("ro", "x", [](Entry& e) { e.externalAttributes = UnixAttributes(0100444); }),
                                         File("dos-ro", "x", [](Entry& e) {
                                           // For an entry made by DOS the low byte holds DOS
                                           // attributes: 0x21 is archive (0x20) plus read-only
                                           // (0x01). There are no Unix mode bits here, so 0444 has
                                           // to come from the read-only bit.
                                           e.versionMadeBy = testzip::kMadeByDos;
                                           e.externalAttributes = 0x21;
                                         })}));
  ZipArchive zip = ZipArchive::OpenFile(home.root() / "a.zip");
  OutputFolder out = OutputFolder::Open(root);
  EntryWriter writer(zip, out);
  const std::map<std::string, mode_t> expected = {{"suid", 0755}, {"prog", 0755}, {"ro", 0444}, {"dos-ro", 0444}};
  for (int i = 0; i < 4; ++i) {
    ZipEntry e;
    ASSERT_EQ(zip.GetEntry(i, e), ZipResult::kOk);
    ASSERT_EQ(writer.Write(i, e, e.name), ZipResult::kOk);
    struct stat st {};
    ASSERT_EQ(::stat((root / e.name).c_str(), &st), 0);
    // The mask removes the file type but keeps setuid, setgid and sticky, so a leftover 06755
    // would not pass for 0755.
    EXPECT_EQ(st.st_mode & 07777, expected.at(e.name)) << e.name;
  }
}

}  // namespace
}  // namespace install
