/*
 * Keeps the list of user patterns in memory, mirrors it to the user defaults as JSON, and turns
 * single patterns into request parameters or thumbnails. Loading is all or nothing, and bytes that
 * fail to decode wait in unreadable_ until a save has put them aside. Loading and removing both
 * end by notifying the listeners.
 */
#include "palettes/patterns/user_pattern_store.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "export/engine/skia_export.h"
#include "platform/qt/user_defaults.h"
#include "scene/geometry/numfmt.h"

namespace {

// Every key must be present with its type; keys beyond the ten are ignored.
VXMUserPattern user_pattern_decode_one(const nlohmann::json& j) {
  VXMUserPattern p;
  const auto text = [&](const char* key) { return j.at(key).get<std::string>(); };
  const auto number = [&](const char* key) {
    const nlohmann::json& v = j.at(key);
    // This throw, like those of at() and get(), ends in load(), which then rejects the whole list.
    if (!v.is_number()) throw std::invalid_argument(key);
    return v.get<double>();
  };
  p.id = text("id");
  p.name = text("name");
  p.markup = text("markup");
  p.defs = text("defs");
  p.x = number("x");
  p.y = number("y");
  p.w = number("w");
  p.h = number("h");
  p.children = j.at("children").get<std::vector<std::vector<std::string>>>();
  p.imageHref = text("imageHref");
  return p;
}

// The shortest text that reads back as v, whole numbers with one fractional zero.
std::string user_pattern_number(double v) {
  // A text such as 64 becomes 64.0, while 0.5 or a number with an exponent stays as it is.
  std::string s = svgscene::fmt_num(v);
  if (s.find_first_of(".eEna") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::optional<nlohmann::json> userPatternApplyParams(const VXMUserPattern& p, const std::string& target) {
  if (!p.isApplicable()) return std::nullopt;
  // A tile 0.4 wide passes isApplicable; as an image it is sent with width 1, with children it
  // keeps cellW 0.4.
  if (!p.imageHref.empty() && p.children.empty())
    return nlohmann::json{
        {"target", target}, {"href", p.imageHref}, {"width", std::max(1.0, p.w)}, {"height", std::max(1.0, p.h)}};
  return nlohmann::json{
      {"target", target}, {"children", p.children}, {"cellW", std::max(0.01, p.w)}, {"cellH", std::max(0.01, p.h)}};
}

VXMUserPatternStore::VXMUserPatternStore(platform::UserDefaults& defaults) : defaults_(defaults) { load(); }

void VXMUserPatternStore::load() {
  // Thumbnails go too, because a pattern read again under the same id may carry other markup.
  patterns_.clear();
  thumb_cache_.clear();
  unreadable_.reset();
  const std::optional<std::string> stored = defaults_.data(kKey);
  if (!stored) return notify();
  try {
    const nlohmann::json j = nlohmann::json::parse(*stored);
    if (!j.is_array()) throw std::invalid_argument("not an array");
    // Records are gathered apart from patterns_, so two good ones followed by a bad one load as
    // none.
    std::vector<VXMUserPattern> decoded;
    for (const nlohmann::json& e : j) decoded.push_back(user_pattern_decode_one(e));
    patterns_ = std::move(decoded);
  } catch (const std::exception&) {
    patterns_.clear();
    unreadable_ = *stored;
  }
  notify();
}

VXMUserPatternStore& VXMUserPatternStore::shared() {
  // Never deleted, so widgets destroyed late in shutdown can still remove their listeners.
  static VXMUserPatternStore* store = new VXMUserPatternStore(platform::UserDefaults::standard());
  return *store;
}

void VXMUserPatternStore::save() {
  nlohmann::json out = nlohmann::json::array();
  for (const VXMUserPattern& p : patterns_) {
    out.push_back({{"id", p.id},
                   {"name", p.name},
                   {"markup", p.markup},
                   {"defs", p.defs},
                   {"x", p.x},
                   {"y", p.y},
                   {"w", p.w},
                   {"h", p.h},
                   {"children", p.children},
                   {"imageHref", p.imageHref}});
  }
  std::string bytes;
  try {
    bytes = out.dump();
  } catch (const std::exception&) {
    return;  // text that is not UTF-8: the stored value stays
  }
  // If the copy fails, the old value stays in place and the next save tries again. Once it
  // succeeds, later saves leave the copy alone.
  if (unreadable_) {
    // The value we could not read is kept aside before ours replaces it.
    if (!defaults_.set_data(kUnreadableKey, *unreadable_)) return;
    unreadable_.reset();
  }
  defaults_.set_data(kKey, bytes);
}

// The id must not refer to a string inside patterns_, since erasing would change or destroy it
// before the cache lookup.
void VXMUserPatternStore::remove(const std::string& id) {
  std::erase_if(patterns_, [&](const VXMUserPattern& p) { return p.id == id; });
  thumb_cache_.erase(id);
  save();
  notify();
}

std::string VXMUserPatternStore::thumbnailSVG(const VXMUserPattern& p) {
  // The tile rectangle is scaled into the square and centred: a 10 × 20 tile is drawn 32 × 64 with
  // 16 empty on either side. Defs and markup go in unescaped, so they must be well-formed
  // fragments.
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"" +
      user_pattern_number(p.x) + " " + user_pattern_number(p.y) + " " + user_pattern_number(p.w) + " " +
      user_pattern_number(p.h) + "\" width=\"64\" height=\"64\" preserveAspectRatio=\"xMidYMid meet\">";
  if (!p.defs.empty()) svg += "<defs>" + p.defs + "</defs>";
  svg += p.markup;
  svg += "</svg>";
  return svg;
}

VXMUserPatternStore::Png VXMUserPatternStore::thumbnail(const VXMUserPattern& p) {
  // The id alone is the key, so new markup under a known id shows only after load() or remove().
  if (const auto it = thumb_cache_.find(p.id); it != thumb_cache_.end()) return it->second;
  // Written as a negated comparison so that NaN is refused as well.
  if (!(p.w > 0) || !(p.h > 0) || p.markup.empty()) return nullptr;
  // 64 units drawn at one pixel each.
  VXMSkiaExport::Bytes png = VXMSkiaExport::pngDataForSVG(thumbnailSVG(p), 72);
  if (!png || png->empty()) return nullptr;
  Png image = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
  thumb_cache_[p.id] = image;
  return image;
}

int VXMUserPatternStore::addListener(std::function<void()> changed) { return listeners_.add(std::move(changed)); }

void VXMUserPatternStore::removeListener(int token) { listeners_.remove(token); }

void VXMUserPatternStore::notify() { listeners_.notify(); }
