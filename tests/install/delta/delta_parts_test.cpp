// The parts of an upgrade by the difference, each on its own: the index, the key's word on it,
// the record of the installed files, the removal of dropped files, the partial package.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "crypto/digest_hex.h"
#include "crypto/minisign_key.h"
#include "install/delta/dropped_files.h"
#include "install/delta/index_trust.h"
#include "install/delta/package_difference.h"
#include "install/delta/package_index.h"
#include "install/delta/partial_package.h"
#include "install/record/installed_files.h"
#include "install/record/listed_name.h"
#include "tests/support/isolated_home.h"
#include "tests/support/minisign_keys.h"
#include "tests/support/run_tool.h"
#include "zip/byte_source.h"
#include "zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;

// 128 hex digits spell the 64 bytes of a BLAKE2b-512 digest. The two values differ so that a test
// can tell which of an entry's two hashes was read.
const std::string kHash(128, 'a');
const std::string kHash2(128, 'b');

// By default the directory starts at byte 900 of a 1000 byte package, so a valid entry has to end
// at 900 or before.
std::string Header(std::uint64_t size = 1000, std::uint64_t directory = 900) {
  return "vantoria-package-index 1\npackage " + std::to_string(size) + "\ndirectory " + std::to_string(directory) +
         " " + kHash + "\n";
}
// The second hash is the one read back as contentHash. The name goes in as given, so a caller
// writes any percent escapes itself.
std::string Entry(std::uint64_t offset, std::uint64_t length, std::uint64_t compressed, const std::string& name) {
  return "entry " + std::to_string(offset) + " " + std::to_string(length) + " " + std::to_string(compressed) + " " +
         kHash + " " + kHash2 + " " + name + "\n";
}

TEST(PackageIndexTest, AWellFormedIndexIsRead) {
  // In the first name %25 stands for a percent sign and %E4%B8%AD for three UTF-8 bytes, while the
  // space needs no escape. The first entry ends at 0 + 100 = 100, exactly where the second starts:
  // touching is allowed, overlapping is not.
  const install::PackageIndexParse parsed =
      install::ParsePackageIndex(Header() + Entry(0, 100, 60, "a b/c%25%E4%B8%AD.txt") + Entry(100, 30, 0, "d/"));
  ASSERT_TRUE(parsed.index.has_value()) << parsed.error;
  EXPECT_EQ(parsed.index->packageSize, 1000u);
  EXPECT_EQ(parsed.index->directoryOffset, 900u);
  ASSERT_EQ(parsed.index->entries.size(), 2u);
  EXPECT_EQ(parsed.index->entries[0].storedName, "a b/c%\xE4\xB8\xAD.txt");
  EXPECT_EQ(parsed.index->entries[0].end(), 100u);
  EXPECT_EQ(crypto::DigestHex(parsed.index->entries[1].contentHash), kHash2);
}

TEST(PackageIndexTest, AnIndexThatDescribesNoPossiblePackageIsRefused) {
  // Each text breaks one rule, several of them by the smallest step. The overlapping entry starts
  // at 99 where 100 would do, 29 bytes is one short of the fixed part of a ZIP local header, and
  // 101 compressed bytes cannot fit a range of 100. The entry at 850 ends at 950, past the
  // directory's start at 900. UINT64_MAX - 10 plus 100 wraps to 89, which would look like a valid
  // end if only the sum were compared with the directory offset.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"another version",
       "vantoria-package-index 2\n" + Header().substr(Header().find('\n') + 1) + Entry(0, 100, 60, "a")},
      {"no final line break", Header() + Entry(0, 100, 60, "a").substr(0, Entry(0, 100, 60, "a").size() - 1)},
      {"no entries", Header()},
      {"no directory", "vantoria-package-index 1\npackage 1000\n" + Entry(0, 100, 60, "a")},
      {"the directory outside the package", Header(1000, 1000) + Entry(0, 100, 60, "a")},
      {"two package lines", Header() + "package 5\n" + Entry(0, 100, 60, "a")},
      {"overlapping entries", Header() + Entry(0, 100, 60, "a") + Entry(99, 100, 60, "b")},
      {"entries out of order", Header() + Entry(200, 100, 60, "a") + Entry(0, 100, 60, "b")},
      {"an entry into the directory", Header() + Entry(850, 100, 60, "a")},
      {"an entry too short for a local header", Header() + Entry(0, 29, 0, "a")},
      {"more data than the range holds", Header() + Entry(0, 100, 101, "a")},
      {"an offset that wraps around", Header() + Entry(UINT64_MAX - 10, 100, 60, "a")},
      {"a short hash", Header() + "entry 0 100 60 abc " + kHash2 + " a\n"},
      {"a broken escape", Header() + Entry(0, 100, 60, "a%4")},
      {"no name", Header() + "entry 0 100 60 " + kHash + " " + kHash2 + " \n"},
      {"a negative number", Header() + Entry(0, 100, 60, "a") + "entry -5 100 60 " + kHash + " " + kHash2 + " b\n"},
      {"an unknown line", Header() + Entry(0, 100, 60, "a") + "note hello\n"},
  };
  // A refusal has to come with a reason as well as without an index.
  for (const auto& [what, text] : cases) {
    const install::PackageIndexParse parsed = install::ParsePackageIndex(text);
    EXPECT_FALSE(parsed.index.has_value()) << what;
    EXPECT_FALSE(parsed.error.empty()) << what;
  }
}

TEST(ListedNameTest, EveryByteComesBack) {
  std::string all;
  // Covers all 256 byte values, zero included. Line breaks must not survive escaping, because the
  // lists hold one name per line. The percent sign is escaped too, or a name that contains %25
  // itself would come back changed.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string escaped = install::EscapeListedName(all);
  EXPECT_EQ(escaped.find_first_of("\n\r"), std::string::npos);
  EXPECT_EQ(install::UnescapeListedName(escaped), all);
  EXPECT_EQ(install::EscapeListedName("sample projects/a%b"), "sample projects/a%25b");
}

// The hash the key vouches for, checked against signatures made by the real minisign.
TEST(IndexTrustTest, OnlyASignedCommentWithOneIndexHashNamesTheIndex) {
  testsupport::IsolatedHome home;
  // The second pair makes signatures that are well formed but come from a key the test does not
  // accept.
  const std::optional<testsupport::MinisignKeys> keys = testsupport::MakeMinisignKeys(home.root() / "keys");
  const std::optional<testsupport::MinisignKeys> other = testsupport::MakeMinisignKeys(home.root() / "other");
  ASSERT_TRUE(keys && other);
  const std::optional<crypto::MinisignPublicKey> key = crypto::ParseMinisignPublicKey(keys->publicKey);
  ASSERT_TRUE(key.has_value());
  const fs::path file = home.root() / "package.zip";
  testsupport::WriteFile(file, "the package");
  // Every call signs into the same file and returns its content as a string, so a later signature
  // does not disturb an earlier one.
  const auto signature = [&](const testsupport::MinisignKeys& with, const std::string& comment) {
    const fs::path out = home.root() / "package.zip.minisig";
    EXPECT_TRUE(testsupport::SignWithMinisign(with, file, out, {false, comment}));
    return testsupport::ReadFile(out);
  };

  // The hash is found among other tab-separated fields of the comment, which are ignored.
  const install::TrustedIndexHash good =
      install::IndexHashSignedBy(*key, signature(*keys, "t:1\tindex-blake2b512:" + kHash + "\tx"));
  ASSERT_TRUE(good.hash.has_value()) << good.error;
  EXPECT_EQ(crypto::DigestHex(*good.hash), kHash);

  // Turns the first digit of the hash from a to b after signing. The result is still a well-formed
  // hash of 128 digits, so only the signature over the comment can give the change away.
  std::string changed = signature(*keys, "index-blake2b512:" + kHash);
  changed.replace(changed.find(kHash), 1, "b");
  // Two hashes are refused even though the key signed both, since nothing says which one names the
  // index.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"no index hash", signature(*keys, "release 1")},
      {"two index hashes", signature(*keys, "index-blake2b512:" + kHash + " index-blake2b512:" + kHash2)},
      {"a short hash", signature(*keys, "index-blake2b512:abc")},
      {"another key", signature(*other, "index-blake2b512:" + kHash)},
      {"a changed comment", changed},
      {"no signature", "not a signature"},
  };
  for (const auto& [what, text] : refused) {
    const install::TrustedIndexHash result = install::IndexHashSignedBy(*key, text);
    EXPECT_FALSE(result.hash.has_value()) << what;
    EXPECT_FALSE(result.error.empty()) << what;
  }
}

// Sets the name alone. WriteInstalledFiles takes the size and times from the disk, which is why
// the tests create the files before they write a record.
install::InstalledFile File(const std::string& name) {
  install::InstalledFile file;
  file.name = name;
  return file;
}
// Callers pass folder names with a trailing slash, as the record lists them.
install::InstalledFile Folder(const std::string& name) {
  install::InstalledFile folder = File(name);
  folder.folder = true;
  return folder;
}

// Gives each test an empty install folder. dir_ ends in a slash because the tests form paths by
// appending a name directly to it.
class InstalledFilesTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    dir_ = (home_.root() / "install").string() + "/";
    fs::create_directories(dir_);
  }
  std::string dir_;
};

TEST_F(InstalledFilesTest, TheRecordComesBackAndTellsAChangedFile) {
  testsupport::WriteFile(dir_ + "a/b.txt", "bee");
  testsupport::WriteFile(dir_ + "c d.txt", "sea");
  install::InstalledFiles written;
  // Four items go in and three are expected back: the one with no file on disk is left out without
  // failing the write. Only a/b.txt carries a content hash, so both the present and the absent
  // hash make the round trip.
  written.files.push_back(Folder("a/"));
  install::InstalledFile b = File("a/b.txt");
  b.contentHash = crypto::ParseDigestHex(kHash);
  written.files.push_back(b);
  written.files.push_back(File("c d.txt"));
  written.files.push_back(File("missing.txt"));  // not there: not recorded
  ASSERT_TRUE(install::WriteInstalledFiles(dir_, written));

  const std::optional<install::InstalledFiles> read = install::ReadInstalledFiles(dir_);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->files.size(), 3u);
  EXPECT_TRUE(read->files[0].folder);
  EXPECT_EQ(read->files[1].name, "a/b.txt");
  EXPECT_EQ(read->files[1].size, 3u);
  EXPECT_EQ(read->files[1].contentHash, crypto::ParseDigestHex(kHash));
  EXPECT_FALSE(read->files[2].contentHash.has_value());
  EXPECT_TRUE(read->files[1].Unchanged(dir_ + "a/b.txt"));

  // Any change moves the change time, even one that puts the content and the times back.
  struct stat before {};
  ASSERT_EQ(::stat((dir_ + "a/b.txt").c_str(), &before), 0);
  // The same three bytes are written again and the old access and modification times put back, so
  // size and modification time cannot show the change. The change time cannot be set by a program,
  // but its clock can be coarse enough for a quick rewrite to get the same value. The loop
  // therefore repeats until the difference shows; the comma expression yields the thread and keeps
  // the condition true.
  do {
    testsupport::WriteFile(dir_ + "a/b.txt", "bee");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ + "a/b.txt").c_str(), times, 0), 0);
  } while (read->files[1].Unchanged(dir_ + "a/b.txt") && (std::this_thread::yield(), true));
  EXPECT_FALSE(read->files[1].Unchanged(dir_ + "a/b.txt"));
}

TEST_F(InstalledFilesTest, ARecordThatIsCutShortOrNamesPlacesOutsideIsNotBelieved) {
  const std::string head = "vantoria-installed-files 1\n";
  const std::string file = "file 3 1 1 1 - ";
  // A name that climbs out with .., is absolute or has an empty part costs only its own line. The
  // two acceptable names after them are still read, and a leading ./ is tolerated.
  testsupport::WriteFile(dir_ + install::kInstalledFilesName,
                         head + file + "../outside.txt\n" + file + "/etc/passwd\n" + file + "a//b\n" + file +
                             "ok.txt\nfolder ./sub/\n");
  const std::optional<install::InstalledFiles> read = install::ReadInstalledFiles(dir_);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->files.size(), 2u);
  EXPECT_EQ(read->files[0].name, "ok.txt");
  EXPECT_EQ(read->files[1].name, "./sub/");

  // Damage to the form, unlike a bad name, discards the whole record: a last line without its line
  // break, a size that is no number, a wrong first line, and a hash field that is not valid hex.
  // The missing line break is how a record cut short is noticed.
  for (const std::string& broken : {head + file + "ok.txt", head + "file x 1 1 1 - a\n", std::string("other\n"),
                                    head + "file 3 1 1 1 zz a\n"}) {
    testsupport::WriteFile(dir_ + install::kInstalledFilesName, broken);
    EXPECT_FALSE(install::ReadInstalledFiles(dir_).has_value()) << broken;
  }
}

// Only what is still as recorded goes, and never anything beyond a link.
TEST_F(InstalledFilesTest, DroppedFilesAreRemovedOnlyInsideAndOnlyWhileUnchanged) {
  const fs::path outside = home_.root() / "outside";
  testsupport::WriteFile(outside / "victim.txt", "keep me");
  testsupport::WriteFile(dir_ + "gone/old.txt", "old");
  testsupport::WriteFile(dir_ + "edited.txt", "old");
  testsupport::WriteFile(dir_ + "full/user.txt", "mine");
  fs::create_directory_symlink(outside, dir_ + "link");
  // The record is written while edited.txt still holds its old content, and the file is changed
  // only after the record is read back. In the other order the edit would be recorded as the
  // installed state, and the file would count as unchanged.
  install::InstalledFiles installed;
  for (const char* name : {"gone/old.txt", "edited.txt", "link/victim.txt"}) installed.files.push_back(File(name));
  installed.files.push_back(Folder("gone/"));
  installed.files.push_back(Folder("full/"));
  ASSERT_TRUE(install::WriteInstalledFiles(dir_, installed));
  std::optional<install::InstalledFiles> record = install::ReadInstalledFiles(dir_);
  ASSERT_TRUE(record.has_value());
  // The link's target was recorded through the link: a planted link must still not lead out.
  install::InstalledFile victim = File("link/victim.txt");
  // Copies the target's real size, inode and times, the latter as nanoseconds (seconds times
  // 1000000000 plus the rest). With an exact match, a difference from the record cannot be what
  // spares the file; only the refusal to go through the link can.
  struct stat st {};
  ASSERT_EQ(::stat((outside / "victim.txt").c_str(), &st), 0);
  victim.size = static_cast<std::uint64_t>(st.st_size);
  victim.modifiedNs = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  victim.changedNs = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
  victim.inode = st.st_ino;
  record->files.push_back(victim);
  testsupport::WriteFile(dir_ + "edited.txt", "new content of the user");

  // Comparing with an empty new set makes everything recorded count as dropped. The folder gone/
  // disappears once its only file is removed, while full/ stays because it holds a file that was
  // never recorded.
  install::RemoveDroppedFiles(dir_, install::DroppedFiles(*record, install::InstalledFiles{}));
  EXPECT_FALSE(fs::exists(dir_ + "gone"));
  EXPECT_EQ(testsupport::ReadFile(dir_ + "edited.txt"), "new content of the user");
  EXPECT_EQ(testsupport::ReadFile(dir_ + "full/user.txt"), "mine");
  EXPECT_EQ(testsupport::ReadFile(outside / "victim.txt"), "keep me");
}

// The partial package holds exactly the wanted entries and reads like the package; a byte that
// does not match the index stops it, and nothing is left.
TEST(PartialPackageTest, TheWantedEntriesMakeAnArchiveAndAWrongByteMakesNone) {
  testsupport::IsolatedHome home;
  const fs::path zip = home.root() / "package.zip";
  ASSERT_EQ(testsupport::RunPython("import zipfile\n"
                                   "with zipfile.ZipFile('" + zip.string() + "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                   "    for i in range(6):\n"
                                   "        z.writestr('d/f%d.txt' % i, ('entry %d ' % i) * (200 * i + 1))\n"
                                   "    z.writestr('\\u4e2d\\u6587.txt', 'chinese name')\n",
                                   home.root()).exitCode,
            0);
  // The index comes from the publishing script itself, so the parser is tried on what that script
  // really writes.
  ASSERT_EQ(testsupport::RunTool({"python3", VANTORIA_SOURCE_DIR "/scripts/publish/entry_index.py", zip.string(),
                                  zip.string() + ".index"})
                .exitCode,
            0);
  const std::string package = testsupport::ReadFile(zip);
  const install::PackageIndexParse parsed = install::ParsePackageIndex(testsupport::ReadFile(zip.string() + ".index"));
  ASSERT_TRUE(parsed.index.has_value()) << parsed.error;
  const zip::ByteSource source = zip::ByteSource::FromMemory(package.data(), package.size());
  const std::optional<zip::CentralDirectory> directory = zip::ReadCentralDirectory(source);
  ASSERT_TRUE(directory.has_value());

  // Builds a partial package at the given path from the bytes passed in, which may be damaged, and
  // tells whether the writer accepted them all and finished.
  const auto write = [&](std::string bytes, const fs::path& out) {
    std::vector<install::WantedEntry> wanted;
    // Entries 0, 3 and 5 are left out, so there are unwanted bytes between wanted ones. Index
    // entry and directory record are paired by position, which relies on both listing the package
    // in the same order.
    for (const std::size_t i : {1u, 2u, 4u, 6u}) wanted.push_back({parsed.index->entries[i], directory->records[i]});
    std::string error;
    std::unique_ptr<install::PartialPackageWriter> writer =
        install::PartialPackageWriter::Create(out, wanted, *directory, error);
    EXPECT_TRUE(writer) << error;
    // The bytes arrive in uneven pieces, the gaps between entries included.
    bool taken = true;
    // Starts at entry 1, the first one wanted, and stops where the directory begins. Pieces of 97
    // bytes ignore the entry boundaries, so one piece can hold the end of an entry and the start
    // of the next; the last piece is cut to what remains. The first refused piece ends the loop.
    for (std::size_t at = parsed.index->entries[1].offset; at < parsed.index->directoryOffset && taken; at += 97) {
      taken = writer->Take(at, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                         std::min<std::size_t>(97, parsed.index->directoryOffset - at)));
    }
    // After a refusal Finish is not called. The writer is destroyed on return, so its cleanup is
    // done before the caller looks for leftover files.
    return taken && writer->Finish();
  };

  const fs::path out = home.root() / "partial.zip";
  ASSERT_TRUE(write(package, out));
  zip::ZipArchive archive = zip::ZipArchive::OpenFile(out);
  ASSERT_TRUE(archive.IsOpen());
  ASSERT_EQ(archive.EntryCount(), 4);
  for (int i = 0; i < 4; ++i) {
    zip::ZipEntry entry;
    ASSERT_EQ(archive.GetEntry(i, entry), zip::ZipResult::kOk);
    std::string content(static_cast<std::size_t>(entry.uncompressedSize), '\0');
    EXPECT_EQ(archive.ExtractToMemory(i, content.data(), content.size()), zip::ZipResult::kOk) << entry.name;
    // Positions in the new archive are closed up, so they are mapped back to the original numbers:
    // position 2, for example, must be d/f4.txt. Position 3 is the entry with the Chinese name.
    if (i < 3) {
      const int n = std::array{1, 2, 4}[static_cast<std::size_t>(i)];
      EXPECT_EQ(entry.name, "d/f" + std::to_string(n) + ".txt");
    } else {
      EXPECT_EQ(entry.name, "\xE4\xB8\xAD\xE6\x96\x87.txt");
      EXPECT_EQ(content, "chinese name");
    }
  }

  std::string damaged = package;
  // Flips one bit in entry 2, which is among the wanted ones. Its local header takes 30 bytes and
  // the name d/f2.txt another 8, so byte 40 lies in the compressed data and the headers stay
  // intact. Only the comparison with the index's hash can notice it at this stage.
  damaged[parsed.index->entries[2].offset + 40] ^= 1;
  const fs::path refused = home.root() / "refused.zip";
  EXPECT_FALSE(write(damaged, refused));
  EXPECT_FALSE(fs::exists(refused));
  // The temporary name is checked as well, since a half-written file left there would also be a
  // leftover.
  EXPECT_FALSE(fs::exists(refused.string() + ".part"));
}

}  // namespace
