#pragma once

#include <cstddef>

namespace platform {

// Writes all `size` bytes to `fd`, going on after short writes and interrupted calls. False when
// a write fails, or writes nothing (errno is then EIO), so a stuck descriptor can never spin.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace platform
