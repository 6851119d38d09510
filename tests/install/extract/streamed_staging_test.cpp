// A package extracted while it arrives: what streaming stages, what it leaves to the central
// directory, and that the installation it ends in is the one extraction from the whole file makes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "install/extract/package_extraction.h"
#include "install/extract/streamed_staging.h"
#include "net/download_taps.h"
#include "net/package_download.h"
#include "product/install_context.h"
#include "platform/unique_fd.h"
#include "tests/support/https/fault_server.h"
#include "tests/support/https/test_certificates.h"
#include "tests/support/isolated_home.h"
#include "tests/zip/tree_compare.h"
#include "tests/zip/zip_builder.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using testzip::Entry;

Entry File(std::string name, std::string data, std::uint16_t method = 8) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = method;
  return e;
}

Entry Folder(std::string name) {
  Entry e = File(std::move(name), "", 0);
  e.externalAttributes = testzip::UnixAttributes(040755);
  return e;
}

// Bytes that deflate hardly shrinks, so that the package is as large as what it holds.
std::string Filler(std::size_t size, char seed) {
  std::mt19937 random(static_cast<unsigned>(seed));
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  return data;
}

// A product with folders, stored and deflated files, an executable, an empty file and one file
// of several pieces.
std::vector<Entry> Product() {
  Entry tool = File("bin/tool", "#!/bin/sh\necho tool\n");
  tool.externalAttributes = testzip::UnixAttributes(0100755);
  return {Folder("bin/"), tool, File("readme.txt", "read me", 0), File("empty.txt", ""),
          File("data/big.bin", Filler(3u << 20, 'a')), File("data/small.bin", Filler(4000, 'k'), 0),
          File("Brellix.exe", "the program")};
}

// The tree below `root`; the times of "data", which no entry of its own describes, are those of
// its making.
std::map<std::string, testzip::PathState> Installed(const fs::path& root) {
  std::map<std::string, testzip::PathState> tree = testzip::Snapshot(root);
  if (auto it = tree.find("data"); it != tree.end()) it->second.mtime = it->second.atime = 0;
  return tree;
}

class StreamedStagingTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    installDir_ = home_.dataHome() / "Corvandel/";
    plainDir_ = home_.dataHome() / "Plain/";
    package_ = home_.root() / "Corvandel.zip";
    fs::create_directories(installDir_);
    fs::create_directories(plainDir_);
    environment_.flush = false;
    environment_.tempFolder = home_.root() / "tmp";
    fs::create_directories(environment_.tempFolder);
  }

  // Writes `bytes` as a download does, in pieces, telling `staging` of each once it is in the
  // file; `attempts` > 1 starts the file over that often. The staging is finished with the file
  // at `package_`: whether what it staged can be used.
  bool Download(StreamedStaging& staging, const std::string& bytes, int attempts = 1) {
    platform::UniqueFd file(::open(package_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    EXPECT_TRUE(file.valid());
    for (int attempt = 0; attempt < attempts; ++attempt) {
      EXPECT_EQ(::ftruncate(file.get(), 0), 0);
      staging.Begin(file.get(), 0);
      for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::size_t n = std::min(kPiece, bytes.size() - at);
        EXPECT_EQ(::pwrite(file.get(), bytes.data() + at, n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
        staging.Take({reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, n});
      }
    }
    return staging.Finish(package_);
  }

  // The installation streaming ends in, beside the one made from the whole file; both trees and
  // results are compared by the caller.
  // Into fresh folders. As the job does, what cannot be used goes before the extraction.
  void InstallBoth(const std::string& bytes, int attempts = 1) {
    for (const fs::path& folder : {installDir_, plainDir_}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    auto staging = std::make_unique<StreamedStaging>(installDir_);
    ASSERT_TRUE(staging->IsOpen());
    streamedCount_ = 0;
    if (Download(*staging, bytes, attempts)) {
      streamedCount_ = staging->WaitUntilDecoded();
    } else {
      staging.reset();
    }
    plain_ = ExtractPackage(package_, plainDir_, {}, environment_);
    // Then from what was streamed, the package's bytes freed as its entries are taken and the
    // package deleted once read, as the job does.
    ExtractionEnvironment environment = environment_;
    environment.streamed = staging.get();
    environment.packageDeleted = true;
    environment.packageRead = [this] { fs::remove(package_); };
    result_ = ExtractPackage(package_, installDir_, {}, environment);
    staging.reset();
  }

  static constexpr std::size_t kPiece = 16 * 1024 + 3;  // pieces that split headers and data anywhere

  fs::path installDir_, plainDir_, package_;
  ExtractionEnvironment environment_;
  std::size_t streamedCount_ = 0;
  ExtractionResult result_, plain_;
};

// Each archive installs as extraction from the whole file installs it (contents, kinds, modes,
// times), with as many entries streamed as can be delimited by their local headers.
TEST_F(StreamedStagingTest, InstallsWhatTheWholeFileInstalls) {
  // A streaming writer's entry: data/big.bin, then bin/tool.
  const auto withDescriptor = [](std::vector<Entry> entries, std::size_t index) {
    Entry& e = entries[index];
    e.descriptor = testzip::Descriptor(testzip::Crc32(e.data), testzip::Payload(e).size(), e.data.size(), true, false);
    return entries;
  };
  const std::vector<Entry> descriptorInMiddle = withDescriptor(Product(), 4);
  const std::vector<Entry> descriptorFirst = withDescriptor(Product(), 1);
  // Streaming gives each file its local header's times and no permission to run; the central
  // directory has the last word.
  const auto withTimes = [](bool central) {
    std::vector<Entry> entries = Product();
    for (Entry& e : entries) (central ? e.centralExtra : e.localExtra) = testzip::UtExtra(1600000000, 1700000000);
    return entries;
  };
  std::vector<Entry> private_ = Product();
  private_[2].externalAttributes = testzip::UnixAttributes(0100600);
  private_[6].externalAttributes = testzip::UnixAttributes(0100700);
  const struct {
    const char* what;
    std::string bytes;
    std::size_t streamed;  // files staged while arriving (not the empty one: it has no data to stage)
  } cases[] = {
      {"plain", testzip::Build(Product()), 5},
      {"zip64", testzip::Build(Product(), true), 5},
      {"a data descriptor waits with all after it", testzip::Build(descriptorInMiddle), 2},
      {"a data descriptor on the first file", testzip::Build(descriptorFirst), 0},
      {"times in the local headers", testzip::Build(withTimes(false)), 5},
      {"times in the central directory alone", testzip::Build(withTimes(true)), 5},
      {"files only their owner may read, or run", testzip::Build(private_), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallBoth(c.bytes);
    EXPECT_EQ(streamedCount_, c.streamed);
    ASSERT_TRUE(result_.installed()) << result_.detail;
    ASSERT_TRUE(plain_.installed()) << plain_.detail;
    EXPECT_EQ(Installed(installDir_), Installed(plainDir_));
    EXPECT_EQ(testsupport::ReadFile(installDir_ / "data/big.bin"), Filler(3u << 20, 'a'));
    EXPECT_EQ(fs::status(installDir_ / "bin/tool").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_FALSE(fs::exists(installDir_ / StagingArea::kFolderName));
  }
}

// Whatever was streamed is dropped when the file is not the one sequence of writes it followed:
// the installation is then made from the complete file alone.
TEST_F(StreamedStagingTest, DropsWhatItStagedWhenTheFileWasNotFollowed) {
  const std::string bytes = testzip::Build(Product());
  InstallBoth(bytes, 2);
  EXPECT_EQ(streamedCount_, 0u);
  ASSERT_TRUE(result_.installed()) << result_.detail;
  EXPECT_EQ(Installed(installDir_), Installed(plainDir_));

  // Another file put at the package's name after the download.
  fs::remove_all(installDir_);
  fs::create_directories(installDir_);
  StreamedStaging staging(installDir_);
  platform::UniqueFd file(::open((home_.root() / "other.zip").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  staging.Begin(file.get(), 0);
  ASSERT_EQ(::pwrite(file.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  staging.Take({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_FALSE(staging.Finish(package_));
  EXPECT_EQ(staging.WaitUntilDecoded(), 0u);
  EXPECT_TRUE(fs::is_empty(installDir_ / StagingArea::kFolderName));
}

// An entry the central directory describes otherwise than its local header, or whose data fails,
// fails the installation as it does without streaming, and nothing of the package is left.
TEST_F(StreamedStagingTest, AnEntryThatDisagreesFailsAsWithoutStreaming) {
  std::vector<Entry> renamed = Product();
  renamed[2].localName = "elsewhere.txt";
  std::vector<Entry> damaged = Product();
  damaged[5].crc = 0x12345678;  // the stored CRC-32 does not fit the data
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"a local header naming another file", testzip::Build(renamed)},
               {"data that fails its CRC-32", testzip::Build(damaged)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallBoth(c.bytes);
    EXPECT_FALSE(result_.installed());
    EXPECT_FALSE(plain_.installed());
    EXPECT_EQ(result_.detail, plain_.detail);
    EXPECT_TRUE(fs::is_empty(installDir_));
  }
}

// A package that is not extracted (its signature refused) leaves nothing but its install folder.
TEST_F(StreamedStagingTest, WhatWasStagedGoesWhenItIsNotExtracted) {
  {
    StreamedStaging staging(installDir_);
    ASSERT_TRUE(Download(staging, testzip::Build(Product())));
    EXPECT_EQ(staging.WaitUntilDecoded(), 5u);
    EXPECT_FALSE(fs::is_empty(installDir_ / StagingArea::kFolderName));
  }
  EXPECT_TRUE(fs::is_empty(installDir_));
  {
    // A download that fails half-way.
    StreamedStaging staging(installDir_);
    const std::string bytes = testzip::Build(Product());
    platform::UniqueFd file(::open(package_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    staging.Begin(file.get(), 0);
    ASSERT_EQ(::pwrite(file.get(), bytes.data(), bytes.size() / 2, 0), static_cast<ssize_t>(bytes.size() / 2));
    staging.Take({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() / 2});
  }
  EXPECT_TRUE(fs::is_empty(installDir_));
}

// Through a real download whose first answer is cut off: streaming follows the first attempt,
// drops it when the next one continues or restarts the file, and the package is installed from
// the complete file; a download that is never cut is staged entry by entry.
TEST_F(StreamedStagingTest, FollowsARealDownloadAndDropsACutOne) {
  const std::optional<testsupport::TestCertificates> certificates =
      testsupport::MakeTestCertificates(home_.root() / "ca");
  ASSERT_TRUE(certificates);
  const fs::path served = home_.root() / "served.zip";
  testsupport::WriteFile(served, testzip::Build(Product()));
  const struct {
    const char* what;
    int cuts;
    bool ignoreRange;
    bool streamed;
  } cases[] = {
      {"never cut", 0, false, true},
      {"cut off, then continued (206)", 1, false, false},
      {"cut off, then the whole file again (200)", 1, true, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(installDir_);
    fs::create_directories(installDir_);
    testsupport::FaultServer::Options options;
    options.mode = testsupport::FaultServer::Mode::kCutEveryAnswer;
    options.body = served;
    options.cutAfter = 70000;
    options.cuts = c.cuts;
    options.ignoreRange = c.ignoreRange;
    testsupport::FaultServer server(home_.root() / ("fault" + std::to_string(index++)), options, *certificates);
    ASSERT_TRUE(server.running());
    product::InstallerProfile profile;
    profile.packageUrl = server.Origin() + "/dl/qmvt/package.zip";
    profile.caBundlePath = certificates->caFile.string();
    profile.lowSpeedTimeSeconds = 2;

    auto staging = std::make_unique<StreamedStaging>(installDir_);
    net::DownloadTaps taps{staging.get()};
    net::PackageDownloadOptions download;
    download.packageFile = package_;
    download.resolvers = std::vector<std::string>(3, "127.0.0.1:9");  // the host is an address: never asked
    download.backoff = net::RetryBackoff(net::BackoffPolicy{}, [](std::chrono::milliseconds) {}, [] { return 0.0; });
    download.reportFailure = [](const product::InstallContext&) { ADD_FAILURE() << "the download failed"; };
    download.tap = &taps;
    ASSERT_TRUE(net::DownloadPackage(profile, product::InstallContext(), {}, download));
    ASSERT_EQ(testsupport::ReadFile(package_), testsupport::ReadFile(served));
    // Extracted at once, while the decoding may still go on, and the package deleted once read,
    // as the job does.
    const bool usable = staging->Finish(package_);
    EXPECT_EQ(usable, c.streamed);
    if (!usable) staging.reset();
    ExtractionEnvironment environment = environment_;
    environment.streamed = staging.get();
    environment.packageDeleted = true;
    environment.packageRead = [this] { fs::remove(package_); };
    const ExtractionResult result = ExtractPackage(package_, installDir_, {}, environment);
    ASSERT_TRUE(result.installed()) << result.detail;
    EXPECT_EQ(testsupport::ReadFile(installDir_ / "data/big.bin"), Filler(3u << 20, 'a'));
    EXPECT_EQ(testsupport::ReadFile(installDir_ / "Brellix.exe"), "the program");
    fs::remove(package_);
  }
}

}  // namespace
}  // namespace install
