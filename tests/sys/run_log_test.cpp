#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/isolated_home.h"
#include "sys/log/log_redaction.h"
#include "sys/log/run_log.h"
#include "sys/log/run_log_file.h"

namespace {

TEST(RedactSecrets, EveryShapeOfSecretIsHidden) {
  const std::vector<std::string> secrets = {"Zk3uQm9pW2rT7vXy1"};
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Uses proxy env variable https_proxy == 'http://alice:s3cr3t@127.0.0.1:3128'",
       "Uses proxy env variable https_proxy == 'http://***@127.0.0.1:3128'"},
      {"proxy socks5h://bob:p@ss@proxy.example:1080/ chosen", "proxy socks5h://***@proxy.example:1080/ chosen"},
      {"GET https://u:pw@dl.example/dl/x.zip?a=1", "GET https://***@dl.example/dl/x.zip?a=1"},
      {"Proxy-Authorization: Basic YWxpY2U6czNjcjN0", "Proxy-Authorization: ***"},
      {"> authorization: Bearer abc.def\r\nHost: x", "> authorization: ***\r\nHost: x"},
      {"key=Zk3uQm9pW2rT7vXy1&data=1", "key=***&data=1"},
      // What carries no secret stays as it is.
      {"GET https://dl.example:443/dl/qmvt/package.zip -> 200, 4096 bytes",
       "GET https://dl.example:443/dl/qmvt/package.zip -> 200, 4096 bytes"},
      {"mail me@example.org about ://", "mail me@example.org about ://"},
      {"Authorization:", "Authorization:"},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::RedactSecrets(c.text, secrets), c.expected) << c.text;
}

class MemorySink : public sys::LogSink {
 public:
  void WriteLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

TEST(RunLog, LinesAreStampedRedactedAndOneEntryEach) {
  auto sink = std::make_shared<MemorySink>();
  {
    sys::ScopedRunLog log(sink, {"topsecretkey"});
    EXPECT_TRUE(sys::RunLogActive());
    sys::Log("signed with topsecretkey\nsecond line");
  }
  EXPECT_FALSE(sys::RunLogActive());
  sys::Log("dropped: no log is set");
  ASSERT_EQ(sink->lines.size(), 1u);
  const std::string& line = sink->lines[0];
  EXPECT_EQ(line.find("topsecretkey"), std::string::npos) << line;
  EXPECT_NE(line.find("signed with *** second line"), std::string::npos) << line;
  // "2027-01-02 03:04:05.678 [tid] "
  EXPECT_EQ(line[4], '-');
  EXPECT_EQ(line[19], '.');
  EXPECT_EQ(line[24], '[');
}

class RunLogFileTest : public testsupport::IsolatedHomeTest {};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(RunLogFileTest, OneFileARunInAPrivateFolderKeepingTheNewest) {
  const std::filesystem::path folder = sys::RunLogFile::DefaultFolder();
  EXPECT_EQ(folder, home_.home() / ".cache/VantoriaSetup");
  for (int run = 0; run < 7; ++run) {
    auto file = sys::RunLogFile::Create(folder, 3);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->location(), folder / "setup.log");
    file->WriteLine("run " + std::to_string(run));
  }
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "setup.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // This run and the two before it, newest first; nothing older.
  EXPECT_EQ(ReadAll(folder / "setup.log"), "run 6\n");
  EXPECT_EQ(ReadAll(folder / "setup.1.log"), "run 5\n");
  EXPECT_EQ(ReadAll(folder / "setup.2.log"), "run 4\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "setup.3.log"));
}

TEST_F(RunLogFileTest, ALinkInTheLogsPlaceIsNeverFollowed) {
  const std::filesystem::path folder = sys::RunLogFile::DefaultFolder();
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  ::chmod(folder.c_str(), 0700);
  const std::filesystem::path victim = home_.root() / "victim.txt";
  testsupport::WriteFile(victim, "keep me");
  // Kept with one run only, the log's own name is where the next run writes.
  std::filesystem::create_symlink(victim, folder / "setup.log");
  auto file = sys::RunLogFile::Create(folder, 1);
  if (file) file->WriteLine("line");
  EXPECT_EQ(ReadAll(victim), "keep me");
}

TEST_F(RunLogFileTest, LinesFromManyThreadsArriveWhole) {
  auto file = sys::RunLogFile::Create(sys::RunLogFile::DefaultFolder());
  ASSERT_NE(file, nullptr);
  {
    sys::ScopedRunLog log(file);
    EXPECT_EQ(sys::RunLogLocation(), file->location());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([t] {
        for (int i = 0; i < 200; ++i) sys::Log("writer " + std::to_string(t) + " line " + std::to_string(i) + " end");
      });
    }
    for (std::thread& writer : writers) writer.join();
  }
  std::istringstream lines(ReadAll(file->location()));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(line.ends_with(" end")) << line;
    EXPECT_NE(line.find("] writer "), std::string::npos) << line;
  }
  EXPECT_EQ(count, 800);
}

TEST_F(RunLogFileTest, NoLogWhereTheFolderCannotBeMade) {
  testsupport::WriteFile(home_.root() / "blocked", "a file where the folder would be");
  EXPECT_EQ(sys::RunLogFile::Create(home_.root() / "blocked" / "logs"), nullptr);
}

}  // namespace
