/*
 * Runs the minisign key and signature parsers on freshly made material, then on damaged variants
 * of it. SetUp makes a key pair, signs a small file and keeps the signature text, which the tests
 * cut, reorder or rewrite line by line. The key id format is checked separately on fixed bytes,
 * because it needs no fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/minisign_key.h"
#include "crypto/minisign_signature.h"
#include "tests/support/isolated_home.h"
#include "tests/support/minisign_keys.h"

namespace {

namespace fs = std::filesystem;

// gtest builds and sets up the fixture anew for each test, so the keys differ between tests and
// expected values must come from keys_.
class MinisignParseTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    std::optional<testsupport::MinisignKeys> keys = testsupport::MakeMinisignKeys(home_.root() / "keys");
    // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs with
    // empty keys.
    ASSERT_TRUE(keys.has_value());
    keys_ = *keys;
    file_ = home_.root() / "package.zip";
    testsupport::WriteFile(file_, "the package");
    // False selects the prehashed form that the parse test expects. The space in "t c" would
    // expose a parser that cuts the comment at whitespace.
    ASSERT_TRUE(testsupport::SignWithMinisign(keys_, file_, home_.root() / "package.zip.minisig", {false, "t c"}));
    signature_ = testsupport::ReadFile(home_.root() / "package.zip.minisig");
  }

  // The signature file's lines, without their line breaks.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text after the last line break would not be returned. A complete signature file ends with
    // one, so all of its lines are found.
    for (std::size_t end; (end = signature_.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(signature_.substr(start, end - start));
    }
    return lines;
  }

  testsupport::MinisignKeys keys_;
  fs::path file_;
  std::string signature_;
};

TEST_F(MinisignParseTest, APublicKeyMadeByMinisignGivesTheKeyIdMinisignNamesIt) {
  const std::optional<crypto::MinisignPublicKey> key = crypto::ParseMinisignPublicKey(keys_.publicKey);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(crypto::KeyIdText(key->keyId), keys_.keyId);
  // As a setting may be written: with the line break of the file, or spaces around it.
  EXPECT_TRUE(crypto::ParseMinisignPublicKey(" " + keys_.publicKey + "\n").has_value());
}

TEST(KeyIdTextTest, ReadsTheIdAsALittleEndianNumberWithoutLeadingZeros) {
  // Read from the last byte to the first, this is 0FF4D58094DBCFC3, and the leading zero is
  // dropped. The next id starts with C6 and keeps all sixteen digits.
  EXPECT_EQ(crypto::KeyIdText({0xc3, 0xcf, 0xdb, 0x94, 0x80, 0xd5, 0xf4, 0x0f}), "FF4D58094DBCFC3");
  EXPECT_EQ(crypto::KeyIdText({0x24, 0x7e, 0x46, 0x73, 0x4f, 0x7c, 0x70, 0xc6}), "C6707C4F73467E24");
  EXPECT_EQ(crypto::KeyIdText({0x01, 0, 0, 0, 0, 0, 0, 0}), "1");
  // Dropping every zero would leave no text, so one digit has to stay.
  EXPECT_EQ(crypto::KeyIdText({}), "0");
}

TEST_F(MinisignParseTest, AnythingButAMinisignPublicKeyIsRefused) {
  // Two Base64 characters hold the first byte and the upper half of the second. Going from RW to
  // RU turns 0x64, "d", into 0x44, "D", and leaves all other bits alone.
  const std::string wrongAlgorithm = "RU" + keys_.publicKey.substr(2);  // "ED..." is no key algorithm
  const std::string wholeFile = testsupport::ReadFile(keys_.publicKeyFile);
  // Both length cases stay on multiples of four characters, so they are still valid Base64: 52
  // characters decode to 39 bytes and 60 to 45, where a key has 42.
  for (const std::string& text : {std::string(), std::string("   "), keys_.publicKey.substr(0, 52),
                                  keys_.publicKey + "AAAA", wrongAlgorithm, wholeFile, std::string("not a key")}) {
    EXPECT_FALSE(crypto::ParseMinisignPublicKey(text).has_value()) << text;
  }
}

TEST_F(MinisignParseTest, ASignatureFileGivesItsPartsAndAcceptsWindowsLineBreaks) {
  const crypto::MinisignSignatureParse parsed = crypto::ParseMinisignSignature(signature_);
  ASSERT_TRUE(parsed.signature.has_value()) << parsed.error;
  EXPECT_EQ(parsed.signature->algorithm, crypto::MinisignAlgorithm::kPrehashed);
  EXPECT_EQ(crypto::KeyIdText(parsed.signature->keyId), keys_.keyId);
  EXPECT_EQ(parsed.signature->trustedComment, "t c");

  std::string crlf;
  // Lines has removed the line breaks, so each line ends in exactly one CR LF. The comment check
  // below shows that no CR stays in the parsed text.
  for (const std::string& line : Lines()) crlf += line + "\r\n";
  const crypto::MinisignSignatureParse fromCrlf = crypto::ParseMinisignSignature(crlf);
  ASSERT_TRUE(fromCrlf.signature.has_value()) << fromCrlf.error;
  EXPECT_EQ(fromCrlf.signature->signature, parsed.signature->signature);
  EXPECT_EQ(fromCrlf.signature->trustedComment, "t c");
  // Without the last line break, too.
  EXPECT_TRUE(crypto::ParseMinisignSignature(signature_.substr(0, signature_.size() - 1)).signature.has_value());
}

TEST_F(MinisignParseTest, MalformedSignatureFilesAreRefusedWithAReason) {
  const std::vector<std::string> l = Lines();
  // The cases index all four lines: untrusted comment, signature, trusted comment and global
  // signature.
  ASSERT_EQ(l.size(), 4u);
  const auto join = [](std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  };
  // The prehashed form starts with RU, for "ED". RX changes only the second letter, giving "Et",
  // and keeps the length and the Base64 valid.
  const std::string otherAlgorithm = "RX" + l[1].substr(2);
  struct Case {
    const char* name;
    std::string text;
  };
  // The shortened lines are cut at multiples of four characters, so they still decode: 96
  // characters give 72 bytes instead of 74, and 84 give 63 instead of 64. The "!" keeps the length
  // and breaks only the alphabet. The oversized case grows the trusted comment, which leaves four
  // lines and both signatures intact.
  const Case cases[] = {
      {"empty", ""},
      {"an error page", "<html>404 Not Found</html>\n"},
      {"three lines", join({l[0], l[1], l[2]})},
      {"five lines", join({l[0], l[1], l[2], l[3], "more"})},
      {"no untrusted comment prefix", join({"comment: x", l[1], l[2], l[3]})},
      {"no trusted comment prefix", join({l[0], l[1], "comment: x", l[3]})},
      {"lines swapped", join({l[0], l[3], l[2], l[1]})},
      {"signature not base64", join({l[0], l[1].substr(0, 99) + "!", l[2], l[3]})},
      {"signature cut short", join({l[0], l[1].substr(0, 96), l[2], l[3]})},
      {"unknown algorithm", join({l[0], otherAlgorithm, l[2], l[3]})},
      {"global signature cut short", join({l[0], l[1], l[2], l[3].substr(0, 84)})},
      {"larger than a signature", join({l[0], l[1], l[2] + std::string(crypto::kMaximumMinisignSignatureSize, 'x'), l[3]})},
  };
  for (const Case& c : cases) {
    const crypto::MinisignSignatureParse parsed = crypto::ParseMinisignSignature(c.text);
    EXPECT_FALSE(parsed.signature.has_value()) << c.name;
    EXPECT_FALSE(parsed.error.empty()) << c.name;
  }
}

}  // namespace
