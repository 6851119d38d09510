#include "sys/md5.h"

#include <glib.h>

#include <memory>

namespace sys {

std::string Md5Hex(std::string_view bytes) {
  // GLib's, which the process has loaded already: libcrypto is loaded only for the publisher's
  // signature (crypto/libcrypto_library.h), and an identifier or a statistics signature need not
  // wait for it.
  const std::unique_ptr<gchar, decltype(&g_free)> text(
      g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()),
      &g_free);
  return text ? std::string(text.get()) : std::string();
}

}  // namespace sys
