// Pattern fills and strokes from the built-in tiles, a placed image or
// element descriptions, and the tiles' markup for the palette's thumbnails.
#include <cmath>

#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/paint/patterns.h"

namespace {

using Kind = svgscene::PatternTileKind;

// The tile of a name; nothing for a name outside the table.
std::optional<Kind> tile_kind(const std::string& name) {
  // "stripes" and "stripes-v" name the same kind. The match is exact, so "Dots" is not found.
  static const std::pair<std::string_view, Kind> kTiles[] = {
      {"dots", Kind::Dots},         {"stripes", Kind::StripesV}, {"stripes-v", Kind::StripesV},
      {"stripes-h", Kind::StripesH}, {"stripes-d", Kind::StripesD}, {"grid", Kind::Grid},
      {"crosshatch", Kind::Crosshatch}, {"checker", Kind::Checker}, {"image", Kind::Image}};
  for (const auto& [text, kind] : kTiles)
    if (text == name) return kind;
  return std::nullopt;
}

// Anything other than the exact word "stroke" means fill, an unknown word included.
svgscene::PaintTarget paint_target(const std::string& target) {
  return target == "stroke" ? svgscene::PaintTarget::Stroke : svgscene::PaintTarget::Fill;
}

// The swatch link a pattern replaces.
std::string swatch_link(svgscene::PaintTarget target) {
  return target == svgscene::PaintTarget::Stroke ? "se:stroke-swatch" : "se:fill-swatch";
}

// A closed list of simple shapes: containers such as "g" and elements such as "text" are refused.
bool is_tile_tag(const std::string& tag) {
  static constexpr std::string_view kTags[] = {"rect", "circle", "ellipse", "line", "path", "polygon", "polyline"};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// ASCII letters, digits and "-", not empty, not "id".
bool is_tile_attr_name(const std::string& name) {
  if (name.empty() || name == "id") return false;
  // Prefixed names fail on their colon, and names holding spaces, quotes or an equals sign fail as
  // well.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// The tile elements the palette describes: {tag, name, value, ...} each;
// nothing when any breaks a rule.
std::optional<std::vector<svgscene::TileElement>> tile_elements(const std::vector<VXMStrings>& children) {
  std::vector<svgscene::TileElement> out;
  for (const VXMStrings& child : children) {
    // A tag followed by whole pairs has an odd size, and at least one pair is required. {"rect",
    // "width", "5"} has size 3 and passes; sizes 1 and 4 are refused.
    if (child.size() < 3 || child.size() % 2 == 0) return std::nullopt;
    svgscene::TileElement el;
    el.tag = child[0];
    if (!is_tile_tag(el.tag)) return std::nullopt;
    // For size 5, i takes the values 1 and 3 and reads the pairs at 1, 2 and at 3, 4.
    for (size_t i = 1; i + 1 < child.size(); i += 2) {
      if (!is_tile_attr_name(child[i])) return std::nullopt;
      el.attributes.emplace_back(child[i], child[i + 1]);
    }
    el.self_closing = true;
    out.push_back(std::move(el));
  }
  return out;
}

std::string markup_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Each character is handled once, so the ampersand of an entity just written is not escaped
  // again. A single quote stays as it is, which suits attribute values written between double
  // quotes.
  for (char c : s) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Paints the objects with a built-in or image tile. The caller's values are filled up with
// defaults here, and set_pattern makes the change to the scene.
bool VXMSkiaModel::masterSetPattern(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& tile,
                                    const VXMOptString& color, const VXMOptString& background, double size,
                                    const VXMOptString& href, double imageWidth, double imageHeight) {
  if (!target || !_master) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    svgscene::PatternTileSpec spec;
    // A missing name and an unknown one both end at dots, whereas patternTileMarkup refuses an
    // unknown name.
    spec.kind = int32_t(tile_kind(tile.value_or("dots")).value_or(Kind::Dots));
    // Zero, negative and NaN sizes fail the comparison and take 12.
    spec.size = size > 0 ? size : 12;
    spec.color = color.value_or("#000000");
    spec.background = background.value_or("");
    spec.href = href.value_or("");
    spec.image_width = imageWidth;
    spec.image_height = imageHeight;
    const svgscene::PaintTarget paint = paint_target(*target);
    // The id is drawn after the list has been checked, so a call without objects uses none up.
    const std::string id = _nids->ids().next();
    dropPreview();
    // Just the swatch link of the chosen paint is named: a fill pattern passes se:fill-swatch and
    // not the stroke's link.
    return svgscene::set_pattern(*_master, list, paint, spec, "", id, {swatch_link(paint)}, 0, 0).ok;
  });
}

// Applies a tile made of the caller's own elements, with cellW by cellH as its cell. All children
// must pass tile_elements before the preview is dropped or the scene touched.
bool VXMSkiaModel::masterSetPatternChildren(const std::vector<VXMStrings>& children, const VXMStrings& nids,
                                            const VXMOptString& target, double cellW, double cellH,
                                            const VXMOptString& patternTransform) {
  if (!target || !_master || children.empty()) return false;
  // The finite test is needed beside the comparison because infinity is greater than 0. Both sides
  // must pass, as there is no default cell size.
  if (!std::isfinite(cellW) || !(cellW > 0) || !std::isfinite(cellH) || !(cellH > 0)) return false;
  return vxm_guarded(false, [&] {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return false;
    std::optional<std::vector<svgscene::TileElement>> elements = tile_elements(children);
    if (!elements) return false;
    svgscene::PatternSpec spec;
    spec.width = cellW;
    spec.height = cellH;
    spec.pattern_transform = patternTransform.value_or("");
    // The elements are moved out of the optional, which must not be read for them afterwards.
    spec.elements = std::move(*elements);
    const svgscene::PaintTarget paint = paint_target(*target);
    const std::string id = _nids->ids().next();
    dropPreview();
    return svgscene::apply_pattern(*_master, list, paint, spec, id, {swatch_link(paint)}).ok;
  });
}

// Builds the tile's markup as text without reading the scene, so it needs no loaded drawing and
// changes nothing.
VXMOptString VXMSkiaModel::patternTileMarkup(const VXMOptString& tile, const VXMOptString& color,
                                             const VXMOptString& background, double size) {
  if (!std::isfinite(size) || !(size > 0)) return std::nullopt;
  return vxm_guarded<VXMOptString>(std::nullopt, [&]() -> VXMOptString {
    const std::string name = tile.value_or("dots");
    // An empty name counts as a missing one and gives dots; a name outside the table leaves kind
    // empty and is refused on the next line.
    const std::optional<Kind> kind = name.empty() ? std::optional<Kind>(Kind::Dots) : tile_kind(name);
    // The specification filled in below has no image reference or image size, so an image tile
    // could not be drawn from it.
    if (!kind || *kind == Kind::Image) return std::nullopt;
    svgscene::PatternTileSpec spec;
    spec.kind = int32_t(*kind);
    spec.size = size;
    // An empty colour becomes black too, while masterSetPattern replaces just a missing one.
    spec.color = color && !color->empty() ? *color : std::string("#000000");
    spec.background = background.value_or("");
    const svgscene::PatternTile made = svgscene::pattern_tile_markup(spec);
    if (!made.ok) return std::nullopt;
    std::string out;
    for (const svgscene::TileElement& el : made.elements) {
      out += "<" + el.tag;
      // The name bound in this loop is the attribute's and hides the tile name above.
      for (const auto& [name, value] : el.attributes) out += " " + name + "=\"" + markup_escape(value) + "\"";
      // The short form is used when there is no text to lose; an element with text gets a closing
      // tag even if marked self-closing.
      if (el.self_closing && el.text.empty())
        out += "/>";
      else
        out += ">" + markup_escape(el.text) + "</" + el.tag + ">";
    }
    if (out.empty()) return std::nullopt;
    return out;
  });
}
