#pragma once

#include <string>

namespace platform {

// What the empty text means to a caller that ends a folder with "/". The two readings are both
// in use and each caller keeps its own:
enum class EmptyFolder {
  // The empty text becomes "/". Folders that are already known to be absolute take this: a
  // folder the user chose, an output folder's root, the current folder and a folder of PATH.
  kBecomesRoot,
  // The empty text stays empty, so that "" + name is the name itself and an unknown folder stays
  // unknown (never the root folder). Folders relative to a top take this: the skin's root, theme,
  // language and window folders ("" is the skin's top); and so do folders that may be unknown: the
  // default install base, the context's install folder and the extraction's install and temporary
  // folders.
  kStaysEmpty,
};

// Ends `folder` with "/" unless it already ends with one (a "\" is not a separator here).
void AddTrailingSlash(std::string& folder, EmptyFolder empty);

}  // namespace platform
