#pragma once

#include <string>
#include <string_view>

#include "platform/registry_file.h"

namespace sys {

// Values under HKEY_CURRENT_USER as the narrow registry functions see them: values pass in and out
// as code page 936 bytes and are stored as Unicode text. Each call opens, uses and releases the
// store, like a key opened and closed per value.
class RegistryKey {
 public:
  explicit RegistryKey(platform::RegistryFile& store) : store_(store) {}

  // The value's text (code page 936); empty when the key or the value is missing.
  std::string ReadString(std::string_view key, std::string_view name) const;
  // Creates the key when needed and sets the value. False when the store cannot be written.
  bool WriteString(std::string_view key, std::string_view name, std::string_view ansiValue);

 private:
  platform::RegistryFile& store_;
};

}  // namespace sys
