// VXMFontRecents: the families the user chose most recently, newest first, at
// most ten after any change made here, kept in the settings value's
// "recent_font_families" (the stored list is read unchanged at start). Plain
// C++ over a store; shared() is the application's over KDPrefUIObj. Main
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxm::palettes {

class VXMFontRecents {
 public:
  struct Store {
    std::function<std::optional<std::vector<std::string>>()> load;
    // Writes the list into the settings and saves them.
    std::function<void(const std::vector<std::string>&)> save;
  };

  explicit VXMFontRecents(Store store);
  static VXMFontRecents& shared();

  const std::vector<std::string>& families() const { return families_; }
  // Records a choice: trimmed; nothing for an empty name, a marker or "—
  // mixed —"; an entry equal ignoring case goes, the name (in its own case)
  // comes first, the oldest beyond ten go. A list equal to the old one (in
  // exact case) stores nothing.
  void note(std::string_view family);

  // Told after every published change; the answer removes the listener.
  int subscribe(std::function<void()> listener);
  void unsubscribe(int token);

 private:
  Store store_;
  std::vector<std::string> families_;
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  int next_token_ = 1;
};

}  // namespace vxm::palettes
