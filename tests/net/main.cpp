#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // No libcurl set-up here: as in the installer, the first transfer loads and sets up libcurl.
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
