// libcurl is loaded by the first transfer, not by the program's start, and the forwarding
// functions hand every kind of option value through unchanged. Where libcurl.so.4 is missing the
// GnuTLS build is used; where both are, everything fails at once and says why (these run in a
// child process that sees the libraries as missing).
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/curl_handle.h"
#include "net/curl_library.h"
#include "net/http_client.h"
#include "net/package_download.h"
#include "net/stats_reporter.h"
#include "tests/net/https_test.h"

extern char** environ;

namespace nettest {
namespace {

using CurlLibraryTest = HttpsTest;

bool CurlMapped() {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);  // drops only the reference RTLD_NOLOAD just took
  return true;
}

TEST_F(CurlLibraryTest, TheFirstTransferLoadsLibcurlAndThreadsStartingTogetherAllGetIt) {
  // ctest runs each case in a process of its own; run together, an earlier case has loaded it.
  if (CurlMapped()) GTEST_SKIP() << "an earlier test in this process loaded libcurl";
  StartServer();
  // Eight threads make their first transfers at the same moment: each must find libcurl loaded
  // and set up, and none may reach it before that is finished.
  constexpr int kThreads = 8;
  std::atomic<int> waiting{kThreads};
  std::vector<std::int32_t> statuses(kThreads, -1);
  std::vector<std::string> bodies(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      net::HttpClient client(Settings());
      if (client.InitLibCurl()) statuses[i] = client.Get(Url("/hello.txt"), bodies[i]);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(statuses[i], 200) << "thread " << i << ": " << bodies[i];
    EXPECT_EQ(bodies[i], "hello") << "thread " << i;
  }
  EXPECT_TRUE(CurlMapped());
  EXPECT_TRUE(net::InitHttpGlobally());
}

TEST_F(CurlLibraryTest, EveryKindOfOptionValueReachesLibcurl) {
  StartServer();
  net::CurlHandle handle(curl_easy_init());
  ASSERT_TRUE(handle);
  CURL* h = handle.get();
  std::string body;
  const auto sink = +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  };
  const std::string url = Url(kPackagePath);
  const std::string trust = Settings().caBundlePath;
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_URL, url.c_str()), CURLE_OK);            // string
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_CAINFO, trust.c_str()), CURLE_OK);       // string
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, sink), CURLE_OK);         // function
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_WRITEDATA, &body), CURLE_OK);            // object
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L), CURLE_OK);                // long

  // A limit below the package's size (a curl_off_t) ends the transfer early.
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kPackageSize - 1)), CURLE_OK);
  EXPECT_EQ(curl_easy_perform(h), CURLE_FILESIZE_EXCEEDED);
  EXPECT_TRUE(body.empty());

  // Raised to the size, the whole package arrives; the answer's values come back through getinfo.
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kPackageSize)), CURLE_OK);
  EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
  EXPECT_EQ(body, package_);
  long status = 0;
  EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  EXPECT_EQ(status, 200);
  curl_off_t received = 0;
  EXPECT_EQ(curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &received), CURLE_OK);
  EXPECT_EQ(received, static_cast<curl_off_t>(kPackageSize));

  // A blob: the trust store handed over as bytes instead of a file name.
  const std::string pem = testsupport::ReadFile(trust);
  curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_COPY};
  body.clear();
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_CAINFO, static_cast<const char*>(nullptr)), CURLE_OK);
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob), CURLE_OK);
  ASSERT_EQ(curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L), CURLE_OK);
  EXPECT_EQ(curl_easy_perform(h), CURLE_OK);
  EXPECT_EQ(body, package_);

  EXPECT_STREQ(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED), "Maximum file size exceeded");
}

// --- libcurl missing ----------------------------------------------------------------------------

// The libcurl builds mapped into this process, by file name.
std::vector<std::string> MappedCurlLibraries() {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash + 1);
    if (file.rfind("libcurl", 0) == 0 && std::find(found.begin(), found.end(), file) == found.end()) {
      found.push_back(file);
    }
  }
  return found;
}

struct ChildResult {
  bool ended = false;  // false: still running after the limit, then killed
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Runs one disabled test of this program in a child process in which the libraries named in
// `hidden` (colon-separated) look absent, and waits at most `limit` for it.
ChildResult RunChildTest(const std::string& test, const std::string& hidden, const std::filesystem::path& outputFile,
                         std::chrono::seconds limit) {
  std::vector<std::string> environment;
  std::string sanitizerOptions = "verify_asan_link_order=0";  // the preloaded library comes first
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
      sanitizerOptions += ":" + text.substr(13);
    } else if (text.rfind("LD_PRELOAD=", 0) != 0 && text.rfind("HIDDEN_LIBRARIES=", 0) != 0) {
      environment.push_back(text);
    }
  }
  // No leak check in the child, whose test is about which library it loads: at the exit of a
  // process whose threads are still ending, LeakSanitizer's own tracer sometimes crashes
  // ("Tracer caught signal 11", google/sanitizers#1353), which failed this test about once in
  // twenty parallel sanitized runs. The parent's own run is still checked for leaks.
  sanitizerOptions += ":detect_leaks=0";
  environment.push_back("ASAN_OPTIONS=" + sanitizerOptions);
  environment.push_back(std::string("LD_PRELOAD=") + NET_TEST_HIDE_LIBRARIES);
  environment.push_back("HIDDEN_LIBRARIES=" + hidden);
  std::vector<std::string> arguments = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                        "--gtest_filter=" + test};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildResult result;
  if (spawned != 0) return result;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.output = testsupport::ReadFile(outputFile);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.ended = true;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = testsupport::ReadFile(outputFile);
  return result;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A child that finds no libcurl.so.4 (run by the test below it).
TEST_F(CurlLibraryTest, DISABLED_ChildWithoutOpenSslBuild) {
  StartServer();
  net::HttpClient client(Settings());
  ASSERT_TRUE(client.InitLibCurl());
  std::string body;
  EXPECT_EQ(client.Get(Url("/hello.txt"), body), 200) << body;
  EXPECT_EQ(body, "hello");
  const std::vector<std::string> mapped = MappedCurlLibraries();
  ASSERT_EQ(mapped.size(), 1u);
  EXPECT_EQ(mapped[0].rfind("libcurl-gnutls.so.4", 0), 0u) << mapped[0];
}

TEST_F(CurlLibraryTest, WithoutLibcurlSo4TheGnuTlsBuildMakesTheTransfers) {
  const ChildResult child = RunChildTest("CurlLibraryTest.DISABLED_ChildWithoutOpenSslBuild", "libcurl.so.4",
                                         home_.tmpDir() / "child.txt", std::chrono::seconds(60));
  ASSERT_TRUE(child.ended) << child.output;
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
  EXPECT_EQ(child.output.find("libcurl is missing"), std::string::npos) << child.output;
}

// A child that finds neither build (run by the test below it): the package download fails and
// reports its failure, the statistics report gives up, no file is left, and nothing waits.
TEST_F(CurlLibraryTest, DISABLED_ChildWithoutAnyBuild) {
  StartServer();
  EXPECT_FALSE(net::InitHttpGlobally());
  EXPECT_TRUE(MappedCurlLibraries().empty());

  auto context = std::make_shared<product::InstallContext>();
  product::Identity identity;
  identity.appId = "qmvt";
  identity.machineId = "0123456789abcdef0123456789abcdef";
  context->SetIdentity(identity);
  int failureReports = 0;
  int attempts = 0;
  net::PackageDownloadOptions options;
  options.packageFile = home_.tmpDir() / "Corvandel.zip";
  options.reportFailure = [&](const product::InstallContext&) { ++failureReports; };
  options.beforeAttempt = [&](int, std::string_view) { ++attempts; };
  const auto started = std::chrono::steady_clock::now();
  const net::FetchResult fetched = net::DownloadPackage(Profile(), *context, {}, options);
  EXPECT_FALSE(fetched);
  EXPECT_EQ(fetched.cause, product::FailureCause::kNetworkLibraryMissing);
  EXPECT_NE(fetched.error.find("install the libcurl4 or the libcurl3-gnutls package"), std::string::npos)
      << fetched.error;
  EXPECT_EQ(failureReports, 1);
  // No retry can bring a library: one attempt, and none of the waits between attempts.
  EXPECT_EQ(attempts, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(std::filesystem::exists(options.packageFile));

  net::StatsReporter(Profile()).Report(*context, "qmvt", "error", "install", "");
  net::HttpClient client(Settings());
  EXPECT_FALSE(client.InitLibCurl());
  std::string response;
  client.Get(Url("/hello.txt"), response);
  EXPECT_EQ(response, "InitLibCurl is not invoked");
  EXPECT_TRUE(server_->LogLines().empty()) << "a request reached the server";
}

TEST_F(CurlLibraryTest, WithoutAnyBuildEverythingFailsAtOnceAndOneLineNamesTheMissingLibraries) {
  const ChildResult child =
      RunChildTest("CurlLibraryTest.DISABLED_ChildWithoutAnyBuild", "libcurl.so.4:libcurl-gnutls.so.4",
                   home_.tmpDir() / "child.txt", std::chrono::seconds(60));
  ASSERT_TRUE(child.ended) << "the child was still running after 60 s:\n" << child.output;
  EXPECT_EQ(child.exitCode, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
  EXPECT_EQ(CountOf(child.output, "libcurl is missing ("), 1u) << child.output;
  EXPECT_NE(child.output.find("libcurl.so.4: cannot open shared object file"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("libcurl-gnutls.so.4: cannot open shared object file"), std::string::npos)
      << child.output;
}

}  // namespace
}  // namespace nettest
