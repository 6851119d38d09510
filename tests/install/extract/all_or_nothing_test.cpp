// An installation over an earlier one, failed or killed at any instant, followed by the next
// start's recovery: exactly one version, never a mix, and the files that are not in the package
// untouched.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "install/extract/commit_journal.h"
#include "install/extract/commit_renames.h"
#include "install/extract/install_commit.h"
#include "install/extract/package_extraction.h"
#include "install/extract/pending_installs.h"
#include "platform/registry_file.h"
#include "tests/support/isolated_home.h"
#include "tests/zip/tree_compare.h"
#include "tests/zip/zip_builder.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testzip::Entry;

using Tree = std::map<std::string, std::pair<char, std::string>>;

Tree TreeOf(const fs::path& root) {
  Tree tree;
  for (const auto& [path, state] : testzip::Snapshot(root)) tree[path] = {state.type, state.content};
  return tree;
}

Entry File(std::string name, std::string data) {
  Entry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

Entry Folder(std::string name) {
  Entry e = File(std::move(name), "");
  e.externalAttributes = testzip::UnixAttributes(040755);
  return e;
}

// A product of `files` files in 12 folders; `version` changes every file. Some are empty in
// version 1 only (the second pass), one is larger than what is decoded whole in memory (decoded
// ahead into a file of its own). Version 2 has 20 files more, a file "bin/tool" where version 1
// has a folder, and files in folders version 1 does not have ("extras/", "extras/deep/").
std::vector<Entry> Version(int version, int files) {
  std::vector<Entry> entries;
  entries.push_back(Folder("data/"));
  if (version == 1) {
    entries.push_back(File("bin/tool/inner.txt", "the tool's part, version 1"));
  } else {
    entries.push_back(File("bin/tool", "the tool, version 2"));
  }
  const int count = version == 1 ? files : files + 20;
  for (int i = 0; i < count; ++i) {
    const std::string line = "version " + std::to_string(version) + " of file " + std::to_string(i) + "\n";
    std::size_t size = static_cast<std::size_t>(i % 13) * 300 + line.size();
    if (i == 5) size = std::size_t{5} << 20;
    if (i % 7 == 0 && version == 1) size = 0;
    std::string data;
    while (data.size() < size) data += line;
    data.resize(size);
    entries.push_back(File("d" + std::to_string(i % 12) + "/f" + std::to_string(i) + ".bin", data));
  }
  for (int i = 0; version == 2 && i < 24; ++i) {
    entries.push_back(File(std::string(i % 3 == 0 ? "extras/deep/" : "extras/") + "e" + std::to_string(i) + ".txt",
                           "an extra of version 2, number " + std::to_string(i)));
  }
  entries.push_back(File("Brellix.exe", "the program, version " + std::to_string(version)));
  return entries;
}

// Where a run of version 2 is stopped.
struct Stop {
  enum class Where { kStaging, kCommit } where = Where::kStaging;
  int at = 0;  // the entry whose staging, or the rename whose turn, is reached
  // Killed by itself right there (a hook that stops at a chosen rename); otherwise killed by
  // the test after `delay`, which lands inside a write or a rename as often as between two.
  bool exact = false;
  std::chrono::microseconds delay{0};
};

// Where a kill of the test's own landed, as the child and the install folder tell it: a loaded
// machine can run the child on for milliseconds past the chosen point before the kill arrives.
enum class Landed {
  kNotKilled,        // the run ended by itself
  kWhileStaging,     // before the journal was written
  kInTheCommit,      // the journal is there
  kAfterTheCommit,   // the renames had begun and the journal was gone again: the commit was over
};

class AllOrNothingTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    installDir_ = home_.dataHome() / "Corvandel/";
    tempDir_ = home_.root() / "private-tmp/";
    fs::create_directories(tempDir_);
    environment_.tempFolder = tempDir_;
    environment_.flush = false;  // one flush of a shared disk says nothing here; the job tests run it
    environment_.scheduleDeleteAtReboot = [](const fs::path&) { return true; };
    options_.tempFolder = tempDir_;
    options_.flush = false;

    package1_ = home_.root() / "v1.zip";
    package2_ = home_.root() / "v2.zip";
    WriteFile(package1_, testzip::Build(Version(1, kFiles)));
    WriteFile(package2_, testzip::Build(Version(2, kFiles)));
    // What each version leaves: its own extraction into an empty folder, with the product's
    // own files beside it.
    version1_ = Reference(package1_, "reference-1");
    version2_ = Reference(package2_, "reference-2");
    ASSERT_NE(version1_, version2_);
  }

  Tree Reference(const fs::path& package, const std::string& name) {
    const fs::path folder = home_.root() / name;
    const ExtractionResult result = ExtractPackage(package, folder, {}, environment_);
    EXPECT_TRUE(result.installed()) << result.detail;
    // Into folders the commit made, files are linked into place and unnamed in the staging
    // folder: each has one name.
    for (const fs::directory_entry& file : fs::recursive_directory_iterator(folder)) {
      if (file.is_regular_file()) {
        EXPECT_EQ(file.hard_link_count(), 1u) << file.path();
      }
    }
    AddOwnFiles(folder);
    Tree tree = TreeOf(folder);
    fs::remove_all(folder);
    return tree;
  }

  // Files of the product's own that no package holds: its settings, a plugin the user added.
  static void AddOwnFiles(const fs::path& folder) {
    WriteFile(folder / "settings.ini", "[user]\ntheme=dark\n");
    WriteFile(folder / "d3/plugin-of-the-user.so", "a plugin");
  }

  void InstallVersion1() {
    fs::remove_all(installDir_);
    const ExtractionResult result = ExtractPackage(package1_, installDir_, {}, environment_);
    ASSERT_TRUE(result.installed()) << result.detail;
    AddOwnFiles(installDir_);
    ASSERT_EQ(TreeOf(installDir_), version1_);
  }

  // The tree matches one version exactly; a mix names the paths that differ.
  void ExpectExactly(const Tree& expected, const char* which) {
    const Tree actual = TreeOf(installDir_);
    if (actual == expected) return;
    int shown = 0;
    for (const auto& [path, state] : actual) {
      const auto it = expected.find(path);
      if ((it == expected.end() || it->second != state) && shown++ < 5) ADD_FAILURE() << "not as in " << which << ": " << path;
    }
    for (const auto& [path, state] : expected) {
      if (!actual.contains(path) && shown++ < 10) ADD_FAILURE() << "missing from " << which << ": " << path;
    }
    ADD_FAILURE() << "the install folder is not exactly " << which;
  }

  // Runs the installation of version 2 in a child stopped at `stop`, and tells where the kill
  // landed. The child writes "c" before its first rename and "r" at the chosen point.
  Landed KilledRun(const Stop& stop) {
    int tell[2];
    if (::pipe(tell) != 0) return Landed::kNotKilled;
    const pid_t pid = ::fork();
    if (pid < 0) return Landed::kNotKilled;
    if (pid == 0) {
      ::close(tell[0]);
      const auto say = [fd = tell[1]](char what) {
        if (::write(fd, &what, 1) != 1) ::_exit(3);
      };
      const auto reached = [&stop, &say](int index) {
        if (index != stop.at) return;
        if (stop.exact) ::raise(SIGKILL);
        say('r');
      };
      ExtractionEnvironment environment = environment_;
      ExtractionProgress progress;
      if (stop.where == Stop::Where::kStaging) {
        progress = [&](int index, int) { reached(index); };
      }
      environment.beforeRename = [&](int index, int) {
        if (index == 0) say('c');
        if (stop.where == Stop::Where::kCommit) reached(index);
      };
      ExtractPackage(package2_, installDir_, progress, environment);
      ::_exit(0);
    }
    ::close(tell[1]);
    bool reached = false, commitBegan = false;
    char byte = 0;
    while (!reached && ::read(tell[0], &byte, 1) == 1) {
      commitBegan = commitBegan || byte == 'c';
      reached = byte == 'r';
    }
    if (reached) {
      std::this_thread::sleep_for(stop.delay);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (::read(tell[0], &byte, 1) == 1) commitBegan = commitBegan || byte == 'c';
    ::close(tell[0]);
    EXPECT_TRUE(reached || stop.exact) << "the child never reached the chosen point";
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) return Landed::kNotKilled;
    if (CommitJournal::ExistsIn(installDir_)) return Landed::kInTheCommit;
    return commitBegan ? Landed::kAfterTheCommit : Landed::kWhileStaging;
  }

  // The next start: exactly one version, which it returns. Then a complete run: exactly
  // version 2, and no name of the installer's own anywhere (the reference holds none).
  int RecoverThenCompleteRun(Recovery::Outcome& outcome) {
    outcome = RecoverInstallFolder(installDir_, options_).outcome;
    const Tree after = TreeOf(installDir_);
    const int version = after == version2_ ? 2 : 1;
    ExpectExactly(version == 2 ? version2_ : version1_, version == 2 ? "version 2" : "version 1");
    const ExtractionResult again = ExtractPackage(package2_, installDir_, {}, environment_);
    EXPECT_TRUE(again.installed()) << again.detail;
    ExpectExactly(version2_, "version 2 after a complete run");
    return version;
  }

  static constexpr int kFiles = 300;
  fs::path installDir_, tempDir_, package1_, package2_;
  ExtractionEnvironment environment_;
  CommitOptions options_;
  Tree version1_, version2_;
};

// Killed anywhere while version 2 is staged: the next start removes what was staged and finds
// exactly version 1, whose files were never touched.
TEST_F(AllOrNothingTest, KilledWhileStagingTheNextStartFindsExactlyTheOldVersion) {
  std::mt19937 random(std::random_device{}());
  int killed = 0;
  for (int attempt = 0; attempt < 32 && killed < 4; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ASSERT_NO_FATAL_FAILURE(InstallVersion1());
    Stop stop;
    stop.at = std::uniform_int_distribution<int>(0, kFiles)(random);
    stop.delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1500)(random));
    const Landed landed = KilledRun(stop);
    if (landed == Landed::kNotKilled) continue;
    Recovery::Outcome outcome{};
    if (landed != Landed::kWhileStaging) {
      // The kill came once the commit was decided: still exactly one version, but not this case.
      RecoverThenCompleteRun(outcome);
      continue;
    }
    ++killed;
    EXPECT_EQ(RecoverThenCompleteRun(outcome), 1);
    EXPECT_EQ(outcome, Recovery::Outcome::kStagingRemoved);
  }
  EXPECT_EQ(killed, 4) << "runs must really be killed midway";
}

// Killed at a chosen rename of the commit, or a short random while after one: the next start
// completes the commit and finds exactly version 2.
TEST_F(AllOrNothingTest, KilledInTheCommitTheNextStartFindsExactlyTheNewVersion) {
  std::mt19937 random(std::random_device{}());
  const int renames = static_cast<int>(Version(2, kFiles).size());  // every file and the folder entry
  int killed = 0;
  for (int attempt = 0; attempt < 24 && killed < 8; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ASSERT_NO_FATAL_FAILURE(InstallVersion1());
    Stop stop;
    stop.where = Stop::Where::kCommit;
    stop.exact = attempt % 2 == 0;
    // The first and the last rename, then anywhere.
    stop.at = attempt == 0 ? 0 : attempt == 2 ? renames - 1 : std::uniform_int_distribution<int>(0, renames - 1)(random);
    stop.delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 800)(random));
    const Landed landed = KilledRun(stop);
    if (stop.exact) {
      EXPECT_EQ(landed, Landed::kInTheCommit) << "killed before a rename, the journal is there";
    }
    if (landed == Landed::kAfterTheCommit) {
      // The kill came after the commit had ended: exactly version 2 already, nothing to recover.
      ExpectExactly(version2_, "version 2 after an ended commit");
      EXPECT_EQ(RecoverInstallFolder(installDir_, options_).outcome, Recovery::Outcome::kNothing);
      continue;
    }
    if (landed != Landed::kInTheCommit) continue;
    ++killed;
    Recovery::Outcome outcome{};
    EXPECT_EQ(RecoverThenCompleteRun(outcome), 2);
    EXPECT_EQ(outcome, Recovery::Outcome::kCompleted);
  }
  EXPECT_EQ(killed, 8) << "runs must really be killed midway";
}

// A run that finds a commit unfinished (no start-up ran before it) completes it before it stages
// anything: it never takes the staged files the journal counts on.
TEST_F(AllOrNothingTest, ARunAfterAKilledCommitCompletesItBeforeStaging) {
  ASSERT_NO_FATAL_FAILURE(InstallVersion1());
  Stop stop;
  stop.where = Stop::Where::kCommit;
  stop.at = 150;
  stop.exact = true;
  ASSERT_EQ(KilledRun(stop), Landed::kInTheCommit);
  ASSERT_TRUE(fs::exists(installDir_ / StagingArea::kFolderName));
  WriteFile(package1_, "not a package any more");  // the run fails before it stages
  EXPECT_EQ(ExtractPackage(package1_, installDir_, {}, environment_).problem, ExtractionProblem::kPackageUnreadable);
  ExpectExactly(version2_, "version 2");
  EXPECT_FALSE(CommitJournal::ExistsIn(installDir_));
}

// A commit the next start cannot complete (here: a staged file that went missing while the run
// was dead) is undone whole: exactly version 1.
TEST_F(AllOrNothingTest, ACommitThatCannotBeCompletedIsUndoneWhole) {
  ASSERT_NO_FATAL_FAILURE(InstallVersion1());
  Stop stop;
  stop.where = Stop::Where::kCommit;
  stop.at = 100;
  stop.exact = true;
  ASSERT_EQ(KilledRun(stop), Landed::kInTheCommit);
  const std::optional<CommitJournal> journal = CommitJournal::ReadFrom(installDir_);
  ASSERT_TRUE(journal);
  const CommitJournal::Item& late = journal->items.back();
  ASSERT_FALSE(late.isFolder);
  fs::remove(installDir_ / StagingArea::kFolderName / StagingArea::StagedName(late.index));

  const Recovery recovery = RecoverInstallFolder(installDir_, options_);
  EXPECT_EQ(recovery.outcome, Recovery::Outcome::kUndone);
  EXPECT_NE(recovery.detail.find(late.target), std::string::npos) << recovery.detail;
  ExpectExactly(version1_, "version 1");
}

// Files bound for folders the commit makes are linked into place several at once, each then losing
// its staged name. Killed before those links, the next start finds them in any state a kill among
// them leaves (some placed, one linked but still under its staged name too, the rest waiting),
// completes the commit and finds exactly version 2; and where it cannot (a waiting file's staged
// data went missing) it undoes it whole, those files and folders included: exactly version 1.
TEST_F(AllOrNothingTest, KilledAmongTheLinksIntoNewFoldersTheNextStartCompletesOrUndoesWhole) {
  const int renames = static_cast<int>(Version(2, kFiles).size());
  for (const bool completable : {true, false}) {
    SCOPED_TRACE(completable ? "completed" : "undone");
    ASSERT_NO_FATAL_FAILURE(InstallVersion1());
    Stop stop;
    stop.where = Stop::Where::kCommit;
    stop.at = renames - 1;  // every other item is in place, the new folders' files wait
    stop.exact = true;
    ASSERT_EQ(KilledRun(stop), Landed::kInTheCommit);
    const std::optional<CommitJournal> journal = CommitJournal::ReadFrom(installDir_);
    ASSERT_TRUE(journal);
    const fs::path staging = installDir_ / StagingArea::kFolderName;
    std::vector<const CommitJournal::Item*> extras;
    for (const CommitJournal::Item& item : journal->items) {
      if (item.target.starts_with("extras/")) extras.push_back(&item);
    }
    ASSERT_EQ(extras.size(), 24u);
    // What the links leave when a kill lands among them.
    for (std::size_t i = 0; i < extras.size(); ++i) {
      const fs::path staged = staging / StagedNameOf(*extras[i]);
      const fs::path target = installDir_ / extras[i]->target;
      ASSERT_TRUE(fs::is_regular_file(staged)) << staged;
      if (i >= 12) continue;  // still waiting
      fs::create_hard_link(staged, target);
      if (i != 5) fs::remove(staged);  // the fifth keeps its staged name as well
    }
    if (!completable) fs::remove(staging / StagedNameOf(*extras.back()));

    const Recovery recovery = RecoverInstallFolder(installDir_, options_);
    if (completable) {
      EXPECT_EQ(recovery.outcome, Recovery::Outcome::kCompleted) << recovery.detail;
      ExpectExactly(version2_, "version 2");
      for (const CommitJournal::Item* extra : extras) {
        EXPECT_EQ(fs::hard_link_count(installDir_ / extra->target), 1u) << extra->target;
      }
    } else {
      EXPECT_EQ(recovery.outcome, Recovery::Outcome::kUndone);
      ExpectExactly(version1_, "version 1");
    }
    EXPECT_FALSE(fs::exists(staging));
  }
}

// Files staged while the package arrived wait in folders of the staging folder; journals of an
// earlier version name them directly in it. The next start completes a commit of either kind.
TEST_F(AllOrNothingTest, TheNextStartCompletesACommitOfStreamedFilesUnderEitherName) {
  const fs::path staging = installDir_ / StagingArea::kFolderName;
  fs::create_directories(staging);
  CommitJournal journal;
  for (int i = 0; i < 2; ++i) {
    CommitJournal::Item item;
    item.index = i;
    item.streamedAt = static_cast<std::uint64_t>(i) * 4096;
    item.streamedFlat = i == 1;
    item.target = "lib/part" + std::to_string(i) + ".bin";
    const fs::path staged = staging / StagedNameOf(item);
    EXPECT_EQ(staged.parent_path() == staging, item.streamedFlat) << staged;
    fs::create_directories(staged.parent_path());
    WriteFile(staged, "part " + std::to_string(i));
    struct stat st {};
    ASSERT_EQ(::stat(staged.c_str(), &st), 0);
    item.inode = st.st_ino;
    journal.items.push_back(item);
  }
  ASSERT_TRUE(journal.WriteTo(installDir_));

  const Recovery recovery = RecoverInstallFolder(installDir_, options_);
  EXPECT_EQ(recovery.outcome, Recovery::Outcome::kCompleted) << recovery.detail;
  EXPECT_EQ(ReadFile(installDir_ / "lib/part0.bin"), "part 0");
  EXPECT_EQ(ReadFile(installDir_ / "lib/part1.bin"), "part 1");
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_FALSE(CommitJournal::ExistsIn(installDir_));
}

// A damaged last entry (its CRC-32 does not match) fails the installation and leaves exactly
// version 1; so does one whose data is cut short.
TEST_F(AllOrNothingTest, ADamagedLastEntryLeavesExactlyTheOldVersion) {
  std::vector<Entry> damaged = Version(2, kFiles);
  damaged.back().crc = 0x12345678;
  std::vector<Entry> short_ = Version(2, kFiles);
  short_.back().declaredSize = short_.back().data.size() + 10;
  for (const auto& entries : {damaged, short_}) {
    ASSERT_NO_FATAL_FAILURE(InstallVersion1());
    WriteFile(package2_, testzip::Build(entries));
    const ExtractionResult result = ExtractPackage(package2_, installDir_, {}, environment_);
    EXPECT_EQ(result.problem, ExtractionProblem::kEntryNotInstalled);
    ASSERT_EQ(result.failedEntries.size(), 1u);
    EXPECT_EQ(result.failedEntries[0].name, "Brellix.exe");
    ExpectExactly(version1_, "version 1");
    EXPECT_TRUE(fs::is_empty(tempDir_));
  }
}

// With a registration to do, the journal outlives the commit until it is retired; the next start
// hands the registration back, and retiring leaves no name of the installer's own.
TEST_F(AllOrNothingTest, TheJournalKeepsTheRegistrationUntilItIsRetired) {
  ASSERT_NO_FATAL_FAILURE(InstallVersion1());
  environment_.registration = "installDir=2f78\n";
  const ExtractionResult result = ExtractPackage(package2_, installDir_, {}, environment_);
  ASSERT_TRUE(result.installed()) << result.detail;
  ASSERT_TRUE(CommitJournal::ExistsIn(installDir_));
  EXPECT_FALSE(fs::exists(installDir_ / StagingArea::kFolderName));

  const Recovery recovery = RecoverInstallFolder(installDir_, options_);
  EXPECT_EQ(recovery.outcome, Recovery::Outcome::kCompleted);
  EXPECT_EQ(recovery.registration, environment_.registration);
  RetireJournal(installDir_);
  ExpectExactly(version2_, "version 2");
  EXPECT_EQ(RecoverInstallFolder(installDir_, options_).outcome, Recovery::Outcome::kNothing);
}

// The leftovers of a run killed while it wrote the journal or the install record go at the next
// start; names that only look alike stay.
TEST_F(AllOrNothingTest, TheNextStartRemovesTemporaryFilesOfTheJournalAndTheRecord) {
  ASSERT_NO_FATAL_FAILURE(InstallVersion1());
  WriteFile(installDir_ / ".main.ini.tmp-Ab12Cd", "[info]\nInst");
  WriteFile(installDir_ / "..vtz-journal.tmp-x1y2z3", "vantoria-commit 1\n");  // as the journal's write names it
  WriteFile(installDir_ / ".vtz-00000000000000aa.part", "torn");
  WriteFile(installDir_ / "main.ini.tmp-notours", "kept");
  RecoverInstallFolder(installDir_, options_);
  Tree expected = version1_;
  expected["main.ini.tmp-notours"] = {'f', "kept"};
  ExpectExactly(expected, "version 1 with the look-alike");
}

// The folders noted as pending read back with the highest folder each installation made; a
// "made" folder that is not the folder or above it, a relative path, or a value that is not a
// path are never taken for one.
TEST(PendingInstalls, ReadBackOnlyWhatAnInstallationCouldHaveMade) {
  testsupport::IsolatedHome home;
  platform::RegistryFile registry(home.root() / "reg" / "HKCU.reg");
  const fs::path folder = home.dataHome() / "Vendor" / "Corvandel";
  ASSERT_TRUE(NotePendingInstall(registry, {folder.string() + "/", home.dataHome() / "Vendor"}));
  ASSERT_TRUE(NotePendingInstall(registry, {home.root() / "other", home.root() / "elsewhere"}));
  ASSERT_TRUE(NotePendingInstall(registry, {home.root() / "ot", {}}));
  ASSERT_TRUE(NotePendingInstall(registry, {home.root() / "otherwise", home.root() / "other"}));
  EXPECT_FALSE(NotePendingInstall(registry, {"relative/folder", {}}));
  ASSERT_TRUE(registry.WriteString(kPendingInstallsKey, "zz-not-hex", "-"));

  std::map<std::string, std::string> read;
  for (const PendingInstall& pending : PendingInstalls(registry)) read[pending.installDir] = pending.madeFrom;
  EXPECT_EQ(read, (std::map<std::string, std::string>{{folder, home.dataHome() / "Vendor"},
                                                      {home.root() / "other", ""},
                                                      {home.root() / "ot", ""},
                                                      {home.root() / "otherwise", ""}}));
  ForgetPendingInstall(registry, folder);
  EXPECT_EQ(PendingInstalls(registry).size(), 3u);
}

// The journal reads back exactly, any name included, and a journal changed by a single byte (or
// cut short anywhere) reads as none.
TEST(CommitJournal, ReadsBackExactlyAndRefusesAnyChange) {
  CommitJournal journal;
  journal.registration = "a=62\nb=\n";
  journal.madeFolders = {"extras", std::string("extras/M 3\nodd", 15)};
  journal.items = {{false, 0, 1234567, "d0/f0.bin", std::nullopt},
                   {true, 1, 0755, "data", std::nullopt},
                   {false, 7, 99, std::string("odd\nname with \0 bytes", 22), std::nullopt},
                   {false, 12, 5, "", std::nullopt},
                   {false, 13, 77, "streamed/file", 5'000'000'000ULL},
                   {false, 14, 78, "streamed/by an earlier version", 4096, true}};
  const std::string text = journal.Encode();
  const std::optional<CommitJournal> back = CommitJournal::Decode(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->registration, journal.registration);
  EXPECT_EQ(back->madeFolders, journal.madeFolders);
  ASSERT_EQ(back->items.size(), journal.items.size());
  for (std::size_t i = 0; i < journal.items.size(); ++i) {
    EXPECT_EQ(back->items[i].isFolder, journal.items[i].isFolder);
    EXPECT_EQ(back->items[i].index, journal.items[i].index);
    EXPECT_EQ(back->items[i].inode, journal.items[i].inode);
    EXPECT_EQ(back->items[i].target, journal.items[i].target);
    EXPECT_EQ(back->items[i].streamedAt, journal.items[i].streamedAt);
    EXPECT_EQ(back->items[i].streamedFlat, journal.items[i].streamedFlat);
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(CommitJournal::Decode(changed)) << "byte " << at;
    EXPECT_FALSE(CommitJournal::Decode(text.substr(0, at))) << "cut at " << at;
  }
}

}  // namespace
}  // namespace install
