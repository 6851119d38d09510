// Downloads one URL into a file in a process of its own, as the installer does:
//   download_probe <url> <file> <trusted CA file>
// Prints the proxy chosen for the URL ("proxy: none" when libcurl is left to itself) and exits 0
// when the file arrived whole, 1 (with the reason) when it did not. The proxy tests run it where
// the desktop's settings must be read by a fresh process.
#include <cstdio>

#include "net/request_proxy.h"
#include "net/http_client.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: download_probe <url> <file> <ca file>\n");
    return 2;
  }
  net::TransferSettings settings;
  settings.caBundlePath = argv[3];
  settings.lowSpeedTimeSeconds = 5;
  std::printf("proxy: %s\n", net::ProxyFor(argv[1], settings.proxyLookupTimeout).value_or("none").c_str());
  std::fflush(stdout);
  net::HttpClient client(settings);
  net::DownloadRequest request;
  request.url = argv[1];
  const net::DownloadResult result = client.Download({}, request, argv[2]);
  if (!result.complete) {
    std::fprintf(stderr, "%s\n", result.error.c_str());
    return 1;
  }
  return 0;
}
