#include "install/trust/package_trust.h"

#include <string>
#include <system_error>

#include "crypto/libcrypto_library.h"
#include "crypto/minisign_key.h"
#include "crypto/minisign_signature.h"
#include "crypto/minisign_verify.h"
#include "net/package_signature.h"
#include "platform/read_file.h"

namespace install {
namespace {

JobFailure NotTrusted(std::string detail) {
  return JobFailure(JobFailureCause::kPackageNotTrusted, std::move(detail), product::FailureCause::kSignatureMismatch);
}

// Removes the signature file when the check ends, however it ends.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::filesystem::path file) : file_(std::move(file)) {}
  ~RemovedAtEnd() {
    std::error_code ignored;
    // The error-code overload reports a missing or undeletable file instead of throwing, which
    // inside a destructor would end the program.
    std::filesystem::remove(file_, ignored);
  }
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

 private:
  std::filesystem::path file_;
};

enum class SignatureRead { kRead, kTooLarge, kUnreadable };

// The fetched signature's text, at most a signature's size.
SignatureRead ReadSignature(const std::filesystem::path& signatureFile, std::string& text) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(signatureFile, ec);
  if (ec || size > crypto::kMaximumMinisignSignatureSize) return SignatureRead::kTooLarge;
  return platform::ReadWholeFile(signatureFile, text) == platform::ReadStatus::kOk ? SignatureRead::kRead
                                                                                   : SignatureRead::kUnreadable;
}

}  // namespace

std::optional<std::string> FetchSignatureAhead(net::HttpClient& client, const product::InstallerProfile& profile,
                                               const std::filesystem::path& packageFile) {
  if (!crypto::ParseMinisignPublicKey(profile.publisherKey)) return std::nullopt;
  // Read at once and deleted: after the package is written, even a small file's removal can wait
  // for the file system to write the package out.
  const std::filesystem::path signatureFile = net::SignatureFilePath(packageFile);
  const RemovedAtEnd removed(signatureFile);
  std::string text;
  if (!net::FetchSignatureAhead(client, profile, signatureFile, crypto::kMaximumMinisignSignatureSize) ||
      ReadSignature(signatureFile, text) != SignatureRead::kRead) {
    return std::nullopt;
  }
  return text;
}

std::optional<JobFailure> CheckPackageSignature(const product::InstallerProfile& profile,
                                                const std::filesystem::path& packageFile,
                                                const net::PackageDownloadOptions& attempts,
                                                const DeliveredPackage& delivered) {
  // A key that does not parse is a broken deployment: nothing can be trusted with it.
  const std::optional<crypto::MinisignPublicKey> key = crypto::ParseMinisignPublicKey(profile.publisherKey);
  if (!key) return NotTrusted("the publisher key of the profile is not a minisign public key");
  // Without libcrypto no signature can be found valid; the desktop lacks a package, the package
  // is not at fault.
  if (!crypto::LoadLibcrypto()) {
    return JobFailure(JobFailureCause::kPackageNotTrusted, crypto::LibcryptoProblem(),
                      product::FailureCause::kCryptoLibraryMissing);
  }

  const std::string url = net::SignatureUrl(profile.packageUrl);
  std::string text;
  if (delivered.signature) {
    text = *delivered.signature;
  } else {
    const std::filesystem::path signatureFile = net::SignatureFilePath(packageFile);
    const RemovedAtEnd removed(signatureFile);
    const net::FetchResult fetched =
        net::FetchPackageSignature(profile, signatureFile, crypto::kMaximumMinisignSignatureSize, attempts);
    if (!fetched) {
      // The network or the desktop kept the signature away: the package was not delivered whole.
      if (fetched.cause && product::ClassOf(*fetched.cause) == product::FailureClass::kNotDelivered &&
          *fetched.cause != product::FailureCause::kServerError) {
        return JobFailure(JobFailureCause::kPackageNotDelivered, "no signature from " + url + ": " + fetched.error,
                          fetched.cause, fetched.status, fetched.systemError);
      }
      if (fetched.cause == product::FailureCause::kCancelled) {
        return JobFailure(JobFailureCause::kPackageNotDelivered, "stopped while fetching " + url, fetched.cause);
      }
      return NotTrusted("no signature at " + url + ": " + fetched.error);
    }
    switch (ReadSignature(signatureFile, text)) {
      case SignatureRead::kRead:
        break;
      case SignatureRead::kTooLarge:
        return NotTrusted("no usable signature at " + url);
      case SignatureRead::kUnreadable:
        return NotTrusted("cannot read the signature " + signatureFile.string());
    }
  }
  const crypto::MinisignSignatureParse parsed = crypto::ParseMinisignSignature(text);
  if (!parsed.signature) return NotTrusted("malformed signature at " + url + ": " + parsed.error);

  const bool digestHolds = delivered.hashed && StillHolds(*delivered.hashed, packageFile);
  const crypto::MinisignCheck check = crypto::VerifyMinisignFile(
      *key, *parsed.signature, packageFile, digestHolds ? &delivered.hashed->digest : nullptr);
  if (check.verdict != crypto::MinisignVerdict::kVerified) return NotTrusted(check.detail);
  return std::nullopt;
}

}  // namespace install
