#include "services/ai/key_watch.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <utility>

#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"

using Provider = VXMAIPrefs::Provider;

namespace {

std::atomic<int>& keyWatchReadsUnderway() {
  static std::atomic<int> reads{0};
  return reads;
}

// The watches' queues that exit waits for: one finish-before-exit for all of
// them, and a queue is dropped from the list once it is gone (a closed
// console's queue lives on only while a read of it is out).
struct KeyWatchExitWaits {
  std::mutex mu;
  std::vector<std::weak_ptr<platform::SerialQueue>> queues;

  void prune() {
    std::erase_if(queues, [](const std::weak_ptr<platform::SerialQueue>& q) { return q.expired(); });
  }
};

KeyWatchExitWaits& keyWatchExitWaits() {
  static auto* waits = new KeyWatchExitWaits;
  return *waits;
}

void keyWatchWaitAtExit(const std::shared_ptr<platform::SerialQueue>& queue) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    platform::register_finish_before_exit([] {
      std::vector<std::weak_ptr<platform::SerialQueue>> queues;
      {
        KeyWatchExitWaits& waits = keyWatchExitWaits();
        std::lock_guard lock(waits.mu);
        queues = waits.queues;
      }
      for (const std::weak_ptr<platform::SerialQueue>& q : queues)
        if (std::shared_ptr<platform::SerialQueue> live = q.lock()) live->wait_idle();
    });
  });
  KeyWatchExitWaits& waits = keyWatchExitWaits();
  std::lock_guard lock(waits.mu);
  waits.prune();
  waits.queues.push_back(queue);
}

}  // namespace

int VXMAIKeyWatch::readsUnderway() { return keyWatchReadsUnderway().load(); }

std::size_t VXMAIKeyWatch::queuesAwaitedAtExit() {
  KeyWatchExitWaits& waits = keyWatchExitWaits();
  std::lock_guard lock(waits.mu);
  waits.prune();
  return waits.queues.size();
}

VXMAIKeyWatch::VXMAIKeyWatch(platform::UserDefaults& defaults, platform::KeyStore& keys,
                             std::function<void(const State&)> answered)
    : defaults_(defaults),
      keys_(keys),
      answered_(std::move(answered)),
      queue_(std::make_shared<platform::SerialQueue>("vxm.ai.keywatch")) {
  // A read still out at exit ends before the key store's statics go.
  keyWatchWaitAtExit(queue_);
  std::weak_ptr<int> alive = life_;
  observer_ = platform::UserDefaults::addDidChangeObserver([this, alive] {
    if (!alive.expired()) refresh();
  });
}

// The queue lives on in a read still out (it ends on its own thread then), so
// closing a console never waits for the keyring.
std::unique_ptr<VXMAIKeyWatch> VXMAIKeyWatch::keepingNeedsKey(platform::UserDefaults& defaults,
                                                              platform::KeyStore& keys, bool& needs_key,
                                                              std::function<void()> changed) {
  auto watch = std::make_unique<VXMAIKeyWatch>(
      defaults, keys, [&needs_key, changed = std::move(changed)](const State& state) {
        if (state.needs_key == needs_key) return;
        needs_key = state.needs_key;
        changed();
      });
  watch->refresh();
  return watch;
}

VXMAIKeyWatch::~VXMAIKeyWatch() { platform::UserDefaults::removeDidChangeObserver(observer_); }

void VXMAIKeyWatch::refresh() {
  const Provider provider = VXMAIPrefs::provider(defaults_);
  // An answer still out is for another provider now: it is dropped when it comes.
  if (provider == Provider::native) return take({provider, false});
  if (out_) {
    again_ = true;
    return;
  }
  ask(provider);
}

std::optional<VXMAIKeyWatch::State> VXMAIKeyWatch::current() const {
  if (!state_ || state_->provider != VXMAIPrefs::provider(defaults_)) return std::nullopt;
  return state_;
}

void VXMAIKeyWatch::ask(Provider provider) {
  out_ = true;
  std::weak_ptr<int> alive = life_;
  ++keyWatchReadsUnderway();
  queue_->async([queue = queue_, keys = &keys_, provider, alive, this] {
    bool needs = true;
    if (!alive.expired()) needs = !VXMAIPrefs::apiKey(*keys, VXMAIPrefs::keyItem(provider));
    --keyWatchReadsUnderway();
    platform::MainQueue::shared().post([this, alive, provider, needs] {
      if (alive.expired()) return;
      out_ = false;
      if (std::exchange(again_, false) || provider != VXMAIPrefs::provider(defaults_)) return refresh();
      take({provider, needs});
    });
  });
}

void VXMAIKeyWatch::take(const State& state) {
  state_ = state;
  if (answered_) answered_(state);
}
