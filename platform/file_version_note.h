#pragma once

#include <cstdint>

// Gives an executable its file version, the way a version resource does on Windows: four 16-bit
// numbers (major first, little-endian) in an ELF section of their own, ".file_version", which
// ReadFileVersion (platform/executable.h) finds in the file without running it. Use once, at
// namespace scope, in exactly one source file of the executable.
#define PLATFORM_FILE_VERSION(a, b, c, d)                                                        \
  extern "C" __attribute__((section(".file_version"), used, aligned(2))) const std::uint16_t   \
      platform_file_version[4] = {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), \
                                  static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(d)}
