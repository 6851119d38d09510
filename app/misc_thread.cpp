/*
 * Keeps the worker registered under kMiscThreadId while its loop runs.
 */
#include "app/misc_thread.h"

#include "toolkit/thread/thread_registry.h"

namespace app {

MiscThread::MiscThread() : FrameworkThread("Global Misc Thread", toolkit::LoopKind::kTask) {}

// Stopping here, before the base destructor, lets the thread still reach this class's Cleanup.
MiscThread::~MiscThread() { Stop(); }

void MiscThread::Init() { toolkit::RegisterCurrentThread(toolkit::kMiscThreadId); }

void MiscThread::Cleanup() { toolkit::UnregisterCurrentThread(); }

}  // namespace app
