#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <gtest/gtest.h>

namespace testsupport {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR at a
// fresh folder for the life of the object, so that no test reads or writes the real profile.
// The environment is restored afterwards, so several cases can also share one process.
class IsolatedHome {
 public:
  IsolatedHome();
  ~IsolatedHome();
  IsolatedHome(const IsolatedHome&) = delete;
  IsolatedHome& operator=(const IsolatedHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path dataHome() const { return root_ / "home/.local/share"; }
  std::filesystem::path configHome() const { return root_ / "home/.config"; }
  std::filesystem::path runtimeDir() const { return root_ / "run"; }
  std::filesystem::path tmpDir() const { return root_ / "tmp"; }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;  // environment restored afterwards
};

// A gtest fixture that gives each test its own IsolatedHome.
class IsolatedHomeTest : public ::testing::Test {
 protected:
  IsolatedHome home_;
};

// Writes `bytes` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// Reads the whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testsupport
