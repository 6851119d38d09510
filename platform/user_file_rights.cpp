#include "platform/user_file_rights.h"

#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {
namespace {

// The C library's setgroups changes every thread of the process; the system call itself
// changes only the calling thread, which is what a switch of one thread needs.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return ::syscall(SYS_setgroups, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

// setfsuid and setfsgid report no error: a second call with an invalid id returns the value
// in force, which tells whether the first one took.
uid_t CurrentFsUid() { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); }
gid_t CurrentFsGid() { return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1))); }

}  // namespace

UserFileRights::UserFileRights(const FileAccount& account) {
  savedUid_ = CurrentFsUid();
  savedGid_ = CurrentFsGid();
  if (savedUid_ == account.uid && ::geteuid() == account.uid) {
    active_ = true;  // already that account
    return;
  }
  const int count = ::getgroups(0, nullptr);
  if (count < 0) return;
  savedGroups_.resize(static_cast<std::size_t>(count));
  if (count > 0 && ::getgroups(count, savedGroups_.data()) != count) return;

  if (!SetThreadGroups(account.groups)) return;
  switched_ = true;
  ::setfsgid(account.gid);
  ::setfsuid(account.uid);
  active_ = CurrentFsGid() == account.gid && CurrentFsUid() == account.uid;
}

UserFileRights::~UserFileRights() {
  if (!switched_) return;
  // The user id first: switching it back to root restores the capabilities the group switch
  // needs.
  ::setfsuid(savedUid_);
  ::setfsgid(savedGid_);
  if (CurrentFsUid() != savedUid_ || CurrentFsGid() != savedGid_ || !SetThreadGroups(savedGroups_)) {
    // A thread that cannot get its own rights back would go on with someone else's: nothing
    // after this could be trusted to land where it is meant to.
    std::abort();
  }
}

}  // namespace platform
