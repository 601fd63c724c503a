/*
 * Keeps the list of recent font families in memory and writes it through a store whenever it
 * changes. note() builds the new list beside the old one, and only if they differ replaces it,
 * saves it and then calls the listeners, who therefore read the new families().
 */
#include "palettes/text/font_recents.h"

#include <algorithm>
#include <cctype>

#include "app/settings/pref_ui_obj.h"
#include "palettes/text/font_family_entries.h"
#include "platform/tolvendi/text.h"

namespace vxm::palettes {
namespace {

bool font_recents_same_ignoring_case(const std::string& a, const std::string& b) {
  // The unsigned char parameters matter: tolower is undefined for negative values, which bytes of
  // non-ASCII names can be as plain char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

VXMFontRecents::VXMFontRecents(Store store) : store_(std::move(store)) {
  if (store_.load)
    if (std::optional<std::vector<std::string>> stored = store_.load()) families_ = std::move(*stored);
}

VXMFontRecents& VXMFontRecents::shared() {
  static auto* recents = new VXMFontRecents(
      {[] { return vxm::KDPrefUIObj::shared().settings().recent_font_families; },
       [](const std::vector<std::string>& families) {
         vxm::KDPrefUIObj& prefs = vxm::KDPrefUIObj::shared();
         vxm::KDSettings settings = prefs.settings();
         settings.recent_font_families = families;
         prefs.setSettings(std::move(settings));  // publishes and saves
       }});
  return *recents;
}

void VXMFontRecents::note(std::string_view family) {
  const std::string name = tolvendi::trim(family);
  if (name.empty() || isFamilyMarker(name)) return;
  // With "Arial" third in a list of ten, noting "arial" removes the old entry and puts the new
  // spelling first, still ten. A name not yet listed makes eleven, and the last one is dropped.
  std::vector<std::string> next = families_;
  next.erase(std::remove_if(next.begin(), next.end(),
                            [&](const std::string& f) { return font_recents_same_ignoring_case(f, name); }),
             next.end());
  next.insert(next.begin(), name);
  if (next.size() > 10) next.resize(10);
  if (next == families_) return;
  families_ = std::move(next);
  if (store_.save) store_.save(families_);
  // Listeners may subscribe or unsubscribe while being called, so the loop runs over a copy. One
  // removed during the loop is still called this time.
  const auto listeners = listeners_;
  for (const auto& [token, listener] : listeners) listener();
}

int VXMFontRecents::subscribe(std::function<void()> listener) {
  listeners_.emplace_back(next_token_, std::move(listener));
  // Tokens count up from 1 and are not reused after an unsubscribe, so an old token cannot remove
  // a newer listener.
  return next_token_++;
}

void VXMFontRecents::unsubscribe(int token) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](const auto& l) { return l.first == token; }),
                   listeners_.end());
}

}  // namespace vxm::palettes
