// Weak pointers and weakly bound calls: dropped once the owner is gone, never reaching a
// half-destroyed owner, and checked only on the owner's thread.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "threads/framework_thread.h"
#include "threads/thread_checker.h"
#include "threads/thread_registry.h"
#include "threads/weak_ptr.h"

namespace {

class Worker : public threads::FrameworkThread {
 public:
  explicit Worker(int id) : FrameworkThread("worker", threads::LoopKind::kTask), id_(id) {}
  ~Worker() override { Stop(); }

 protected:
  void Init() override { threads::RegisterCurrentThread(id_); }
  void Cleanup() override { threads::UnregisterCurrentThread(); }

 private:
  int id_;
};

// Waits until everything posted to `id` so far has run.
void Drain(int id) {
  std::promise<void> drained;
  ASSERT_TRUE(threads::PostTask(id, [&drained] { drained.set_value(); }));
  drained.get_future().wait();
}

class Listener {
 public:
  virtual void Heard(const std::string& what) = 0;

 protected:
  ~Listener() = default;
};

class Owner : public Listener {
 public:
  explicit Owner(std::vector<std::string>& log) : log_(log) {}
  void Heard(const std::string& what) override { log_.push_back(what); }
  void Add(int a, int b) { log_.push_back(std::to_string(a + b)); }
  threads::WeakPtr<Owner> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }
  void StartOver() { weakFactory_.InvalidateWeakPtrs(); }

 private:
  std::vector<std::string>& log_;
  threads::WeakPtrFactory<Owner> weakFactory_{this};
};

TEST(WeakPtr, CallsRunWhileTheOwnerLivesAndAreDroppedOnceItIsGone) {
  std::vector<std::string> log;  // the worker's only
  Worker worker(7);
  ASSERT_TRUE(worker.Start());
  // Made here, living on the worker from its first check on: there it is called and destroyed.
  auto owner = std::make_unique<Owner>(log);
  const threads::WeakPtr<Owner> weak = owner->GetWeakPtr();
  ASSERT_TRUE(threads::PostTask(7, threads::BindWeak(weak, &Owner::Add, 1, 2)));
  ASSERT_TRUE(threads::PostTask(7, threads::BindWeak(weak, [&log] { log.push_back("lambda"); })));
  const threads::WeakPtr<Listener> asListener = weak;  // as the interface the caller knows
  ASSERT_TRUE(threads::PostTask(7, [asListener] {
    if (Listener* listener = asListener.get()) listener->Heard("through the interface");
  }));
  // The owner dies on its thread while calls to it are still queued behind.
  ASSERT_TRUE(threads::PostTask(7, [&owner] { owner.reset(); }));
  ASSERT_TRUE(threads::PostTask(7, threads::BindWeak(weak, &Owner::Add, 3, 4)));
  ASSERT_TRUE(threads::PostTask(7, threads::BindWeak(asListener, &Listener::Heard, "too late")));
  ASSERT_TRUE(threads::PostTask(7, [weak, &log] { log.push_back(weak ? "still there" : "gone"); }));
  Drain(7);
  EXPECT_EQ(log, (std::vector<std::string>{"3", "lambda", "through the interface", "gone"}));
}

TEST(WeakPtr, StartingOverDropsTheCallsMadeForTheOldStart) {
  std::vector<std::string> log;
  Owner owner(log);
  auto first = threads::BindWeak(owner.GetWeakPtr(), &Owner::Heard, "first");
  owner.StartOver();
  auto second = threads::BindWeak(owner.GetWeakPtr(), &Owner::Heard, "second");
  first();
  second();
  EXPECT_EQ(log, std::vector<std::string>{"second"});
  EXPECT_EQ(threads::WeakPtr<Owner>().get(), nullptr);
}

// The factory is the last member, so its pointers are invalid before any other member or base is
// destroyed: a weak call made from a member's or a base's destructor finds the owner gone.
class Base {
 public:
  virtual ~Base() {
    if (onBaseDestroyed) onBaseDestroyed();
  }
  std::function<void()> onBaseDestroyed;
};

class Derived : public Base {
 public:
  struct Member {
    ~Member() {
      if (onDestroyed) onDestroyed();
    }
    std::function<void()> onDestroyed;
  };
  explicit Derived(std::vector<std::string>& log) : log_(log) {}
  void Touch(const char* from) { log_.push_back(std::string(from) + " reached a live object"); }
  threads::WeakPtr<Derived> GetWeakPtr() { return weakFactory_.GetWeakPtr(); }

  Member member;

 private:
  std::vector<std::string>& log_;
  threads::WeakPtrFactory<Derived> weakFactory_{this};
};

TEST(WeakPtr, TheOwnerIsGoneBeforeItsMembersAndBasesAre) {
  std::vector<std::string> log;
  {
    Derived derived(log);
    derived.member.onDestroyed = threads::BindWeak(derived.GetWeakPtr(), &Derived::Touch, "member");
    derived.onBaseDestroyed = threads::BindWeak(derived.GetWeakPtr(), &Derived::Touch, "base");
    derived.Touch("body");
  }
  EXPECT_EQ(log, std::vector<std::string>{"body reached a live object"});
}

#ifndef NDEBUG

class WeakPtrDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WeakPtrDeathTest, CheckingAWeakPointerOffItsOwnersThreadAborts) {
  EXPECT_DEATH(
      {
        std::vector<std::string> log;
        Owner owner(log);
        const threads::WeakPtr<Owner> weak = owner.GetWeakPtr();
        static_cast<void>(weak.get());  // the owner lives here
        std::thread([weak] { static_cast<void>(weak.get()); }).join();
      },
      "called off the thread it belongs to");
}

TEST_F(WeakPtrDeathTest, DestroyingAnOwnerOffItsThreadWhileItIsWatchedAborts) {
  EXPECT_DEATH(
      {
        std::vector<std::string> log;
        auto owner = std::make_unique<Owner>(log);
        const threads::WeakPtr<Owner> weak = owner->GetWeakPtr();
        static_cast<void>(weak.get());
        std::thread([&owner] { owner.reset(); }).join();
      },
      "called off the thread it belongs to");
}

TEST_F(WeakPtrDeathTest, ThreadCheckerFiresOffItsThread) {
  const threads::ThreadChecker checker;
  THREADS_DCHECK_ON(checker);  // the constructing thread passes
  EXPECT_DEATH(std::thread([&checker] { THREADS_DCHECK_ON(checker); }).join(), "called off the thread it belongs to");
}

#endif

// Without a weak pointer left, nobody can be checking: the owner may then go on another thread
// (a thread object destroyed by the thread that made it, once its loop has ended).
TEST(WeakPtr, AnOwnerNobodyWatchesMayGoOnAnotherThread) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Owner>(log);
  {
    const threads::WeakPtr<Owner> weak = owner->GetWeakPtr();
    std::thread([weak] { EXPECT_NE(weak.get(), nullptr); }).join();
  }
  owner.reset();  // on this thread, not the one that checked
  SUCCEED();
}

}  // namespace
