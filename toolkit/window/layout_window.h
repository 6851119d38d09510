#pragma once

#include <string>
#include <utility>

#include "toolkit/window/window.h"

namespace toolkit {

// A window of any layout, named at construction: for tools and tests that show a layout without
// window code of their own.
class LayoutWindow : public Window {
 public:
  LayoutWindow(Toolkit& toolkit, std::string skinFolder, std::string skinFile, std::string className = "layout")
      : Window(toolkit),
        skinFolder_(std::move(skinFolder)),
        skinFile_(std::move(skinFile)),
        className_(std::move(className)) {}

  std::string GetWindowClassName() const override { return className_; }
  std::string GetSkinFolder() const override { return skinFolder_; }
  std::string GetSkinFile() const override { return skinFile_; }

 private:
  std::string skinFolder_;
  std::string skinFile_;
  std::string className_;
};

}  // namespace toolkit
