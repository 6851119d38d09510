// libcurl is loaded by the first transfer, not by the program's start, and the forwarding
// functions hand every kind of option value through unchanged.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/curl_handle.h"
#include "net/http_client.h"
#include "tests/net/https_test.h"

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

}  // namespace
}  // namespace nettest
