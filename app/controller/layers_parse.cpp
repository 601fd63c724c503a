/*
 * Turns a drawing's SVG text into the row trees and thumbnails of its layers, and updates and
 * searches those trees afterwards. parse() first outlines the text into element extents, then
 * reads single start tags as it needs them and builds rows recursively, topmost element first.
 * Thumbnails are recorded as offset and length pairs into one shared copy of the text, and
 * thumbnailText puts the SVG together later. That copy must therefore have its final content
 * before the first piece is taken, and must not change afterwards. The hidden and locked tests
 * work on one element's own attributes; inherited state is kept in separate row fields.
 */
#include "app/controller/layers_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "models/vector/model_helpers.h"
#include "platform/tolvendi/utf8.h"
#include "scene/core/node.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/structure/layers.h"

namespace {

using svgscene::Node;

// Rows are listed down to this many group levels below the layer (as deep
// as the renderer draws); deeper elements are left out of the tree.
constexpr int kLayersParseMaxDepth = 256;

constexpr std::string_view kLayersSvgNs = "http://www.w3.org/2000/svg";
constexpr std::string_view kLayersXlinkNs = "http://www.w3.org/1999/xlink";

// A fixed ASCII list, so the result doesn't depend on the locale and the bytes of multi-byte UTF-8
// characters never match.
bool layers_parse_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trimmed of white space and line breaks.
std::string_view layers_parse_trim(std::string_view s) {
  while (!s.empty() && layers_parse_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && layers_parse_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Trimmed of spaces and tabs only.
std::string_view layers_parse_trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only; other bytes pass through, so UTF-8 text stays intact.
std::string layers_parse_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The pieces of `s` between separators, empty pieces left out.
std::vector<std::string_view> layers_parse_split(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // Runs one step past the last character so that the end of the text closes the final piece as a
  // separator would.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separator) {
      if (i > start) out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// At most two pieces: `s` split at its first separator that ends a non-empty
// piece, empty pieces left out (so "::b" is one piece, "a::b" is "a", ":b").
std::vector<std::string_view> layers_parse_split_first(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != separator) continue;
    const bool appended = i > start;
    if (appended) out.push_back(s.substr(start, i - start));
    start = i + 1;
    if (appended) break;
  }
  if (start < s.size()) out.push_back(s.substr(start));
  return out;
}

// The value of the first attribute named exactly `qname`, or null.
const std::string* layers_parse_attr(const Node& element, std::string_view qname) {
  for (const svgscene::Attr& a : element.attrs)
    if (a.name == qname) return &a.value;
  return nullptr;
}

// A missing attribute and an empty one read alike. The view points into the element, which must
// outlive it; callers copy the text when they keep it.
std::string_view layers_parse_value(const Node& element, std::string_view qname) {
  const std::string* v = layers_parse_attr(element, qname);
  return v ? std::string_view(*v) : std::string_view();
}

std::string_view layers_parse_without_hash(std::string_view s) {
  if (!s.empty() && s.front() == '#') s.remove_prefix(1);
  return s;
}

// A style declaration that hides: two pieces, "display" and "none" or
// "visibility" and "hidden"/"collapse" (the style already lower-cased).
bool layers_parse_hiding_declaration(std::string_view declaration) {
  const std::vector<std::string_view> parts = layers_parse_split_first(declaration, ':');
  // A declaration without a value, such as "display:", gives one piece and does not hide.
  if (parts.size() != 2) return false;
  const std::string_view name = layers_parse_trim_spaces(parts[0]);
  const std::string_view value = layers_parse_trim_spaces(parts[1]);
  if (name == "display") return value == "none";
  if (name == "visibility") return value == "hidden" || value == "collapse";
  return false;
}

// The first element child of the document: its root element.
const Node* layers_parse_root(const svgscene::Document& doc) {
  for (const Node& c : doc.root.children)
    if (c.is_element()) return &c;
  return nullptr;
}

bool layers_parse_title_or_desc(const Node& element) {
  const std::string_view local = svgscene::local_name(element.name);
  return local == "title" || local == "desc";
}

// Pre-order walk of the element's descendant elements (the element itself
// left out), without recursion.
void layers_parse_descendants(const Node& element, const std::function<void(const Node&)>& visit) {
  std::vector<std::pair<const Node*, size_t>> stack{{&element, 0}};
  while (!stack.empty()) {
    // Both names refer to the entry on top of the stack. The push_back below may move the stack's
    // storage, so neither may be used after it; `next` is advanced before that.
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& child = node->children[next++];
    if (!child.is_element()) continue;
    visit(child);
    stack.push_back({&child, 0});
  }
}

// A drawing's elements as the reader finds them (their extents and nesting),
// each one read from its own text when the parse needs it, so that the
// parse never holds the drawing's whole tree.
struct LayersOutline {
  // A view of the caller's text, which must outlive the outline. The offsets in `elements` are
  // valid for this text only.
  std::string_view text;
  std::vector<svgscene::OutlineElement> elements;
  std::vector<int32_t> first_child, next_sibling;  // -1: none
  std::vector<std::string> ids;                    // filled only for previews

  // Links the elements in one pass, which relies on a parent coming before its children. With
  // parents -1, 0, 1, 0, element 0 gets first child 1, element 1 gets first child 2 and next
  // sibling 3. `last_child` holds the tail of each sibling chain, so appending needs no walk.
  explicit LayersOutline(std::string_view t) : text(t), elements(svgscene::outline_svg(t)) {
    const size_t n = elements.size();
    first_child.assign(n, -1);
    next_sibling.assign(n, -1);
    std::vector<int32_t> last_child(n, -1);
    for (size_t i = 0; i < n; ++i) {
      const int32_t parent = elements[i].parent;
      if (parent < 0) continue;
      if (last_child[size_t(parent)] < 0)
        first_child[size_t(parent)] = int32_t(i);
      else
        next_sibling[size_t(last_child[size_t(parent)])] = int32_t(i);
      last_child[size_t(parent)] = int32_t(i);
    }
  }

  std::string_view start_tag(size_t i) const {
    return text.substr(elements[i].begin, elements[i].start_end - elements[i].begin);
  }
  // Offset and length, not offset and end; thumbnail pieces use the same form.
  std::pair<size_t, size_t> piece(size_t i) const { return {elements[i].begin, elements[i].end - elements[i].begin}; }
  // The element with its attributes (no children), read from its start tag.
  Node element(size_t i) const {
    // Parses the start tag alone, without the matching end tag, so this depends on the reader
    // accepting an element left open. It keeps the cost independent of how much the element
    // contains.
    svgscene::Document d = svgscene::parse_svg(start_tag(i));
    for (Node& c : d.root.children)
      if (c.is_element()) return std::move(c);
    return {};
  }
  // Walks the sibling chain, so it takes time in proportion to the children. It is used for
  // reserving space.
  size_t child_count(size_t i) const {
    size_t n = 0;
    for (int32_t c = first_child[i]; c >= 0; c = next_sibling[size_t(c)]) ++n;
    return n;
  }
  // One past the last of the element's descendants (they follow it in order).
  size_t subtree_end(size_t i) const {
    // Extents are nested, so descendants are the following elements that begin before this one
    // ends. For an element 1 whose only child is 2, the result is 3.
    size_t j = i + 1;
    while (j < elements.size() && elements[j].begin < elements[i].end) ++j;
    return j;
  }
};

bool layers_parse_title_or_desc_name(std::string_view qname) {
  const std::string_view local = svgscene::local_name(qname);
  return local == "title" || local == "desc";
}

// The previews of the ids, in their order.
std::string layers_parse_overlays(const std::vector<std::string_view>& ids, const VXMMeshPreviews& previews) {
  std::string out;
  for (std::string_view id : ids)
    if (auto it = previews.find(std::string(id)); it != previews.end()) out += it->second;
  return out;
}

std::string layers_parse_outline_overlays(const LayersOutline& outline, size_t i, const VXMMeshPreviews& previews) {
  // Must come first: `ids` is filled only when there are previews, and indexing it otherwise would
  // run past its end.
  if (previews.empty()) return {};
  std::vector<std::string_view> ids;
  for (size_t k = i, end = outline.subtree_end(i); k < end; ++k) ids.push_back(outline.ids[k]);
  return layers_parse_overlays(ids, previews);
}

// Builds one row and, for a group, the rows below it. An element that gets no row (a title or
// desc, one without an id, the guides layer, the text of an area-text frame) takes its whole
// subtree out of the tree, because the recursion starts only after these checks.
std::optional<VXMLayerObject> layers_parse_row(const LayersOutline& outline, size_t index, bool parentHidden,
                                               bool parentLocked, const VXMLayersParseContext& context, int depth) {
  const Node element = outline.element(index);
  if (layers_parse_title_or_desc(element)) return std::nullopt;
  const std::string_view id = layers_parse_value(element, "id");
  if (id.empty() || id == VXMLayersParsing::kGuidesLayerId) return std::nullopt;
  if (context.area_text_ids.count(id)) return std::nullopt;

  VXMLayerObject row;
  row.id = std::string(id);
  const bool hidden = VXMLayersParsing::elementIsHidden(element);
  const bool locked = VXMLayersParsing::elementIsLocked(element);
  row.tag = element.name;

  // The thumbnail: [the area text's text,] the element (without its own
  // hiding), the previews; put together when drawn.
  VXMLayerThumb& thumb = row.thumb;
  thumb.source = context.source;
  // An area-text frame stands for two elements: the frame, and its text, which gets no row of its
  // own. The pair id is set only when a text with a non-empty extent was found for this frame,
  // while the label is set either way.
  if (const std::string_view shape = layers_parse_value(element, VXMLayersParsing::kAreaShapeAttr); !shape.empty()) {
    auto text = context.area_text.find(std::string_view(row.id));
    if (text != context.area_text.end() && text->second.second > 0) {
      row.pair_id = std::string(layers_parse_without_hash(shape));
      thumb.pieces.push_back(text->second);
    }
    row.label = std::string(VXMLayersParsing::kAreaTextLabel);
  } else if (element.name == "g") {
    row.isGroup = true;
    // A group at the limit still gets its row, only without children. This bounds the recursion on
    // deeply nested drawings.
    if (depth < kLayersParseMaxDepth) {
      row.children.reserve(outline.child_count(index));
      for (int32_t c = outline.first_child[index]; c >= 0; c = outline.next_sibling[size_t(c)])
        if (std::optional<VXMLayerObject> r = layers_parse_row(outline, size_t(c), hidden || parentHidden,
                                                               locked || parentLocked, context, depth + 1))
          row.children.push_back(std::move(*r));
      // SVG paints later siblings over earlier ones, so reversing puts the topmost element first.
      std::reverse(row.children.begin(), row.children.end());
    }
    // Two calls give "data-name" precedence. One call with both names would return whichever
    // attribute comes first in the element.
    row.label = VXMLayersParsing::firstAttributeValue({"data-name"}, element);
    if (!row.label) row.label = VXMLayersParsing::firstAttributeValue({"label"}, element);
  }
  // The element itself must be the last piece, because thumbnailText removes the hiding from the
  // last piece only.
  thumb.pieces.push_back(outline.piece(index));
  thumb.shown = hidden;
  if (context.previews) thumb.overlays = layers_parse_outline_overlays(outline, index, *context.previews);
  if (context.bounds) thumb.box = VXMLayersParsing::paddedBox(row.id, *context.bounds);
  // `visible` and `locked` hold the element's own state and the parent fields what it inherits.
  // Showing a group again can thus bring back each child's own setting.
  row.visible = !hidden;
  row.parent_hidden = parentHidden;
  row.locked = locked;
  row.parent_locked = parentLocked;
  return row;
}

}  // namespace

// The hash is taken from the member, since the parameter has been moved from by then. `text` must
// therefore stay declared before `hash` in the class.
VXMThumbDefs::VXMThumbDefs(std::string t) : text(std::move(t)), hash(std::hash<std::string>{}(text)) {}

// ---- text utilities -----------------------------------------------------------

std::string VXMLayersParsing::stripDataPayloads(std::string text) {
  // Replaces base64 data URIs with an empty one: href="data:image/png;base64,AAAA" becomes
  // href="data:,". Other data URIs are copied as they are. A URI is taken to run up to the next
  // quote of either kind, or to the end of the text.
  if (text.empty()) return text;
  const char* b = text.data();
  const size_t n = text.size();
  std::string out;
  out.reserve(n / 2);
  bool cut = false;
  size_t i = 0;
  while (i < n) {
    // The remaining length is tested before memcmp so that the comparison can't read past the end.
    if (b[i] == 'd' && n - i >= 5 && std::memcmp(b + i, "data:", 5) == 0) {
      const size_t j = i + 5;
      if (j == n) {
        out.append(b + i, 5);
        break;
      }
      size_t k = j;
      bool base64 = false;
      for (; k < n && b[k] != '"' && b[k] != '\''; ++k)
        if (!base64 && n - k >= 7 && std::memcmp(b + k, "base64,", 7) == 0) base64 = true;
      if (base64) {
        out += "data:,";
        cut = true;
      } else {
        out.append(b + i, k - i);
      }
      // Continues at the closing quote, which the plain copy below then writes.
      i = k;
      continue;
    }
    out += b[i++];
  }
  // With nothing cut the input goes back untouched. Only a shortened text has its UTF-8 checked,
  // and repaired if it is not valid.
  if (!cut) return text;
  if (tolvendi::utf8::valid(out)) return out;
  return tolvendi::utf8::repaired(out);
}

// Scans the text without parsing it, collecting prefixes in use and prefixes declared, and
// declares the difference on the root. `<svg><a:b c:d="1"/></svg>` uses a and c, so xmlns:a and
// xmlns:c are added after "<svg". Where a prefix is declared doesn't matter: one declaration
// anywhere in the text counts for the whole of it.
std::string VXMLayersParsing::declareMissingPrefixes(const std::string& text) {
  // A name is looked for only after a blank or '<', which keeps colons inside most attribute
  // values, such as "fill:red" right after a quote, from counting as prefixes.
  auto trigger = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '<'; };
  auto name_start = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  auto name_char = [&](char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
  auto terminator = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '='; };
  std::set<std::string> used, declared;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (!trigger(text[i])) {
      ++i;
      continue;
    }
    size_t p = i + 1;
    if (p < n && text[p] == '/') ++p;
    if (p >= n || !name_start(text[p])) {
      ++i;
      continue;
    }
    size_t q = p;
    while (q < n && name_char(text[q])) ++q;
    if (q == n) break;
    if (text[q] != ':') {
      // Resumes at the character that ended the name, not after it, since that may be the blank
      // that introduces the next name.
      i = q;
      continue;
    }
    const std::string_view name(text.data() + p, q - p);
    if (name == "xmlns") {
      size_t r = q + 1;
      while (r < n && name_char(text[r])) ++r;
      if (r == n) break;
      // Counts as a declaration only when the name ends at a blank or '='. A plain xmlns= has no
      // colon and does not reach this branch.
      if (terminator(text[r])) declared.emplace(text.data() + q + 1, r - q - 1);
      i = r;
      continue;
    }
    // The prefix "xml" is bound by the XML standard itself and needs no declaration.
    if (name != "xml") used.emplace(name);
    i = q;
  }
  std::string insert;
  for (const std::string& prefix : used) {  // a std::set: ascending byte order
    if (declared.count(prefix)) continue;
    insert += " xmlns:" + prefix + "=\"";
    insert += kOwnNamespaceBase;
    insert += prefix + "\"";
  }
  if (insert.empty()) return text;
  // The declarations go straight after the four characters "<svg", each starting with its own
  // space. A text without "<svg" is returned unchanged.
  const size_t at = text.find("<svg");
  if (at == std::string::npos) return text;
  std::string out = text;
  out.insert(at + 4, insert);
  return out;
}

// Any one of the display attribute, the visibility attribute or a style declaration is enough to
// hide. Only the element itself is looked at; hiding by an ancestor is passed down in
// layers_parse_row.
bool VXMLayersParsing::elementIsHidden(const Node& element) {
  if (const std::string* display = layers_parse_attr(element, "display");
      display && layers_parse_lower(layers_parse_trim(*display)) == "none")
    return true;
  if (const std::string* visibility = layers_parse_attr(element, "visibility")) {
    const std::string v = layers_parse_lower(layers_parse_trim(*visibility));
    if (v == "hidden" || v == "collapse") return true;
  }
  if (const std::string* style = layers_parse_attr(element, "style")) {
    const std::string s = layers_parse_lower(layers_parse_trim(*style));
    if (!s.empty())
      for (std::string_view declaration : layers_parse_split(s, ';'))
        if (layers_parse_hiding_declaration(declaration)) return true;
  }
  return false;
}

// Prefixes are ignored, so x:locked="1" counts as "locked". That name accepts "1" or "true", while
// the two data- names accept only "true".
bool VXMLayersParsing::elementIsLocked(const Node& element) {
  for (const svgscene::Attr& a : element.attrs) {
    std::string_view local = svgscene::local_name(a.name);
    if (local.empty()) local = a.name;
    const std::string name = layers_parse_lower(local);
    const std::string value = layers_parse_lower(layers_parse_trim(a.value));
    if (name == "locked" && (value == "1" || value == "true")) return true;
    if ((name == "data-vxm-locked" || name == "data-locked") && value == "true") return true;
  }
  return false;
}

// Works on a copy with its own hiding removed: style "display:none;fill:red" becomes "fill:red",
// and a style that held nothing else is dropped. Descendants keep their hiding, so a hidden child
// of a shown group stays out of the thumbnail.
std::string VXMLayersParsing::shownElementXML(const Node& element) {
  Node copy(element);
  copy.erase_attr("display");
  copy.erase_attr("visibility");
  if (const std::string* style = layers_parse_attr(copy, "style"); style && !style->empty()) {
    std::string kept;
    for (std::string_view declaration : layers_parse_split(*style, ';')) {
      const std::vector<std::string_view> parts = layers_parse_split_first(declaration, ':');
      // A declaration that doesn't split into a name and a value is kept as written. Names are
      // lower-cased for the comparison only, so the kept text has its original case.
      if (parts.size() == 2) {
        const std::string name = layers_parse_lower(layers_parse_trim_spaces(parts[0]));
        if (name == "display" || name == "visibility") continue;
      }
      if (!kept.empty()) kept += ';';
      kept += declaration;
    }
    copy.erase_attr("style");
    if (!kept.empty()) copy.put_attr("style", kept);
  }
  return svgscene::serialize(copy);
}

// ---- the parse ----------------------------------------------------------------

std::optional<std::string> VXMLayersParsing::layerTitle(const Node& group) {
  // None means the group has no title at all; a title without usable text may still give an empty
  // name, so parse() checks for both.
  const Node* title = svgscene::find_title(group);
  if (!title) return std::nullopt;
  return vxm_layer_name(svgscene::direct_text(*title));
}

std::string VXMLayersParsing::previewOverlays(const Node& element, const VXMMeshPreviews& previews) {
  // The counterpart of layers_parse_outline_overlays for an element already read as a tree. The
  // element's own preview comes first, then its descendants' in document order.
  if (previews.empty()) return {};
  std::vector<std::string_view> ids{layers_parse_value(element, "id")};
  layers_parse_descendants(element, [&](const Node& e) { ids.push_back(layers_parse_value(e, "id")); });
  return layers_parse_overlays(ids, previews);
}

// Content is cut out of a larger drawing, so the wrapper declares the xlink and se prefixes that
// such a fragment may use without declaring them. Definitions come before the content.
// withDefinitions relies on viewBox being the last attribute.
std::string VXMLayersParsing::thumbnailSVG(std::string_view content, std::string_view viewBox, std::string_view defs) {
  std::string out;
  out.reserve(160 + viewBox.size() + defs.size() + content.size());
  out += "<svg xmlns=\"";
  out += kLayersSvgNs;
  out += "\" xmlns:xlink=\"";
  out += kLayersXlinkNs;
  out += "\" xmlns:se=\"";
  out += svgscene::kSeNamespaceUri;
  out += "\" viewBox=\"";
  out += viewBox;
  out += "\">";
  out += defs;
  out += content;
  out += "</svg>";
  return out;
}

std::string VXMLayersParsing::withDefinitions(std::string_view thumb, std::string_view defs) {
  if (defs.empty()) return std::string(thumb);
  // Finds the end of the root's start tag by the exact form thumbnailSVG writes, viewBox last and
  // then a quote and '>'. The definitions go right after those two characters. If the form
  // differs, the thumbnail comes back unchanged.
  const size_t box = thumb.find(" viewBox=\"");
  const size_t end = box == std::string_view::npos ? std::string_view::npos : thumb.find("\">", box);
  if (end == std::string_view::npos) return std::string(thumb);
  std::string out;
  out.reserve(thumb.size() + defs.size());
  out.append(thumb.substr(0, end + 2));
  out.append(defs);
  out.append(thumb.substr(end + 2));
  return out;
}

std::string VXMLayersParsing::viewBoxNumber(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, ec == std::errc() ? end : buf);
  // to_chars writes the shortest text that reads back as the same number, whatever the locale.
  // Whole numbers get a decimal, so 12 becomes "12.0"; 0.5, "1e+20", "inf" and "nan" each contain
  // one of the listed characters and stay as they are.
  if (out.find_first_of(".einf") == std::string::npos) out += ".0";
  return out;
}

std::optional<std::array<double, 4>> VXMLayersParsing::paddedBox(const std::string& id, const VXMLayerBounds& bounds) {
  auto it = bounds.find(id);
  if (it == bounds.end() || it->second.size() != 4) return std::nullopt;
  const double x = it->second[0], y = it->second[1], w = it->second[2], h = it->second[3];
  // `!(w > 0)` rejects NaN as well as zero and negative sizes. A box without an area gives none,
  // and the thumbnail then uses the drawing's own view box.
  if (!(w > 0) || !(h > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
    return std::nullopt;
  // The larger side sets the margin on all four sides: a box at 10, 20 of 100 by 50 gets 8, giving
  // 2, 12, 116, 66.
  const double pad = 0.08 * std::max(w, h);
  return std::array<double, 4>{x - pad, y - pad, w + 2 * pad, h + 2 * pad};
}

std::string VXMLayersParsing::viewBoxText(const std::array<double, 4>& box) {
  return viewBoxNumber(box[0]) + " " + viewBoxNumber(box[1]) + " " + viewBoxNumber(box[2]) + " " +
         viewBoxNumber(box[3]);
}

std::optional<std::string> VXMLayersParsing::paddedViewBox(const std::string& id, const VXMLayerBounds& bounds) {
  const std::optional<std::array<double, 4>> box = paddedBox(id, bounds);
  if (!box) return std::nullopt;
  return viewBoxText(*box);
}

// Joins the recorded pieces, removes the hiding from the last one when `shown` is set, and adds
// the previews. The definitions are left out here, and withDefinitions can insert them into the
// result.
std::string VXMLayersParsing::thumbnailText(const VXMLayerThumb& thumb) {
  if (!thumb.source) return {};
  const std::string_view text = thumb.source->text;
  std::string content;
  for (size_t i = 0; i < thumb.pieces.size(); ++i) {
    const auto [at, n] = thumb.pieces[i];
    // The length is compared with what remains after `at`, because at + n could wrap around. A
    // single piece that doesn't fit gives an empty thumbnail.
    if (at > text.size() || n > text.size() - at) return {};  // not a piece of this text
    const std::string_view piece = text.substr(at, n);
    if (!thumb.shown || i + 1 != thumb.pieces.size()) {
      content += piece;
      continue;
    }
    // The element alone reads as it read in the drawing: its text closes
    // everything it opened.
    const svgscene::Document alone = svgscene::parse_svg(piece);
    if (const Node* element = layers_parse_root(alone))
      content += shownElementXML(*element);
    else
      content += piece;
  }
  content += thumb.overlays;
  return thumbnailSVG(content, thumb.box ? viewBoxText(*thumb.box) : thumb.source->view_box, {});
}

// The element's attribute order decides, not the order of localNames. Prefixes are ignored and
// empty values are passed over.
std::optional<std::string> VXMLayersParsing::firstAttributeValue(const std::vector<std::string_view>& localNames,
                                                                 const Node& element) {
  for (const svgscene::Attr& a : element.attrs) {
    if (a.value.empty()) continue;
    const std::string_view local = svgscene::local_name(a.name);
    if (std::find(localNames.begin(), localNames.end(), local) != localNames.end()) return a.value;
  }
  return std::nullopt;
}

VXMParsedLayers VXMLayersParsing::parse(std::string text, const VXMLayerBounds& bounds,
                                        const VXMMeshPreviews& previews) {
  VXMParsedLayers result;
  auto source = std::make_shared<VXMLayersText>();
  source->text = std::move(text);
  // The outline views the string inside the shared source, whose address stays the same when the
  // pointer is copied.
  std::optional<LayersOutline> outline(std::in_place, source->text);
  if (outline->elements.empty()) {
    // The reader takes undeclared prefixes as they stand, so this finds a
    // root only where the first reading found one.
    std::string declared = declareMissingPrefixes(source->text);
    if (declared != source->text) {
      // Assigning the text leaves the old outline's view stale, so the outline is rebuilt at once.
      // No piece has been recorded yet, so no offsets refer to the earlier text.
      source->text = std::move(declared);
      outline.emplace(source->text);
    }
  }
  if (outline->elements.empty()) return result;
  const LayersOutline& o = *outline;
  const size_t rootIndex = 0;  // the first element of the text is its root
  const Node root = o.element(rootIndex);

  if (const std::string_view box = layers_parse_value(root, "viewBox"); !box.empty()) {
    source->view_box = std::string(box);
  } else {
    const std::string_view w = layers_parse_value(root, "width"), h = layers_parse_value(root, "height");
    // A missing size counts as 100: width 200 without a height gives "0 0 200 100".
    source->view_box = "0 0 " + std::string(w.empty() ? "100" : w) + " " + std::string(h.empty() ? "100" : h);
  }
  VXMLayersParseContext context;
  // The bounds and previews are borrowed for the length of this call, while the source is shared
  // with the thumbnails, which keep the text alive after parse() returns.
  context.bounds = &bounds;
  context.previews = &previews;
  context.source = source;
  result.source = source;
  if (!previews.empty()) {
    outline->ids.resize(o.elements.size());
    // Reads each start tag once here, so that overlays, which are collected again at each nested
    // group, don't parse the same tags repeatedly.
    for (size_t i = 0; i < o.elements.size(); ++i) outline->ids[i] = std::string(layers_parse_value(o.element(i), "id"));
  }

  std::string defs;
  for (int32_t c = o.first_child[rootIndex]; c >= 0; c = o.next_sibling[size_t(c)])
    if (o.elements[size_t(c)].name == "defs") defs += o.text.substr(o.piece(size_t(c)).first, o.piece(size_t(c)).second);
  if (!defs.empty()) result.defs = std::make_shared<const VXMThumbDefs>(std::move(defs));

  // The texts of area-text frames, anywhere below the root.
  for (size_t i = rootIndex + 1, end = o.subtree_end(rootIndex); i < end; ++i) {
    // A cheap text search that spares most elements a parse. It can also match inside a value or a
    // longer name, so the attribute is looked up exactly afterwards.
    if (o.start_tag(i).find(kAreaTextAttr) == std::string_view::npos) continue;
    const Node e = o.element(i);
    const std::string* marker = layers_parse_attr(e, kAreaTextAttr);
    if (!marker) continue;
    const std::string_view id = layers_parse_value(e, "id");
    if (id.empty()) continue;
    const std::string_view frame = layers_parse_without_hash(*marker);
    if (frame.empty()) continue;
    // Both tables must be complete before the first row is built: a text can come after its frame
    // in the drawing, and rows need them to leave the text out and to pair it with the frame. If
    // two texts name the same frame, the later one is used.
    context.area_text_ids.emplace(id);
    context.area_text[std::string(frame)] = o.piece(i);
  }

  for (int32_t l = o.first_child[rootIndex]; l >= 0; l = o.next_sibling[size_t(l)]) {
    const size_t li = size_t(l);
    if (o.elements[li].name != "g") continue;
    const Node layer = o.element(li);
    if (layers_parse_value(layer, "id") == kGuidesLayerId) continue;
    // Its name: the text of its first title child, read alone.
    std::optional<std::string> name;
    for (int32_t c = o.first_child[li]; c >= 0; c = o.next_sibling[size_t(c)]) {
      if (svgscene::local_name(o.elements[size_t(c)].name) != "title") continue;
      const auto [at, n] = o.piece(size_t(c));
      // layerTitle looks for a title among a group's children, so the title, read alone, is placed
      // in a temporary group.
      Node group;
      group.kind = svgscene::NodeKind::Element;
      group.children = svgscene::parse_svg(o.text.substr(at, n)).root.children;
      name = layerTitle(group);
      break;
    }
    // A top-level group without a name is not treated as a layer and gets neither rows nor a
    // thumbnail.
    if (!name || name->empty()) continue;
    VXMLayerThumb thumb;
    std::vector<VXMLayerObject> rows;
    rows.reserve(o.child_count(li));
    thumb.pieces.reserve(o.child_count(li));
    for (int32_t c = o.first_child[li]; c >= 0; c = o.next_sibling[size_t(c)]) {
      if (layers_parse_title_or_desc_name(o.elements[size_t(c)].name)) continue;
      // The layer's thumbnail takes in children that get no row, such as those without an id, so
      // it shows more than the row list does.
      thumb.pieces.push_back(o.piece(size_t(c)));
      thumb.overlays += layers_parse_outline_overlays(o, size_t(c), previews);
      if (std::optional<VXMLayerObject> row = layers_parse_row(o, size_t(c), false, false, context, 0))
        rows.push_back(std::move(*row));
    }
    std::reverse(rows.begin(), rows.end());
    // Layers are keyed by name, so a later layer with the same name replaces the earlier one's
    // rows and thumbnail.
    result.objects[*name] = std::move(rows);
    // A layer without content keeps a null source, for which thumbnailText returns an empty text.
    if (!thumb.pieces.empty()) thumb.source = source;
    result.layer_thumbs[*name] = std::move(thumb);
  }
  return result;
}

// ---- row trees ----------------------------------------------------------------

std::optional<std::vector<std::string>> VXMLayersParsing::ancestorIds(const std::string& id,
                                                                 const std::vector<VXMLayerObject>& rows) {
  // An empty list means the row is at the top level; none means it was not found. Each level puts
  // its own id in front on the way back, so the outermost group comes first: for p inside h inside
  // g the result is g, h.
  for (const VXMLayerObject& row : rows) {
    if (row.id == id) return std::vector<std::string>();
    if (!row.isGroup) continue;
    if (std::optional<std::vector<std::string>> below = ancestorIds(id, row.children)) {
      below->insert(below->begin(), row.id);
      return below;
    }
  }
  return std::nullopt;
}

bool VXMLayersParsing::markVisibility(std::vector<VXMLayerObject>& rows, const std::string& id, bool visible,
                                 bool parentHidden) {
  // Sets the flag on rows with this id and works out the inherited state again for the rows around
  // and below them. The walk goes on after a match so that later siblings are refreshed as well;
  // rows below a match are handled by markParentHidden and not searched for the id.
  bool found = false;
  for (VXMLayerObject& row : rows) {
    if (row.id == id) {
      row.visible = visible;
      markParentHidden(row.children, parentHidden || !visible);
      found = true;
    } else {
      row.parent_hidden = parentHidden;
      if (markVisibility(row.children, id, visible, parentHidden ? true : !row.visible)) found = true;
    }
  }
  return found;
}

void VXMLayersParsing::markParentHidden(std::vector<VXMLayerObject>& rows, bool value) {
  for (VXMLayerObject& row : rows) {
    row.parent_hidden = value;
    // Once an ancestor is hidden, everything below counts as hidden by a parent. Otherwise the
    // row's own flag decides, so showing an outer group leaves the contents of a hidden inner
    // group marked as hidden.
    markParentHidden(row.children, value ? true : !row.visible);
  }
}

std::optional<std::vector<std::string>> VXMLayersParsing::siblingIds(const std::string& a, const std::string& b,
                                                                const std::vector<VXMLayerObject>& rows) {
  std::vector<std::string> ids;
  bool hasA = false, hasB = false;
  for (const VXMLayerObject& row : rows) {
    ids.push_back(row.id);
    hasA = hasA || row.id == a;
    hasB = hasB || row.id == b;
  }
  // Both ids must be in the same list. The result is that whole list in row order, not just the
  // rows between them; ids found at different levels or in different groups give none.
  if (hasA && hasB) return ids;
  for (const VXMLayerObject& row : rows)
    if (row.isGroup)
      if (std::optional<std::vector<std::string>> found = siblingIds(a, b, row.children)) return found;
  return std::nullopt;
}
