#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class RegDocument;

// HKEY_CURRENT_USER kept as one UTF-8 text file in the .reg export syntax (see reg_syntax.h).
// Key paths are relative to the root ("Software\Vendor"); key and value names match without
// regard to ASCII case. Every change is a read-modify-write under an exclusive lock on a side
// file ("<file>.lock"), written atomically with mode 0600, so concurrent writers in several
// processes never lose each other's values and readers never see a half-written file.
// A file that cannot be parsed reads as empty and is moved aside ("<file>.corrupt-<time>") by
// the next write instead of being overwritten.
class RegistryFile {
 public:
  // The hive the file holds, named in its sections. HKEY_CURRENT_USER is its user's alone (file
  // 0600, new folders 0700); HKEY_LOCAL_MACHINE is written by root and read by everyone (file
  // 0644, new folders 0755).
  enum class Hive { kCurrentUser, kLocalMachine };

  explicit RegistryFile(std::filesystem::path file, Hive hive = Hive::kCurrentUser);

  // ${XDG_CONFIG_HOME:-$HOME/.config}/winreg/HKEY_CURRENT_USER.reg, shared by every program
  // that uses this layer.
  static std::filesystem::path DefaultPath();
  // The same file of another account whose home is `home`: home/.config/winreg/HKEY_CURRENT_USER.reg.
  static std::filesystem::path PathInHome(const std::filesystem::path& home);
  // /var/lib/winreg/HKEY_LOCAL_MACHINE.reg: the machine's own keys.
  static std::filesystem::path MachinePath();

  const std::filesystem::path& path() const { return file_; }

  // nullopt when the key or value is missing or the file cannot be read or parsed.
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
  // Creates the key (and the file and its folder, 0700) as needed. False when the key path is
  // not valid (see IsValidKeyPath) or the file cannot be written.
  bool WriteString(std::string_view key, std::string_view name, std::string_view utf8Value);
  // True when the value existed and is gone.
  bool DeleteValue(std::string_view key, std::string_view name);
  // The key's values as (name, data), in file order; empty when the key is missing.
  std::vector<std::pair<std::string, std::string>> Values(std::string_view key) const;

 private:
  // Runs `change` on the current content under the lock; writes when it returns true.
  bool Modify(const std::function<bool(RegDocument&)>& change);

  std::filesystem::path file_;
  Hive hive_;
};

}  // namespace platform
