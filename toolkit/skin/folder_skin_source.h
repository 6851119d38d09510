#pragma once

#include <filesystem>

#include "toolkit/skin/skin_source.h"

namespace toolkit {

// A skin laid out as plain files below one folder (the unpacked skin tree of a build, or a test's
// own layouts). A path that would leave the folder (absolute, or with a ".." segment left after
// normalisation) finds nothing.
class FolderSkinSource final : public SkinSource {
 public:
  explicit FolderSkinSource(std::filesystem::path root);
  std::optional<std::string> Read(std::string_view normalizedPath) override;

 private:
  std::filesystem::path root_;
};

}  // namespace toolkit
