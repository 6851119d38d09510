/*
 * Loads libcrypto at run time and defines the OpenSSL functions the installer calls as forwarders
 * to it. The first use of Libcrypto() runs Load, which fills one table of function pointers that
 * all threads then share and only read. A forwarder that creates or computes something tests ready
 * before it follows a pointer, and otherwise returns null or 0, so Blake2b512 and VerifyEd25519
 * see an ordinary OpenSSL failure.
 */
#include "crypto/libcrypto_library.h"

#include <openssl/evp.h>

#include <string>
#include <string_view>

#include "platform/runtime_library.h"

namespace crypto {
namespace {

// The table behind the forwarders. While ready is false a pointer may still be null, so test ready
// before calling through one. A further OpenSSL function needs a member here, a Resolve line in
// Load and a forwarder below.
struct LibcryptoEntryPoints {
  EVP_MD_CTX* (*mdCtxNew)() = nullptr;
  void (*mdCtxFree)(EVP_MD_CTX*) = nullptr;
  int (*mdCtxCopyEx)(EVP_MD_CTX*, const EVP_MD_CTX*) = nullptr;
  int (*digestInitEx)(EVP_MD_CTX*, const EVP_MD*, ENGINE*) = nullptr;
  int (*digestUpdate)(EVP_MD_CTX*, const void*, size_t) = nullptr;
  int (*digestFinalEx)(EVP_MD_CTX*, unsigned char*, unsigned int*) = nullptr;
  const EVP_MD* (*blake2b512)() = nullptr;
  EVP_PKEY* (*pkeyNewRawPublicKey)(int, ENGINE*, const unsigned char*, size_t) = nullptr;
  void (*pkeyFree)(EVP_PKEY*) = nullptr;
  int (*digestVerifyInit)(EVP_MD_CTX*, EVP_PKEY_CTX**, const EVP_MD*, ENGINE*, EVP_PKEY*) = nullptr;
  int (*digestVerify)(EVP_MD_CTX*, const unsigned char*, size_t, const unsigned char*, size_t) = nullptr;
  bool ready = false;  // loaded, and every entry point found
  std::string problem;  // why not, in the words of the line on stderr
};

// Kept for the life of the process, never closed: libcurl's TLS uses the same library.
LibcryptoEntryPoints Load() {
  LibcryptoEntryPoints crypto;
  const std::string_view names[] = {kLibcryptoName};
  platform::RuntimeLibrary library(
      {"libcrypto", names, "the libssl3 package", "no publisher signature can be checked without it"});
  // A symbol is found by its name alone, so the member's type must agree with the library's
  // prototype; a mismatch would go unnoticed here.
  library.Resolve("EVP_MD_CTX_new", crypto.mdCtxNew);
  library.Resolve("EVP_MD_CTX_free", crypto.mdCtxFree);
  library.Resolve("EVP_MD_CTX_copy_ex", crypto.mdCtxCopyEx);
  library.Resolve("EVP_DigestInit_ex", crypto.digestInitEx);
  library.Resolve("EVP_DigestUpdate", crypto.digestUpdate);
  library.Resolve("EVP_DigestFinal_ex", crypto.digestFinalEx);
  library.Resolve("EVP_blake2b512", crypto.blake2b512);
  library.Resolve("EVP_PKEY_new_raw_public_key", crypto.pkeyNewRawPublicKey);
  library.Resolve("EVP_PKEY_free", crypto.pkeyFree);
  library.Resolve("EVP_DigestVerifyInit", crypto.digestVerifyInit);
  library.Resolve("EVP_DigestVerify", crypto.digestVerify);
  // One missing symbol is enough to make ready false, and then even the functions that were found
  // are not used.
  crypto.ready = library.Finish();
  crypto.problem = library.problem();
  return crypto;
}

// Loaded on first use; the initialisation of a function-local static runs once, and every other
// thread that gets here meanwhile waits for it.
const LibcryptoEntryPoints& Libcrypto() {
  static const LibcryptoEntryPoints crypto = Load();
  return crypto;
}

}  // namespace

// Loads the library if no call has yet. A failed load is not tried again, because the static keeps
// its first result.
bool LoadLibcrypto() { return Libcrypto().ready; }

const std::string& LibcryptoProblem() { return Libcrypto().problem; }

}  // namespace crypto

// The OpenSSL functions the installer calls, forwarded to the loaded library.
extern "C" {

// The null returned on failure leaves ok_ false in Blake2b512 and makes VerifyEd25519 return false
// before it goes further.
EVP_MD_CTX* EVP_MD_CTX_new() {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.mdCtxNew() : nullptr;
}

// Needs no test of ready: a context exists only if ready was true when it was made, and the table
// never changes afterwards. Null is ignored before Libcrypto() is reached, so freeing nothing does
// not load the library.
void EVP_MD_CTX_free(EVP_MD_CTX* context) {
  // Only a context made by the loaded library can reach here.
  if (context != nullptr) crypto::Libcrypto().mdCtxFree(context);
}

int EVP_MD_CTX_copy_ex(EVP_MD_CTX* out, const EVP_MD_CTX* in) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.mdCtxCopyEx(out, in) : 0;
}

int EVP_DigestInit_ex(EVP_MD_CTX* context, const EVP_MD* type, ENGINE* engine) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.digestInitEx(context, type, engine) : 0;
}

int EVP_DigestUpdate(EVP_MD_CTX* context, const void* data, size_t count) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.digestUpdate(context, data, count) : 0;
}

int EVP_DigestFinal_ex(EVP_MD_CTX* context, unsigned char* digest, unsigned int* size) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.digestFinalEx(context, digest, size) : 0;
}

const EVP_MD* EVP_blake2b512() {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.blake2b512() : nullptr;
}

EVP_PKEY* EVP_PKEY_new_raw_public_key(int type, ENGINE* engine, const unsigned char* key, size_t length) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.pkeyNewRawPublicKey(type, engine, key, length) : nullptr;
}

// Works without testing ready for the same reason as EVP_MD_CTX_free.
void EVP_PKEY_free(EVP_PKEY* key) {
  if (key != nullptr) crypto::Libcrypto().pkeyFree(key);
}

int EVP_DigestVerifyInit(EVP_MD_CTX* context, EVP_PKEY_CTX** keyContext, const EVP_MD* type, ENGINE* engine,
                         EVP_PKEY* key) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.digestVerifyInit(context, keyContext, type, engine, key) : 0;
}

// The library's result passes through unchanged: 1 for a valid signature, 0 for a wrong one,
// possibly negative for other errors. Callers must therefore compare it with 1, not test it for
// non-zero.
int EVP_DigestVerify(EVP_MD_CTX* context, const unsigned char* signature, size_t signatureLength,
                     const unsigned char* data, size_t dataLength) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.digestVerify(context, signature, signatureLength, data, dataLength) : 0;
}

}  // extern "C"
