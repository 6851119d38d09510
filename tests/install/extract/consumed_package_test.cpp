#include "install/extract/consumed_package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/isolated_home.h"

namespace install {
namespace {

namespace fs = std::filesystem;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

class ConsumedPackageTest : public testsupport::IsolatedHomeTest {};

// Released ranges read as zeros once freed, in any order and however they meet; every other byte
// stays, and so does the size.
TEST_F(ConsumedPackageTest, FreesWhatWasReleasedAndNothingElse) {
  constexpr std::size_t kSize = 12u << 20;
  const struct {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // offset, length
  } cases[] = {
      {"nothing", {}},
      {"one small range inside a page", {{5000, 100}}},
      {"adjacent ranges, in order, longer together than a run", {{100, 3u << 20}, {100 + (3u << 20), 3u << 20}}},
      {"adjacent ranges out of order, with a gap kept", {{9u << 20, 1u << 20}, {1000, 4096}, {5096, 2u << 20}}},
      {"overlapping ranges", {{1u << 20, 2u << 20}, {2u << 20, 2u << 20}, {1u << 20, 10}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = home_.root() / "Corvandel.zip";
    const std::string original = Pattern(kSize);
    testsupport::WriteFile(file, original);
    std::string expected = original;
    {
      ConsumedPackage package(file);
      for (const auto& [offset, length] : c.ranges) {
        package.Release(offset, length);
        expected.replace(offset, length, length, '\0');
      }
      package.Finish();
      EXPECT_EQ(testsupport::ReadFile(file), expected);
    }
    EXPECT_EQ(fs::file_size(file), kSize);
  }
}

// A package that cannot be opened frees nothing, and says nothing.
TEST_F(ConsumedPackageTest, AMissingPackageFreesNothing) {
  ConsumedPackage package(home_.root() / "absent.zip");
  package.Release(0, 100);
  package.Finish();
  EXPECT_FALSE(fs::exists(home_.root() / "absent.zip"));
}

}  // namespace
}  // namespace install
