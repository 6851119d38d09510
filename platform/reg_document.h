#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegValue {
  std::string name;  // "" is the key's default value
  std::string data;
};

struct RegKey {
  std::string path;  // below the root, components joined by "\"; "" is the root itself
  std::vector<RegValue> values;
};

// The content of one registry hive in memory, in file order. Key and value names match without
// regard to ASCII case, as on Windows; the spelling first written is kept.
class RegDocument {
 public:
  const RegKey* FindKey(std::string_view path) const;
  RegKey& FindOrAddKey(std::string_view path);
  const std::vector<RegKey>& keys() const { return keys_; }

  const std::string* FindValue(std::string_view path, std::string_view name) const;
  void SetValue(std::string_view path, std::string_view name, std::string_view data);
  // True when the value existed.
  bool RemoveValue(std::string_view path, std::string_view name);

 private:
  std::vector<RegKey> keys_;
};

// A key path the hive can hold: UTF-8 without control characters and without empty components
// (so no leading, trailing or doubled "\"); "" names the root.
bool IsValidKeyPath(std::string_view path);

}  // namespace platform
