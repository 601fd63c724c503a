// The observers of a palette's view model: the views that redraw when one of
// its published values changes. Plain C++, main thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace vxm::pdfui {

class VXMChangeObservers {
 public:
  // Told after every published change; the answer removes it again.
  int observe(std::function<void()> observer) {
    observers_.emplace_back(++next_, std::move(observer));
    return next_;
  }
  void unobserve(int token) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it)
      if (it->first == token) {
        observers_.erase(it);
        return;
      }
  }
  // Tells every observer; one that goes while others are told is not told.
  void notify() {
    const std::vector<std::pair<int, std::function<void()>>> now = observers_;
    for (const auto& [token, observer] : now) {
      bool still = false;
      for (const auto& entry : observers_) still = still || entry.first == token;
      if (still && observer) observer();
    }
  }

 private:
  std::vector<std::pair<int, std::function<void()>>> observers_;
  int next_ = 0;
};

}  // namespace vxm::pdfui
