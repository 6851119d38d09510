// Upgrades and repairs by the difference, with the real steps against a real nginx, packages
// zipped by real archivers and published by scripts/publish.sh.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "crypto/blake2b.h"
#include "crypto/digest_hex.h"
#include "install/delta/package_index.h"
#include "install/extract/install_commit.h"
#include "install/job/install_job.h"
#include "install/record/installed_files.h"
#include "net/range_plan.h"
#include "product/profiles/common_profile.h"
#include "tests/install/job/job_harness.h"
#include "tests/support/https/nginx_server.h"
#include "tests/support/https/test_certificates.h"
#include "tests/support/isolated_home.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/run_tool.h"
#include "tests/zip/tree_compare.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPackagePath = "dl/qmvt/package.zip";
constexpr const char* kUserFile = "user-settings.ini";
// What the installer itself keeps in the install folder beside the package's files.
const std::vector<std::string> kOwnFiles = {"main.ini", install::kInstalledFilesName, kUserFile};

// The product's files in one version: name -> content (a name ending in "/" is an empty folder).
using Version = std::map<std::string, std::string>;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Half random, half repeated: the entries compress somewhat, as real files do.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = i % 512 < 256 ? static_cast<char>(random()) : 'x';
  return bytes;
}

// Version 1: 60 data files in three folders, a program, a text, an empty file, an empty folder.
Version VersionOne() {
  Version v;
  for (unsigned i = 0; i < 60; ++i) {
    v["lib" + std::to_string(i % 3) + "/part" + std::to_string(i) + ".bin"] = RandomBytes(6000 + 977 * i, i);
  }
  v["Brellix.exe"] = RandomBytes(30000, 100);
  v["readme.txt"] = "version 1\n";
  v["empty.txt"] = "";
  v["olddocs/"] = "";
  return v;
}

// Version 2: three of the 64 files changed (the same sizes), one added, one file and one folder
// dropped: 5 % of the entries differ.
Version VersionTwo() {
  Version v = VersionOne();
  for (const char* name : {"lib1/part7.bin", "lib2/part23.bin", "lib2/part41.bin"}) {
    v[name] = RandomBytes(v[name].size(), 7000);
  }
  v["new/added.txt"] = "added in version 2\n";
  v.erase("lib2/part50.bin");
  v.erase("olddocs/");
  return v;
}

// Type and content of every path below `root`, but for `skipped` names at its top.
std::map<std::string, std::pair<char, std::string>> Tree(const fs::path& root,
                                                         const std::vector<std::string>& skipped = {}) {
  std::map<std::string, std::pair<char, std::string>> tree;
  for (const auto& [path, state] : testzip::Snapshot(root)) {
    if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) continue;
    tree[path] = {state.type, state.content};
  }
  return tree;
}

// How the installed folder should look for `version`.
std::map<std::string, std::pair<char, std::string>> Expected(const Version& version) {
  std::map<std::string, std::pair<char, std::string>> tree;
  for (const auto& [name, content] : version) {
    if (name.ends_with("/")) {
      tree[name.substr(0, name.size() - 1)] = {'d', ""};
      continue;
    }
    tree[name] = {'f', content};
    for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      tree[name.substr(0, slash)] = {'d', ""};
    }
  }
  return tree;
}

// One request to the package as nginx logged it.
struct PackageRequest {
  int status = 0;
  std::uint64_t bytesSent = 0;
};

class DifferenceUpgradeTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_.Start());
    const std::optional<testsupport::TestCertificates> certificates =
        testsupport::MakeTestCertificates(home_.root() / "ca");
    const std::optional<testsupport::MinisignKeys> keys = testsupport::MakeMinisignKeys(home_.root() / "keys");
    ASSERT_TRUE(certificates && keys);
    certificates_ = *certificates;
    keys_ = *keys;
    installDir_ = (home_.dataHome() / "Corvandel").string() + "/";
    StartServer("");
  }
  void TearDown() override { jobtest::DestroyOnUiThread(window_); }

  void StartServer(const std::string& directives) {
    if (server_) server_->Stop();
    server_ = std::make_unique<testsupport::NginxServer>(home_.root() / ("nginx" + std::to_string(++servers_)));
    ASSERT_TRUE(server_->Start({certificates_, directives}));
    forgotten_ = 0;
    profile_ = product::VantoriaProductSettings();
    profile_.packageUrl = server_->Origin() + "/" + kPackagePath;
    profile_.statsHost = "127.0.0.1:" + std::to_string(server_->port());
    profile_.caBundlePath = certificates_.caFile.string();
    profile_.lowSpeedTimeSeconds = 5;
    profile_.publisherKey = keys_.publicKey;
  }

  // The version zipped by `tool` ("zip": Info-ZIP; "bsdtar": libarchive, with data descriptors)
  // and published with scripts/publish.sh: the package, its signature and its index.
  fs::path Publish(const Version& version, const std::string& name, const std::string& tool = "zip") {
    const fs::path tree = home_.root() / ("tree-" + name);
    fs::remove_all(tree);
    fs::create_directories(tree);
    for (const auto& [file, content] : version) {
      if (file.ends_with("/")) fs::create_directories(tree / file);
      else testsupport::WriteFile(tree / file, content);
    }
    const fs::path zip = home_.root() / (name + ".zip");
    fs::remove(zip);
    if (tool == "zip") {
      EXPECT_EQ(testsupport::RunTool({"zip", "-q", "-r", "-X", zip.string(), "."}, tree).exitCode, 0);
    } else {
      EXPECT_EQ(testsupport::RunTool({"bsdtar", "--format", "zip", "-cf", zip.string(), "."}, tree).exitCode, 0);
    }
    EXPECT_EQ(testsupport::RunTool({VANTORIA_SOURCE_DIR "/scripts/publish.sh", zip.string(),
                                    keys_.secretKeyFile.string()})
                  .exitCode,
              0);
    return zip;
  }

  static fs::path IndexOf(const fs::path& zip) { return fs::path(zip.string() + ".index"); }
  static fs::path SignatureOf(const fs::path& zip) { return fs::path(zip.string() + ".minisig"); }

  // Serves the package, and the signature and index unless they are empty paths.
  void Serve(const fs::path& zip, const fs::path& signature, const fs::path& index) {
    const fs::path served = server_->WebRoot() / kPackagePath;
    fs::create_directories(served.parent_path());
    fs::copy_file(zip, served, fs::copy_options::overwrite_existing);
    for (const auto& [source, suffix] : {std::pair{signature, ".minisig"}, std::pair{index, ".index"}}) {
      const fs::path target = served.string() + suffix;
      fs::remove(target);
      if (!source.empty()) fs::copy_file(source, target);
    }
  }
  void Serve(const fs::path& zip) { Serve(zip, SignatureOf(zip), IndexOf(zip)); }

  // Signs `zip` with a trusted comment that names `index`'s hash, as the publisher's command does.
  fs::path SignWithIndex(const fs::path& zip, const std::string& index, const std::string& name) {
    crypto::Blake2b512 hash;
    EXPECT_TRUE(hash.Update(std::span(reinterpret_cast<const std::uint8_t*>(index.data()), index.size())));
    const fs::path signature = home_.root() / (name + ".minisig");
    const std::string comment = "release index-blake2b512:" + crypto::DigestHex(*hash.Finish());
    EXPECT_TRUE(testsupport::SignWithMinisign(keys_, zip, signature, {false, comment}));
    return signature;
  }

  install::JobSteps Steps() {
    install::JobEnvironment environment;
    environment.packageFile = PackageFile();
    environment.registryFile = home_.root() / "reg" / "HKCU.reg";
    environment.tempFolder = home_.tmpDir() / "private";
    environment.shortcutFolders =
        install::ShortcutFolders{home_.root() / "Desktop", home_.root() / "applications", std::nullopt};
    environment.launcher.launchAsDesktopUser = [](const std::string&, const std::string&) { return true; };
    environment.launcher.shellOpen = [](const std::string&, const std::string&) { return true; };
    environment.launcher.registerDll = [](const std::string&) { return true; };
    return install::DefaultJobSteps(profile_, environment);
  }

  product::InstallContextPtr Context() {
    auto context = std::make_shared<product::InstallContext>();
    product::Identity identity;
    identity.osBits = 64;
    identity.appId = "qmvt";
    context->SetIdentity(identity);
    context->SetInstallDir(installDir_);
    return context;
  }

  // Runs one installation and returns what reached the window.
  std::vector<std::string> RunJob() {
    fs::create_directories(installDir_);
    jobtest::DestroyOnUiThread(window_);
    log_ = std::make_unique<jobtest::Log>();
    window_ = std::make_unique<jobtest::RecordingWindow>(*log_);
    install::InstallJob job(profile_, Context(), window_->Notifier(), Steps());
    job.Run();
    jobtest::DrainUiThread();
    return log_->Take();
  }

  void ExpectInstalled(const Version& version) {
    EXPECT_EQ(Tree(installDir_, kOwnFiles), Expected(version));
    EXPECT_FALSE(fs::exists(PackageFile()));
    EXPECT_TRUE(fs::is_empty(home_.tmpDir() / "private")) << "nothing of the download stays behind";
  }

  // nginx's access log, line by line as written: "$msec $status $bytes_sent $request".
  std::vector<std::string> RawLog() const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadFile(server_->dir() / "logs/access.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The package requests that ended after the last ForgetRequests and before this call (a marker
  // request makes sure nginx has written them).
  std::vector<PackageRequest> PackageRequests() const {
    server_->LogLinesBefore("/marker");
    std::vector<PackageRequest> requests;
    const std::vector<std::string> lines = RawLog();
    for (std::size_t i = forgotten_; i < lines.size(); ++i) {
      std::istringstream fields(lines[i]);
      std::string msec, method, target;
      PackageRequest request;
      fields >> msec >> request.status >> request.bytesSent >> method >> target;
      if (target == "/" + std::string(kPackagePath)) requests.push_back(request);
    }
    return requests;
  }
  // Forgets the requests so far: the next PackageRequests sees only what comes after.
  void ForgetRequests() {
    server_->LogLinesBefore("/marker");
    forgotten_ = RawLog().size();
  }

  std::uint64_t PackageBytesSent() const {
    std::uint64_t sent = 0;
    for (const PackageRequest& request : PackageRequests()) sent += request.bytesSent;
    return sent;
  }

  // The index entries whose stored names are in `names`, as the index of `zip` lists them.
  static std::vector<install::IndexedEntry> IndexEntries(const fs::path& zip, const std::vector<std::string>& names) {
    const install::PackageIndexParse parsed = install::ParsePackageIndex(testsupport::ReadFile(IndexOf(zip)));
    EXPECT_TRUE(parsed.index.has_value()) << parsed.error;
    std::vector<install::IndexedEntry> entries;
    if (!parsed.index) return entries;
    for (const install::IndexedEntry& entry : parsed.index->entries) {
      const std::string name = entry.storedName.starts_with("./") ? entry.storedName.substr(2) : entry.storedName;
      if (std::find(names.begin(), names.end(), name) != names.end()) entries.push_back(entry);
    }
    EXPECT_EQ(entries.size(), names.size());
    return entries;
  }

  // At most what the ranges of these entries and the central directory take, plus each
  // request's headers.
  static std::uint64_t DifferenceBound(const fs::path& zip, const std::vector<std::string>& names) {
    std::vector<net::ByteRange> spans;
    for (const install::IndexedEntry& entry : IndexEntries(zip, names)) {
      spans.push_back({entry.offset, entry.end() - 1});
    }
    std::uint64_t bound = 0;
    const std::vector<net::ByteRange> ranges = net::MergeRanges(spans);
    for (const net::ByteRange& range : ranges) bound += range.size() + 1024;
    const install::PackageIndexParse parsed = install::ParsePackageIndex(testsupport::ReadFile(IndexOf(zip)));
    return bound + parsed.index->packageSize - parsed.index->directoryOffset + 1024;
  }

  fs::path PackageFile() const { return home_.tmpDir() / "private" / "Corvandel.zip"; }

  jobtest::UiThread ui_;
  testsupport::TestCertificates certificates_;
  testsupport::MinisignKeys keys_;
  std::unique_ptr<testsupport::NginxServer> server_;
  int servers_ = 0;
  std::size_t forgotten_ = 0;  // lines of the access log that PackageRequests passes over
  product::InstallerProfile profile_;
  std::string installDir_;
  std::unique_ptr<jobtest::Log> log_;
  std::unique_ptr<jobtest::RecordingWindow> window_;
};

const std::vector<std::string> kChanged = {"lib1/part7.bin", "lib2/part23.bin", "lib2/part41.bin", "new/added.txt"};

class UpgradeByArchiver : public DifferenceUpgradeTest, public ::testing::WithParamInterface<const char*> {};

// Version 1 is installed whole; version 2 brings only the entries that changed, and the file
// and folder it dropped are gone, while the user's own file stays.
TEST_P(UpgradeByArchiver, AnUpgradeFetchesOnlyTheChangedEntries) {
  const fs::path one = Publish(VersionOne(), "one", GetParam());
  const fs::path two = Publish(VersionTwo(), "two", GetParam());
  Serve(one);
  RunJob();
  ExpectInstalled(VersionOne());
  testsupport::WriteFile(fs::path(installDir_) / kUserFile, "theme=dark\n");
  ForgetRequests();

  Serve(two);
  const std::vector<std::string> seen = RunJob();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "finish");
  ExpectInstalled(VersionTwo());
  EXPECT_EQ(testsupport::ReadFile(fs::path(installDir_) / kUserFile), "theme=dark\n");

  const std::vector<PackageRequest> requests = PackageRequests();
  ASSERT_FALSE(requests.empty());
  for (const PackageRequest& request : requests) EXPECT_EQ(request.status, 206) << "only ranges of the package";
  const std::uint64_t sent = PackageBytesSent();
  EXPECT_LE(sent, DifferenceBound(two, kChanged));
  EXPECT_LT(sent, fs::file_size(two) / 5) << "a fraction of the package";

  // The progress counted the bytes of the entries, up to all of them.
  const std::string last = jobtest::LastDownloadBeforeTheRest(seen);
  std::istringstream values(last.substr(last.find(' ') + 1));
  std::uint64_t total = 0, received = 0;
  values >> total >> received;
  EXPECT_GT(total, 0u);
  EXPECT_EQ(received, total) << last;
  EXPECT_LT(total, sent);
}

INSTANTIATE_TEST_SUITE_P(Archivers, UpgradeByArchiver, ::testing::Values("zip", "bsdtar"));

// Files deleted or changed by hand come back, and nothing else is fetched; a run over a folder
// that lacks nothing fetches no entry at all.
TEST_F(DifferenceUpgradeTest, ARepairFetchesOnlyTheFilesDeletedOrChangedByHand) {
  const fs::path one = Publish(VersionOne(), "one");
  Serve(one);
  RunJob();
  ExpectInstalled(VersionOne());

  fs::remove(fs::path(installDir_) / "lib0/part3.bin");
  fs::remove_all(fs::path(installDir_) / "olddocs");
  // The same size, and the modification time set back: only the content tells.
  const fs::path changed = fs::path(installDir_) / "lib1/part10.bin";
  const fs::file_time_type time = fs::last_write_time(changed);
  testsupport::WriteFile(changed, std::string(fs::file_size(changed), 'z'));
  fs::last_write_time(changed, time);
  ForgetRequests();

  const std::vector<std::string> seen = RunJob();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "finish");
  ExpectInstalled(VersionOne());
  EXPECT_LE(PackageBytesSent(), DifferenceBound(one, {"lib0/part3.bin", "olddocs/", "lib1/part10.bin"}));
  for (const PackageRequest& request : PackageRequests()) EXPECT_EQ(request.status, 206);

  // Nothing missing: only the central directory is asked for.
  ForgetRequests();
  EXPECT_EQ(RunJob().back(), "finish");
  ExpectInstalled(VersionOne());
  EXPECT_EQ(PackageRequests().size(), 1u);
}

// A run killed while it wrote the record of the installed files leaves its temporary file; the
// next start's settling of the folder removes it with the installer's other leftovers.
TEST_F(DifferenceUpgradeTest, ARecordWriteCutShortLeavesNothingAfterTheNextStart) {
  const fs::path one = Publish(VersionOne(), "one");
  Serve(one);
  RunJob();
  const fs::path leftover = fs::path(installDir_) / ".install-manifest.txt.tmp-k1ll3d";
  testsupport::WriteFile(leftover, "vantoria-installed-files 1\nfi");
  install::RecoverInstallFolder(installDir_, {});
  EXPECT_FALSE(fs::exists(leftover));
  ExpectInstalled(VersionOne());
}

// Every case in which the difference cannot be trusted or served ends in the whole package,
// checked by its signature, and a complete version 2.
TEST_F(DifferenceUpgradeTest, WhateverStandsInTheWayOfTheDifferenceTheWholePackageIsInstalled) {
  const fs::path one = Publish(VersionOne(), "one");
  const fs::path two = Publish(VersionTwo(), "two");
  const std::string index = testsupport::ReadFile(IndexOf(two));
  // The index with the line of entry `which` changed by `edit`.
  const auto editedIndex = [&](const std::string& which, const std::function<void(install::IndexedEntry&)>& edit) {
    std::istringstream lines(index);
    std::string out, line;
    while (std::getline(lines, line)) {
      if (line.starts_with("entry ") && line.ends_with(" " + which)) {
        std::istringstream fields(line.substr(6));
        install::IndexedEntry e;
        std::string span, content, name;
        fields >> e.offset >> e.length >> e.compressedSize >> span >> content;
        std::getline(fields, name);
        edit(e);
        line = "entry " + std::to_string(e.offset) + " " + std::to_string(e.length) + " " +
               std::to_string(e.compressedSize) + " " + span + " " + content + name;
      }
      out += line + "\n";
    }
    return out;
  };
  const auto serveIndex = [&](const std::string& text, const std::string& name) {
    const fs::path file = home_.root() / (name + ".index");
    testsupport::WriteFile(file, text);
    Serve(two, SignWithIndex(two, text, name), file);
  };

  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"no index", [&] { Serve(two, SignatureOf(two), {}); }},
      {"an index that does not verify",
       [&] {
         const fs::path file = home_.root() / "altered.index";
         std::string altered = index;
         altered[altered.size() / 2] = altered[altered.size() / 2] == '0' ? '1' : '0';
         testsupport::WriteFile(file, altered);
         Serve(two, SignatureOf(two), file);
       }},
      {"a signature without the index hash",
       [&] {
         const fs::path signature = home_.root() / "plain.minisig";
         ASSERT_TRUE(testsupport::SignWithMinisign(keys_, two, signature));
         Serve(two, signature, IndexOf(two));
       }},
      {"a server that ignores Range",
       [&] {
         StartServer("max_ranges 0;");
         Serve(two);
       }},
      {"entries that overlap",
       [&] { serveIndex(editedIndex("lib2/part5.bin", [](install::IndexedEntry& e) { e.offset -= 10; }), "overlap"); }},
      {"a range that is not the entry's",
       [&] { serveIndex(editedIndex("lib2/part23.bin", [](install::IndexedEntry& e) { e.length -= 1; }), "short"); }},
      {"an entry where the package has none",
       [&] {
         serveIndex(editedIndex("lib0/part12.bin", [](install::IndexedEntry& e) {
                      e.offset += 1;
                      e.length -= 1;
                    }),
                    "shifted");
       }},
  };
  for (const auto& [name, serve] : cases) {
    SCOPED_TRACE(name);
    StartServer("");
    fs::remove_all(installDir_);
    Serve(one);
    RunJob();
    ExpectInstalled(VersionOne());
    serve();
    ForgetRequests();
    const std::vector<std::string> seen = RunJob();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "finish");
    ExpectInstalled(VersionTwo());
    const std::vector<PackageRequest> requests = PackageRequests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const PackageRequest& r) {
      return r.status == 200 && r.bytesSent >= fs::file_size(two);
    })) << "the whole package was fetched";
  }
}

// An entry changed on the server, its index and signature genuine: its bytes never reach the
// folder; the whole package then fails its own signature check and version 1 stays as it was.
TEST_F(DifferenceUpgradeTest, AnEntryWhoseBytesDoNotMatchTheIndexIsRefused) {
  const fs::path one = Publish(VersionOne(), "one");
  const fs::path two = Publish(VersionTwo(), "two");
  Serve(one);
  RunJob();

  const install::IndexedEntry changed = IndexEntries(two, {"lib2/part23.bin"}).at(0);
  std::string bytes = testsupport::ReadFile(two);
  bytes[changed.end() - 10] = static_cast<char>(bytes[changed.end() - 10] ^ 0x40);
  const fs::path tampered = home_.root() / "tampered.zip";
  testsupport::WriteFile(tampered, bytes);
  Serve(tampered, SignatureOf(two), IndexOf(two));

  const std::vector<std::string> seen = RunJob();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), "failed");
  EXPECT_EQ(window_->lastFailure.cause, install::JobFailureCause::kPackageNotTrusted);
  ExpectInstalled(VersionOne());
}

// A difference upgrade killed while it fetches the entries or while it puts them in place,
// then a complete run: exactly version 2 and its record.
TEST_F(DifferenceUpgradeTest, AKilledDifferenceUpgradeIsCompletedByTheNextRun) {
  const fs::path one = Publish(VersionOne(), "one");
  Version bigger = VersionTwo();
  // Enough changed entries that a kill lands among them.
  for (unsigned i = 0; i < 60; i += 4) {
    const std::string name = "lib" + std::to_string(i % 3) + "/part" + std::to_string(i) + ".bin";
    if (bigger.contains(name)) bigger[name] = RandomBytes(bigger[name].size(), 9000 + i);
  }
  const fs::path two = Publish(bigger, "two");

  enum class Stage { kFetching, kExtracting };
  std::mt19937 random(std::random_device{}());
  for (const Stage stage : {Stage::kFetching, Stage::kExtracting, Stage::kExtracting}) {
    SCOPED_TRACE(stage == Stage::kFetching ? "killed while fetching" : "killed while extracting");
    fs::remove_all(installDir_);
    Serve(one);
    RunJob();
    ExpectInstalled(VersionOne());
    Serve(two);

    const int target = std::uniform_int_distribution<int>(1, 12)(random);
    int reached[2];
    ASSERT_EQ(::pipe(reached), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The steps alone, without the window's route: nothing here may wait for the UI thread.
      ::close(reached[0]);
      const install::JobSteps steps = Steps();
      const product::InstallContextPtr context = Context();
      int calls = 0;
      // At the chosen point the child says so and waits for its kill there.
      const auto signal = [&] {
        if (++calls != target) return;
        if (::write(reached[1], "r", 1) != 1) ::_exit(3);
        for (;;) ::pause();
      };
      const std::optional<install::JobFailure> undelivered =
          steps.downloadPackage(*context, [&](std::int64_t, std::int64_t, double) {
            if (stage == Stage::kFetching) signal();
            return true;
          });
      if (undelivered || steps.verifyPackage(*context, steps.packageFile)) ::_exit(4);
      steps.extractPackage(*context, steps.packageFile, installDir_, [&](int, int) {
        if (stage == Stage::kExtracting) signal();
      });
      ::_exit(0);
    }
    ::close(reached[1]);
    char byte = 0;
    const bool reachedTarget = ::read(reached[0], &byte, 1) == 1;
    ::close(reached[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(reachedTarget) << "the child ended with " << status << " before its kill";
    EXPECT_TRUE(WIFSIGNALED(status));

    const std::vector<std::string> seen = RunJob();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "finish");
    ExpectInstalled(bigger);
    const std::optional<install::InstalledFiles> record = install::ReadInstalledFiles(installDir_);
    ASSERT_TRUE(record.has_value());
    std::size_t files = 0;
    for (const install::InstalledFile& file : record->files) files += file.folder ? 0 : 1;
    const auto isFile = [](const auto& entry) { return !entry.first.ends_with("/"); };
    EXPECT_EQ(files, static_cast<std::size_t>(std::count_if(bigger.begin(), bigger.end(), isFile)));
  }
}

}  // namespace
