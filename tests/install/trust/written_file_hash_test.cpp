#include "install/trust/growing_file_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/https/nginx_server.h"
#include "tests/support/isolated_home.h"

namespace {

namespace fs = std::filesystem;

crypto::Blake2b512Digest HashOf(const std::string& bytes) {
  crypto::Blake2b512 hash;
  EXPECT_TRUE(hash.Update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  return hash.Finish().value_or(crypto::Blake2b512Digest{});
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(8)); }

// Appends `bytes` to `file` in pieces, pausing between them, as a download does.
void AppendSlowly(const fs::path& file, const std::string& bytes, std::size_t piece = 64 * 1024) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    ASSERT_EQ(::write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
    Pause();
  }
  ::close(fd);
}

class GrowingFileHashTest : public testsupport::IsolatedHomeTest {
 protected:
  fs::path File() const { return home_.root() / "Corvandel.zip"; }
};

TEST_F(GrowingFileHashTest, TheHashIsTheFinalFilesWhateverTheWriterDidOnTheWay) {
  // Several times the step the hashing takes while the file grows.
  const std::string final = testsupport::PatternBytes(3 * 1024 * 1024, 'f');
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> write;
  };
  const Case cases[] = {
      {"appended in pieces", [&](const fs::path& file) { AppendSlowly(file, final); }},
      {"written before the hashing looked", [&](const fs::path& file) { testsupport::WriteFile(file, final); }},
      {"a leftover deleted, then a new file",
       [&](const fs::path& file) {
         testsupport::WriteFile(file, testsupport::PatternBytes(90000, 'o'));
         Pause();
         fs::remove(file);
         AppendSlowly(file, final);
       }},
      {"half a file deleted by a failed attempt, then the whole file",
       [&](const fs::path& file) {
         AppendSlowly(file, final.substr(0, final.size() / 2));
         fs::remove(file);
         Pause();
         AppendSlowly(file, final);
       }},
      {"cut to nothing and written again",
       [&](const fs::path& file) {
         AppendSlowly(file, testsupport::PatternBytes(1536 * 1024, 'x'));
         fs::resize_file(file, 0);
         Pause();
         AppendSlowly(file, final);
       }},
      {"another file renamed over it",
       [&](const fs::path& file) {
         AppendSlowly(file, testsupport::PatternBytes(50000, 'r'));
         const fs::path other = file.parent_path() / "other";
         testsupport::WriteFile(other, final);
         fs::rename(other, file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(File());
    install::GrowingFileHash hash(File());
    c.write(File());
    const std::optional<install::HashedFile> result = hash.Finish();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size, final.size());
    EXPECT_EQ(result->digest, HashOf(final));
    EXPECT_TRUE(install::StillHolds(*result, File()));
  }
}

TEST_F(GrowingFileHashTest, NoFileGivesNoHash) {
  install::GrowingFileHash hash(File());
  Pause();
  EXPECT_FALSE(hash.Finish().has_value());
}

TEST_F(GrowingFileHashTest, AHashNoLongerHoldsOnceTheFileChanged) {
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
      {"grown by a byte", [](const fs::path& file) { AppendSlowly(file, "!"); }},
      {"deleted", [](const fs::path& file) { fs::remove(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(File(), testsupport::PatternBytes(5000, 'p'));
    install::GrowingFileHash hash(File());
    std::optional<install::HashedFile> result = hash.Finish();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(install::StillHolds(*result, File()));
    c.change(File());
    EXPECT_FALSE(install::StillHolds(*result, File()));
  }
}

}  // namespace
