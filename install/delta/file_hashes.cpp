#include "install/delta/file_hashes.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/read_file.h"

namespace install {
namespace {

constexpr std::size_t kChunkSize = 256 * 1024;
constexpr unsigned kMaximumThreads = 4;

std::optional<crypto::Blake2b512Digest> HashFile(const std::filesystem::path& file) {
  crypto::Blake2b512 hash;
  const platform::ReadStatus read = platform::ReadFileInChunks(
      file, kChunkSize, [&hash](std::span<const std::uint8_t> chunk) { return hash.Update(chunk); });
  if (read != platform::ReadStatus::kOk) return std::nullopt;
  return hash.Finish();
}

}  // namespace

std::vector<std::optional<crypto::Blake2b512Digest>> HashFiles(const std::vector<std::filesystem::path>& files) {
  std::vector<std::optional<crypto::Blake2b512Digest>> hashes(files.size());
  // Each thread takes the next file not yet taken, so large and small files even out.
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) hashes[i] = HashFile(files[i]);
  };
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>({std::max(1U, std::thread::hardware_concurrency()),
                                                   kMaximumThreads, std::max<std::size_t>(files.size(), 1)}));
  std::vector<std::jthread> helpers;
  helpers.reserve(threads);
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there are (this one at least) do it all
    }
  }
  work();
  for (std::jthread& helper : helpers) helper.join();
  return hashes;
}

}  // namespace install
