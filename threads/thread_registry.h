#pragma once

#include <chrono>
#include <optional>

#include "threads/task.h"

namespace threads {

class MessageLoop;

// The process-wide map from thread ids to message loops. A thread is reachable by its id from
// the moment it registers (in its initialisation hook) until it unregisters (in its clean-up
// hook). Posting to an id that is not registered drops the task and returns false.

// Registers the calling thread's loop under `id`; the calling thread must be running a
// FrameworkThread. False when the id is taken or the thread has no loop.
bool RegisterCurrentThread(int id);
// Removes the calling thread's registration, if any.
void UnregisterCurrentThread();
// The id the calling thread is registered under.
std::optional<int> CurrentThreadId();
inline bool IsOnThread(int id) { return CurrentThreadId() == id; }

bool PostTask(int threadId, Task task);
bool PostDelayedTask(int threadId, Task task, std::chrono::milliseconds delay);

// Ends the UI loop (thread 0) behind the tasks already posted to it. The exit code is kept for
// symmetry with the system call it stands for; the process's exit code is always 0.
void PostQuitMessage(int exitCode);

namespace detail {
// The loop of the FrameworkThread running on the calling thread; set by FrameworkThread.
void SetCurrentLoop(MessageLoop* loop);
MessageLoop* CurrentLoop();
}  // namespace detail

}  // namespace threads
