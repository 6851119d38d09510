#include "install/extract/package_extraction.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

#include "install/extract/discard_name.h"
#include "install/extract/reboot_deletion.h"
#include "platform/pending_delete.h"
#include "platform/registry_file.h"
#include "tests/install/zip/zip_builder.h"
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
bool IsDiscardName(const std::string& name, int index) {
  return std::regex_match(name, std::regex("[12]\\.[0-9]{6}" + std::to_string(index) + "\\.del"));
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
    ExtractPackage(package_, installDir_, [&](int index, int count) {
      progress_.emplace_back(index, count);
      if (progress) progress(index, count);
    }, environment_);
  }

  fs::path installDir_, tempDir_, package_;
  ExtractionEnvironment environment_;
  std::vector<fs::path> scheduled_;
  std::vector<std::pair<int, int>> progress_;
};

TEST_F(PackageExtractionTest, ExtractsEveryEntryAndReportsEach) {
  Extract({Folder("sub/"), File("sub/a.txt", "alpha"), File("Brellix.exe", "program"), File("sub/deeper/b.txt", "beta")});
  EXPECT_EQ(ReadFile(installDir_ / "sub/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(installDir_ / "Brellix.exe"), "program");
  EXPECT_EQ(ReadFile(installDir_ / "sub/deeper/b.txt"), "beta");
  EXPECT_EQ(progress_, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
  EXPECT_TRUE(scheduled_.empty());
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"Brellix.exe", "sub"}));
}

TEST_F(PackageExtractionTest, NotAZipArchiveExtractsAndReportsNothing) {
  WriteFile(package_, std::string(4096, 'x'));
  Run();
  ExtractPackage(home_.root() / "missing.zip", installDir_, [&](int i, int n) { progress_.emplace_back(i, n); }, environment_);
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(fs::is_empty(installDir_));
}

TEST_F(PackageExtractionTest, EmptyResultsAreExtractedAgainByExactName) {
  // Between the passes (after the last entry's report) the files are marked; the second pass
  // must bring back only the empty ones, matched with case.
  Extract({File("Empty.txt", ""), File("EMPTY.txt", "full"), Folder("other/"), File("other/empty.dat", "")},
          [&](int index, int count) {
            if (index != count - 1) return;
            for (const char* name : {"Empty.txt", "EMPTY.txt", "other/empty.dat"}) {
              WriteFile(installDir_ / name, ReadFile(installDir_ / name) + "+marked");
            }
          });
  EXPECT_EQ(ReadFile(installDir_ / "Empty.txt"), "");
  EXPECT_EQ(ReadFile(installDir_ / "other/empty.dat"), "");
  EXPECT_EQ(ReadFile(installDir_ / "EMPTY.txt"), "full+marked");
  EXPECT_TRUE(fs::is_directory(installDir_ / "other"));
  EXPECT_EQ(progress_.size(), 4u);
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
  EXPECT_TRUE(IsDiscardName(scheduled_[0].filename().string(), 1)) << scheduled_[0];
  EXPECT_EQ(ReadFile(scheduled_[0] / "inner.txt"), "old content");
  EXPECT_EQ(Names(installDir_), (std::vector<std::string>{"bin", "readme.txt"}));
  EXPECT_EQ(registry.Values(platform::kPendingDeletesKey).size(), 1u);
}

// A folder that was moved aside is gone from the install folder: entries below its old name
// must not follow it to the temporary folder.
TEST_F(PackageExtractionTest, NothingIsWrittenIntoAFolderOnceItWasMovedAside) {
  Extract({File("lib/a.txt", "a"), File("lib", "now a file"), File("lib/b.txt", "b")});

  EXPECT_EQ(ReadFile(installDir_ / "lib"), "now a file");
  // "lib/b.txt" cannot be written under a file and goes through the (fruitless) replacement too.
  std::vector<fs::path> moved;
  for (const fs::path& path : scheduled_) {
    if (fs::exists(path)) moved.push_back(path);
  }
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(Names(moved[0]), (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(Names(tempDir_), (std::vector<std::string>{moved[0].filename().string()}));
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
  EXPECT_TRUE(IsDiscardName(discarded[0], 2)) << discarded[0];
  EXPECT_EQ(ReadFile(installDir_ / discarded[0] / "inner.txt"), "old");
  ASSERT_EQ(scheduled_.size(), 1u);
  EXPECT_EQ(scheduled_[0].parent_path(), tempDir_.parent_path());
  EXPECT_TRUE(fs::is_empty(tempDir_));
}

TEST_F(PackageExtractionTest, ARunningProgramIsReplaced) {
  fs::copy_file("/bin/sleep", installDir_ / "Brellix.exe");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl((installDir_ / "Brellix.exe").c_str(), "Brellix.exe", "30", nullptr);
    ::_exit(127);
  }
  ::usleep(100000);
  Extract({File("Brellix.exe", "the new program")});
  EXPECT_EQ(ReadFile(installDir_ / "Brellix.exe"), "the new program");
  // Still running, not merely an unreaped zombie.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the running copy keeps running";
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(PackageExtractionTest, FailedEntriesDoNotStopTheOthers) {
  Entry corrupt = File("corrupt.bin", "data that will not match its checksum");
  corrupt.crc = 0xDEADBEEF;
  WriteFile(installDir_ / "corrupt.bin", "previous version");
  Extract({corrupt, File("good.txt", "good")});
  EXPECT_EQ(ReadFile(installDir_ / "good.txt"), "good");
  EXPECT_FALSE(fs::exists(installDir_ / "corrupt.bin"));
  EXPECT_EQ(progress_.size(), 2u);
  for (const std::string& name : Names(installDir_)) EXPECT_FALSE(name.starts_with(".vtz-")) << "left over: " << name;
}

TEST_F(PackageExtractionTest, NothingIsWrittenMovedOrDeletedOutsideTheInstallFolder) {
  const fs::path outside = home_.root() / "outside";
  WriteFile(outside / "victim.txt", "keep me");
  fs::create_directory_symlink(outside, installDir_ / "lib");
  Extract({File("lib/victim.txt", "overwritten"), File("lib/new.so", "planted"), File("../../../outside/x", "x"),
           File("/etc/y", "y"), File("C:\\z", "z")});
  EXPECT_EQ(Names(outside), (std::vector<std::string>{"victim.txt"}));
  EXPECT_EQ(ReadFile(outside / "victim.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(installDir_ / "lib"));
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
}

}  // namespace
}  // namespace install
