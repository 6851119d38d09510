#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "toolkit/geometry/geometry.h"
#include "toolkit/layout/length.h"
#include "toolkit/paint/image_value.h"
#include "toolkit/paint/colour.h"

namespace toolkit {

class GlobalResources;

// Parsers for the value kinds of layout attributes. Numbers are logical pixels; scaling for the
// display happens where the value is applied, not here.

// A decimal integer, optional sign, surrounding blanks allowed; anything else is no number.
std::optional<int> ParseNumber(std::string_view text);

// Up to four comma-separated numbers: left, top, right, bottom. Missing trailing numbers (and
// pieces that are not numbers) are 0, so "10" is left 10 and "0,82" is top 82.
Insets ParseBox(std::string_view text);
inline Rect BoxToRect(const Insets& b) { return {b.left, b.top, b.right, b.bottom}; }

// "a,b". Nothing when either part is not a number.
std::optional<std::pair<int, int>> ParsePair(std::string_view text);

// A number, "stretch" or "auto".
std::optional<Length> ParseLength(std::string_view text);

// "#AARRGGBB" or the name of a global TextColor (looked up in `globals` when given).
std::optional<Argb> ParseColour(std::string_view text, const GlobalResources* globals);

// Only "true" is true.
bool ParseFlag(std::string_view text);

// A bare file name, or key='value' pairs separated by blanks (file, source, dest, corner, fade,
// xtiled, ytiled, destscale). Reading stops at a value without its closing quote; that pair and
// everything after it are not applied. Unknown keys are skipped.
ImageSpec ParseImage(std::string_view text);

}  // namespace toolkit
