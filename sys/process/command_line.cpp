/*
 * Splits command lines into arguments and quotes single arguments so that splitting restores them.
 * Both splitters end in SplitRest, which skips blanks and lets ReadArgument advance a shared
 * position past each argument. QuoteArgument mirrors the escapes ReadArgument undoes, so the two
 * must change together.
 */
#include "sys/process/command_line.h"

namespace sys {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one argument starting at `at` (not a blank); leaves `at` behind it.
std::string ReadArgument(std::string_view text, std::size_t& at) {
  std::string arg;
  bool quoted = false;
  while (at < text.size()) {
    const char c = text[at];
    if (!quoted && IsBlank(c)) break;
    if (c == '\\') {
      std::size_t slashes = 0;
      while (at < text.size() && text[at] == '\\') {
        ++slashes;
        ++at;
      }
      // Three backslashes and a quote give one backslash and a literal quote; four give two
      // backslashes and leave the quote to toggle quoting.
      if (at < text.size() && text[at] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg.push_back('"');
          ++at;
        }
        // An even count leaves the quote to be read as a delimiter.
      } else {
        arg.append(slashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      // This test must precede the toggle, or a doubled quote inside quotes would close and reopen
      // them and vanish. Outside quotes, "" opens and closes at once and so yields an empty
      // argument.
      if (quoted && at + 1 < text.size() && text[at + 1] == '"') {
        arg.push_back('"');
        at += 2;
        continue;
      }
      quoted = !quoted;
      ++at;
      continue;
    }
    arg.push_back(c);
    ++at;
  }
  return arg;
}

void SplitRest(std::string_view text, std::size_t at, std::vector<std::string>& out) {
  while (true) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Checked after the blanks are skipped, so trailing blanks add no empty argument.
    if (at >= text.size()) return;
    out.push_back(ReadArgument(text, at));
  }
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view parameters) {
  std::vector<std::string> out;
  SplitRest(parameters, 0, out);
  return out;
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
  if (at >= commandLine.size()) return out;
  if (commandLine[at] == '"') {
    const std::size_t close = commandLine.find('"', at + 1);
    if (close == std::string_view::npos) {
      // With no closing quote, everything after the opening one is the program name, blanks
      // included.
      out.emplace_back(commandLine.substr(at + 1));
      return out;
    }
    out.emplace_back(commandLine.substr(at + 1, close - at - 1));
    // No blank is needed after the closing quote: text directly behind it starts the next
    // argument.
    at = close + 1;
  } else {
    std::size_t end = at;
    while (end < commandLine.size() && !IsBlank(commandLine[end])) ++end;
    out.emplace_back(commandLine.substr(at, end - at));
    at = end;
  }
  SplitRest(commandLine, at, out);
  return out;
}

std::string QuoteArgument(std::string_view argument) {
  std::string quoted = "\"";
  std::size_t slashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote is written as three: two read back as the backslash, the
      // third escapes the quote.
      quoted.append(slashes * 2 + 1, '\\');
    } else {
      quoted.append(slashes, '\\');
    }
    slashes = 0;
    quoted.push_back(c);
  }
  // Backslashes before the closing quote must not escape it.
  quoted.append(slashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

}  // namespace sys
