#pragma once

#include <filesystem>

namespace platform {

// New files and folders are readable (and, where their mode asks for it, runnable) by every
// user: the process's file creation mask becomes 022. For an installation for every user.
void LetEveryoneReadNewFiles();

// Keeps the process's own folders (the home, the XDG base folders, the runtime folder and the
// temporary folder the environment names) out of `otherHome`, another account's home: a root
// process started by sudo may have been left that user's HOME, and would then keep its own
// downloads, registry file and lock there. A variable that names `otherHome` or a folder in it
// is dropped, and HOME becomes this account's home from the user database. Changes the process
// environment: call at start, before any other thread runs.
void KeepOwnFoldersOutOf(const std::filesystem::path& otherHome);

}  // namespace platform
