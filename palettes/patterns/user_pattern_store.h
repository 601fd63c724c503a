// The user's own pattern tiles, kept from one launch to the next under the
// defaults key "VXMUserPatterns" (one JSON array of records with exactly the
// ten keys of VXMUserPattern). The store loads them once, removes them on
// request, writes the list back and draws each pattern's markup once into a
// 64 × 64 PNG thumbnail. Nothing adds patterns; records arrive only through
// the stored value. Plain C++, main thread.
//
// A stored value that does not decode loads as an empty list; before the next
// save replaces it, its bytes are copied to "VXMUserPatterns.unreadable", so
// nothing the user had is lost.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/stores/observer_list.h"

namespace platform {
class UserDefaults;
}

struct VXMUserPattern {
  std::string id;
  std::string name;    // the cell's help text
  std::string markup;  // tile content without a root element, for the thumbnail
  std::string defs;    // what the markup refers to
  double x = 0, y = 0, w = 0, h = 0;  // the tile rectangle; w and h are also the cell size
  std::vector<std::vector<std::string>> children;  // [name, attr, value, …] sent to the engine
  std::string imageHref;  // the image of a pattern whose tile is one image

  // w and h above 0, and an image or tile children to send.
  bool isApplicable() const { return w > 0 && h > 0 && (!imageHref.empty() || !children.empty()); }
  bool operator==(const VXMUserPattern&) const = default;
};

// What applying a pattern sends as the pattern request: an image pattern
// ("href", "width" and "height" at least 1) when it has an image and no
// children, else its children ("cellW" and "cellH" at least 0.01); none for
// a pattern that cannot be applied.
std::optional<nlohmann::json> userPatternApplyParams(const VXMUserPattern& pattern, const std::string& target);

class VXMUserPatternStore {
 public:
  static constexpr std::string_view kKey = "VXMUserPatterns";
  static constexpr std::string_view kUnreadableKey = "VXMUserPatterns.unreadable";
  using Png = std::shared_ptr<const std::vector<std::uint8_t>>;

  // Loads the stored list (empty when absent or unreadable).
  explicit VXMUserPatternStore(platform::UserDefaults& defaults);
  // The one instance, over the application's defaults.
  static VXMUserPatternStore& shared();

  const std::vector<VXMUserPattern>& patterns() const { return patterns_; }
  // Reads the stored list again (as at creation) and tells the listeners.
  void load();
  // Writes the list (compact JSON, all ten keys).
  void save();
  // Removes every pattern with the id and its thumbnail, then saves (also
  // when none matched).
  void remove(const std::string& id);
  // The pattern's markup drawn at 64 × 64, cached by id; nothing for w or h
  // not above 0, an empty markup or markup that does not draw (not cached,
  // so a later call tries again).
  Png thumbnail(const VXMUserPattern& pattern);
  // The SVG text a thumbnail is drawn from.
  static std::string thumbnailSVG(const VXMUserPattern& pattern);

  // Called after every change of the list.
  int addListener(std::function<void()> changed);
  void removeListener(int token);

 private:
  void notify();

  platform::UserDefaults& defaults_;
  std::vector<VXMUserPattern> patterns_;
  std::map<std::string, Png> thumb_cache_;
  std::optional<std::string> unreadable_;  // the stored bytes that did not decode, until kept aside
  ::VXMObserverList listeners_;
};
