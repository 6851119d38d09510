// The local profile against the signing key the build names: the demo, the end-to-end tests and
// the benchmarks sign with that key's secret half, so the profile must carry its public half.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "product/installer_profile.h"
#include "crypto/minisign_key.h"

namespace {

TEST(LocalProfile, CarriesThePublicHalfOfTheBuildsSigningKey) {
  const product::InstallerProfile& p = product::CompiledProfile();
  ASSERT_FALSE(p.publisherKey.empty());
  const std::optional<crypto::MinisignPublicKey> key = crypto::ParseMinisignPublicKey(p.publisherKey);
  ASSERT_TRUE(key.has_value()) << p.publisherKey;

  std::ifstream file(LOCAL_PUBLIC_KEY_FILE);
  std::string comment;
  std::string line;
  ASSERT_TRUE(std::getline(file, comment) && std::getline(file, line)) << LOCAL_PUBLIC_KEY_FILE;
  EXPECT_EQ(line, p.publisherKey) << "the key pair changed since the build was configured";
  EXPECT_TRUE(comment.ends_with(" " + crypto::KeyIdText(key->keyId))) << comment;
}

}  // namespace
