#include "export/commands/guides.h"

#include <vector>

#include "scene/core/text_scan.h"

namespace vxm_export {
namespace {

constexpr size_t npos = std::string_view::npos;

bool name_end(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>'; }

// Offset after the '>' that closes the tag at lt, outside quoted values; npos when none.
size_t tag_end(std::string_view t, size_t lt) {
  char quote = 0;
  for (size_t i = lt + 1; i < t.size(); ++i) {
    const char c = t[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return npos;
}

// Skips markup that holds no elements (comments, CDATA, processing
// instructions, declarations) at lt; the offset after it, lt when there is
// none here, npos when it does not end.
size_t skip_non_element(std::string_view t, size_t lt) {
  auto past = [&](std::string_view close, size_t from) {
    const size_t e = t.find(close, from);
    return e == npos ? npos : e + close.size();
  };
  if (svgscene::starts_with_at(t, lt, "<!--")) return past("-->", lt + 4);
  if (svgscene::starts_with_at(t, lt, "<![CDATA[")) return past("]]>", lt + 9);
  if (svgscene::starts_with_at(t, lt, "<?")) return past("?>", lt + 2);
  if (svgscene::starts_with_at(t, lt, "<!")) return past(">", lt + 2);
  return lt;
}

bool carries_marker(std::string_view t, size_t nameEnd, size_t attrsEnd) {
  std::vector<svgscene::TagAttribute> attrs;
  svgscene::scan_tag_attributes(t, nameEnd, attrsEnd, attrs);
  for (const svgscene::TagAttribute& a : attrs)
    if (a.name == "id" && svgscene::starts_with_at(t, a.begin, kGuidesLayerMarker)) return true;
  return false;
}

}  // namespace

std::string strip_guides_layer(std::string_view svg) {
  const std::string_view t = svg;
  size_t layer = npos;  // start of the guides layer's start tag
  size_t depth = 0;     // elements open inside it
  for (size_t p = t.find('<'); p != npos; p = t.find('<', p)) {
    const size_t skipped = skip_non_element(t, p);
    if (skipped == npos) break;
    if (skipped != p) {
      p = skipped;
      continue;
    }
    const size_t end = tag_end(t, p);
    if (end == npos) break;
    const bool closing = svgscene::starts_with_at(t, p, "</");
    const bool selfClosing = !closing && t[end - 2] == '/';
    if (layer != npos) {
      if (closing) {
        if (depth == 0) {
          std::string out(t.substr(0, layer));
          out.append(t.substr(end));
          return out;
        }
        --depth;
      } else if (!selfClosing) {
        ++depth;
      }
    } else if (!closing) {
      size_t n = p + 1;
      while (n < end && !name_end(t[n])) ++n;
      std::string_view name = t.substr(p + 1, n - p - 1);
      if (const size_t colon = name.rfind(':'); colon != npos) name.remove_prefix(colon + 1);
      if (name == "g" && carries_marker(t, n, selfClosing ? end - 2 : end - 1)) {
        if (selfClosing) {
          std::string out(t.substr(0, p));
          out.append(t.substr(end));
          return out;
        }
        layer = p;
      }
    }
    p = end;
  }
  return std::string(svg);
}

}  // namespace vxm_export
