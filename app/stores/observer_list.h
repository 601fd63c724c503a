// The callbacks a store or model tells after each change, each under the
// token its adding returned. While the list tells them, a callback may add
// or remove callbacks (one removed is not told any more; one added waits for
// the next change) or end the list's owner (the telling then stops).
#pragma once

#include <functional>
#include <map>
#include <memory>

class VXMObserverList {
 public:
  VXMObserverList() = default;
  VXMObserverList(const VXMObserverList&) = delete;
  VXMObserverList& operator=(const VXMObserverList&) = delete;
  ~VXMObserverList() { *alive_ = false; }

  int add(std::function<void()> callback) {
    callbacks_[next_token_] = std::move(callback);
    return next_token_++;
  }
  void remove(int token) { callbacks_.erase(token); }

  void notify() const {
    const std::shared_ptr<bool> alive = alive_;
    const std::map<int, std::function<void()>> now = callbacks_;
    for (const auto& [token, callback] : now) {
      if (!*alive) return;
      if (callbacks_.count(token) && callback) callback();
    }
  }

 private:
  std::map<int, std::function<void()>> callbacks_;
  int next_token_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
