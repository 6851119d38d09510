#pragma once

#include <array>
#include <string>
#include <string_view>

namespace net {

// libcurl is not linked into the program: the dynamic loader would otherwise map and relocate
// it and its thirty-odd libraries (TLS, SSH, LDAP, Kerberos, IDN...) before main, which is a good
// part of the time until the installer's window first shows, and no transfer starts that early.
// curl_library.cpp defines the libcurl functions the network code calls; the first call from any
// thread loads libcurl and runs curl_global_init, exactly once and before anything else reaches
// libcurl.
//
// The names libcurl is looked for under, in order: the OpenSSL build (Debian's libcurl4) and the
// GnuTLS build (libcurl3-gnutls), which a desktop often carries alone and which has the same
// interface under another name.
inline constexpr std::array<std::string_view, 2> kCurlLibraryNames = {"libcurl.so.4", "libcurl-gnutls.so.4"};

// True when libcurl is loaded and set up. When it cannot be (missing from the system), one line
// on stderr names the libraries looked for, and every libcurl call fails at once, as libcurl does
// without resources: no handle, CURLE_FAILED_INIT. Nothing waits for a library that is not there.
bool LoadCurl();

// Why libcurl cannot be used (the line written on stderr); empty once it is loaded. Loads it
// when no call has yet.
const std::string& CurlProblem();

}  // namespace net
