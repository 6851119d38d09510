#include "sys/process/desktop_session.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <charconv>
#include <string_view>
#include <vector>

namespace sys {
namespace {

std::optional<uid_t> ParseUid(std::string_view view) {
  if (view.empty()) return std::nullopt;
  unsigned long value = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  const uid_t uid = static_cast<uid_t>(value);
  if (static_cast<unsigned long>(uid) != value) return std::nullopt;
  return uid;
}

}  // namespace

std::optional<UserIdentity> LookUpUser(uid_t uid) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer is too small for the entry, so it is doubled and the lookup repeated.
  // Any other result ends the loop, with found left null if there is no such user.
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return std::nullopt;

  UserIdentity user;
  user.uid = uid;
  user.gid = entry.pw_gid;
  // The entry's strings point into the local buffer, so they are copied before it goes away.
  user.name = entry.pw_name;
  user.home = entry.pw_dir;
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // On failure count holds the number of groups needed; the extra slot makes the list grow beyond
  // it before the retry.
  while (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count) + 1);
    count = static_cast<int>(groups.size());
  }
  groups.resize(static_cast<std::size_t>(count));
  user.groups = std::move(groups);
  return user;
}

bool HasGraphicalSession(const Environment& environment) {
  const auto isSet = [&environment](std::string_view name) {
    const auto value = environment.Get(name);
    return value && !value->empty();
  };
  return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

DesktopUser FindDesktopUser(uid_t effectiveUid, const Environment& environment, const UserLookUp& lookUp) {
  if (effectiveUid != 0) return {};
  std::optional<std::string_view> named;
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    const std::optional<std::string_view> value = environment.Get(variable);
    if (value && !value->empty()) {
      named = value;
      break;
    }
  }
  if (!named) return {};  // root at its own desktop
  const std::optional<uid_t> uid = ParseUid(*named);
  if (!uid) return {DesktopUserKind::kUnknown, std::nullopt};
  if (*uid == 0) return {};
  std::optional<UserIdentity> identity = lookUp ? lookUp(*uid) : std::nullopt;
  if (!identity) return {DesktopUserKind::kUnknown, std::nullopt};
  return {DesktopUserKind::kOther, std::move(identity)};
}

DesktopUser FindDesktopUser() { return FindDesktopUser(geteuid(), Environment::OfThisProcess(), LookUpUser); }

}  // namespace sys
