#include "crypto/libcrypto_library.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace crypto {
namespace {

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
};

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(library, name));
  return out != nullptr;
}

LibcryptoEntryPoints Load() {
  LibcryptoEntryPoints crypto;
  // Kept for the life of the process, never closed: libcurl's TLS uses the same library.
  void* library = dlopen(std::string(kLibcryptoName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    std::fprintf(stderr,
                 "libcrypto is missing (%s): install the libssl3 package; no publisher signature can be "
                 "checked without it\n",
                 why != nullptr ? why : std::string(kLibcryptoName).c_str());
    return crypto;
  }
  crypto.ready = Resolve(library, "EVP_MD_CTX_new", crypto.mdCtxNew) &&
                 Resolve(library, "EVP_MD_CTX_free", crypto.mdCtxFree) &&
                 Resolve(library, "EVP_MD_CTX_copy_ex", crypto.mdCtxCopyEx) &&
                 Resolve(library, "EVP_DigestInit_ex", crypto.digestInitEx) &&
                 Resolve(library, "EVP_DigestUpdate", crypto.digestUpdate) &&
                 Resolve(library, "EVP_DigestFinal_ex", crypto.digestFinalEx) &&
                 Resolve(library, "EVP_blake2b512", crypto.blake2b512) &&
                 Resolve(library, "EVP_PKEY_new_raw_public_key", crypto.pkeyNewRawPublicKey) &&
                 Resolve(library, "EVP_PKEY_free", crypto.pkeyFree) &&
                 Resolve(library, "EVP_DigestVerifyInit", crypto.digestVerifyInit) &&
                 Resolve(library, "EVP_DigestVerify", crypto.digestVerify);
  if (!crypto.ready) std::fprintf(stderr, "libcrypto is unusable: a function the installer calls is missing from it\n");
  return crypto;
}

// Loaded on first use; the initialisation of a function-local static runs once, and every other
// thread that gets here meanwhile waits for it.
const LibcryptoEntryPoints& Libcrypto() {
  static const LibcryptoEntryPoints crypto = Load();
  return crypto;
}

}  // namespace

bool LoadLibcrypto() { return Libcrypto().ready; }

}  // namespace crypto

// The OpenSSL functions the installer calls, forwarded to the loaded library.
extern "C" {

EVP_MD_CTX* EVP_MD_CTX_new() {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.mdCtxNew() : nullptr;
}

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

void EVP_PKEY_free(EVP_PKEY* key) {
  if (key != nullptr) crypto::Libcrypto().pkeyFree(key);
}

int EVP_DigestVerifyInit(EVP_MD_CTX* context, EVP_PKEY_CTX** keyContext, const EVP_MD* type, ENGINE* engine,
                         EVP_PKEY* key) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.digestVerifyInit(context, keyContext, type, engine, key) : 0;
}

int EVP_DigestVerify(EVP_MD_CTX* context, const unsigned char* signature, size_t signatureLength,
                     const unsigned char* data, size_t dataLength) {
  const auto& crypto = crypto::Libcrypto();
  return crypto.ready ? crypto.digestVerify(context, signature, signatureLength, data, dataLength) : 0;
}

}  // extern "C"
