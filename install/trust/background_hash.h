#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "crypto/blake2b.h"

namespace install {

// BLAKE2b-512 computed on a thread of its own: Update copies the bytes into a block and returns,
// so that the thread producing them (a download) does not spend its time hashing. The thread runs
// only when a core is idle (SCHED_IDLE), so it never slows down the producer or whatever feeds it.
// Nothing ever waits for it: when it falls a few blocks behind, the producer hashes the oldest
// block itself (from the state before it, should the thread be in the middle of that block), and
// Finish hashes whatever is left the same way. Without a thread, the bytes are hashed on the
// caller's thread. One producer; Update and Finish never throw.
// The destructor joins the thread, which gives up within one slice of a block: a thread left
// running could still be hashing while the process ends and libcrypto is torn down under it.
class BackgroundBlake2b512 {
 public:
  BackgroundBlake2b512();
  // Stops the hashing (without a result, unless Finish gave it) and joins the thread.
  ~BackgroundBlake2b512();
  BackgroundBlake2b512(const BackgroundBlake2b512&) = delete;
  BackgroundBlake2b512& operator=(const BackgroundBlake2b512&) = delete;

  void Update(std::span<const std::uint8_t> bytes);
  // Gives the hash of every byte handed over; ends the hashing. None when libcrypto failed or
  // memory ran out on the way.
  std::optional<crypto::Blake2b512Digest> Finish();

 private:
  using Block = std::vector<std::uint8_t>;
  struct Shared;  // what the thread and the producer share

  // A block to fill: a spare one, a new one while few are out, or else one freed by hashing the
  // oldest queued block here. Null when none can be had.
  std::shared_ptr<Block> TakeBlock();
  // Queues the block being filled.
  void Hand();

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Block> filling_;
  std::thread thread_;
  bool threaded_ = false;
  bool failed_ = false;  // a block could not be had, or hashing failed on this thread
  crypto::Blake2b512 inline_;  // without a thread
};

}  // namespace install
