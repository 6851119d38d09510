#pragma once

#include <sys/types.h>

#include <vector>

namespace platform {

// The ids a file-system access is checked against: an account's user, primary group and
// supplementary groups.
struct FileAccount {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// While it lives, every file-system access of the calling thread (opening, creating, renaming,
// removing, following links) is made with `account`'s rights, and what it creates belongs to
// that account: the thread's file-system user and group ids and its supplementary groups are
// switched (setfsuid, setfsgid and the thread's own group list), and given back when it goes.
// Other threads keep their rights. Lets a root process write inside a user's home so that
// nothing the user planted there (a symbolic link into /etc, say) can send the write elsewhere.
//
// When the process is that account already nothing changes. When the switch cannot be made
// (the process has no right to make it) active() is false and the thread keeps its rights: the
// caller must then not make the accesses at all.
class UserFileRights {
 public:
  explicit UserFileRights(const FileAccount& account);
  ~UserFileRights();
  UserFileRights(const UserFileRights&) = delete;
  UserFileRights& operator=(const UserFileRights&) = delete;

  bool active() const { return active_; }

 private:
  bool active_ = false;
  bool switched_ = false;
  uid_t savedUid_ = 0;
  gid_t savedGid_ = 0;
  std::vector<gid_t> savedGroups_;
};

}  // namespace platform
