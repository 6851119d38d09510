#pragma once

#include <string>
#include <utility>
#include <vector>

namespace toolkit {

// Attributes in the order they were written; applying them in order lets a later duplicate win.
using AttributeList = std::vector<std::pair<std::string, std::string>>;

}  // namespace toolkit
