#pragma once

#include <string>
#include <string_view>

namespace install {

// A number drawn uniformly from [1, 2) by a freshly seeded MT19937 (one seed from the system's
// random source), written with six decimals ("%f"). Each call draws independently.
std::string RandomDecimal();

// "<folder><random decimal><index>.del": where a file that stands in the way of entry `index`
// is moved. `folder` ends in "/".
std::string DiscardName(const std::string& folder, int index);

// Whether a file name (no folder) has the form DiscardName gives it.
bool IsDiscardName(std::string_view name);

}  // namespace install
