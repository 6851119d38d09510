#pragma once

#include <string>

namespace platform {

// What the empty text means to a caller that ends a folder with "/". The two readings are both
// in use and each caller keeps its own:
enum class EmptyFolder {
  // The empty text becomes "/". Folders the installer writes into or resolves against take this:
  // the install folder of the context, a folder the user chose, the extraction's install and
  // temporary folders, an output folder's root, the current folder and a folder of PATH.
  kBecomesRoot,
  // The empty text stays empty, so that "" + name is the name itself. Folders relative to a top
  // take this: the skin's root, theme, language and window folders ("" is the skin's top) and the
  // default install base when the local application-data folder is unknown.
  kStaysEmpty,
};

// Ends `folder` with "/" unless it already ends with one (a "\" is not a separator here).
void AddTrailingSlash(std::string& folder, EmptyFolder empty);

}  // namespace platform
