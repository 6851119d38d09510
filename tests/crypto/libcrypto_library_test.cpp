// libcrypto is loaded by the first check, not by the program's start; without it every check
// fails at once (no signature is found valid) and one line says which library is missing. The
// case without it runs in a child process that sees the library as missing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/blake2b.h"
#include "crypto/ed25519.h"
#include "crypto/libcrypto_library.h"
#include "tests/support/isolated_home.h"

namespace {

bool LibcryptoMapped() {
  void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);  // drops only the reference RTLD_NOLOAD just took
  return true;
}

std::string Hex(const crypto::Blake2b512Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : digest) {
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0f]);
  }
  return text;
}

// RFC 8032, section 7.1, test 1: the empty message.
const crypto::Ed25519PublicKey kRfcKey = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                                          0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                                          0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
const crypto::Ed25519Signature kRfcSignature = {
    0xe5, 0x56, 0x43, 0x00, 0xc3, 0x60, 0xac, 0x72, 0x90, 0x86, 0xe2, 0xcc, 0x80, 0x6e, 0x82, 0x8a,
    0x84, 0x87, 0x7f, 0x1e, 0xb8, 0xe5, 0xd9, 0x74, 0xd8, 0x73, 0xe0, 0x65, 0x22, 0x49, 0x01, 0x55,
    0x5f, 0xb8, 0x82, 0x15, 0x90, 0xa3, 0x3b, 0xac, 0xc6, 0x1e, 0x39, 0x70, 0x1c, 0xf9, 0xb4, 0x6b,
    0xd2, 0x5b, 0xf5, 0xf0, 0x59, 0x5b, 0xbe, 0x24, 0x65, 0x51, 0x41, 0x43, 0x8e, 0x7a, 0x10, 0x0b};
// BLAKE2b-512 of "abc" (RFC 7693, appendix A).
constexpr const char* kAbcBlake2b512 =
    "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab9"
    "2386edd4009923";

TEST(Libcrypto, TheFirstCheckLoadsItAndItsAnswersAreOpenSsls) {
  // ctest runs each case in a process of its own; run together, an earlier case has loaded it.
  if (!LibcryptoMapped()) {
    EXPECT_TRUE(crypto::LoadLibcrypto());
    EXPECT_TRUE(LibcryptoMapped());
  }
  crypto::Blake2b512 hash;
  const std::string abc = "abc";
  EXPECT_TRUE(hash.Update({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}));
  const std::optional<crypto::Blake2b512Digest> digest = hash.Finish();
  ASSERT_TRUE(digest.has_value());
  EXPECT_EQ(Hex(*digest), kAbcBlake2b512);
  EXPECT_TRUE(crypto::VerifyEd25519(kRfcKey, {}, kRfcSignature));
  crypto::Ed25519Signature wrong = kRfcSignature;
  wrong[0] ^= 1;
  EXPECT_FALSE(crypto::VerifyEd25519(kRfcKey, {}, wrong));
}

// A child that finds no libcrypto (run by the test below it).
TEST(Libcrypto, DISABLED_ChildWithoutLibcrypto) {
  EXPECT_FALSE(crypto::LoadLibcrypto());
  crypto::Blake2b512 hash;
  const std::uint8_t byte = 0;
  EXPECT_FALSE(hash.Update({&byte, 1}));
  EXPECT_FALSE(hash.Finish().has_value());
  EXPECT_FALSE(crypto::VerifyEd25519(kRfcKey, {}, kRfcSignature));
}

TEST(Libcrypto, WithoutItNoSignatureIsValidAndOneLineSaysWhatIsMissing) {
  testsupport::IsolatedHome home;
  const std::filesystem::path output = home.tmpDir() / "child.txt";
  std::string sanitizerOptions = "verify_asan_link_order=0";  // the preloaded library comes first
  if (const char* given = std::getenv("ASAN_OPTIONS")) sanitizerOptions += std::string(":") + given;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "ASAN_OPTIONS='" + sanitizerOptions + "' LD_PRELOAD='" CRYPTO_TEST_HIDE_LIBRARIES
                              "' HIDDEN_LIBRARIES=libcrypto.so.3 '" + self +
                              "' --gtest_also_run_disabled_tests --gtest_filter=Libcrypto.DISABLED_ChildWithoutLibcrypto"
                              " > '" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string text = testsupport::ReadFile(output);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  const std::size_t line = text.find("libcrypto is missing (libcrypto.so.3: cannot open shared object file");
  EXPECT_NE(line, std::string::npos) << text;
  EXPECT_EQ(text.find("libcrypto is missing", line + 1), std::string::npos) << "said more than once:\n" << text;
}

}  // namespace
