#include "app/controller/font_families.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "gfx/font_manager.h"
#include "platform/tolvendi/text.h"

namespace {

std::string tag_text(uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char((tag >> shift) & 0xFF);
  return s;
}

// The registered axes by their names; others by their tag.
std::string axis_name(const std::string& tag) {
  static const std::map<std::string, std::string> names = {
      {"wght", "Weight"}, {"wdth", "Width"}, {"slnt", "Slant"}, {"ital", "Italic"}, {"opsz", "Optical size"}};
  auto it = names.find(tag);
  return it == names.end() ? tag : it->second;
}

}  // namespace

std::vector<std::string> vxmSortedFontFamilies() {
  std::vector<std::string> names = gfx::FontManager::Default().familyNames();
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::map<std::string, SVGFontAxis> vxmVariationAxes(const std::string& family) {
  const std::string name = tolvendi::trim(family);
  if (name.empty()) return {};
  // Never destroyed: a utility thread may still be looking up while the
  // process exits.
  static std::mutex& mutex = *new std::mutex;
  static auto& cache = *new std::map<std::string, std::map<std::string, SVGFontAxis>>;
  std::lock_guard lock(mutex);
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::map<std::string, SVGFontAxis> axes;
  if (gfx::TypefaceRef face = gfx::FontManager::Default().matchFamilyStyle(name, gfx::FontStyle())) {
    for (const gfx::VariationAxis& a : face->variationAxes()) {
      if (a.hidden) continue;
      const std::string tag = tag_text(a.tag);
      axes[tag] = {axis_name(tag), a.minimum, a.maximum, a.defaultValue, 1};
    }
  }
  cache.emplace(name, axes);
  return axes;
}
