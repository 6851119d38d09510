#pragma once

namespace net {

// libcurl is not linked into the program: the dynamic loader would otherwise map and relocate
// it and its thirty-odd libraries (TLS, SSH, LDAP, Kerberos, IDN...) before main, which is a good
// part of the time until the installer's window first shows, and no transfer starts that early.
// curl_library.cpp defines the libcurl functions the network code calls; the first call from any
// thread loads libcurl by its ABI name and runs curl_global_init, exactly once and before
// anything else reaches libcurl.
//
// True when libcurl is loaded and set up. When it cannot be (missing from the system), every
// libcurl call fails as libcurl does without resources: no handle, CURLE_FAILED_INIT.
bool LoadCurl();

}  // namespace net
