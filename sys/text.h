#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sys {

// The installer's text helpers. Text inside the program is UTF-8 (what the installer calls wide
// text); "ANSI" text is code page 936, met only where a value leaves the program that way.
// Conversions never touch the process locale, and each call uses its own converter, so any thread
// may convert at any time.

// Splits at every `delimiter`: a leading delimiter and two adjacent delimiters give empty
// pieces; a trailing delimiter adds no piece; no delimiter gives the whole text.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter);

// UTF-8 text -> code page 936 bytes (through iconv's "GBK"). A character code page 936 cannot
// hold, or an ill-formed UTF-8 sequence, becomes one "?".
std::string ToAnsi(std::string_view text);
// Code page 936 bytes -> UTF-8 text. Each byte that is not GBK becomes U+FFFD.
std::string FromAnsi(std::string_view ansi);

// Bytes that should be UTF-8 -> wide text, which here is UTF-8 again: the bytes up to the first
// zero byte, with every ill-formed sequence replaced by one U+FFFD per maximal ill-formed subpart.
// The result is always valid UTF-8; well-formed text comes back unchanged.
std::string Utf8ToWide(std::string_view bytes);

}  // namespace sys
