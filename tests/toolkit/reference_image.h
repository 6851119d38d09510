#pragma once

#include <cairo.h>

#include <filesystem>

namespace toolkit_test {

// Holds a rendered picture to a reference image kept beside the tests. A different build of the
// font rasteriser stays within the bounds; a moved control, a missing image or a lost glyph
// does not. With TOOLKIT_UPDATE_REFERENCES set in the environment, the picture replaces the
// reference instead and the test is skipped (look at it before committing). On a mismatch the
// picture is saved in the temporary folder as actual-<reference's name>.
void ExpectMatchesReference(cairo_surface_t* image, const std::filesystem::path& reference);

}  // namespace toolkit_test
