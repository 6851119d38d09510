/*
 * Signs files in both minisign forms, spoils some of them, and compares the verdict with the
 * expected one and with minisign's own answer. For each table row the main test copies the
 * package, signs the copy, applies the row's change and only then calls Check, which reads the
 * signature from disk. The remaining tests cover a missing file and the wording for a foreign key.
 */
#include "crypto/minisign_verify.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/isolated_home.h"
#include "tests/support/minisign_keys.h"

namespace {

namespace fs = std::filesystem;

// Every case is also handed to `minisign -V`: ours must accept exactly what minisign accepts.
class MinisignVerifyTest : public testsupport::IsolatedHomeTest {
 protected:
  void SetUp() override {
    std::optional<testsupport::MinisignKeys> keys = testsupport::MakeMinisignKeys(home_.root() / "keys");
    std::optional<testsupport::MinisignKeys> other = testsupport::MakeMinisignKeys(home_.root() / "other");
    // Both pairs are dereferenced next, and a failure here keeps the test body from running.
    ASSERT_TRUE(keys && other);
    keys_ = *keys;
    other_ = *other;
    std::string content;
    // The values repeat every 251 bytes, starting 0, 138, 25, so neighbouring blocks of a
    // power-of-two size differ. The product stays near 554 million at most, which fits an int.
    for (int i = 0; i < 70000; ++i) content += static_cast<char>((i * 7919) % 251);  // more than one read
    file_ = home_.root() / "package.zip";
    testsupport::WriteFile(file_, content);
  }

  // Always verifies against keys_, whoever signed. The signature is parsed again on each call, so
  // changes made to the file after signing are seen.
  crypto::MinisignCheck Check(const fs::path& signatureFile, const fs::path& file) const {
    const crypto::MinisignSignatureParse parsed = crypto::ParseMinisignSignature(testsupport::ReadFile(signatureFile));
    EXPECT_TRUE(parsed.signature.has_value()) << parsed.error;
    const std::optional<crypto::MinisignPublicKey> key = crypto::ParseMinisignPublicKey(keys_.publicKey);
    EXPECT_TRUE(key.has_value());
    // ASSERT cannot be used in a function that returns a value, so this guards the dereferences
    // below. The failed EXPECT has already marked the test as failed.
    if (!parsed.signature || !key) return {};
    return crypto::VerifyMinisignFile(*key, *parsed.signature, file);
  }

  // Changes the first match only. A missing match must be reported, because the case would
  // otherwise check an unchanged file.
  static void Replace(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = testsupport::ReadFile(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    testsupport::WriteFile(file, text);
  }

  // The cases' lambdas reach these through a reference to the fixture.
 public:
  fs::path Root() const { return home_.root(); }
  testsupport::MinisignKeys keys_;
  // Signs in place of keys_ where the verdict must be kOtherKey.
  testsupport::MinisignKeys other_;
  fs::path file_;
};

TEST_F(MinisignVerifyTest, AcceptsExactlyWhatMinisignAccepts) {
  struct Case {
    const char* name;
    // True asks for the older form, which signs the file's bytes themselves instead of their hash.
    bool legacy;
    // Changes the signature file or the signed file after signing.
    std::function<void(MinisignVerifyTest&, const fs::path& signature, const fs::path& file)> spoil;
    crypto::MinisignVerdict verdict;
  };
  const Case cases[] = {
      {"prehashed", false, nullptr, crypto::MinisignVerdict::kVerified},
      {"legacy", true, nullptr, crypto::MinisignVerdict::kVerified},
      {"signed by another key", false,
       [](MinisignVerifyTest& t, const fs::path& signature, const fs::path& file) {
         // Overwrites the signature the loop made. The file and the comment stay the same, so only
         // the key differs.
         ASSERT_TRUE(testsupport::SignWithMinisign(t.other_, file, signature, {false, "release 1"}));
       },
       crypto::MinisignVerdict::kOtherKey},
      {"the signature of another file", false,
       [](MinisignVerifyTest& t, const fs::path& signature, const fs::path&) {
         // The key matches here, so the refusal has to come from the content.
         const fs::path another = t.Root() / "another.zip";
         testsupport::WriteFile(another, "another package");
         ASSERT_TRUE(testsupport::SignWithMinisign(t.keys_, another, signature, {false, "release 1"}));
       },
       crypto::MinisignVerdict::kFileNotSigned},
      {"trusted comment changed", false,
       [](MinisignVerifyTest&, const fs::path& signature, const fs::path&) {
         // The file's own signature still holds. Only the global signature, which also covers the
         // comment, no longer fits.
         Replace(signature, "trusted comment: release 1", "trusted comment: release 2");
       },
       crypto::MinisignVerdict::kCommentNotSigned},
      {"legacy, trusted comment changed", true,
       [](MinisignVerifyTest&, const fs::path& signature, const fs::path&) {
         // Adds just a trailing space, so a parser that trimmed the comment would wrongly accept
         // this row.
         Replace(signature, "trusted comment: release 1", "trusted comment: release 1 ");
       },
       crypto::MinisignVerdict::kCommentNotSigned},
      {"one byte of the file changed", false,
       [](MinisignVerifyTest&, const fs::path&, const fs::path& file) {
         std::string bytes = testsupport::ReadFile(file);
         // Flipping the lowest bit always changes the byte and keeps the size. In the 70000-byte
         // file this is the byte at offset 35000.
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
         testsupport::WriteFile(file, bytes);
       },
       crypto::MinisignVerdict::kFileNotSigned},
      {"legacy, one byte added to the file", true,
       [](MinisignVerifyTest&, const fs::path&, const fs::path& file) {
         // The first 70000 bytes still match, so the check has to take in everything up to the end
         // of the file.
         testsupport::WriteFile(file, testsupport::ReadFile(file) + "x");
       },
       crypto::MinisignVerdict::kFileNotSigned},
      {"an empty file, signed", false,
       [](MinisignVerifyTest& t, const fs::path& signature, const fs::path& file) {
         // Emptied before it is signed again, so the signature really covers zero bytes and must
         // be accepted.
         testsupport::WriteFile(file, "");
         ASSERT_TRUE(testsupport::SignWithMinisign(t.keys_, file, signature, {false, "release 1"}));
       },
       crypto::MinisignVerdict::kVerified},
      {"an empty file, legacy", true,
       [](MinisignVerifyTest& t, const fs::path& signature, const fs::path& file) {
         testsupport::WriteFile(file, "");
         // The row's legacy flag reaches only the loop's first signing, so the form is chosen
         // again here.
         ASSERT_TRUE(testsupport::SignWithMinisign(t.keys_, file, signature, {true, "release 1"}));
       },
       crypto::MinisignVerdict::kVerified},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Adds the case's name to failure messages, including those raised inside Check.
    SCOPED_TRACE(c.name);
    const fs::path file = home_.root() / ("case" + std::to_string(index) + ".zip");
    // The index advances only here, after both names have used it: case0.zip goes with
    // case0.zip.minisig.
    const fs::path signature = home_.root() / ("case" + std::to_string(index++) + ".zip.minisig");
    // Each row gets its own copy, so a spoiled file never reaches file_ or a later row.
    fs::copy_file(file_, file);
    ASSERT_TRUE(testsupport::SignWithMinisign(keys_, file, signature, {c.legacy, "release 1"}));
    // Rows with nullptr hold an empty function, and calling one would throw.
    if (c.spoil) c.spoil(*this, signature, file);

    const crypto::MinisignCheck check = Check(signature, file);
    EXPECT_EQ(check.verdict, c.verdict) << check.detail;
    // Compares acceptance alone, in both directions. Minisign's reason for a refusal is not looked
    // at.
    EXPECT_EQ(check.verdict == crypto::MinisignVerdict::kVerified, testsupport::MinisignAccepts(keys_, file, signature));
  }
}

TEST_F(MinisignVerifyTest, AMissingFileIsUnreadableInEitherForm) {
  for (const bool legacy : {false, true}) {
    const fs::path signature = home_.root() / (legacy ? "legacy.minisig" : "hashed.minisig");
    ASSERT_TRUE(testsupport::SignWithMinisign(keys_, file_, signature, {legacy, ""}));
    // The signature was made from the existing file_, so it parses, and only the missing path can
    // cause the verdict.
    EXPECT_EQ(Check(signature, home_.root() / "gone.zip").verdict, crypto::MinisignVerdict::kFileUnreadable);
  }
}

TEST_F(MinisignVerifyTest, TheOtherKeyIsNamedInTheDetail) {
  const fs::path signature = home_.root() / "other.minisig";
  ASSERT_TRUE(testsupport::SignWithMinisign(other_, file_, signature));
  const crypto::MinisignCheck check = Check(signature, file_);
  EXPECT_EQ(check.verdict, crypto::MinisignVerdict::kOtherKey);
  // Both ids must appear, the signer's and the expected key's, so a reader can tell which key was
  // used and which was wanted.
  EXPECT_NE(check.detail.find(other_.keyId), std::string::npos) << check.detail;
  EXPECT_NE(check.detail.find(keys_.keyId), std::string::npos) << check.detail;
}

}  // namespace
