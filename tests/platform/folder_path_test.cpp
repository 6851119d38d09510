/*
 * Runs a table of folder texts through AddTrailingSlash, which edits its argument in place. A text
 * that already ends in a slash must stay as it is, and the EmptyFolder choice decides whether an
 * empty text becomes the root or stays empty.
 */
#include "platform/folder_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::EmptyFolder;

struct SlashCase {
  std::string folder;
  EmptyFolder empty;
  std::string expected;
};

TEST(AddTrailingSlash, AddsOneSlashAndReadsTheEmptyTextAsAsked) {
  const SlashCase cases[] = {
      {"", EmptyFolder::kBecomesRoot, "/"},
      {"", EmptyFolder::kStaysEmpty, ""},
      {"/home/u/安装", EmptyFolder::kBecomesRoot, "/home/u/安装/"},
      {"themes/default", EmptyFolder::kStaysEmpty, "themes/default/"},
      {"/home/u/", EmptyFolder::kBecomesRoot, "/home/u/"},
      {"themes/", EmptyFolder::kStaysEmpty, "themes/"},
      {"/", EmptyFolder::kStaysEmpty, "/"},
      {"a\\", EmptyFolder::kStaysEmpty, "a\\/"},  // a backslash is a file-name character here
  };
  for (const SlashCase& c : cases) {
    // The table row is const and is needed for the failure message, so a copy is edited.
    std::string folder = c.folder;
    platform::AddTrailingSlash(folder, c.empty);
    EXPECT_EQ(folder, c.expected) << "'" << c.folder << "'";
  }
}

}  // namespace
