/*
 * Tests a hash that is built up while a download writes its file, using real files in an isolated
 * home directory. Attempt stands in for the download: it calls Begin with the open descriptor and
 * the number of bytes kept, then Take for each piece written. Finish, given a path, yields size
 * and digest only if the file there is the one that was written, and StillHolds later checks such
 * a result against a path again. The tests run tables of named cases, with a new hash object per
 * case so that no state carries over.
 */
#include "install/trust/written_file_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/https/nginx_server.h"
#include "tests/support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

// The span borrows the string's memory, so the string must outlive it.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Hashes the expected content in one go, independently of the class under test. EXPECT is used
// because gtest's ASSERT macros cannot be used in a function that returns a value.
crypto::Blake2b512Digest HashOf(const std::string& bytes) {
  crypto::Blake2b512 hash;
  EXPECT_TRUE(hash.Update(Bytes(bytes)));
  return hash.Finish().value_or(crypto::Blake2b512Digest{});
}

class WrittenFileHashTest : public testsupport::IsolatedHomeTest {
 protected:
  fs::path File() const { return home_.root() / "Corvandel.zip.part"; }
  fs::path Final() const { return home_.root() / "Corvandel.zip"; }

  // The download's side of an attempt: opens the file as the download does, keeps its first
  // `kept` bytes, tells the tap, then writes `bytes` and hands them on.
  void Attempt(install::WrittenFileHash& hash, std::uint64_t kept, const std::string& bytes) {
    // Opened without O_TRUNC so that bytes of an earlier attempt survive, and for reading too,
    // because Begin gets only this descriptor and may have to read kept bytes back.
    platform::UniqueFd fd(::open(File().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(kept)), 0);
    // A newly opened descriptor stands at offset 0 and ftruncate does not move it; without the
    // seek the new bytes would overwrite the kept ones.
    ASSERT_EQ(::lseek(fd.get(), static_cast<off_t>(kept), SEEK_SET), static_cast<off_t>(kept));
    hash.Begin(fd.get(), kept);
    // For 300000 bytes this makes 18 full pieces and a last one of 5088.
    for (std::size_t at = 0; at < bytes.size(); at += 16384) {
      const std::string piece = bytes.substr(at, 16384);
      ASSERT_EQ(::write(fd.get(), piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      hash.Take(Bytes(piece));
    }
  }
};

// What the download's attempts can do to the file, each ending with `final` in it.
TEST_F(WrittenFileHashTest, TheHashIsTheFinishedFilesWhateverTheAttemptsDidOnTheWay) {
  const std::string final = testsupport::PatternBytes(300000, 'f');
  const std::string head = final.substr(0, 100000);
  const std::string rest = final.substr(100000);
  struct Case {
    const char* name;
    std::function<void(install::WrittenFileHash&)> attempts;
  };
  const Case cases[] = {
      {"one attempt", [&](install::WrittenFileHash& hash) { Attempt(hash, 0, final); }},
      {"cut off, then continued",
       [&](install::WrittenFileHash& hash) {
         Attempt(hash, 0, head);
         Attempt(hash, head.size(), rest);
       }},
      {"cut off, then started over (the server sent the whole file again)",
       [&](install::WrittenFileHash& hash) {
         Attempt(hash, 0, testsupport::PatternBytes(120000, 'o'));
         Attempt(hash, 0, final);
       }},
      {"a failed attempt's file deleted, then a new one",
       [&](install::WrittenFileHash& hash) {
         Attempt(hash, 0, testsupport::PatternBytes(50000, 'x'));
         fs::remove(File());
         Attempt(hash, 0, final);
       }},
      {"continuing bytes this hash never saw: they are read back first",
       [&](install::WrittenFileHash& hash) {
         testsupport::WriteFile(File(), head);
         Attempt(hash, head.size(), rest);
       }},
      {"continuing another file than the one hashed: its kept bytes are read back",
       [&](install::WrittenFileHash& hash) {
         // The same length as the bytes kept later, so a count of hashed bytes alone cannot tell
         // the two files apart.
         Attempt(hash, 0, testsupport::PatternBytes(100000, 'y'));
         fs::remove(File());
         testsupport::WriteFile(File(), head);
         Attempt(hash, head.size(), rest);
       }},
      {"continuing fewer bytes than were hashed",
       [&](install::WrittenFileHash& hash) {
         // 100029 bytes are hashed but only 100000 kept, so the digest must not include the last
         // 29.
         Attempt(hash, 0, head + "bytes that were cut off again");
         Attempt(hash, head.size(), rest);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left its file under the final name; removing a file that does not exist is
    // no error here.
    fs::remove(File());
    fs::remove(Final());
    install::WrittenFileHash hash;
    c.attempts(hash);
    fs::rename(File(), Final());  // the hash follows the file to its final name
    const std::optional<install::HashedFile> result = hash.Finish(Final());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size, final.size());
    EXPECT_EQ(result->digest, HashOf(final));
    EXPECT_TRUE(install::StillHolds(*result, Final()));
  }
}

TEST_F(WrittenFileHashTest, NoHashWhenTheFileIsNotTheOneThatWasWritten) {
  const std::string bytes = testsupport::PatternBytes(40000, 'w');
  struct Case {
    const char* name;
    std::function<void(install::WrittenFileHash&)> then;
  };
  const Case cases[] = {
      {"nothing was written", [](install::WrittenFileHash&) {}},
      {"the file is gone",
       [&](install::WrittenFileHash& hash) {
         Attempt(hash, 0, bytes);
         fs::remove(File());
       }},
      {"another file of the same size in its place",
       [&](install::WrittenFileHash& hash) {
         Attempt(hash, 0, bytes);
         // Written under another name and renamed over the original, so the path leads to a
         // different file whose size, 40000, still matches.
         testsupport::WriteFile(home_.root() / "other", testsupport::PatternBytes(40000, 'q'));
         fs::rename(home_.root() / "other", File());
       }},
      {"grown behind the download's back",
       [&](install::WrittenFileHash& hash) {
         Attempt(hash, 0, bytes);
         testsupport::WriteFile(File(), bytes + "!");
       }},
      {"kept bytes that are not there to be read back",
       [&](install::WrittenFileHash& hash) {
         testsupport::WriteFile(File(), "short");
         // Begin is called directly because Attempt's ftruncate would stretch the 5-byte file to
         // 1000 bytes, and the kept bytes would then exist. The failure shows only in Finish.
         const platform::UniqueFd fd(::open(File().c_str(), O_RDWR | O_CLOEXEC));
         hash.Begin(fd.get(), 1000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File());
    install::WrittenFileHash hash;
    c.then(hash);
    EXPECT_FALSE(hash.Finish(File()).has_value());
  }
}

TEST_F(WrittenFileHashTest, AHashNoLongerHoldsOnceTheFileChanged) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
  };
  const Case cases[] = {
      {"replaced by a file of the same size",
       [](const fs::path& file) {
         const fs::path other = file.parent_path() / "same-size";
         testsupport::WriteFile(other, testsupport::PatternBytes(5000, 'q'));
         fs::rename(other, file);
       }},
      {"grown by a byte",
       [](const fs::path& file) {
         // Appending keeps the same file and changes its size from 5000 to 5001, unlike the case
         // above, which keeps the size and changes the file.
         const platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
         ASSERT_EQ(::write(fd.get(), "!", 1), 1);
       }},
      {"deleted", [](const fs::path& file) { fs::remove(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File());
    install::WrittenFileHash hash;
    Attempt(hash, 0, testsupport::PatternBytes(5000, 'p'));
    std::optional<install::HashedFile> result = hash.Finish(File());
    ASSERT_TRUE(result.has_value());
    // Checked before the change as well, so that the later refusal can only come from the change.
    ASSERT_TRUE(install::StillHolds(*result, File()));
    c.change(File());
    EXPECT_FALSE(install::StillHolds(*result, File()));
  }
}

}  // namespace
