#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "threads/thread_checker.h"

namespace threads {

// Weak pointers and weakly bound calls: the one way in this program to call an object that may
// be gone by the time the call comes.
//
//   class Window {
//     ...
//     threads::WeakPtrFactory<Window> weakFactory_{this};  // the last member
//   };
//   threads::PostTask(kUiThreadId, threads::BindWeak(weakFactory_.GetWeakPtr(), &Window::OnProgress, 50));
//
// Guarantees: a weak pointer resolves to its owner until the owner's factory is destroyed or
// invalidated, and to nullptr from then on; a call made through BindWeak runs only while its
// owner lives, and is silently dropped afterwards (it returns nothing: a call that may not happen
// has no result to give).
//
// Thread rule: an owner lives on one thread, and its weak pointers are checked (dereferenced, or
// their calls run) on that thread only, the thread where it is also destroyed; so an owner cannot
// die while a weak call runs. Weak pointers may be copied and carried on any thread, but checking
// one anywhere else is not allowed: Debug builds abort on it. The thread is the one of the first
// check, so an owner may be made on one thread and handed to the one it lives on.
//
// The factory is the owner's last member: members are destroyed in reverse order, so the weak
// pointers are invalid before any other member (and any base class) goes, and a weak call can
// never reach a half-destroyed owner.

namespace detail {

// Shared by a factory and the weak pointers it made.
class WeakFlag {
 public:
  bool IsValid() const {
    THREADS_DCHECK_ON(thread_);
    return valid_;
  }
  // `lastReference`: no weak pointer is left, so nobody can be checking the flag on any thread,
  // and an owner may then go on another thread (a thread object destroyed by its creator).
  void Invalidate(bool lastReference) {
    if (!lastReference) THREADS_DCHECK_ON(thread_);
    valid_ = false;
  }

 private:
  ThreadChecker thread_{ThreadChecker::Binding::kFirstCheck};
  bool valid_ = true;
};

}  // namespace detail

template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}  // NOLINT: a null weak pointer reads as nullptr
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakPtr(const WeakPtr<U>& other) : flag_(other.flag_), ptr_(other.ptr_) {}  // NOLINT: as T* from U*

  // The owner, or nullptr once it is gone. Owner's thread only.
  T* get() const { return flag_ && flag_->IsValid() ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }

  void reset() {
    flag_.reset();
    ptr_ = nullptr;
  }

 private:
  template <typename U>
  friend class WeakPtr;
  template <typename U>
  friend class WeakPtrFactory;

  WeakPtr(std::shared_ptr<detail::WeakFlag> flag, T* ptr) : flag_(std::move(flag)), ptr_(ptr) {}

  std::shared_ptr<detail::WeakFlag> flag_;
  T* ptr_ = nullptr;
};

// Makes the weak pointers of one owner. GetWeakPtr and InvalidateWeakPtrs are not thread-safe
// against each other: one thread at a time, normally the owner's.
template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* owner) : owner_(owner) {}
  ~WeakPtrFactory() { InvalidateWeakPtrs(); }
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() {
    if (!flag_) flag_ = std::make_shared<detail::WeakFlag>();
    return WeakPtr<T>(flag_, owner_);
  }
  // Every weak pointer made so far resolves to nullptr from now on; those made afterwards work
  // again. For an owner that starts over (a new attempt) and drops calls meant for the old one.
  void InvalidateWeakPtrs() {
    if (!flag_) return;
    flag_->Invalidate(flag_.use_count() == 1);
    flag_.reset();
  }
  bool HasWeakPtrs() const { return flag_ && flag_.use_count() > 1; }

 private:
  T* owner_;
  std::shared_ptr<detail::WeakFlag> flag_;
};

// A callable that runs `f` with `bound` and then its own arguments while `weak`'s owner lives,
// and does nothing afterwards. `f` is a member function of the owner (called on it) or any other
// callable (the owner's liveness then guards what it captures). Run it on the owner's thread.
template <typename T, typename F, typename... Bound>
auto BindWeak(WeakPtr<T> weak, F&& f, Bound&&... bound) {
  return [weak = std::move(weak), f = std::forward<F>(f),
          ... bound = std::forward<Bound>(bound)](auto&&... args) mutable -> void {
    T* owner = weak.get();
    if (owner == nullptr) return;
    if constexpr (std::is_member_function_pointer_v<std::decay_t<F>>) {
      static_cast<void>(std::invoke(f, owner, bound..., std::forward<decltype(args)>(args)...));
    } else {
      static_cast<void>(std::invoke(f, bound..., std::forward<decltype(args)>(args)...));
    }
  };
}

}  // namespace threads
