#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "crypto/blake2b.h"

namespace install {

// BLAKE2b-512 computed on a thread of its own: Update copies the bytes into a block and returns,
// so that the thread producing them (a download) does not spend its time hashing; on a machine
// with a core to spare the hash is ready the moment the last bytes are. A producer that runs far
// ahead waits for a free block: a few blocks are all the memory it takes. Without a thread, the
// bytes are hashed on the caller's thread instead. One producer; Update and Finish never throw.
class BackgroundBlake2b512 {
 public:
  BackgroundBlake2b512();
  // Stops the hashing without a result.
  ~BackgroundBlake2b512();
  BackgroundBlake2b512(const BackgroundBlake2b512&) = delete;
  BackgroundBlake2b512& operator=(const BackgroundBlake2b512&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // Waits until every byte is hashed and gives the hash of all of them; ends the hashing. None
  // when libcrypto failed or memory ran out on the way.
  std::optional<crypto::Blake2b512Digest> Finish();

 private:
  using Block = std::vector<std::uint8_t>;

  void Run();
  // A block to fill: a spare one, or a new one while few are out; waits for a spare otherwise.
  // Empty when none can be had.
  Block TakeBlock();
  // Queues the block being filled for the thread.
  void Hand();

  crypto::Blake2b512 hash_;  // the thread's while it runs
  Block filling_;            // the caller's
  bool failed_ = false;      // the caller's: a block could not be had

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> queued_;
  std::vector<Block> spare_;
  int blocksOut_ = 0;
  bool hashing_ = false;     // the thread is hashing a block it took off the queue
  bool finishing_ = false;   // the thread ends once the queue is empty
  bool abandoned_ = false;   // the thread ends at once
  bool hashFailed_ = false;  // libcrypto failed on the thread
  std::thread thread_;
};

}  // namespace install
