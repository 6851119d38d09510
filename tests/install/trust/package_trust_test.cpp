/*
 * Checks that a package is installed only when its signature fits the publisher's key.
 * SignedPackageTest runs whole install jobs against a local nginx: a test publishes a package and
 * a signature, RunJob performs the job and waits for its window messages, and the test then looks
 * at the window, the disk, the registry file and the server's logs. Further tests call the
 * signature check and the signature download directly, to pin down when a hash taken during
 * writing may be used. CutDownloadTest does the same for a download that breaks off and is
 * retried.
 */
#include "install/trust/package_trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "product/profiles/common_profile.h"
#include "install/job/install_job.h"
#include "install/registration/uninstall_entry.h"
#include "net/package_signature.h"
#include "net/text_escaping.h"
#include "platform/registry_file.h"
#include "tests/install/job/job_harness.h"
#include "tests/support/https/fault_server.h"
#include "tests/support/run_tool.h"
#include "tests/support/https/nginx_server.h"
#include "tests/support/https/test_certificates.h"
#include "tests/support/isolated_home.h"
#include "tests/support/minisign_keys.h"
#include "threads/framework_thread.h"
#include "threads/thread_registry.h"
#include "threads/weak_ptr.h"

namespace {

namespace fs = std::filesystem;

// No leading slash: joined to the web root with operator/, an absolute path would replace the root
// instead of extending it.
constexpr const char* kPackagePath = "dl/qmvt/package.zip";
constexpr const char* kSignaturePath = "dl/qmvt/package.zip.minisig";

// The window's side: what reached it, in order.
class RecordingWindow : public install::JobNotifications {
 public:
  // The job gets a weak pointer, so a notification that arrives after the window is gone is
  // dropped.
  threads::WeakPtr<RecordingWindow> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }
  void SetProgress(int percent) override { Add("progress " + std::to_string(percent)); }
  // Byte counts depend on how the transfer happens to be split, so they are kept out of the
  // record; otherwise its exact comparison would not be repeatable.
  void OnDownloadProgress(std::int64_t, std::int64_t) override {}
  void ShowFinishPage() override { Add("finish"); }
  void OnInstallFailed(const install::JobFailure& failure) override {
    // Add locks the mutex itself and has released it before the lock below is taken. Calling it
    // while holding the lock would deadlock, as std::mutex is not recursive.
    Add(failure.cause == install::JobFailureCause::kPackageNotTrusted ? "failed: not trusted" : "failed: other cause");
    std::lock_guard lock(mutex_);
    detail_ = failure.detail;
  }
  // Empties the record while returning it, so a second call yields just what arrived in between.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }
  std::string Detail() {
    std::lock_guard lock(mutex_);
    return detail_;
  }

 private:
  void Add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Notifications arrive on the UI thread while the test reads on its own, so both sides go
  // through this lock.
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::string detail_;
  // Declared last and therefore destroyed first: weak pointers become invalid before the other
  // members go away.
  threads::WeakPtrFactory<RecordingWindow> weakFactory_{this};
};

using jobtest::UiThread;

// A whole installation with the real steps against nginx, the package signed by a key made with
// minisign for the test.
class SignedPackageTest : public testsupport::IsolatedHomeTest {
 protected:
  // The order matters: the server needs the certificates, the package URL needs the running
  // server's origin, and the profile needs the generated key.
  void SetUp() override {
    ASSERT_TRUE(ui_.Start());
    const std::optional<testsupport::TestCertificates> certificates =
        testsupport::MakeTestCertificates(home_.root() / "ca");
    ASSERT_TRUE(certificates.has_value());
    const std::optional<testsupport::MinisignKeys> keys = testsupport::MakeMinisignKeys(home_.root() / "keys");
    // A second, equally valid key pair that the profile does not know, for signatures made by the
    // wrong signer.
    const std::optional<testsupport::MinisignKeys> other = testsupport::MakeMinisignKeys(home_.root() / "other");
    ASSERT_TRUE(keys && other);
    keys_ = *keys;
    other_ = *other;

    server_ = std::make_unique<testsupport::NginxServer>(home_.root() / "nginx");
    // The statistics endpoint logs to stats.log.
    ASSERT_TRUE(server_->Start({*certificates, "location /slow/ { limit_rate 8k; }"}));

    package_ = MakePackage();
    profile_ = product::VantoriaProductSettings();
    profile_.packageUrl = server_->Origin() + "/" + kPackagePath;
    // Statistics go to the same local server, so its log shows which events a job reported.
    profile_.statsHost = "127.0.0.1:" + std::to_string(server_->port());
    // The certificates come from an authority made for this test, which the client accepts only
    // because the profile names its file.
    profile_.caBundlePath = certificates->caFile.string();
    profile_.lowSpeedTimeSeconds = 2;
    profile_.publisherKey = keys_.publicKey;
  }
  // The window has to end on the thread its weak pointers are used on. The UI thread is still
  // running here, since the fixture's members are destroyed after TearDown.
  void TearDown() override { jobtest::DestroyOnUiThread(window_); }

  // A real archive of a few files, zipped by Info-ZIP (larger than an error page).
  fs::path MakePackage() {
    const fs::path tree = home_.root() / "tree";
    for (const char* name : {"Brellix.exe", "readme.txt", "data/settings.ini"}) {
      testsupport::WriteFile(tree / name, std::string("content of ") + name);
    }
    testsupport::WriteFile(tree / "data/random.bin", testsupport::PatternBytes(20000));
    const fs::path zip = home_.root() / "package.zip";
    EXPECT_EQ(testsupport::RunTool({"zip", "-q", "-r", "-X", zip.string(), "."}, tree).exitCode, 0);
    return zip;
  }

  // What the server offers: the package and, unless `signature` is empty, its signature.
  void Serve(const fs::path& package, const fs::path& signature) {
    fs::create_directories((server_->WebRoot() / kPackagePath).parent_path());
    fs::copy_file(package, server_->WebRoot() / kPackagePath, fs::copy_options::overwrite_existing);
    // The previous signature goes first. Left in place, it would be served in the case that wants
    // none, and copy_file without an overwrite option fails on an existing target.
    fs::remove(server_->WebRoot() / kSignaturePath);
    if (!signature.empty()) fs::copy_file(signature, server_->WebRoot() / kSignaturePath);
  }

  // Signs `package_` as it is at this moment, so changes to the package must come before the call,
  // unless a mismatch is wanted. The counter gives every signature its own file.
  fs::path Signed(const testsupport::MinisignKeys& keys, const testsupport::MinisignOptions& options = {}) {
    const fs::path signature = home_.root() / ("signature" + std::to_string(++signatures_) + ".minisig");
    EXPECT_TRUE(testsupport::SignWithMinisign(keys, package_, signature, options));
    return signature;
  }

  // Runs one installation into a fresh folder, with a fresh context, and waits for what it
  // posted to the window.
  void RunJob(const std::string& name) {
    context_ = std::make_shared<product::InstallContext>();
    product::Identity identity;
    identity.osBits = 64;
    identity.appId = "qmvt";
    identity.channelPos = "ch01";
    context_->SetIdentity(identity);
    installDir_ = (home_.dataHome() / name).string() + "/";
    // Created in advance, so that a refused installation can be recognised by an existing but
    // empty folder.
    fs::create_directories(installDir_);
    context_->SetInstallDir(installDir_);

    install::JobEnvironment environment;
    environment.packageFile = PackageFile();
    environment.registryFile = RegistryFile();
    environment.tempFolder = home_.tmpDir() / "private";
    environment.shortcutFolders =
        install::ShortcutFolders{home_.root() / name / "Desktop", home_.root() / name / "applications", std::nullopt};
    // The three launcher calls are replaced by stubs that report success, so no program is started
    // and no library registered during a test.
    environment.launcher.launchAsDesktopUser = [](const std::string&, const std::string&) { return true; };
    environment.launcher.shellOpen = [](const std::string&, const std::string&) { return true; };
    environment.launcher.registerDll = [](const std::string&) { return true; };
    // Ends the old window on the UI thread first. The assignment below would otherwise destroy it
    // on the test's thread.
    jobtest::DestroyOnUiThread(window_);
    window_ = std::make_unique<RecordingWindow>();
    install::InstallJob job(profile_, context_, install::WindowNotifier(window_->GetWeakPtr()),
                            install::DefaultJobSteps(profile_, environment));
    job.Run();
    // Tasks for the UI thread run in the order they were posted. Once this last one has run, the
    // job's earlier notifications have been delivered and the record can be read.
    std::promise<void> drained;
    threads::PostTask(threads::kUiThreadId, [&drained] { drained.set_value(); });
    drained.get_future().wait();
  }

  fs::path PackageFile() const { return home_.tmpDir() / "private" / "Corvandel.zip"; }
  fs::path RegistryFile() const { return home_.root() / "reg" / "HKCU.reg"; }

  // The statistics events with this node among the requests that ended before this call. nginx
  // logs a request after its answer, so a marker request is sent first and waited for.
  std::size_t Events(const std::string& node) const {
    const std::string member = net::PercentEncode("\"node\":\"" + node + "\"");
    server_->LogLinesBefore("/api/count/flow", "stats.log");
    const std::vector<std::string> lines = server_->LogLines("stats.log");
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(member) != std::string::npos;
    }));
  }

  // How often `path` was asked for by the requests that ended before this call.
  std::size_t Requests(const std::string& path) const {
    server_->LogLinesBefore("/marker");
    const std::vector<std::string> lines = server_->LogLines();
    return static_cast<std::size_t>(
        std::count(lines.begin(), lines.end(), "GET /" + path + " HTTP/1.1"));
  }

  // Judges a successful run by its traces: the finish page as the last message, an extracted file
  // with the right content, the context marked as finished, and both downloaded files removed.
  void ExpectInstalled() {
    const std::vector<std::string> seen = window_->Take();
    EXPECT_FALSE(seen.empty());
    // The expectation above does not stop the function, and back() on an empty vector is
    // undefined, hence the guard.
    if (!seen.empty()) {
      EXPECT_EQ(seen.back(), "finish");
    }
    EXPECT_EQ(testsupport::ReadFile(installDir_ + "data/settings.ini"), "content of data/settings.ini");
    EXPECT_TRUE(context_->IsInstallFinished());
    EXPECT_FALSE(fs::exists(PackageFile()));
    EXPECT_FALSE(fs::exists(net::SignatureFilePath(PackageFile())));
  }

  // Declared first, so it is destroyed last and outlives the window and the other members that may
  // still need the UI thread.
  UiThread ui_;
  testsupport::MinisignKeys keys_;
  testsupport::MinisignKeys other_;
  std::unique_ptr<testsupport::NginxServer> server_;
  fs::path package_;
  product::InstallerProfile profile_;
  int signatures_ = 0;
  product::InstallContextPtr context_;
  std::string installDir_;
  std::unique_ptr<RecordingWindow> window_;
};

// minisign signs either the file itself (Ed) or its BLAKE2b-512 hash (ED). Both forms must lead to
// a complete installation.
TEST_F(SignedPackageTest, APackageSignedByThePublisherIsInstalledInEitherForm) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy Ed" : "prehashed ED");
    Serve(package_, Signed(keys_, {legacy, "release 2024.102"}));
    // The log grows across both rounds, so success is measured as an increase by one over the
    // count taken before the run.
    const std::size_t succeeded = Events("succeed");
    RunJob(legacy ? "legacy" : "prehashed");
    ExpectInstalled();
    EXPECT_EQ(Events("succeed"), succeeded + 1);
    EXPECT_EQ(Events("error"), 0u);
  }
  // One request per round: a signature that was obtained at once is not fetched a second time.
  EXPECT_EQ(Requests(kSignaturePath), 2u);
}

// An empty key switches the check off. The package is then installed with no signature on the
// server and none requested.
TEST_F(SignedPackageTest, WithoutAPublisherKeyNoSignatureIsAskedFor) {
  profile_.publisherKey.clear();
  Serve(package_, {});
  RunJob("unsigned");
  ExpectInstalled();
  EXPECT_EQ(Requests(kPackagePath), 1u);
  EXPECT_EQ(Requests(kSignaturePath), 0u);
}

// Each case breaks exactly one thing in an otherwise valid delivery and must end the same way;
// just the detail text tells the causes apart, which shows that the intended check refused it.
TEST_F(SignedPackageTest, AnyFaultInTheSignatureEndsTheJobBeforeAnythingIsExtracted) {
  // Edits the signature file in place and returns its path, so the call can be nested inside
  // Serve. If the text to replace is absent, the file stays valid and the expectation reports it.
  const auto withText = [this](const fs::path& signature, const std::string& from, const std::string& to) {
    std::string text = testsupport::ReadFile(signature);
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    testsupport::WriteFile(signature, text);
    return signature;
  };
  struct Case {
    const char* name;
    // Serves the case's package and signature.
    std::function<void()> serve;
    const char* detail;  // a piece of the failure's detail
  };
  // The lambdas refer to the fixture and run one by one in the loop below, so a case's files are
  // published right before its job starts.
  const Case cases[] = {
      {"no signature file (404)", [&] { Serve(package_, {}); }, "no signature at"},
      {"malformed signature file",
       [&] {
         const fs::path garbage = home_.root() / "garbage.minisig";
         testsupport::WriteFile(garbage, "<html><body>Not a signature</body></html>\n");
         Serve(package_, garbage);
       },
       "malformed signature"},
      {"signed by another key", [&] { Serve(package_, Signed(other_)); }, "expected key"},
      {"the signature of another package",
       [&] {
         const fs::path another = home_.root() / "another.zip";
         testsupport::WriteFile(another, std::string(4096, 'z'));
         const fs::path signature = home_.root() / "another.zip.minisig";
         // The assertion leaves only this lambda. Nothing new would then be served, and the checks
         // in the loop would run against the previous case's files.
         ASSERT_TRUE(testsupport::SignWithMinisign(keys_, another, signature));
         Serve(package_, signature);
       },
       "does not match"},
      {"trusted comment changed",
       [&] {
         // minisign covers the trusted comment with a second signature. The package and its own
         // signature still fit here, so that second check alone can notice the 9.
         Serve(package_, withText(Signed(keys_, {false, "release 1"}), "trusted comment: release 1",
                                  "trusted comment: release 9"));
       },
       "trusted comment"},
      {"package changed by one byte",
       [&] {
         // Signed before the change, so the signature belongs to the unchanged package.
         const fs::path signature = Signed(keys_);
         std::string bytes = testsupport::ReadFile(package_);
         // Flipping one bit guarantees a different byte whatever its value was, and leaves the
         // size as it is, so a size comparison could not detect it.
         bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x20);
         const fs::path changed = home_.root() / "changed.zip";
         testsupport::WriteFile(changed, bytes);
         Serve(changed, signature);
       },
       "does not match"},
      {"legacy signature, package changed by one byte",
       [&] {
         // In the legacy form the signature covers the file's bytes directly, not a hash of them.
         // The change here is an added byte at the end.
         const fs::path signature = Signed(keys_, {true, ""});
         const fs::path changed = home_.root() / "longer.zip";
         testsupport::WriteFile(changed, testsupport::ReadFile(package_) + "!");
         Serve(changed, signature);
       },
       "does not match"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    const std::size_t errors = Events("error");
    // The running index gives each case an install folder of its own, so the emptiness check below
    // is not affected by earlier cases.
    RunJob("case" + std::to_string(index++));

    // Compares the whole record: a single progress message before the failure would already mean
    // that extraction had begun.
    EXPECT_EQ(window_->Take(), std::vector<std::string>{"failed: not trusted"}) << "no extraction value, no finish page";
    EXPECT_NE(window_->Detail().find(c.detail), std::string::npos) << window_->Detail();
    EXPECT_TRUE(fs::is_empty(installDir_)) << "nothing is extracted";
    EXPECT_FALSE(fs::exists(PackageFile())) << "the refused package is deleted";
    EXPECT_FALSE(fs::exists(net::SignatureFilePath(PackageFile())));
    EXPECT_FALSE(context_->IsInstallFinished());
    EXPECT_EQ(Events("error"), errors + 1);
    // Opened after the job has ended, to read what it left on disk. A refused package must not
    // register the product as installed.
    platform::RegistryFile registry(RegistryFile());
    EXPECT_TRUE(registry.Values(install::UninstallKeyPath(profile_)).empty());
  }
  EXPECT_EQ(Events("succeed"), 0u);
}

TEST_F(SignedPackageTest, AnUnusableKeyInTheProfileTrustsNothing) {
  Serve(package_, Signed(keys_));
  // Keeps the usual beginning of a minisign public key but cuts it to 3 + 20 = 23 characters, too
  // short to hold a key. This is the difference from an empty key: a broken one must refuse the
  // package, not switch the check off.
  profile_.publisherKey = "RWQ" + keys_.publicKey.substr(3, 20);
  RunJob("bad-key");
  EXPECT_EQ(window_->Take(), std::vector<std::string>{"failed: not trusted"});
  EXPECT_TRUE(fs::is_empty(installDir_));
  // With no usable key a signature could not be checked, so none is requested.
  EXPECT_EQ(Requests(kSignaturePath), 0u);
}

TEST_F(SignedPackageTest, TheSignatureComesFirstOnTheConnectionThePackageThenUses) {
  Serve(package_, Signed(keys_));
  RunJob("one-connection");
  ExpectInstalled();
  // Waits for the lines because nginx logs a request after answering it. A line holds the
  // connection, a tab and the request line.
  const std::vector<std::string> lines = server_->AwaitLogLines(2, "connections.log");
  ASSERT_EQ(lines.size(), 2u);
  const auto connection = [](const std::string& line) { return line.substr(0, line.find('\t')); };
  // The signature is requested before the package, so by the time the package arrives it can be
  // checked without another round trip.
  EXPECT_EQ(lines[0].substr(lines[0].find('\t') + 1), "GET /" + std::string(kSignaturePath) + " HTTP/1.1");
  EXPECT_EQ(lines[1].substr(lines[1].find('\t') + 1), "GET /" + std::string(kPackagePath) + " HTTP/1.1");
  // Equal text before the tab means that the second request reused the first one's connection.
  EXPECT_EQ(connection(lines[0]), connection(lines[1])) << "one connection, one TLS handshake";
}

TEST_F(SignedPackageTest, ASignatureMissingAheadOfThePackageIsAskedForAgainOnceThePackageIsIn) {
  // The package comes slowly (bytes that do not shrink, at 8 KB a second); its signature is
  // published once the first request for it was turned away, well before the package is in.
  std::mt19937 random(17);
  // 24000 random bytes hardly compress, so at 8 KB a second they alone take about 3 seconds to
  // send. The fixed seed gives the same noise in each run.
  std::string noise(24000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  testsupport::WriteFile(home_.root() / "tree/data/noise.bin", noise);
  // Rebuilt after the noise was added and before signing, so that the signature covers the larger
  // package.
  package_ = MakePackage();
  const fs::path signature = Signed(keys_);
  fs::create_directories(server_->WebRoot() / "slow");
  // Only the package is published. Serve is not used because it writes below dl/, which has no
  // rate limit.
  fs::copy_file(package_, server_->WebRoot() / "slow/package.zip");
  profile_.packageUrl = server_->Origin() + "/slow/package.zip";
  const std::string turnedAway = "GET /slow/package.zip.minisig HTTP/1.1";
  // RunJob blocks the test's thread, so the signature is published from a second one. It waits
  // until the log shows the first request for the signature, which was answered with 404.
  std::thread publisher([&] {
    // After 20 seconds the signature is published anyway, so the thread ends and join cannot hang;
    // the request count at the end then shows what went wrong.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<std::string> lines = server_->LogLines();
      if (std::find(lines.begin(), lines.end(), turnedAway) != lines.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::copy_file(signature, server_->WebRoot() / "slow/package.zip.minisig");
  });
  RunJob("signature-later");
  publisher.join();
  ExpectInstalled();
  // The marker request makes sure that the job's own requests are in the log before they are
  // counted.
  server_->LogLinesBefore("/marker");
  const std::vector<std::string> lines = server_->LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), turnedAway), 2) << "once ahead (404), once after the package";
}

// Calls the check directly with a hash that was taken while the file was written. Two opposite
// manipulations follow: a wrong hash for the right file, then the right hash for a wrong file.
// Both must be refused.
TEST_F(SignedPackageTest, AHashTakenWhileThePackageWasWrittenIsUsedOnlyWhileItDescribesThePackage) {
  Serve(package_, Signed(keys_));
  const fs::path packageFile = home_.root() / "delivered.zip";
  // The package written as the download writes it, hashed as it goes.
  const auto writtenAndHashed = [&] {
    install::WrittenFileHash hash;
    const std::string bytes = testsupport::ReadFile(package_);
    {
      const platform::UniqueFd fd(::open(packageFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      EXPECT_TRUE(fd.valid());
      // Writing starts at offset 0, at the beginning of the empty file, so the hash covers the
      // file from its first byte.
      hash.Begin(fd.get(), 0);
      EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      hash.Take(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    // The descriptor is closed by now; Finish gets the path and ties the hash to the file found
    // there. The signature member stays unset, so the one on nginx is needed for the check.
    install::DeliveredPackage delivered;
    delivered.hashed = hash.Finish(packageFile);
    EXPECT_TRUE(delivered.hashed.has_value());
    return delivered;
  };

  install::DeliveredPackage delivered = writtenAndHashed();
  ASSERT_TRUE(delivered.hashed.has_value());
  // An empty result means that the package is trusted; a failure object carries the reason.
  EXPECT_FALSE(install::CheckPackageSignature(profile_, packageFile, {}, delivered).has_value());

  // The check takes the hash as it is, without reading the package again...
  delivered.hashed->digest[0] ^= 0x01;
  const std::optional<install::JobFailure> wrongHash = install::CheckPackageSignature(profile_, packageFile, {}, delivered);
  ASSERT_TRUE(wrongHash.has_value());
  EXPECT_EQ(wrongHash->cause, install::JobFailureCause::kPackageNotTrusted);

  // ...but only while the package file is the file it was taken of.
  delivered = writtenAndHashed();
  ASSERT_TRUE(delivered.hashed.has_value());
  std::string bytes = testsupport::ReadFile(package_);
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  testsupport::WriteFile(home_.root() / "swapped.zip", bytes);
  // The rename puts a different file of the same size under the same path. The digest taken
  // earlier still fits the signature, so relying on it would accept the altered package; "does not
  // match" shows that the new file was read instead.
  fs::rename(home_.root() / "swapped.zip", packageFile);
  const std::optional<install::JobFailure> swapped = install::CheckPackageSignature(profile_, packageFile, {}, delivered);
  ASSERT_TRUE(swapped.has_value());
  EXPECT_NE(swapped->detail.find("does not match"), std::string::npos) << swapped->detail;
}

// Takes the signature download through three kinds of answer: an unusable one that a retry cures,
// a final 404, and one that stays too large.
TEST_F(SignedPackageTest, ASignatureIsFetchedThroughTheSameAttemptsAsThePackage) {
  Serve(package_, Signed(keys_));
  const fs::path signatureFile = home_.root() / "fetched.minisig";
  std::vector<std::string> resolvers;
  net::PackageDownloadOptions attempts;
  attempts.resolvers = {"9.9.9.9", "1.1.1.1"};
  // Read now, because the callback below overwrites this very file before the first attempt.
  const std::string signature = testsupport::ReadFile(server_->WebRoot() / kSignaturePath);
  // Runs before each attempt with its number and resolver, which lets the test record the sequence
  // and change the server's answer between attempts.
  attempts.beforeAttempt = [&](int attempt, std::string_view dnsServer) {
    resolvers.emplace_back(dnsServer);
    // An answer that is no signature at first (what a wrong resolver's server sends), the
    // signature from the first retry on.
    testsupport::WriteFile(server_->WebRoot() / kSignaturePath, attempt == 0 ? std::string(100000, 'x') : signature);
  };
  // The limit is 16384 bytes; the first answer has 100000 and is dropped, the second is the real
  // signature.
  EXPECT_TRUE(net::FetchPackageSignature(profile_, signatureFile, 16384, attempts));
  EXPECT_EQ(resolvers, (std::vector<std::string>{"", "9.9.9.9"}));
  EXPECT_EQ(testsupport::ReadFile(signatureFile), signature);

  // A 404 is the server's last word: no retry asks again.
  fs::remove(server_->WebRoot() / kSignaturePath);
  resolvers.clear();
  // Replaces the callback as well, since the earlier one would write the removed signature file
  // again.
  attempts.beforeAttempt = [&](int, std::string_view dnsServer) { resolvers.emplace_back(dnsServer); };
  const net::FetchResult missing = net::FetchPackageSignature(profile_, signatureFile, 16384, attempts);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.status, 404);
  // A single attempt although two resolvers were left, unlike the oversized answer, which is
  // retried.
  EXPECT_EQ(resolvers.size(), 1u);

  // An answer larger than a signature is abandoned, attempt after attempt.
  testsupport::WriteFile(server_->WebRoot() / kSignaturePath, std::string(100000, 's'));
  resolvers.clear();
  attempts.beforeAttempt = [&](int, std::string_view dnsServer) { resolvers.emplace_back(dnsServer); };
  EXPECT_FALSE(net::FetchPackageSignature(profile_, signatureFile, 16384, attempts));
  // One attempt without a resolver and one for each of the two listed: 1 + 2 = 3.
  EXPECT_EQ(resolvers.size(), 3u);
  // The file fetched successfully at the start of this test must be gone too, so that no stale or
  // partial signature is taken for the result.
  EXPECT_FALSE(fs::exists(signatureFile));
}

// The package's download against a server that cuts its first answer off: whichever way the next
// attempt goes, the hash the download took is the delivered package's, and the check verifies it
// without reading the package again.
class CutDownloadTest : public testsupport::IsolatedHomeTest {};

// Downloads through the real retry logic and hashes along the way, then passes both results to the
// signature check. The three cases are the ways a retry can go on after a cut.
TEST_F(CutDownloadTest, ASignedPackageWhoseDownloadWasCutOffStillVerifies) {
  const std::optional<testsupport::TestCertificates> certificates =
      testsupport::MakeTestCertificates(home_.root() / "ca");
  const std::optional<testsupport::MinisignKeys> keys = testsupport::MakeMinisignKeys(home_.root() / "keys");
  ASSERT_TRUE(certificates && keys);
  const fs::path served = home_.root() / "served.zip";
  testsupport::WriteFile(served, testsupport::PatternBytes(200000, 'z'));
  const fs::path signature = home_.root() / "served.zip.minisig";
  ASSERT_TRUE(testsupport::SignWithMinisign(*keys, served, signature));
  const fs::path packageFile = home_.tmpDir() / "Corvandel.zip";

  struct Case {
    const char* name;
    bool ignoreRange;         // the range is answered with the whole file (200): the file starts over
    bool newVersionEachTime;  // the range is of another version: refused, the next attempt starts over
  };
  const Case cases[] = {
      {"cut off, then continued (206)", false, false},
      {"cut off, then the whole file again (200)", true, false},
      {"cut off, then a range of another version", false, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FaultServer::Options options;
    options.mode = testsupport::FaultServer::Mode::kCutEveryAnswer;
    options.body = served;
    // Of 200000 bytes the first answer breaks off after 70000, so 130000 are missing. With one cut
    // configured, later answers arrive whole.
    options.cutAfter = 70000;
    options.cuts = 1;
    options.ignoreRange = c.ignoreRange;
    options.newVersionEachTime = c.newVersionEachTime;
    // A new server for each case, in its own folder, so the cut is available again and its files
    // do not mix with those of the previous case.
    testsupport::FaultServer server(home_.root() / ("fault" + std::to_string(index++)), options, *certificates);
    ASSERT_TRUE(server.running());

    product::InstallerProfile profile;
    profile.packageUrl = server.Origin() + "/dl/qmvt/package.zip";
    profile.caBundlePath = certificates->caFile.string();
    profile.lowSpeedTimeSeconds = 2;
    profile.publisherKey = keys->publicKey;
    install::WrittenFileHash hash;
    net::PackageDownloadOptions download;
    download.packageFile = packageFile;
    download.resolvers = std::vector<std::string>(3, "127.0.0.1:9");  // the host is an address: never asked
    // The wait is replaced by a function that does nothing and the random share by 0.0, so retries
    // follow at once and in the same way each time.
    download.backoff = net::RetryBackoff(net::BackoffPolicy{}, [](std::chrono::milliseconds) {}, [] { return 0.0; });
    download.reportFailure = [](const product::InstallContext&) { ADD_FAILURE() << "the download failed"; };
    // Receives the bytes while they are downloaded. It has to follow a restart as well: after
    // 70000 bytes and a new start, the first part must not be counted twice.
    download.tap = &hash;
    std::vector<net::DownloadResult> attempts;
    download.afterAttempt = [&](int, const net::DownloadResult& result) { attempts.push_back(result); };
    ASSERT_TRUE(net::DownloadPackage(profile, product::InstallContext(), {}, download));
    // Fewer than two attempts would mean that the cut did not happen and the case tested nothing.
    ASSERT_GE(attempts.size(), 2u);
    EXPECT_FALSE(attempts.front().complete) << "the first answer was cut off";
    // Only the first case continues the partial file: !false && !false is true. In the other two
    // one flag is set, so the final attempt must have started from the beginning.
    EXPECT_EQ(attempts.back().resumed, !c.ignoreRange && !c.newVersionEachTime);
    // Makes sure the file itself is right before the hash is judged; a failure further down then
    // points to the hash or the check.
    ASSERT_EQ(testsupport::ReadFile(packageFile), testsupport::ReadFile(served));

    install::DeliveredPackage delivered;
    delivered.hashed = hash.Finish(packageFile);
    ASSERT_TRUE(delivered.hashed.has_value());
    // Handed over directly, because the fault server is given only the package as its body.
    delivered.signature = testsupport::ReadFile(signature);
    const std::optional<install::JobFailure> failure =
        install::CheckPackageSignature(profile, packageFile, {}, delivered);
    // gtest evaluates the streamed text only if the expectation fails, that is, when a failure
    // object exists, so an empty optional is not dereferenced.
    EXPECT_FALSE(failure.has_value()) << failure->detail;
    // The hash was taken as the bytes came: a wrong one is refused, the file is not read instead.
    delivered.hashed->digest[63] ^= 0x80;
    EXPECT_TRUE(install::CheckPackageSignature(profile, packageFile, {}, delivered).has_value());
    // The next case must start without a package file, or its first attempt would find the
    // finished download of this one.
    fs::remove(packageFile);
  }
}

}  // namespace
