#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "install/extract/commit_journal.h"
#include "install/extract/output_folder.h"
#include "platform/unique_fd.h"

namespace install {

// The renames of one commit (install_commit.h), made and undone from the journal's items alone,
// so that the commit itself and the next start's recovery share them.

// The name under which an empty folder waits in the staging folder to take the place of a file
// that stands where a folder entry goes: "d<index>".
std::string FolderStagedName(int index);

// Where the item waits in the staging folder: its staged file (StagingArea::StagedName, or
// StreamedName for one written while the package arrived), and for a folder FolderStagedName.
std::string StagedNameOf(const CommitJournal::Item& item);

// What stands at `name` in the folder open at `folder`, never followed; nothing when nothing does.
std::optional<struct stat> StatAt(int folder, const std::string& name);

// A folder below `at`, opened without following a link.
platform::UniqueFd OpenFolderNoFollow(int at, const std::string& name);

// How one item took its place, so that it can be undone exactly.
enum class Placed {
  kNothing,          // a folder that stood there already
  kExchanged,        // the target's old file or folder is now the staged name
  kMoved,            // the target was free
  kMovedAfterOld,    // no exchange on this file system: the old one went to "<staged>.old" first
  kFolderMade,       // a folder made where nothing stood
  kFolderExchanged,  // a folder exchanged with a file that stood in its way
  kLinked,           // a second name of the staged file, which still has its staged name too
};

// One step of a commit: an item put in place, or (item null) a folder above one that the commit
// made.
struct Applied {
  const CommitJournal::Item* item = nullptr;
  Placed placed = Placed::kNothing;
  std::string madeFolder;
};

// A file bound for a folder the commit made, placed later beside the others (PlaceFresh).
struct FreshFile {
  const CommitJournal::Item* item = nullptr;
  OutputFolder::Parent parent;
};

// Each staged file takes its target's place by an exchange (renameat2 RENAME_EXCHANGE), so that
// what stood there waits in the staging folder until the commit is whole and can be put back.
class CommitRenames {
 public:
  CommitRenames(const OutputFolder& installFolder, int stagingFd) : install_(installFolder), staging_(stagingFd) {}

  // Puts the item in place, noting in `applied` every folder it made above it and then itself;
  // false with `why` when it cannot be. With `fresh`, a file bound for a folder this commit made
  // is only added there (its folders are made), for PlaceFresh.
  bool Apply(const CommitJournal::Item& item, std::vector<Applied>& applied, std::string& why,
             std::vector<FreshFile>* fresh = nullptr);

  // Puts the files Apply set aside in place, several at once: each gets its name by a link and
  // loses its staged name (renames between folders all wait for one lock of the file system;
  // links into different folders do not). One that cannot be linked goes the way Apply takes.
  // Notes each in `applied`; false with `why` at the first that cannot be placed.
  bool PlaceFresh(const std::vector<FreshFile>& fresh, std::vector<Applied>& applied, std::string& why);

  // Takes back `applied`, newest first; best effort, since undoing runs when something already
  // failed.
  void UndoAll(std::vector<Applied>& applied);

  // The folders `items` need that do not stand yet, each after those above it: what the commit
  // will make.
  std::vector<std::string> FoldersToMake(const std::vector<CommitJournal::Item>& items) const;
  // For the undo of a commit found interrupted: removes those folders again, deepest first, where
  // they are empty.
  void RemoveMadeFolders(const std::vector<std::string>& folders);

  // Whether the item's rename was made: its staged file stands at the target (a folder: any
  // folder stands there). Nothing when it was neither made nor can still be (the staged file is
  // gone), which only a change from outside can cause.
  std::optional<bool> IsPlaced(const CommitJournal::Item& item) const;

  // For the undo of a commit found interrupted: how an item that is in place got there, as far as
  // the staging folder tells.
  Placed HowPlaced(const CommitJournal::Item& item) const;

 private:
  void Undo(const Applied& step);
  bool MakeFoldersAbove(const std::string& target, std::vector<Applied>& applied);
  bool ApplyFile(const CommitJournal::Item& item, const OutputFolder::Parent& parent, Placed& placed, std::string& why);
  bool ApplyFolder(const CommitJournal::Item& item, const OutputFolder::Parent& parent, Placed& placed,
                   std::string& why);

  const OutputFolder& install_;
  const int staging_;
  // The folders this commit made (canonical paths): a file bound for one of them most likely
  // finds its name free, so it is moved there first and exchanged only when that fails.
  std::unordered_set<std::string> madeFolders_;
};

}  // namespace install
