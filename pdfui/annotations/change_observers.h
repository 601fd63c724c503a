// The change announcement of the annotation palettes' models: the views
// that show a model observe it and redraw on every announcement. Plain C++,
// main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace vxm::pdfui {

class VXMChangeObservers {
 public:
  using Token = int64_t;
  // The observer is told after every change until it is removed.
  Token observe(std::function<void()> observer) {
    observers_[++last_] = std::move(observer);
    return last_;
  }
  void unobserve(Token token) { observers_.erase(token); }
  // Tells every observer; one that removes itself or another meanwhile is safe.
  void announce() {
    for (Token t = 0;;) {
      auto it = observers_.upper_bound(t);
      if (it == observers_.end()) return;
      t = it->first;
      std::function<void()> copy = it->second;
      if (copy) copy();
    }
  }

 private:
  std::map<Token, std::function<void()>> observers_;
  Token last_ = 0;
};

}  // namespace vxm::pdfui
