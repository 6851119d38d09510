/*
 * Builds random ".del" file names and recognises them again by shape alone, so DiscardName and
 * IsDiscardName must change together.
 */
#include "install/extract/discard_name.h"

#include <cstdio>
#include <random>

namespace install {

std::string RandomDecimal() {
  std::random_device source;
  std::mt19937 generator(source());
  std::uniform_real_distribution<double> draw(1.0, 2.0);
  char text[32];
  std::snprintf(text, sizeof text, "%f", draw(generator));
  return text;
}

std::string DiscardName(const std::string& folder, int index) {
  // The folder needs its trailing separator, as none is added. Decimal and index run together:
  // 1.234567 and 12 give "1.23456712.del".
  return folder + RandomDecimal() + std::to_string(index) + ".del";
}

bool IsDiscardName(std::string_view name) {
  // "1.234567" (or "2.000000", where "%f" rounds up), at least one digit of the index, ".del".
  constexpr std::string_view kSuffix = ".del";
  constexpr std::size_t kDecimalLength = 8;
  if (name.size() < kDecimalLength + 1 + kSuffix.size() || !name.ends_with(kSuffix)) return false;
  if ((name[0] != '1' && name[0] != '2') || name[1] != '.') return false;
  // From "1.23456712.del" this takes "23456712", decimals and index in one run.
  const std::string_view digits = name.substr(2, name.size() - 2 - kSuffix.size());
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace install
