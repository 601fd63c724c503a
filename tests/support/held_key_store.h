// A keyring that answers slowly, for the tests of what must not wait for it:
// a key store whose reads wait behind a gate the test opens (at most two
// minutes), passed on to another store (the private bus's Secret Service). A
// read asked on the main thread is not held (the main thread would wait for
// the test that waits for it) but noted, for the test to fail on.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/main_queue.h"
#include "platform/qt/key_store.h"

namespace vxmtest {

class HeldKeyStore : public platform::KeyStore {
 public:
  explicit HeldKeyStore(platform::KeyStore& inner) : inner_(inner) {}
  std::string_view backend() const override { return inner_.backend(); }
  bool persistent() const override { return inner_.persistent(); }
  std::string notice() const override { return inner_.notice(); }
  platform::KeyStoreResult get(std::string_view s, std::string_view a) override {
    {
      std::unique_lock lock(mu_);
      ++asked_;
      if (platform::MainQueue::is_main_thread()) {
        askedOnMain_ = true;
      } else {
        cv_.wait_for(lock, std::chrono::minutes(2), [this] { return open_; });
      }
    }
    return inner_.get(s, a);
  }
  platform::KeyStoreResult set(std::string_view s, std::string_view a, std::string_view l,
                               std::string_view secret) override {
    return inner_.set(s, a, l, secret);
  }
  platform::KeyStoreResult remove(std::string_view s, std::string_view a) override { return inner_.remove(s, a); }
  platform::KeyStoreAccounts accounts(std::string_view s) override { return inner_.accounts(s); }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  int asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }
  bool askedOnMain() {
    std::lock_guard lock(mu_);
    return askedOnMain_;
  }

 private:
  platform::KeyStore& inner_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false, askedOnMain_ = false;
  int asked_ = 0;
};

// A keyring that has stalled: every call, on any thread, waits behind a gate
// the test opens, and gives up after bound as the Secret Service store does
// (its error then says so). On the main thread that is a window frozen for
// bound, which is what tests of callers that must not wait for the key store
// look for: work posted to the main queue while a call waits runs only when
// the call is not on the main thread. The calls then go to inner.
class StalledKeyStore : public platform::KeyStore {
 public:
  explicit StalledKeyStore(platform::KeyStore& inner, std::chrono::milliseconds bound = std::chrono::seconds(4))
      : inner_(inner), bound_(bound) {}
  std::string_view backend() const override { return inner_.backend(); }
  bool persistent() const override { return inner_.persistent(); }
  std::string notice() const override { return inner_.notice(); }
  platform::KeyStoreResult get(std::string_view s, std::string_view a) override {
    if (!hold()) return stalled();
    return inner_.get(s, a);
  }
  platform::KeyStoreResult set(std::string_view s, std::string_view a, std::string_view l,
                               std::string_view secret) override {
    if (!hold()) return stalled();
    return inner_.set(s, a, l, secret);
  }
  platform::KeyStoreResult remove(std::string_view s, std::string_view a) override {
    if (!hold()) return stalled();
    return inner_.remove(s, a);
  }
  platform::KeyStoreAccounts accounts(std::string_view s) override {
    if (!hold()) return {platform::KeyStoreStatus::error, {}, stalled().error};
    return inner_.accounts(s);
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // Stalls the calls that come from now on again.
  void close() {
    std::lock_guard lock(mu_);
    open_ = false;
  }
  // Calls waiting at the gate now, calls made in all, calls made on the main thread.
  int waiting() {
    std::lock_guard lock(mu_);
    return waiting_;
  }
  int asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }
  int askedOnMain() {
    std::lock_guard lock(mu_);
    return askedOnMain_;
  }

 private:
  bool hold() {
    std::unique_lock lock(mu_);
    ++asked_;
    if (platform::MainQueue::is_main_thread()) ++askedOnMain_;
    ++waiting_;
    const bool opened = cv_.wait_for(lock, bound_, [this] { return open_; });
    --waiting_;
    return opened;
  }
  platform::KeyStoreResult stalled() const {
    return {platform::KeyStoreStatus::error, {},
            "The keyring did not answer within " + std::to_string(bound_.count()) + " ms (test stall)."};
  }
  platform::KeyStore& inner_;
  std::chrono::milliseconds bound_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0, asked_ = 0, askedOnMain_ = 0;
};

// The main queue's turns while the store holds a call: a 10 ms timer, which
// ticks only while the event loop runs, counted while a call waits.
class TurnsWhileHeld {
 public:
  explicit TurnsWhileHeld(StalledKeyStore& store) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, &store] {
      if (store.waiting() > 0) ++turns_;
    });
    timer_.start();
  }
  int count() const { return turns_; }
  void reset() { turns_ = 0; }

 private:
  QTimer timer_;
  int turns_ = 0;
};

}  // namespace vxmtest
