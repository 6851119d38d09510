#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Skin paths as the layouts write them, turned into archive entry names: every "\" becomes "/",
// empty segments ("//") and "." segments are dropped, and a folder segment followed by ".." is
// removed together with it. A ".." with nothing left to remove stays, so the result can still be
// told apart from a path inside the skin. A trailing "/" (a folder) is kept.
std::string NormalizeSkinPath(std::string_view path);

// Joins a folder ("themes/default/qmvt/", with or without the trailing separator) and a relative
// name, then normalises the result.
std::string JoinSkinPath(std::string_view folder, std::string_view name);

// The name of a picture's twin drawn at twice the pixel density: "@2x" before the extension of
// the last segment ("qmvt/bg.png" -> "qmvt/bg@2x.png"; "a.b/c" -> "a.b/c@2x").
std::string HighDensityName(std::string_view path);

// True when a normalised path has no leading ".." segment, i.e. it names something below the root.
bool StaysInsideRoot(std::string_view normalizedPath);

}  // namespace toolkit
