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
  return folder + RandomDecimal() + std::to_string(index) + ".del";
}

}  // namespace install
