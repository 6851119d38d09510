// Preloaded into a test's child process (LD_PRELOAD) to make shared libraries look absent from
// the system: dlopen of a name listed in HIDDEN_LIBRARIES (colon-separated, compared as given)
// fails as it does for a missing file, and dlerror says so. Everything else reaches the real
// dlopen.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using DlopenFn = void* (*)(const char*, int);
using DlerrorFn = char* (*)();

thread_local char missingText[512];
thread_local bool missingPending = false;

bool Hidden(const char* name) {
  const char* list = std::getenv("HIDDEN_LIBRARIES");
  if (name == nullptr || list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    if (rest.substr(0, colon) == name) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

}  // namespace

extern "C" {

void* dlopen(const char* name, int flags) {
  static const auto real = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
  if (Hidden(name)) {
    std::snprintf(missingText, sizeof missingText, "%s: cannot open shared object file: No such file or directory",
                  name);
    missingPending = true;
    return nullptr;
  }
  missingPending = false;
  return real(name, flags);
}

char* dlerror() {
  static const auto real = reinterpret_cast<DlerrorFn>(dlsym(RTLD_NEXT, "dlerror"));
  if (missingPending) {
    missingPending = false;
    return missingText;
  }
  return real();
}

}  // extern "C"
