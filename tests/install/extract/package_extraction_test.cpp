#include "install/extract/package_extraction.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <random>
#include <map>
#include <regex>
#include <thread>

#include "install/extract/discard_name.h"
#include "install/extract/entry_read_ahead.h"
#include "install/extract/reboot_deletion.h"
#include "zip/zip_archive.h"
#include "platform/pending_delete.h"
#include "platform/registry_file.h"
#include "tests/support/run_tool.h"
#include "tests/zip/tree_compare.h"
#include "tests/zip/zip_builder.h"
#include "tests/support/isolated_home.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using testzip::Entry;
using testsupport::ReadFile;
using testsupport::WriteFile;

Entry File(std::string name, std::string data) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

Entry Folder(std::string name) {
  Entry e = File(std::move(name), "");
  e.externalAttributes = testzip::UnixAttributes(040755);
  return e;
}

// Discard names end in the entry's index: "<1.xxxxxx or 2.000000><index>.del".
bool IsDiscardNameOf(const std::string& name, int index) {
  return std::regex_match(name, std::regex("[12]\\.[0-9]{6}" + std::to_string(index) + "\\.del"));
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Type and content of every path below `root`.
std::map<std::string, std::pair<char, std::string>> Tree(const fs::path& root) {
  std::map<std::string, std::pair<char, std::string>> tree;
  for (const auto& [path, state] : testzip::Snapshot(root)) tree[path] = {state.type, state.content};
  return tree;
}

class PackageExtractionTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    installDir_ = home_.dataHome() / "Corvandel/";
    tempDir_ = home_.root() / "private-tmp/";
    package_ = home_.root() / "Corvandel.zip";
    fs::create_directories(installDir_);
    fs::create_directories(tempDir_);
    environment_.tempFolder = tempDir_;
    // One flush of a shared disk says nothing about extraction; the job tests run it.
    environment_.flush = false;
    environment_.scheduleDeleteAtReboot = [this](const fs::path& path) {
      scheduled_.push_back(path);
      return true;
    };
  }

  void Extract(const std::vector<Entry>& entries, const ExtractionProgress& progress = {}) {
    WriteFile(package_, testzip::Build(entries));
    Run(progress);
  }
  void Run(const ExtractionProgress& progress = {}) {
    result_ = ExtractPackage(package_, installDir_, [&](int index, int count) {
      progress_.emplace_back(index, count);
      if (progress) progress(index, count);
    }, environment_);
  }

  // Where entry `index` is staged until the commit.
  fs::path Staged(int index) const { return installDir_ / StagingArea::kFolderName / StagingArea::StagedName(index); }

  fs::path installDir_, tempDir_, package_;
  ExtractionEnvironment environment_;
  std::vector<fs::path> scheduled_;
  std::vector<std::pair<int, int>> progress_;
  ExtractionResult result_;
};

TEST_F(PackageExtractionTest, ExtractsEveryEntryAndReportsEach) {
  Extract({Folder("sub/"), File("sub/a.txt", "alpha"), File("Brellix.exe", "program"), File("sub/deeper/b.txt", "beta")});
  EXPECT_EQ(ReadFile(installDir_ / "sub/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(installDir_ / "Brellix.exe"), "program");
  EXPECT_EQ(ReadFile(installDir_ / "sub/deeper/b.txt"), "beta");
  EXPECT_EQ(progress_, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
  EXPECT_TRUE(scheduled_.empty());
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"Brellix.exe", "sub"}));
  EXPECT_TRUE(result_.installed()) << result_.detail;
}

TEST_F(PackageExtractionTest, NotAZipArchiveExtractsAndReportsNothingAndIsUnreadable) {
  WriteFile(package_, std::string(4096, 'x'));
  Run();
  EXPECT_EQ(result_.problem, ExtractionProblem::kPackageUnreadable);
  const ExtractionResult missing = ExtractPackage(home_.root() / "missing.zip", installDir_,
                                                  [&](int i, int n) { progress_.emplace_back(i, n); }, environment_);
  EXPECT_EQ(missing.problem, ExtractionProblem::kPackageUnreadable);
  Extract({});
  EXPECT_EQ(result_.problem, ExtractionProblem::kPackageUnreadable) << "an archive with no entries installs nothing";
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(fs::is_empty(installDir_));
}

TEST_F(PackageExtractionTest, EmptyResultsAreExtractedAgainByExactName) {
  // Between the passes (after the last entry's report) the staged files are marked; the second
  // pass must bring back only the empty ones, matched with case.
  Extract({File("Empty.txt", ""), File("EMPTY.txt", "full"), Folder("other/"), File("other/empty.dat", "")},
          [&](int index, int count) {
            if (index != count - 1) return;
            for (const int staged : {0, 1, 3}) {
              const fs::path file = Staged(staged);
              WriteFile(file, ReadFile(file) + "+marked");
            }
          });
  EXPECT_EQ(ReadFile(installDir_ / "Empty.txt"), "");
  EXPECT_EQ(ReadFile(installDir_ / "other/empty.dat"), "");
  EXPECT_EQ(ReadFile(installDir_ / "EMPTY.txt"), "full+marked");
  EXPECT_TRUE(fs::is_directory(installDir_ / "other"));
  EXPECT_EQ(progress_.size(), 4u);
}

// The package is let go only once both passes are over; deleting it then changes nothing.
TEST_F(PackageExtractionTest, ThePackageIsLetGoAfterItsLastRead) {
  int calls = 0;
  environment_.packageRead = [&] {
    ++calls;
    EXPECT_EQ(ReadFile(Staged(1)), "") << "the second pass is over";
    EXPECT_EQ(progress_.size(), 2u);
    fs::remove(package_);
  };
  Extract({File("a.txt", "a"), File("empty.txt", "")}, [&](int index, int count) {
    if (index == count - 1) WriteFile(Staged(1), "marked between the passes");
  });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(result_.installed()) << result_.detail;
  EXPECT_EQ(ReadFile(installDir_ / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(package_));
}

TEST_F(PackageExtractionTest, AFolderInTheWayIsMovedToTheTemporaryFolderAndScheduled) {
  platform::RegistryFile registry(platform::RegistryFile::DefaultPath());
  auto schedule = DeleteAtRebootVia(registry);
  environment_.scheduleDeleteAtReboot = [&](const fs::path& path) {
    scheduled_.push_back(path);
    return schedule(path);
  };
  WriteFile(installDir_ / "bin/tool/inner.txt", "old content");
  Extract({File("readme.txt", "r"), File("bin/tool", "new tool")});

  EXPECT_EQ(ReadFile(installDir_ / "bin/tool"), "new tool");
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(scheduled_[0].parent_path(), tempDir_.parent_path());
  EXPECT_TRUE(IsDiscardNameOf(scheduled_[0].filename().string(), 1)) << scheduled_[0];
  EXPECT_EQ(ReadFile(scheduled_[0] / "inner.txt"), "old content");
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"bin", "readme.txt"}));
  EXPECT_EQ(registry.Values(platform::kPendingDeletesKey).size(), 1u);
}

// A package whose file stands where its own folder goes cannot be installed whole: the entry
// below the file is refused while staging, before anything is tried, and the earlier version's
// folder at that name stays as it was (nothing is moved aside, nothing scheduled).
TEST_F(PackageExtractionTest, APackageWithAFileWhereItsFolderGoesInstallsNothing) {
  WriteFile(installDir_ / "lib/old.txt", "an earlier version's folder");
  Extract({File("lib", "now a file"), File("lib/b.txt", "b")});

  EXPECT_EQ(result_.problem, ExtractionProblem::kEntryNotInstalled);
  EXPECT_EQ(ReadFile(installDir_ / "lib/old.txt"), "an earlier version's folder");
  EXPECT_EQ(Names(installDir_), std::vector<std::string>{"lib"});
  EXPECT_TRUE(scheduled_.empty());
  EXPECT_TRUE(fs::is_empty(tempDir_));
  ASSERT_EQ(result_.failedEntries.size(), 1u);
  EXPECT_EQ(result_.failedEntries[0].index, 1);
  EXPECT_EQ(result_.failedEntries[0].why, "its folder \"lib\" is a file of the package (entry 0 \"lib\")");
}

TEST_F(PackageExtractionTest, AcrossVolumesTheReplacedFileKeepsItsFirstDiscardName) {
  environment_.moveToTempFolder = [](const fs::path&, const fs::path&) {
    errno = EXDEV;  // what rename(2) says between two file systems
    return false;
  };
  WriteFile(installDir_ / "lib/core.so/inner.txt", "old");
  Extract({File("a.txt", "a"), File("b.txt", "b"), File("lib/core.so", "new library")});

  EXPECT_EQ(ReadFile(installDir_ / "lib/core.so"), "new library");
  std::vector<std::string> discarded;
  for (const std::string& name : Names(installDir_)) {
    if (name.ends_with(".del")) discarded.push_back(name);
  }
  ASSERT_EQ(discarded.size(), 1u);
  EXPECT_TRUE(IsDiscardNameOf(discarded[0], 2)) << discarded[0];
  EXPECT_EQ(ReadFile(installDir_ / discarded[0] / "inner.txt"), "old");
  // It waits for the restart where it is (the name in the temporary folder was scheduled first,
  // before the move that failed, and never came to be).
  EXPECT_EQ(scheduled_.back(), installDir_ / discarded[0]);
  EXPECT_TRUE(fs::is_empty(tempDir_));
  EXPECT_TRUE(result_.installed()) << result_.detail;
}

// Without a temporary folder nothing is ever moved to (or scheduled in) the root of the system.
TEST_F(PackageExtractionTest, WithoutATemporaryFolderTheReplacedFileWaitsInTheInstallFolder) {
  environment_.tempFolder.clear();
  environment_.moveToTempFolder = [](const fs::path& from, const fs::path& to) {
    ADD_FAILURE() << "moved " << from << " to " << to;
    return false;
  };
  WriteFile(installDir_ / "data/inner.txt", "old");
  Extract({File("data", "now a file")});
  EXPECT_EQ(ReadFile(installDir_ / "data"), "now a file");
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(scheduled_[0].parent_path(), installDir_.parent_path());
  EXPECT_TRUE(IsDiscardNameOf(scheduled_[0].filename().string(), 0)) << scheduled_[0];
  EXPECT_EQ(ReadFile(scheduled_[0] / "inner.txt"), "old");
}

TEST_F(PackageExtractionTest, ARunningProgramIsReplaced) {
  fs::copy_file("/bin/sleep", installDir_ / "Brellix.exe");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl((installDir_ / "Brellix.exe").c_str(), "Brellix.exe", "30", nullptr);
    ::_exit(127);
  }
  // Replaced only once it runs: until then the exec could still pick up the new file.
  const auto running = [exe = "/proc/" + std::to_string(pid) + "/exe",
                        program = fs::canonical(installDir_ / "Brellix.exe")] {
    std::error_code error;
    return fs::read_symlink(exe, error) == program;
  };
  for (int i = 0; i < 1000 && !running(); ++i) ::usleep(10000);
  ASSERT_TRUE(running()) << "the program never started";
  Extract({File("Brellix.exe", "the new program")});
  EXPECT_EQ(ReadFile(installDir_ / "Brellix.exe"), "the new program");
  // Still running, not merely an unreaped zombie.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the running copy keeps running";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A failed entry leaves the previous installation as it was, the other entries' files included,
// and is named in the result; the others are still staged and checked, so that every failure is
// reported.
TEST_F(PackageExtractionTest, AFailedEntryKeepsThePreviousInstallationAndIsReported) {
  Entry corrupt = File("corrupt.bin", "data that will not match its checksum");
  corrupt.crc = 0xDEADBEEF;
  Entry small = File("small.txt", "short and corrupt");
  small.crc = 0x12345678;
  WriteFile(installDir_ / "corrupt.bin", "previous version");
  WriteFile(installDir_ / "good.txt", "previous good");
  Extract({corrupt, File("good.txt", "good"), small});
  EXPECT_EQ(ReadFile(installDir_ / "good.txt"), "previous good");
  EXPECT_EQ(ReadFile(installDir_ / "corrupt.bin"), "previous version");
  EXPECT_TRUE(scheduled_.empty()) << "nothing was in the way";
  EXPECT_EQ(progress_.size(), 3u);
  // Nothing staged may be left.
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"corrupt.bin", "good.txt"}));
  EXPECT_EQ(result_.problem, ExtractionProblem::kEntryNotInstalled);
  ASSERT_EQ(result_.failedEntries.size(), 2u);
  EXPECT_EQ(result_.failedEntries[0].index, 0);
  EXPECT_EQ(result_.failedEntries[0].name, "corrupt.bin");
  EXPECT_EQ(result_.failedEntries[1].name, "small.txt");
  EXPECT_NE(result_.detail.find("corrupt.bin"), std::string::npos) << result_.detail;
}

TEST_F(PackageExtractionTest, NothingIsWrittenMovedOrDeletedOutsideTheInstallFolder) {
  const fs::path outside = home_.root() / "outside";
  WriteFile(outside / "victim.txt", "keep me");
  fs::create_directory_symlink(outside, installDir_ / "lib");
  // The made-safe names come first: the commit makes their folders and places them, then meets
  // the link, and takes all of it back.
  Extract({File("../../../outside/x", "x"), File("/etc/y", "y"), File("C:\\z", "z"),
           File("lib/victim.txt", "overwritten"), File("lib/new.so", "planted")});
  EXPECT_EQ(Names(outside), (std::vector<std::string>{"victim.txt"}));
  EXPECT_EQ(ReadFile(outside / "victim.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(installDir_ / "lib"));
  // The link stands where the commit would make a folder: the package is not installed.
  EXPECT_EQ(result_.problem, ExtractionProblem::kEntryNotInstalled);
  EXPECT_EQ(Names(installDir_), std::vector<std::string>{"lib"});
  // Without the link, the made-safe names land inside.
  fs::remove(installDir_ / "lib");
  Run();
  EXPECT_TRUE(result_.installed()) << result_.detail;
  EXPECT_EQ(ReadFile(installDir_ / "outside/x"), "x");
  EXPECT_EQ(ReadFile(installDir_ / "etc/y"), "y");
  EXPECT_EQ(ReadFile(installDir_ / "z"), "z");
  EXPECT_EQ(Names(home_.root()), (std::vector<std::string>{"Corvandel.zip", "home", "outside", "private-tmp", "run", "tmp"}));
}

TEST(DiscardNames, RandomDecimalThenIndexThenDel) {
  const std::string a = DiscardName("/inst/", 12);
  const std::string b = DiscardName("/inst/", 12);
  EXPECT_TRUE(std::regex_match(a, std::regex("/inst/[12]\\.[0-9]{6}12\\.del"))) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(IsDiscardName(fs::path(a).filename().string()));
  for (const char* other : {"1.23456712.del", "Brellix.exe", "1.234567.del", "x.2345670.del", "1.2345670.del.txt",
                            ".vtz-0123456789abcdef.part", "2.0000001.DEL"}) {
    EXPECT_EQ(IsDiscardName(other), std::string(other) == "1.23456712.del") << other;
  }
}

}  // namespace
}  // namespace install

namespace install {
namespace {

std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Windows archivers store a code-page name and the true name in a Unicode Path block; the block
// counts only while it still belongs to the stored name.
TEST_F(PackageExtractionTest, AUnicodePathNameIsUsedWhenItMatchesTheStoredName) {
  Entry matching = File("caf\xe9.txt", "unicode");  // "café" in code page 1252: not UTF-8
  matching.centralExtra = testzip::UnicodePathExtra("café.txt", Crc(matching.name));
  Entry stale = File("old\xe9.txt", "stale");
  stale.centralExtra = testzip::UnicodePathExtra("renamed.txt", Crc("something else"));
  Extract({matching, stale});
  EXPECT_TRUE(result_.installed()) << result_.detail;
  EXPECT_EQ(ReadFile(installDir_ / "café.txt"), "unicode");
  EXPECT_EQ(ReadFile(installDir_ / "old\xef\xbf\xbd.txt"), "stale") << "the stored name, decoded";
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"café.txt", "old\xef\xbf\xbd.txt"}));
}

struct CollisionCase {
  const char* name;
  std::vector<Entry> entries;
  bool installed;
  std::vector<int> failed;  // indexes
  std::string path;         // what must hold
  std::string content;
};

// Stored names that differ but decode to one path would silently overwrite each other: the later
// one is a failed entry, and nothing of the package is installed. The same stored name twice is an update (the later
// wins), and folders that meet are one folder.
TEST_F(PackageExtractionTest, DifferentStoredNamesForOnePathFailTheLaterEntry) {
  const CollisionCase cases[] = {
      {"two ill-formed bytes both read as U+FFFD", {File("a\xff.txt", "first"), File("a\xfe.txt", "second")}, false,
       {1}, "a\xef\xbf\xbd.txt", "first"},
      {"a code-page trail byte 0x5C read as a separator",
       {File("\x95\x5c/x.txt", "first"), File("\x96\x5c/x.txt", "second")}, false, {1}, "\xef\xbf\xbd/x.txt", "first"},
      {"backslash and slash", {File("dir/file", "first"), File("dir\\file", "second")}, false, {1}, "dir/file", "first"},
      {"the same stored name twice: the later wins", {File("same.txt", "first"), File("same.txt", "second")}, true, {},
       "same.txt", "second"},
      {"two folders meet", {Folder("sub/"), Folder("sub\\"), File("sub/x", "x")}, true, {}, "sub/x", "x"},
  };
  for (const CollisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(installDir_);
    Extract(c.entries);
    EXPECT_EQ(result_.installed(), c.installed) << result_.detail;
    std::vector<int> failed;
    for (const FailedEntry& entry : result_.failedEntries) failed.push_back(entry.index);
    EXPECT_EQ(failed, c.failed);
    if (c.installed) {
      EXPECT_EQ(ReadFile(installDir_ / c.path), c.content);
    } else {
      EXPECT_TRUE(fs::is_empty(installDir_));
    }
  }
}

struct FileFolderCase {
  const char* name;
  std::vector<Entry> entries;
  int failed;          // the one entry refused
  const char* reason;  // part of its reason
};

// A file and a folder of the package at one path: whichever comes second is refused, its reason
// naming the other entry; the package is not installed, and nothing is moved aside.
TEST_F(PackageExtractionTest, AFileAndAFolderAtOnePathRefuseTheLaterWithItsReason) {
  const FileFolderCase cases[] = {
      {"file, then folder", {File("a/b", "file"), Folder("a/b/"), File("x", "x")}, 1,
       "a file of the package has its path (entry 0 \"a/b\")"},
      {"folder, then file", {Folder("a/b/"), File("a/b/c", "c"), File("a/b", "file")}, 2,
       "a folder of the package has its path (entry 0 \"a/b/\")"},
      {"a file inside, then a file at its folder", {File("a/b/c", "c"), File("a/b", "file")}, 1,
       "a folder of the package has its path (entry 0 \"a/b/c\" lies in it)"},
      {"one stored name as a folder, then as a file",
       {Folder("lib"), File("lib/a.txt", "a"), File("lib", "file")},
       2, "a folder of the package has its path (entry 0 \"lib\")"},
      {"a file, then a file inside it", {File("a\\b", "file"), File("a/b/c/d", "d")}, 1,
       "its folder \"a/b\" is a file of the package (entry 0 \"a\\b\")"},
  };
  for (const FileFolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(installDir_);
    scheduled_.clear();
    Extract(c.entries);
    EXPECT_EQ(result_.problem, ExtractionProblem::kEntryNotInstalled);
    ASSERT_EQ(result_.failedEntries.size(), 1u) << result_.detail;
    EXPECT_EQ(result_.failedEntries[0].index, c.failed);
    EXPECT_NE(result_.failedEntries[0].why.find(c.reason), std::string::npos) << result_.failedEntries[0].why;
    EXPECT_NE(result_.detail.find(c.reason), std::string::npos) << result_.detail;
    EXPECT_TRUE(fs::is_empty(installDir_));
    EXPECT_TRUE(scheduled_.empty()) << "nothing of the package may be moved aside";
  }
}

// Small entries are decoded whole ahead of the writer and large ones into temporary files: both
// are damaged when their data descriptor disagrees with the central directory, and the package
// is not installed.
TEST_F(PackageExtractionTest, ADataDescriptorThatDisagreesMakesTheEntryDamaged) {
  const auto lyingDescriptor = [](Entry& e) {
    e.descriptor =
        testzip::Descriptor(testzip::Crc32(e.data), testzip::Payload(e).size(), e.data.size() + 1, true, false);
  };
  Entry small = File("small.txt", "small and streamed");
  lyingDescriptor(small);
  Entry large = File("large.bin", std::string(EntryReadAhead::kWholeLimit + 4096, 'L'));
  lyingDescriptor(large);
  Entry good = File("good.bin", std::string(EntryReadAhead::kWholeLimit + 4096, 'G'));
  good.descriptor = testzip::Descriptor(testzip::Crc32(good.data), testzip::Payload(good).size(), good.data.size(),
                                        false, true);
  Extract({small, large, good});
  ASSERT_EQ(result_.failedEntries.size(), 2u) << result_.detail;
  EXPECT_EQ(result_.failedEntries[0].name, "small.txt");
  EXPECT_EQ(result_.failedEntries[1].name, "large.bin");
  EXPECT_NE(result_.failedEntries[1].why.find("data descriptor"), std::string::npos) << result_.failedEntries[1].why;
  EXPECT_TRUE(fs::is_empty(installDir_));
}

// Folder entries keep their stored times, set once nothing more is written into them.
TEST_F(PackageExtractionTest, FoldersKeepTheirStoredTimes) {
  Entry sub = Folder("sub/");
  sub.localExtra = testzip::UtExtra(1500000000, 1500000100);
  Entry deeper = Folder("sub/deeper/");
  deeper.centralExtra = testzip::NtfsExtra(133000000001234567ULL, 0, 0);
  Entry dos = Folder("dos/");
  dos.versionMadeBy = testzip::kMadeByDos;
  dos.externalAttributes = 0x10;
  setenv("TZ", "UTC", 1);
  tzset();
  Extract({sub, deeper, dos, File("sub/a.txt", "a"), File("sub/deeper/b.txt", "b"), File("dos/c.txt", "c"),
           File("sub/implied/d.txt", "d")});
  unsetenv("TZ");
  tzset();
  ASSERT_TRUE(result_.installed()) << result_.detail;
  struct stat st {};
  ASSERT_EQ(::stat((installDir_ / "sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
  EXPECT_EQ(st.st_atim.tv_sec, 1500000100);
  ASSERT_EQ(::stat((installDir_ / "sub/deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 13300000000 - 11644473600);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
  ASSERT_EQ(::stat((installDir_ / "dos").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1710428966);  // 2024-03-14 15:09:26, read as UTC
}

// Sizes are 64-bit throughout: one entry above 2 GiB (zeros, deflated by Python's zipfile into
// a ZIP64 archive of a few MB) is extracted and checked like any other.
TEST_F(PackageExtractionTest, AnEntryOfMoreThan2GiBIsExtracted) {
  constexpr std::uint64_t kBig = (std::uint64_t{2} << 30) + (std::uint64_t{16} << 20);
  ASSERT_EQ(testsupport::RunPython("import zipfile\n"
                                   "with zipfile.ZipFile('" + package_.string() + "', 'w', zipfile.ZIP_DEFLATED,"
                                   " compresslevel=1) as z:\n"
                                   "    with z.open('big.bin', 'w', force_zip64=True) as f:\n"
                                   "        chunk = bytes(1 << 24)\n"
                                   "        for i in range(" + std::to_string(kBig >> 24) + "): f.write(chunk)\n"
                                   "    z.writestr('after.txt', 'after')\n",
                                   home_.root()).exitCode,
            0);
  {
    zip::ZipArchive archive = zip::ZipArchive::OpenFile(package_);
    zip::ZipEntry entry;
    zip::ZipEntryInfo info;
    ASSERT_EQ(archive.GetEntry(0, entry), zip::ZipResult::kOk);
    ASSERT_EQ(archive.GetEntryInfo(0, info), zip::ZipResult::kOk);
    EXPECT_EQ(entry.uncompressedSize, INT32_MAX) << "the 32-bit record shows the most it can hold";
    EXPECT_EQ(info.uncompressedSize, kBig);
  }
  Run();
  EXPECT_TRUE(result_.installed()) << result_.detail;
  EXPECT_EQ(fs::file_size(installDir_ / "big.bin"), kBig);
  EXPECT_EQ(ReadFile(installDir_ / "after.txt"), "after");
  fs::remove(installDir_ / "big.bin");
}

// An archive that declares more than the disk can hold is refused before anything is written.
TEST_F(PackageExtractionTest, DeclaredSizesBeyondTheFreeSpaceAreRefusedBeforeTheFirstWrite) {
  Entry huge = File("huge.bin", "small in truth");
  huge.declaredSize = std::uint64_t{1} << 60;
  WriteFile(package_, testzip::Build({File("first.txt", "first"), huge}, /*zip64=*/true));
  Run();
  EXPECT_EQ(result_.problem, ExtractionProblem::kNotEnoughSpace);
  EXPECT_NE(result_.detail.find("free"), std::string::npos) << result_.detail;
  EXPECT_TRUE(fs::is_empty(installDir_));
  EXPECT_TRUE(progress_.empty());
}

// Temporary files a killed run left behind go from every folder the next run writes into; other
// hidden files, and folders it does not write, are not its business.
TEST_F(PackageExtractionTest, LeftoverTemporaryFilesGoFromTheFoldersItWrites) {
  WriteFile(installDir_ / ".vtz-0123456789abcdef.part", "torn");
  WriteFile(installDir_ / "sub/.vtz-fedcba9876543210.part", "torn");
  WriteFile(installDir_ / "sub/.vtz-mine.part", "not ours");
  WriteFile(installDir_ / "untouched/.vtz-00000000000000aa.part", "elsewhere");
  Extract({File("a.txt", "a"), File("sub/b.txt", "b")});
  EXPECT_TRUE(result_.installed()) << result_.detail;
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"a.txt", "sub", "untouched"}));
  EXPECT_EQ(Names(installDir_ / "sub"), (std::vector<std::string>{".vtz-mine.part", "b.txt"}));
  EXPECT_EQ(Names(installDir_ / "untouched"), (std::vector<std::string>{".vtz-00000000000000aa.part"}));
}

// A write that fails (here: a file size limit, as a full disk would) leaves the previous
// installation as it was, and the job is told.
TEST_F(PackageExtractionTest, AFailedWriteKeepsThePreviousInstallation) {
  WriteFile(installDir_ / "lib/core.so", "previous library");
  WriteFile(installDir_ / "small.txt", "previous small");
  WriteFile(package_, testzip::Build({File("lib/core.so", std::string(1 << 20, 'n')), File("small.txt", "new small"),
                                      File("fresh.bin", std::string(200000, 'f'))}));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing
    const struct rlimit limit = {65536, 65536};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const ExtractionResult result = ExtractPackage(package_, installDir_, {}, environment_);
    int code = result.problem == ExtractionProblem::kEntryNotInstalled ? 0 : 10;
    if (result.failedEntries.size() != 2) code += 1;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the two large entries fail";
  EXPECT_EQ(ReadFile(installDir_ / "lib/core.so"), "previous library");
  EXPECT_EQ(ReadFile(installDir_ / "small.txt"), "previous small");
  EXPECT_FALSE(fs::exists(installDir_ / "fresh.bin"));
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"lib", "small.txt"}));
  EXPECT_EQ(Names(installDir_ / "lib"), (std::vector<std::string>{"core.so"}));
}

// A run killed at any moment, then a complete run: exactly the package's files, as unzip
// extracts them, and nothing else (no torn file, no temporary file).
TEST_F(PackageExtractionTest, AKilledRunFollowedByACompleteRunLeavesExactlyThePackage) {
  ASSERT_EQ(testsupport::RunPython("import random, zipfile\n"
                                   "r = random.Random(5)\n"
                                   "with zipfile.ZipFile('" + package_.string() + "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    for i in range(2000):\n"
                                   "        size = 70000 if i % 50 == 0 else r.choice([0, 10, 200, 1500, 5000])\n"
                                   "        data = bytes(r.getrandbits(8) for _ in range(64)) * (size // 64 + 1)\n"
                                   "        z.writestr('d%02d/f%04d.bin' % (i % 37, i), data[:size])\n",
                                   home_.root()).exitCode,
            0);
  const fs::path reference = home_.root() / "unzipped";
  fs::create_directories(reference);
  ASSERT_EQ(testsupport::RunTool({"unzip", "-q", package_.string(), "-d", reference.string()}, home_.root()).exitCode,
            0);
  const auto expected = Tree(reference);

  // The child tells through a pipe when it has reached a chosen entry; the kill follows after
  // a short random delay, so it lands inside a write as often as between two. A kill that comes
  // too late (the run already done) does not count, and another run is tried.
  std::mt19937 random(std::random_device{}());
  int killedMidway = 0;
  for (int attempt = 0; attempt < 20 && killedMidway < 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    fs::remove_all(installDir_);
    const int target = std::uniform_int_distribution<int>(50, 1800)(random);
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random));
    int reached[2];
    ASSERT_EQ(::pipe(reached), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(reached[0]);
      ExtractPackage(
          package_, installDir_,
          [&](int index, int) {
            if (index == target && ::write(reached[1], "r", 1) != 1) ::_exit(3);
          },
          environment_);
      ::_exit(0);
    }
    ::close(reached[1]);
    char byte = 0;
    const bool reachedTarget = ::read(reached[0], &byte, 1) == 1;
    ::close(reached[0]);
    if (reachedTarget) std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(reachedTarget) << "the child never reached entry " << target;
    if (WIFSIGNALED(status)) ++killedMidway;

    const ExtractionResult second = ExtractPackage(package_, installDir_, {}, environment_);
    EXPECT_TRUE(second.installed()) << second.detail;
    const auto actual = Tree(installDir_);
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [path, state] : actual) {
      const auto it = expected.find(path);
      if (it == expected.end()) {
        ADD_FAILURE() << "not in the package: " << path;
      } else if (it->second != state) {
        ADD_FAILURE() << "differs from unzip's: " << path;
      }
    }
  }
  EXPECT_EQ(killedMidway, 5) << "runs must really be killed midway";
}

// At the next start only what extraction scheduled goes: discard names in the temporary folder
// and in the registered install folder. Anything else the list names is dropped untouched.
TEST_F(PackageExtractionTest, AtTheNextStartOnlyScheduledDiscardNamesAreDeleted) {
  platform::RegistryFile registry(platform::RegistryFile::DefaultPath());
  const auto scheduleInEarlierBoot = [&](const fs::path& path) {
    std::string hex;
    for (const char c : path.string()) {
      static constexpr char kHex[] = "0123456789abcdef";
      hex.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
      hex.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
    }
    ASSERT_TRUE(registry.WriteString(platform::kPendingDeletesKey, hex, "an-earlier-boot"));
  };
  const fs::path inTemp = tempDir_ / "1.2345673.del";
  const fs::path inInstall = installDir_ / "1.5000009.del";
  const fs::path foreignName = installDir_ / "Brellix.exe";
  const fs::path foreignFolder = home_.root() / "documents" / "1.2345673.del";
  for (const fs::path& path : {inTemp, inInstall, foreignName, foreignFolder}) {
    WriteFile(path, "content");
    scheduleInEarlierBoot(path);
  }
  RunScheduledDeletions(registry, tempDir_, {installDir_});
  EXPECT_FALSE(fs::exists(inTemp));
  EXPECT_FALSE(fs::exists(inInstall));
  EXPECT_EQ(ReadFile(foreignName), "content");
  EXPECT_EQ(ReadFile(foreignFolder), "content");
  EXPECT_TRUE(registry.Values(platform::kPendingDeletesKey).empty());

  // Without a temporary folder, nothing in it (or in "/") is in scope.
  scheduleInEarlierBoot(foreignFolder);
  RunScheduledDeletions(registry, "", {});
  EXPECT_EQ(ReadFile(foreignFolder), "content");
}

}  // namespace
}  // namespace install
