#pragma once

#include <chrono>
#include <string>

#include "product/install_context.h"

namespace install {

// "2025-03-02 09:05:03 007": local date and time with milliseconds.
std::string InstallTimeText(std::chrono::system_clock::time_point when);

// Writes "main.ini" in the install folder: [info] InstDt (from `now`), setup, packdt, bdvid and
// [uinfo] mid, pos, os, ver, app, each key replacing its old value and every other line of the
// file kept. Failures are silent: a key that cannot be written is missing.
void WriteInstallRecord(const product::InstallContext& context, std::chrono::system_clock::time_point now);

}  // namespace install
