#include "platform/runtime_library.h"

#include <cstdio>

namespace platform {

RuntimeLibrary::RuntimeLibrary(const RuntimeLibraryWanted& wanted) : what_(wanted.what) {
  std::string reasons;
  for (const std::string_view name : wanted.names) {
    const std::string soname(name);
    handle_ = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) return;
    const char* why = ::dlerror();
    reasons += reasons.empty() ? "" : "; ";
    // dlerror's text names the library ("libcurl.so.4: cannot open shared object file: ...").
    reasons += why != nullptr ? std::string(why) : soname + ": cannot be loaded";
  }
  problem_ = what_ + " is missing (" + reasons + "): install " + std::string(wanted.packages) + "; " +
             std::string(wanted.consequence);
  std::fprintf(stderr, "%s\n", problem_.c_str());
}

void RuntimeLibrary::NoteMissing(const char* symbol) {
  missing_ += missing_.empty() ? "" : ", ";
  missing_ += symbol;
}

bool RuntimeLibrary::Finish() {
  if (handle_ == nullptr) return false;  // the constructor has said so
  if (missing_.empty()) return problem_.empty();
  Refuse("a function the installer calls is missing from it (" + missing_ + ")");
  return false;
}

void RuntimeLibrary::Refuse(std::string_view why) {
  if (!problem_.empty()) return;
  problem_ = what_ + " is unusable: " + std::string(why);
  std::fprintf(stderr, "%s\n", problem_.c_str());
}

}  // namespace platform
