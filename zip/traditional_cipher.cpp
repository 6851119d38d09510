/*
 * Decrypts bytes with three running keys, which the constructor mixes with the password.
 * AcceptHeader must run once before the data, and the data must then follow in order.
 */
#include "zip/traditional_cipher.h"

#include <zlib.h>

#include "zip/zip_format.h"

namespace zip {
namespace {

std::uint32_t CrcByte(std::uint32_t crc, std::uint8_t b) {
  static const z_crc_t* const table = get_crc_table();
  return static_cast<std::uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

TraditionalCipher::TraditionalCipher(std::string_view password) {
  for (char c : password) Update(static_cast<std::uint8_t>(c));
}

void TraditionalCipher::Update(std::uint8_t plain) {
  keys_[0] = CrcByte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = CrcByte(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

void TraditionalCipher::Decrypt(std::uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t temp = (keys_[2] | 2) & 0xFFFF;
    const auto plain = static_cast<std::uint8_t>(data[i] ^ static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8));
    // The keys advance on the decrypted byte, so skipping or repeating one garbles what follows.
    Update(plain);
    data[i] = plain;
  }
}

bool TraditionalCipher::AcceptHeader(std::uint8_t* header, std::uint8_t check) {
  // This also moves the keys on to where the data begins.
  Decrypt(header, zipformat::kEncryptionHeaderLength);
  return header[zipformat::kEncryptionHeaderLength - 1] == check;
}

}  // namespace zip
