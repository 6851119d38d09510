#pragma once

#include <cstdint>

namespace toolkit {

// 0xAARRGGBB, as the layouts write it after "#".
using Argb = std::uint32_t;

inline double AlphaOf(Argb c) { return static_cast<double>((c >> 24) & 0xffu) / 255.0; }
inline double RedOf(Argb c) { return static_cast<double>((c >> 16) & 0xffu) / 255.0; }
inline double GreenOf(Argb c) { return static_cast<double>((c >> 8) & 0xffu) / 255.0; }
inline double BlueOf(Argb c) { return static_cast<double>(c & 0xffu) / 255.0; }

}  // namespace toolkit
