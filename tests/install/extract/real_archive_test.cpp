// Archives made by real tools, extracted by the entry writer and by Info-ZIP unzip: the trees must
// agree byte for byte, with the same times and (within 0755) the same permissions.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "install/extract/entry_writer.h"
#include "install/extract/output_folder.h"
#include "zip/zip_archive.h"
#include "tests/support/run_tool.h"
#include "tests/zip/tree_compare.h"
#include "tests/support/isolated_home.h"

namespace install {
namespace {

using zip::ZipArchive;
using zip::ZipEntry;
using zip::ZipResult;

namespace fs = std::filesystem;
using testsupport::WriteFile;

// The arguments come modification time first, but utimensat takes the access time first, so the
// array swaps them. Both are whole seconds. A failed ASSERT in here leaves only this helper; its
// caller goes on with the next step.
void SetTimes(const fs::path& path, time_t modified, time_t accessed) {
  const struct timespec times[2] = {{accessed, 0}, {modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// mt19937 gives the same sequence for a seed on every platform, so the packed bytes are the same
// in each run.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

// The tree every tool packs: text and binary data, an empty file, an empty folder, a program, a
// read-only file, names that differ only in case and a deep path.
void MakeSourceTree(const fs::path& src) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of a compressible text\n";
  WriteFile(src / "readme.txt", text);
  WriteFile(src / "bin/tool", "#!/bin/sh\necho tool\n");
  fs::permissions(src / "bin/tool", fs::perms(0755));
  // Random bytes hardly compress and the text after them does, so one entry takes a compressor
  // through both kinds of data.
  WriteFile(src / "data/blob.bin", RandomBytes(300000, 7) + text);
  WriteFile(src / "data/empty.txt", "");
  WriteFile(src / "data/readonly.txt", "do not touch\n");
  // The mode is narrowed only after the content is written, as a 0444 file could not be opened for
  // writing by an ordinary user.
  fs::permissions(src / "data/readonly.txt", fs::perms(0444));
  fs::create_directories(src / "emptydir");
  // These two need a case-sensitive file system; elsewhere the second write would replace the
  // first file.
  WriteFile(src / "Case.txt", "upper\n");
  WriteFile(src / "case.txt", "lower\n");
  WriteFile(src / "deep/a/b/c/d.txt", "deep\n");
  // Times are set after all writes, since a later write would renew them. Each file is 3601 s
  // after the one before, so odd and even seconds alternate: 1600000000, 1600003601, 1600007202.
  // The access time lies 30 days before the modification time, so mixing up the two shows.
  time_t t = 1600000000;
  for (const char* file : {"readme.txt", "bin/tool", "data/blob.bin", "data/empty.txt", "data/readonly.txt", "Case.txt",
                           "case.txt", "deep/a/b/c/d.txt"}) {
    SetTimes(src / file, t, t - 86400 * 30);
    t += 3601;
  }
}

// Writes entries from Python with MS-DOS attributes (host 0), no extended timestamps, mixed
// methods, to an unseekable stream so that every entry carries a data descriptor.
constexpr const char* kPythonDosScript = R"PY(
import io, zipfile
class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open('../a.zip', 'wb') as raw:
    with zipfile.ZipFile(Pipe(raw), 'w') as z:
        def add(name, data, attr, method, when):
            zi = zipfile.ZipInfo(name, date_time=when)
            zi.create_system = 0
            zi.external_attr = attr
            zi.compress_type = method
            z.writestr(zi, data)
        add('dosdir/', b'', 0x10, zipfile.ZIP_STORED, (2021, 2, 3, 4, 5, 6))
        add('dosdir/stored.txt', b'stored data\r\n' * 50, 0x20, zipfile.ZIP_STORED, (2022, 7, 1, 12, 30, 44))
        add('dosdir/deflated.txt', b'deflated data\r\n' * 500, 0x20, zipfile.ZIP_DEFLATED, (2023, 1, 15, 23, 59, 58))
        add('ReadOnly.TXT', b'read only', 0x21, zipfile.ZIP_DEFLATED, (2019, 10, 27, 2, 30, 0))
        add('readonly.txt', b'another case', 0x20, zipfile.ZIP_DEFLATED, (2020, 3, 29, 1, 0, 0))
        add('empty.dat', b'', 0x20, zipfile.ZIP_DEFLATED, (2018, 12, 31, 0, 0, 0))
)PY";

// Cutting two characters takes the "./" off each path. Folders are written as entries too, which
// is how emptydir gets into the archive, and a folder's entry precedes those of its contents.
constexpr const char* kPythonUnixScript = R"PY(
import os, zipfile
with zipfile.ZipFile('../a.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in sorted(os.walk('.')):
        dirs.sort()
        for d in dirs: z.write(os.path.join(folder, d)[2:])
        for f in sorted(files): z.write(os.path.join(folder, f)[2:])
)PY";

// The test looks at python first, then at toStdout; command is not used when python is set.
struct ToolCase {
  const char* label;
  std::vector<std::string> command;  // run in the source tree; writes ../a.zip (or stdout)
  bool toStdout = false;
  const char* python = nullptr;
};

void PrintTo(const ToolCase& tool, std::ostream* os) { *os << tool.label; }

class RealArchiveTest : public testsupport::IsolatedHomeTest, public ::testing::WithParamInterface<ToolCase> {
 protected:
  // The umask makes newly created files 0644 at most, whatever the caller's own umask was.
  void SetUp() override {
    ::umask(022);
    // Local-time conversion of MS-DOS times must agree with unzip's, daylight saving included.
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library in this process take up the TZ value just set.
    tzset();
    work_ = home_.root() / "work";
    MakeSourceTree(work_ / "src");
  }

  // Holds src, a.zip and both extracted trees side by side, so "../a.zip" written from src lands
  // here and the archive never packs itself.
  fs::path work_;
};

TEST_P(RealArchiveTest, ExtractsTheSameTreeAsUnzip) {
  const ToolCase& tool = GetParam();
  const fs::path src = work_ / "src";
  const fs::path archive = work_ / "a.zip";
  if (tool.python != nullptr) {
    ASSERT_EQ(testsupport::RunPython(tool.python, src).exitCode, 0);
  } else if (tool.toStdout) {
    const testsupport::ToolRun run = testsupport::RunTool(tool.command, src);
    ASSERT_EQ(run.exitCode, 0);
    WriteFile(archive, run.output);
  } else {
    ASSERT_EQ(testsupport::RunTool(tool.command, src).exitCode, 0);
  }

  // With -o unzip overwrites without asking, so it cannot stop at a prompt. Its warnings also give
  // a nonzero exit code and end the test here.
  ASSERT_EQ(testsupport::RunTool({"unzip", "-q", "-o", archive.string(), "-d", (work_ / "unzip").string()}, work_).exitCode,
            0);

  ZipArchive zip = ZipArchive::OpenFile(archive);
  ASSERT_TRUE(zip.IsOpen());
  ZipEntry entry;
  // Index -1 yields the number of entries in entry.index. It is copied to count because the loop
  // below refills the same entry.
  ASSERT_EQ(zip.GetEntry(-1, entry), ZipResult::kOk);
  const int count = entry.index;
  // The smallest archive, from the MS-DOS script, has six entries.
  ASSERT_GT(count, 5);
  OutputFolder out = OutputFolder::Open(work_ / "ours");
  EntryWriter writer(zip, out);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(zip.GetEntry(i, entry), ZipResult::kOk) << i;
    EXPECT_EQ(writer.Write(i, entry, entry.name), ZipResult::kOk) << entry.name;
  }
  EXPECT_EQ(zip.Close(), ZipResult::kOk);

  const auto expected = testzip::Snapshot(work_ / "unzip");
  const auto actual = testzip::Snapshot(work_ / "ours");
  // An empty reference tree would let the loop below pass without comparing anything.
  ASSERT_FALSE(expected.empty());
  for (const auto& [path, want] : expected) {
    auto it = actual.find(path);
    ASSERT_NE(it, actual.end()) << path;
    const testzip::PathState& got = it->second;
    EXPECT_EQ(got.type, want.type) << path;
    // Folders are compared by presence and type alone; content, times and mode are checked for
    // regular files.
    if (want.type != 'f') continue;
    EXPECT_EQ(got.content, want.content) << path;
    EXPECT_EQ(got.mtime, want.mtime) << path;
    EXPECT_EQ(got.atime, want.atime) << path;
    // Only the expected mode is masked, so an extra bit on the extracted file fails. For example,
    // 0664 from unzip becomes 0644 here, while 0755 and 0444 stay as they are.
    EXPECT_EQ(got.mode, want.mode & 0755) << path;
  }
  // The loop above finds missing paths, this one finds surplus ones; together they require the
  // same set of paths.
  for (const auto& [path, state] : actual) EXPECT_TRUE(expected.contains(path)) << "extra path " << path;
}

// Members are filled by position, so the Python cases spell out an empty command and false to
// reach the script. Labels become part of the test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tools, RealArchiveTest,
    ::testing::Values(ToolCase{"InfoZipDeflated", {"zip", "-q", "-r", "../a.zip", "."}},
                      ToolCase{"InfoZipStored", {"zip", "-q", "-r", "-0", "../a.zip", "."}},
                      ToolCase{"InfoZipStreamed", {"zip", "-q", "-r", "-", "."}, true},
                      ToolCase{"InfoZipZip64", {"zip", "-q", "-r", "-fz", "../a.zip", "."}},
                      ToolCase{"Bsdtar", {"bsdtar", "--format", "zip", "-cf", "../a.zip", "."}},
                      ToolCase{"BsdtarStored",
                               {"bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", "../a.zip", "."}},
                      ToolCase{"PythonUnix", {}, false, kPythonUnixScript},
                      ToolCase{"PythonDosDescriptors", {}, false, kPythonDosScript}),
    [](const ::testing::TestParamInfo<ToolCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace install
