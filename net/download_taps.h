#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "net/download_tap.h"

namespace net {

// Several taps on one download: each sees every call, in the order they were given.
class DownloadTaps final : public DownloadTap {
 public:
  DownloadTaps(std::initializer_list<DownloadTap*> taps) : taps_(taps) {}

  void Begin(int file, std::uint64_t kept) override {
    for (DownloadTap* tap : taps_) tap->Begin(file, kept);
  }
  void Take(std::span<const std::uint8_t> bytes) override {
    for (DownloadTap* tap : taps_) tap->Take(bytes);
  }

 private:
  std::vector<DownloadTap*> taps_;
};

}  // namespace net
