#pragma once

#include <string>
#include <string_view>

namespace crypto {

// libcrypto is not linked into the program: the dynamic loader would otherwise map and relocate
// it before main, a good part of the time until the installer's window first shows, and nothing
// needs it that early. Only the publisher's signature check does, on the worker (by then libcurl,
// which uses libcrypto itself, has usually loaded it). libcrypto_library.cpp defines the OpenSSL
// functions the installer calls; the first call from any thread loads the library, exactly once.
inline constexpr std::string_view kLibcryptoName = "libcrypto.so.3";

// True when libcrypto is loaded with every function the installer calls. When it cannot be (not
// on the system, or too old), one line on stderr says so and every call fails at once as
// OpenSSL reports a failure (a null object, 0): no signature is then found valid.
bool LoadLibcrypto();

// Why libcrypto cannot be used (the line written on stderr); empty once it is loaded. Loads it
// when no call has yet.
const std::string& LibcryptoProblem();

}  // namespace crypto
