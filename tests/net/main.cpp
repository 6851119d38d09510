#include <gtest/gtest.h>

#include "net/http_client.h"

int main(int argc, char** argv) {
  // As in the installer: libcurl's global set-up before any thread exists.
  if (!net::InitHttpGlobally()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
