#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zip {

// The "traditional PKWARE" stream cipher of password-protected entries. It is weak and only
// read here so that such archives open with the right password and fail cleanly without it.
class TraditionalCipher {
 public:
  explicit TraditionalCipher(std::string_view password);

  // Decrypts the 12-byte encryption header in place; true when its last byte equals `check`
  // (the high byte of the CRC-32, or of the DOS time when sizes follow the data).
  bool AcceptHeader(std::uint8_t* header, std::uint8_t check);
  void Decrypt(std::uint8_t* data, std::size_t n);

 private:
  void Update(std::uint8_t plain);

  std::uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

}  // namespace zip
