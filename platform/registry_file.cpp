/*
 * Keeps the string values of a registry hive in a text file that is loaded anew for each call; the
 * object itself holds just the path and the hive. Reads take no lock. Both writers go through
 * Modify, which takes the lock, loads, applies a change and replaces the whole file. A file that
 * cannot be parsed reads as having no values, and the next write that changes something moves it
 * aside and starts a new one.
 */
#include "platform/registry_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/known_folders.h"
#include "platform/private_folder.h"
#include "platform/read_file.h"
#include "platform/reg_document.h"
#include "platform/reg_syntax.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// kUnparsable and kUnreadable must stay apart: Modify starts afresh from the first but gives up on
// the second, because content that could not be read may still be good and must not be
// overwritten.
enum class LoadState { kLoaded, kMissing, kUnparsable, kUnreadable };

struct Loaded {
  LoadState state;
  RegDocument document;
};

std::string_view RootName(RegistryFile::Hive hive) {
  return hive == RegistryFile::Hive::kLocalMachine ? "HKEY_LOCAL_MACHINE" : kCurrentUserRoot;
}

Loaded Load(const fs::path& file, RegistryFile::Hive hive) {
  std::string text;
  switch (ReadWholeFile(file, text)) {
    case ReadStatus::kMissing: return {LoadState::kMissing, {}};
    case ReadStatus::kError: return {LoadState::kUnreadable, {}};
    case ReadStatus::kOk: break;
  }
  // A file whose sections name the other hive's root counts as unparsable too.
  auto document = ParseRegText(text, RootName(hive));
  if (!document) return {LoadState::kUnparsable, {}};
  return {LoadState::kLoaded, std::move(*document)};
}

fs::path WithSuffix(const fs::path& file, const std::string& suffix) {
  fs::path out = file;
  out += suffix;
  return out;
}

// Keeps the unparsable file for whoever wants to look at it, under a name no other file has.
bool MoveAside(const fs::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string suffix = std::string(".corrupt-") + stamp;
    // The bare stamp is tried first, then "-1" up to "-999", for several moves within the same
    // second.
    if (attempt > 0) suffix += "-" + std::to_string(attempt);
    const fs::path target = WithSuffix(file, suffix);
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: link() never replaces either.
    if (::link(file.c_str(), target.c_str()) == 0) return ::unlink(file.c_str()) == 0;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

RegistryFile::RegistryFile(fs::path file, Hive hive) : file_(std::move(file)), hive_(hive) {}

fs::path RegistryFile::DefaultPath() { return ConfigFolder() / "winreg" / "HKEY_CURRENT_USER.reg"; }

fs::path RegistryFile::PathInHome(const fs::path& home) { return home / ".config" / "winreg" / "HKEY_CURRENT_USER.reg"; }

fs::path RegistryFile::MachinePath() { return "/var/lib/winreg/HKEY_LOCAL_MACHINE.reg"; }

std::optional<std::string> RegistryFile::ReadString(std::string_view key, std::string_view name) const {
  if (!IsValidKeyPath(key)) return std::nullopt;
  // Writers replace the file by rename, so a reader needs no lock to see a whole version.
  const Loaded loaded = Load(file_, hive_);
  if (loaded.state != LoadState::kLoaded) return std::nullopt;
  const std::string* data = loaded.document.FindValue(key, name);
  if (data == nullptr) return std::nullopt;
  return *data;
}

std::vector<std::pair<std::string, std::string>> RegistryFile::Values(std::string_view key) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!IsValidKeyPath(key)) return out;
  const Loaded loaded = Load(file_, hive_);
  const RegKey* found = loaded.state == LoadState::kLoaded ? loaded.document.FindKey(key) : nullptr;
  if (found == nullptr) return out;
  // These are copies, so RunPendingDeletes can delete entries while it walks the list.
  for (const RegValue& value : found->values) out.emplace_back(value.name, value.data);
  return out;
}

bool RegistryFile::WriteString(std::string_view key, std::string_view name, std::string_view utf8Value) {
  if (!IsValidKeyPath(key)) return false;
  return Modify([&](RegDocument& document) {
    document.SetValue(key, name, utf8Value);
    return true;
  });
}

bool RegistryFile::DeleteValue(std::string_view key, std::string_view name) {
  if (!IsValidKeyPath(key)) return false;
  // Nothing to remove: leave the folder and its lock file alone.
  const Loaded current = Load(file_, hive_);
  // This look is made without the lock, so another process may change the file before Modify loads
  // it again; `removed`, set under the lock, has the last word.
  if (current.state != LoadState::kLoaded || current.document.FindValue(key, name) == nullptr) return false;
  bool removed = false;
  const bool written = Modify([&](RegDocument& document) {
    removed = document.RemoveValue(key, name);
    return removed;
  });
  return written && removed;
}

bool RegistryFile::Modify(const std::function<bool(RegDocument&)>& change) {
  const bool everyone = hive_ == Hive::kLocalMachine;
  if (!file_.has_filename() ||
      !CreateFolders(file_.has_parent_path() ? file_.parent_path() : fs::path("."), everyone ? 0755 : 0700)) {
    return false;
  }
  // The lock is a file of its own because a write replaces file_ by rename, and a lock on the old
  // file would not stop a process that opens the new one.
  auto lock = FileLock::Acquire(WithSuffix(file_, ".lock"));
  if (!lock) return false;
  // Loaded only once the lock is held; an earlier copy could miss another writer's change and undo
  // it.
  Loaded loaded = Load(file_, hive_);
  if (loaded.state == LoadState::kUnreadable) return false;
  // False means there is nothing to write and still counts as success. The test comes before
  // MoveAside, so an unparsable file stays put when no change is made.
  if (!change(loaded.document)) return true;
  if (loaded.state == LoadState::kUnparsable && !MoveAside(file_)) return false;
  return WriteFileAtomically(file_, FormatRegText(loaded.document, RootName(hive_)), everyone ? 0644 : 0600);
}

}  // namespace platform
