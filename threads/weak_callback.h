#pragma once

#include <memory>
#include <utility>

namespace threads {

// Gives an object weak callbacks: a callable wrapped by ToWeakCallback runs only while the object
// is alive, and is silently dropped afterwards. Check and destruction must happen on the same
// thread (for windows: the UI thread), so that the object cannot die while a callback runs.
// Derive from it and keep it as a base, so the flag dies before the derived members.
class SupportWeakCallback {
 public:
  SupportWeakCallback() = default;
  SupportWeakCallback(const SupportWeakCallback&) = delete;
  SupportWeakCallback& operator=(const SupportWeakCallback&) = delete;

  template <typename F>
  auto ToWeakCallback(F&& f) const {
    return [weak = std::weak_ptr<const char>(alive_), f = std::forward<F>(f)](auto&&... args) mutable {
      if (weak.lock()) f(std::forward<decltype(args)>(args)...);
    };
  }

  std::weak_ptr<const char> WeakFlag() const { return alive_; }

 protected:
  ~SupportWeakCallback() = default;

 private:
  std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

}  // namespace threads
