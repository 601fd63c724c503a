// The observers a view model tells of its changes, each kept under the token
// it was added with until it is removed. Main thread.
#pragma once

#include <functional>
#include <map>
#include <utility>

namespace vxm::pdfui {

class VXMObservers {
 public:
  using Observer = std::function<void()>;
  int add(Observer observer) {
    const int token = next_++;
    observers_.emplace(token, std::move(observer));
    return token;
  }
  void remove(int token) { observers_.erase(token); }
  // Tells each observer; one may remove itself (or another) while it is told.
  void notify() {
    const std::map<int, Observer> copy = observers_;
    for (const auto& [token, observer] : copy)
      if (observers_.count(token) && observer) observer();
  }

 private:
  std::map<int, Observer> observers_;
  int next_ = 1;
};

}  // namespace vxm::pdfui
