#pragma once

#include <functional>

namespace threads {

// A unit of work posted to a framework thread. It runs at most once, on the thread it was posted
// to; a task that is dropped (its thread is gone, or its weak owner is gone) never runs.
using Task = std::function<void()>;

// Thread ids of the installer: tasks reach a thread by its id.
inline constexpr int kUiThreadId = 0;
inline constexpr int kMiscThreadId = 1;

}  // namespace threads
