#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// Command lines as the installer's callers write them: arguments separated by blanks, an argument
// in double quotes may hold blanks, a backslash escapes a double quote (2n backslashes before a
// quote give n backslashes and a delimiting quote, 2n+1 give n backslashes and a literal quote),
// two quotes inside a quoted argument give one literal quote, and other backslashes are literal
// (so Windows-style paths pass through unchanged).

// Splits parameters: every piece uses the rules above.
std::vector<std::string> SplitArguments(std::string_view parameters);

// Splits a whole command line: the first piece is a program name, which runs up to the next blank,
// or up to the closing quote when it starts with one, with no escapes at all; the rest is split as
// by SplitArguments.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Quotes one argument so that SplitArguments gives it back exactly: always in double quotes, with
// quotes and the backslashes before them escaped.
std::string QuoteArgument(std::string_view argument);

}  // namespace sys
