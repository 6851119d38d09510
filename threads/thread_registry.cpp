#include "threads/thread_registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "threads/message_loop.h"

namespace threads {
namespace {

// The one piece of process-wide mutable state: which loop serves which thread id. An entry is
// valid while its thread is registered: the thread removes it (under the lock) before its loop
// is destroyed, so a loop found under the lock is alive.
struct Registry {
  std::mutex mutex;
  std::map<int, MessageLoop*> loops;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: threads may outlive static teardown
  return *registry;
}

thread_local MessageLoop* tCurrentLoop = nullptr;
thread_local std::optional<int> tCurrentId;

}  // namespace

namespace detail {
void SetCurrentLoop(MessageLoop* loop) { tCurrentLoop = loop; }
MessageLoop* CurrentLoop() { return tCurrentLoop; }
}  // namespace detail

bool RegisterCurrentThread(int id) {
  if (tCurrentLoop == nullptr || tCurrentId) return false;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (!registry.loops.emplace(id, tCurrentLoop).second) return false;
  tCurrentId = id;
  return true;
}

void UnregisterCurrentThread() {
  if (!tCurrentId) return;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  registry.loops.erase(*tCurrentId);
  tCurrentId.reset();
}

std::optional<int> CurrentThreadId() { return tCurrentId; }

bool PostDelayedTask(int threadId, Task task, std::chrono::milliseconds delay) {
  Registry& registry = TheRegistry();
  // Posting under the registry lock keeps the loop alive: a thread unregisters (under the same
  // lock) before its loop is destroyed.
  std::lock_guard lock(registry.mutex);
  auto it = registry.loops.find(threadId);
  if (it == registry.loops.end()) return false;
  return it->second->PostDelayedTask(std::move(task), delay);
}

bool PostTask(int threadId, Task task) {
  return PostDelayedTask(threadId, std::move(task), std::chrono::milliseconds(0));
}

void PostQuitMessage(int /*exitCode*/) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.loops.find(kUiThreadId);
  if (it != registry.loops.end()) it->second->PostQuit();
}

}  // namespace threads
