/*
 * Keeps the worker thread's registry entry in step with its loop: Init adds it and Cleanup removes
 * it.
 */
#include "app/misc_thread.h"

#include "threads/thread_registry.h"

namespace app {

MiscThread::MiscThread() : FrameworkThread("Global Misc Thread", threads::LoopKind::kTask) {}

// Stops here because the Cleanup override can no longer be reached from the base class's
// destructor.
MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() { threads::RegisterCurrentThread(threads::kMiscThreadId); }

void MiscThread::Cleanup() { threads::UnregisterCurrentThread(); }

}  // namespace app
