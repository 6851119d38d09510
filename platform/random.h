#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace platform {

// A random (version 4, RFC 4122 variant) UUID from the kernel's random source, in the byte
// order of its text form; nullopt when the source fails.
std::optional<std::array<std::uint8_t, 16>> RandomUuidBytes();

// Milliseconds since the system started (suspended time included), wrapping like a 32-bit
// counter after about 49.7 days.
std::uint32_t TickCount();

}  // namespace platform
