// Whether the chosen provider still needs a key, as a console shows it: the
// answer is kept here and asked again whenever the settings change, from the
// key store on a serial queue of the watch's own (the keyring may take long to
// answer, or wait at its own prompt: never on the main thread). Native needs
// no key and is answered at once. While a read is out, further notices make
// one more read once it answered (the answer in between is dropped, as older
// than the settings); the last answer is the one kept.
//
// Main thread only; the answers come on the main queue, never once the watch
// is gone. A read queued when the watch went is not made; the key store must
// outlive the reads already under way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "services/ai/ai_prefs.h"

namespace platform {
class KeyStore;
class SerialQueue;
class UserDefaults;
}  // namespace platform

class VXMAIKeyWatch {
 public:
  struct State {
    VXMAIPrefs::Provider provider = VXMAIPrefs::Provider::native;
    bool needs_key = false;
    bool operator==(const State&) const = default;
  };

  // answered runs with every answer kept (also one that changed nothing).
  // Nothing is asked before the first refresh().
  VXMAIKeyWatch(platform::UserDefaults& defaults, platform::KeyStore& keys, std::function<void(const State&)> answered);
  ~VXMAIKeyWatch();
  VXMAIKeyWatch(const VXMAIKeyWatch&) = delete;
  VXMAIKeyWatch& operator=(const VXMAIKeyWatch&) = delete;

  // A watch, already asked, that keeps needs_key as answered and calls
  // changed when it turned (the script consoles' one use of it).
  static std::unique_ptr<VXMAIKeyWatch> keepingNeedsKey(platform::UserDefaults& defaults, platform::KeyStore& keys,
                                                        bool& needs_key, std::function<void()> changed);

  // Asks for the chosen provider's state (the settings' notices call it too).
  void refresh();
  // The last answer, when it is for the provider chosen now; none until then.
  std::optional<State> current() const;
  // A read is out, or about to be asked again.
  bool reading() const { return out_; }
  // Reads of any watch asking the key store right now, from any thread (a
  // test waits for none before its key store goes).
  static int readsUnderway();
  // The watches' queues exit waits for: those of the watches alive and of
  // reads still out, registered with the platform's finishes once for all.
  static std::size_t queuesAwaitedAtExit();

 private:
  void ask(VXMAIPrefs::Provider provider);
  void take(const State& state);

  platform::UserDefaults& defaults_;
  platform::KeyStore& keys_;
  std::function<void(const State&)> answered_;
  std::shared_ptr<platform::SerialQueue> queue_;
  std::optional<State> state_;
  bool out_ = false, again_ = false;
  std::uint64_t observer_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
