// Archives made by real tools, each keeping its times in another field, installed by the whole
// extraction in two time zones far apart: every file and folder gets the time it had when it was
// packed, to the precision of the field, in both; only an archive with MS-DOS times alone moves
// with the zone, as it must (those are the packer's local time).
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "install/extract/package_extraction.h"
#include "tests/support/isolated_home.h"
#include "tests/support/run_tool.h"

namespace install {
namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

enum class Kept {
  kSeconds,        // the extended timestamp or the old Info-ZIP Unix field: UTC seconds
  kHundredNanos,   // the NTFS field: UTC in 100 ns units
  kDosLocalTime,   // MS-DOS time alone: the packer's local time, to two seconds
};

// Python writes the entries itself, with the extra field `extra(st)` in both headers.
std::string PythonScript(const std::string& extraFunction) {
  return "import os, struct, zipfile\n" + extraFunction +
         "with zipfile.ZipFile('../a.zip', 'w') as z:\n"
         "    for folder, dirs, files in sorted(os.walk('.')):\n"
         "        for name in sorted(dirs) + sorted(files):\n"
         "            path = os.path.join(folder, name)[2:]\n"
         "            info = zipfile.ZipInfo.from_file(path)\n"
         "            info.extra = extra(os.stat(path))\n"
         "            if info.is_dir():\n"
         "                z.writestr(info, b'')\n"
         "            else:\n"
         "                info.compress_type = zipfile.ZIP_DEFLATED\n"
         "                with open(path, 'rb') as f: z.writestr(info, f.read())\n";
}

const std::string kNtfsExtra =
    "def extra(st):\n"
    "    ft = lambda ns: ns // 100 + 116444736000000000\n"
    "    return struct.pack('<HHIHHQQQ', 0x000a, 32, 0, 1, 24, ft(st.st_mtime_ns), ft(st.st_atime_ns),"
    " ft(st.st_ctime_ns))\n";
// As macOS's archivers write it: access and modification time, user and group.
const std::string kInfoZipUnixExtra =
    "def extra(st):\n"
    "    return struct.pack('<HHIIHH', 0x5855, 12, int(st.st_atime), int(st.st_mtime), 1000, 1000)\n";
const std::string kNoExtra = "def extra(st):\n    return b''\n";

struct TimeToolCase {
  const char* label;
  std::vector<std::string> command;  // run in the source tree, writes ../a.zip
  std::string python;                // or this script
  Kept kept;
  bool bsdtarReadsIt;  // libarchive reads this field too: its tree must have the same times
};

void PrintTo(const TimeToolCase& tool, std::ostream* os) { *os << tool.label; }

struct Zone {
  const char* tz;
  long long offset;  // seconds east of UTC
};
constexpr Zone kZones[] = {{"UTC", 0}, {"Pacific/Kiritimati", 14 * 3600}};

void SetZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}

struct timespec ModificationTime(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

class RealArchiveTimesTest : public testsupport::IsolatedHomeTest, public ::testing::WithParamInterface<TimeToolCase> {
 protected:
  void SetUp() override {
    ::umask(022);
    work_ = home_.root() / "work";
    src_ = work_ / "src";
    WriteFile(src_ / "readme.txt", std::string(3000, 'r'));
    WriteFile(src_ / "bin/tool", "#!/bin/sh\necho tool\n");
    WriteFile(src_ / "data/blob.bin", std::string(200000, 'b') + "end");
    WriteFile(src_ / "data/empty.txt", "");
    fs::create_directories(src_ / "data/inner");
    // Odd seconds and a fraction that the NTFS field keeps to 100 ns; folders last, as their
    // files change them.
    long long t = 1600000001;
    for (const char* path :
         {"readme.txt", "bin/tool", "data/blob.bin", "data/empty.txt", "data/inner", "bin", "data"}) {
      const struct timespec times[2] = {{static_cast<time_t>(t - 86400), 0}, {static_cast<time_t>(t), 123456789}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (src_ / path).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
      packed_[path] = ModificationTime(src_ / path);
      t += 86400 * 40 + 3601;  // some in summer, some in winter
    }
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  fs::path work_, src_;
  std::map<std::string, struct timespec> packed_;
};

TEST_P(RealArchiveTimesTest, EveryFileAndFolderKeepsItsTimeInEveryZone) {
  const TimeToolCase& tool = GetParam();
  // Packed in UTC: MS-DOS times then hold the UTC wall-clock time.
  SetZone("UTC");
  const fs::path archive = work_ / "a.zip";
  if (!tool.python.empty()) {
    ASSERT_EQ(testsupport::RunPython(tool.python, src_).exitCode, 0);
  } else {
    ASSERT_EQ(testsupport::RunTool(tool.command, src_).exitCode, 0);
  }

  for (const Zone& zone : kZones) {
    SCOPED_TRACE(zone.tz);
    SetZone(zone.tz);
    const fs::path ours = work_ / (std::string("ours-") + (zone.offset == 0 ? "utc" : "east"));
    ExtractionEnvironment environment;
    environment.flush = false;
    const ExtractionResult result = ExtractPackage(archive, ours, {}, environment);
    ASSERT_TRUE(result.installed()) << result.detail;
    const fs::path theirs = work_ / (std::string("bsdtar-") + (zone.offset == 0 ? "utc" : "east"));
    if (tool.bsdtarReadsIt) {
      fs::create_directories(theirs);
      ASSERT_EQ(testsupport::RunTool({"bsdtar", "-xf", archive.string(), "-C", theirs.string()}).exitCode, 0);
    }

    for (const auto& [path, packed] : packed_) {
      SCOPED_TRACE(path);
      const struct timespec got = ModificationTime(ours / path);
      switch (tool.kept) {
        case Kept::kSeconds:
          EXPECT_EQ(got.tv_sec, packed.tv_sec);
          EXPECT_EQ(got.tv_nsec, 0);
          break;
        case Kept::kHundredNanos:
          EXPECT_EQ(got.tv_sec, packed.tv_sec);
          EXPECT_EQ(got.tv_nsec, packed.tv_nsec / 100 * 100);
          break;
        case Kept::kDosLocalTime: {
          // Rounded to two seconds, up or down as the packer does it, then read as local time.
          const long long shift = got.tv_sec - (packed.tv_sec - zone.offset);
          EXPECT_LE(shift, 2);
          EXPECT_GE(shift, -2);
          break;
        }
      }
      if (tool.bsdtarReadsIt) {
        const struct timespec bsdtar = ModificationTime(theirs / path);
        EXPECT_EQ(got.tv_sec, bsdtar.tv_sec) << "bsdtar";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, RealArchiveTimesTest,
    ::testing::Values(
        TimeToolCase{"InfoZip", {"zip", "-q", "-r", "../a.zip", "."}, {}, Kept::kSeconds, true},
        TimeToolCase{"InfoZipWithoutExtraFields", {"zip", "-q", "-r", "-X", "../a.zip", "."}, {}, Kept::kDosLocalTime,
                     true},
        TimeToolCase{"Bsdtar", {"bsdtar", "--format", "zip", "-cf", "../a.zip", "."}, {}, Kept::kSeconds, true},
        TimeToolCase{"SevenZip", {"7z", "a", "-tzip", "-bd", "-bso0", "../a.zip", "."}, {}, Kept::kHundredNanos, false},
        TimeToolCase{"SevenZipAllTimes",
                     {"7z", "a", "-tzip", "-mtc=on", "-mta=on", "-bd", "-bso0", "../a.zip", "."},
                     {},
                     Kept::kHundredNanos,
                     false},
        TimeToolCase{"PythonNtfs", {}, PythonScript(kNtfsExtra), Kept::kHundredNanos, false},
        TimeToolCase{"PythonInfoZipUnix", {}, PythonScript(kInfoZipUnixExtra), Kept::kSeconds, true},
        TimeToolCase{"PythonDosTimes", {}, PythonScript(kNoExtra), Kept::kDosLocalTime, true}),
    [](const ::testing::TestParamInfo<TimeToolCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace install
