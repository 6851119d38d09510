#pragma once

#include <dlfcn.h>

#include <span>
#include <string>
#include <string_view>

namespace platform {

// What a library loaded at run time is, for the line that says it is missing.
struct RuntimeLibraryWanted {
  std::string_view what;                     // "libcurl"
  std::span<const std::string_view> names;   // the names it is looked for under, in order
  std::string_view packages;                 // "the libcurl4 or the libcurl3-gnutls package"
  std::string_view consequence;              // "no download or statistics report can be made without it"
};

// A library the program loads when it first needs it, not at its start (the dynamic loader would
// otherwise map and relocate it, and what it depends on, before the window's first frame). The
// library is kept for the life of the process, never closed: threads left to end with the
// process may still be inside it.
//
// The shape of every such loader: open the first name that loads, resolve each function the
// program calls, then Finish. When the library is absent or a function is missing, one line on
// stderr says which library is missing and which package to install, and problem() holds it.
class RuntimeLibrary {
 public:
  explicit RuntimeLibrary(const RuntimeLibraryWanted& wanted);

  // Looks `symbol` up; a missing one makes Finish fail. Nothing happens when nothing is loaded.
  template <typename Fn>
  void Resolve(const char* symbol, Fn& out) {
    out = nullptr;
    if (handle_ == nullptr) return;
    out = reinterpret_cast<Fn>(::dlsym(handle_, symbol));
    if (out == nullptr) NoteMissing(symbol);
  }

  // True when the library is loaded with every resolved function; otherwise writes the line.
  bool Finish();

  // Marks the library unusable after it loaded (its own set-up failed), with one line saying why.
  void Refuse(std::string_view why);

  // The line written when the library cannot be used; empty while it can.
  const std::string& problem() const { return problem_; }

 private:
  void NoteMissing(const char* symbol);

  std::string what_;
  void* handle_ = nullptr;
  std::string missing_;  // functions not found, for the line
  std::string problem_;
};

}  // namespace platform
