#include "net/curl_library.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>

#include "platform/runtime_library.h"

namespace net {
namespace {

using GlobalInitFn = CURLcode (*)(long);
using EasyInitFn = CURL* (*)();
using EasySetoptFn = CURLcode (*)(CURL*, CURLoption, ...);
using EasyPerformFn = CURLcode (*)(CURL*);
using EasyGetinfoFn = CURLcode (*)(CURL*, CURLINFO, ...);
using EasyCleanupFn = void (*)(CURL*);
using EasyResetFn = void (*)(CURL*);
using EasyStrerrorFn = const char* (*)(CURLcode);
using SlistAppendFn = curl_slist* (*)(curl_slist*, const char*);
using SlistFreeAllFn = void (*)(curl_slist*);

struct CurlEntryPoints {
  EasyInitFn easyInit = nullptr;
  EasySetoptFn easySetopt = nullptr;
  EasyPerformFn easyPerform = nullptr;
  EasyGetinfoFn easyGetinfo = nullptr;
  EasyCleanupFn easyCleanup = nullptr;
  EasyResetFn easyReset = nullptr;
  EasyStrerrorFn easyStrerror = nullptr;
  SlistAppendFn slistAppend = nullptr;
  SlistFreeAllFn slistFreeAll = nullptr;
  bool ready = false;  // loaded, every entry point found, curl_global_init succeeded
  std::string problem;  // why not, in the words of the line on stderr
};

// Kept for the life of the process, never closed: detached threads (the start-up report) may
// still be inside libcurl while the process exits, and libcurl is never cleaned up globally.
CurlEntryPoints Load() {
  CurlEntryPoints curl;
  platform::RuntimeLibrary library({"libcurl", kCurlLibraryNames, "the libcurl4 or the libcurl3-gnutls package",
                                    "no download or statistics report can be made without it"});
  GlobalInitFn globalInit = nullptr;
  library.Resolve("curl_global_init", globalInit);
  library.Resolve("curl_easy_init", curl.easyInit);
  library.Resolve("curl_easy_setopt", curl.easySetopt);
  library.Resolve("curl_easy_perform", curl.easyPerform);
  library.Resolve("curl_easy_getinfo", curl.easyGetinfo);
  library.Resolve("curl_easy_cleanup", curl.easyCleanup);
  library.Resolve("curl_easy_reset", curl.easyReset);
  library.Resolve("curl_easy_strerror", curl.easyStrerror);
  library.Resolve("curl_slist_append", curl.slistAppend);
  library.Resolve("curl_slist_free_all", curl.slistFreeAll);
  if (library.Finish()) {
    curl.ready = globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!curl.ready) library.Refuse("curl_global_init failed");
  }
  curl.problem = library.problem();
  return curl;
}

// Loaded on first use; the initialisation of a function-local static runs once and every other
// thread that gets here meanwhile waits for it, so no thread reaches libcurl before
// curl_global_init has returned.
const CurlEntryPoints& Curl() {
  static const CurlEntryPoints curl = Load();
  return curl;
}

}  // namespace

bool LoadCurl() { return Curl().ready; }

const std::string& CurlProblem() { return Curl().problem; }

}  // namespace net

// The libcurl functions the network code calls, forwarded to the loaded library. The names are
// parenthesised because curl.h also defines some of them as type-checking macros.
extern "C" {

CURL* (curl_easy_init)() {
  const auto& curl = net::Curl();
  return curl.ready ? curl.easyInit() : nullptr;
}

CURLcode (curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
  const auto& curl = net::Curl();
  if (!curl.ready) return CURLE_FAILED_INIT;
  // One argument whose type the option's number range gives, as libcurl itself reads it.
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = curl.easySetopt(handle, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = curl.easySetopt(handle, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = curl.easySetopt(handle, option, va_arg(args, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = curl.easySetopt(handle, option, va_arg(args, curl_off_t));
  } else {
    result = curl.easySetopt(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

CURLcode (curl_easy_perform)(CURL* handle) {
  const auto& curl = net::Curl();
  return curl.ready ? curl.easyPerform(handle) : CURLE_FAILED_INIT;
}

CURLcode (curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
  const auto& curl = net::Curl();
  if (!curl.ready) return CURLE_FAILED_INIT;
  // Every CURLINFO takes a pointer to where the value goes.
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return curl.easyGetinfo(handle, info, out);
}

void (curl_easy_cleanup)(CURL* handle) {
  const auto& curl = net::Curl();
  if (curl.ready) curl.easyCleanup(handle);
}

void (curl_easy_reset)(CURL* handle) {
  const auto& curl = net::Curl();
  if (curl.ready) curl.easyReset(handle);
}

const char* (curl_easy_strerror)(CURLcode code) {
  const auto& curl = net::Curl();
  return curl.ready ? curl.easyStrerror(code) : "libcurl is not available";
}

curl_slist* (curl_slist_append)(curl_slist* list, const char* text) {
  const auto& curl = net::Curl();
  return curl.ready ? curl.slistAppend(list, text) : nullptr;
}

void (curl_slist_free_all)(curl_slist* list) {
  const auto& curl = net::Curl();
  if (curl.ready) curl.slistFreeAll(list);
}

}  // extern "C"
