// The callbacks a palette store tells of each change, each kept under the
// token it was added with. Main thread.
#pragma once

#include <functional>
#include <map>
#include <utility>

namespace vxm::palettes {

class VXMObserverList {
 public:
  // Keeps `observer` and answers the token that removes it (never 0).
  int add(std::function<void()> observer) {
    const int token = next_token_++;
    observers_[token] = std::move(observer);
    return token;
  }

  void remove(int token) { observers_.erase(token); }

  // Calls each observer kept when the call began, in the order they were
  // added, passing over one removed meanwhile (an observer may remove itself
  // or another while it runs).
  void notify() const {
    const auto observers = observers_;
    for (const auto& [token, observer] : observers)
      if (observers_.count(token) && observer) observer();
  }

 private:
  std::map<int, std::function<void()>> observers_;
  int next_token_ = 1;
};

}  // namespace vxm::palettes
