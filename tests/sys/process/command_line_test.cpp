/*
 * Checks splitting of Windows-style command lines and the quoting that must survive it. Tables fix
 * the rules for arguments and for the program name, and the last test ties QuoteArgument to
 * SplitArguments by a round trip.
 */
#include "sys/process/command_line.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
  const char* text;
  std::vector<std::string> expected;
};

TEST(SplitArgumentsTest, FollowsTheCommandLineRules) {
  // These are C++ literals, so each pair of backslashes here is one in the text: "a\\\\b" holds
  // two. Before a quote, backslashes count in pairs: three give one backslash and a literal quote.
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"relatefile", {"relatefile"}},
      {"a b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"regdll=\"/x y/z.dll\"", {"regdll=/x y/z.dll"}},
      {"a\\\\b", {"a\\\\b"}},                // backslashes not before a quote are literal
      {"a\\\"b", {"a\"b"}},                  // \" is a literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},          // \\" is one backslash and a delimiting quote
      {"a\\\\\\\"b", {"a\\\"b"}},            // \\\" is a backslash and a literal quote
      {"\"a\"\"b\"", {"a\"b"}},              // "" inside quotes is a literal quote
      {"\"\"", {""}},                        // an empty quoted argument is kept
      {"\"open ended", {"open ended"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(sys::SplitArguments(c.text), c.expected) << c.text;
  }
}

TEST(SplitCommandLineTest, ProgramNameTakesNoEscapes) {
  // Backslashes in the program name stay as they are, and a quoted name runs to the next quote or
  // the end of the text.
  const SplitCase cases[] = {
      {"\"C:\\Program Files\\x.exe\" /s \"a b.dll\"", {"C:\\Program Files\\x.exe", "/s", "a b.dll"}},
      {"/usr/bin/regsvr32 /s x", {"/usr/bin/regsvr32", "/s", "x"}},
      {"  tool", {"tool"}},
      {"\"unterminated name", {"unterminated name"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(sys::SplitCommandLine(c.text), c.expected) << c.text;
  }
}

TEST(QuoteArgumentTest, SplittingGivesTheArgumentBack) {
  const char* arguments[] = {
      "", "plain", "with blank", "quote\"inside", "trailing\\", "trailing\\\\", "back\\\"quote",
      "/home/a b/\"q\" %x $y `z`/x.dll", "\\\\server\\share\\", "tab\there",
  };
  for (const char* argument : arguments) {
    const std::string quoted = sys::QuoteArgument(argument);
    EXPECT_EQ(sys::SplitArguments(quoted), std::vector<std::string>{argument}) << quoted;
    // Neighbours on both sides show that the quoting does not spill over: a final backslash left
    // single before the closing quote would escape it and draw "last" into the argument.
    EXPECT_EQ(sys::SplitArguments("first " + quoted + " last"),
              (std::vector<std::string>{"first", argument, "last"}))
        << quoted;
  }
}

}  // namespace
