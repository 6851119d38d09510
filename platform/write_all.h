#pragma once

#include <cstddef>

namespace platform {

// Writes all `size` bytes to `fd`, going on after short writes and interrupted calls. False when
// a write fails, or writes nothing (errno is then EIO), so a stuck descriptor can never spin.
bool WriteAll(int fd, const void* data, std::size_t size);

// The same for data of megabytes held in memory (a file decoded whole), written to a new file in
// pieces of 64 KiB. One write of megabytes has the kernel take large page-cache folios for it,
// which cost more system time to set up than the copy into them (perf: init_pages_in_batches, a
// seventh of an extraction's processor time); pieces of 16 KiB cost a system call each for
// little; 64 KiB measured cheapest.
bool WriteAllInPieces(int fd, const void* data, std::size_t size);

}  // namespace platform
