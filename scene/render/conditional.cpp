// Conditional processing: "systemLanguage", "requiredExtensions" and
// "requiredFeatures" on drawn elements, and the "switch" element, which
// draws its first child whose conditions hold. An element of another
// namespace than SVG's fails them all.
#include <string>

#include "scene/render/context.h"

namespace svgscene {

namespace {

// The languages the drawing is shown for.
constexpr std::string_view kUserLanguages[] = {"en"};

// The feature string of foreign object content.
constexpr std::string_view kForeignFeature = "http://www.w3.org/TR/SVG11/feature#Extensibility";

bool language_matches(std::string_view tag) {
  std::string t = lower_ascii(trim(tag));
  for (std::string_view user : kUserLanguages)
    if (t == user || (t.size() > user.size() && t.compare(0, user.size(), user) == 0 && t[user.size()] == '-'))
      return true;
  return false;
}

// An element that declares itself of another namespace than SVG's: its own
// default namespace ("xmlns"), or the one its prefix names where the element
// declares that prefix. It is not drawn, nor is anything inside it.
bool in_another_namespace(const Node& el) {
  constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
  const std::string_view name = el.name;
  const size_t colon = name.find(':');
  for (const Attr& a : el.attrs) {
    const std::string_view an = a.name;
    if (an.size() < 5 || an.compare(0, 5, "xmlns") != 0) continue;
    const bool declares = colon == std::string_view::npos
                              ? an.size() == 5
                              : an.size() == colon + 6 && an[5] == ':' && an.substr(6) == name.substr(0, colon);
    if (declares) return a.value != kSvgNamespace;
  }
  return false;
}

}  // namespace

bool passes_conditions(const Node& el) {
  if (in_another_namespace(el)) return false;
  if (const Attr* a = el.find_attr("systemLanguage")) {
    bool any = false;
    std::string_view v = a->value;
    size_t p = 0;
    while (p <= v.size() && !any) {
      size_t c = v.find(',', p);
      any = language_matches(v.substr(p, c == std::string_view::npos ? std::string_view::npos : c - p));
      if (c == std::string_view::npos) break;
      p = c + 1;
    }
    if (!any) return false;
  }
  // No extensions are supported: naming any fails, and so does an empty
  // list (it requires what no viewer has).
  if (el.find_attr("requiredExtensions")) return false;
  // Features are taken as supported, but for foreign object content, which
  // is not drawn: a switch then goes on to the fallback written after it.
  if (const Attr* a = el.find_attr("requiredFeatures")) {
    std::string_view v = a->value;
    for (size_t p = 0; p < v.size();) {
      size_t e = v.find_first_of(" \t\n\r\f", p);
      if (e == std::string_view::npos) e = v.size();
      if (v.substr(p, e - p) == kForeignFeature) return false;
      p = e + 1;
    }
  }
  return true;
}

const Node* switch_choice(const Node& sw) {
  for (const Node& c : sw.children) {
    if (!c.is_element()) continue;
    bool known = c.tag != kTagOther;
    if (!known) {
      std::string ln = lower_ascii(local_name(c.name));
      known = ln == "a" || ln == "switch" || ln == "foreignobject" || ln == "text";
    }
    if (known && passes_conditions(c)) return &c;
  }
  return nullptr;
}

}  // namespace svgscene
