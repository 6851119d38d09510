/*
 * Gives a test a throwaway profile tree by redirecting environment variables, and offers helpers
 * to write and read whole files. The constructor makes the folders, saves the old values and only
 * then overwrites them; the destructor restores the values before it deletes the tree.
 */
#include "tests/support/isolated_home.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {
namespace fs = std::filesystem;

IsolatedHome::IsolatedHome() {
  // temp_directory_path() looks at TMPDIR, so the root is chosen before that variable is
  // redirected. mkdtemp() fills in the X characters in place, which is why root_ is assigned
  // afterwards.
  std::string pattern = (fs::temp_directory_path() / "vantoria-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  root_ = pattern;
  for (const fs::path& dir : {home(), dataHome(), configHome(), root_ / "home/.cache", runtimeDir(), tmpDir()}) {
    fs::create_directories(dir);
  }
  fs::permissions(runtimeDir(), fs::perms::owner_all, fs::perm_options::replace);
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = getenv(name);
    // An unset variable is kept as nullopt, apart from one set to empty text, so the destructor
    // knows to unset it.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  setenv("HOME", home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
  setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ / "home/.cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
  setenv("TMPDIR", tmpDir().c_str(), 1);
}

IsolatedHome::~IsolatedHome() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ec;
  // Extraction tests leave read-only files and folders behind; make them removable first.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Setting permissions follows symbolic links, so links are skipped; otherwise a link's target
    // outside the tree would be changed.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
