// The Layers palette's reading of a drawing's SVG text: the object rows of
// each layer (groups as trees, area-text frames with their texts, hiding and
// locking, inherited from enclosing groups) and the thumbnail texts of layers
// and rows; and the walks of those row trees. Plain C++, pure, type-level: VXMLayersVM (layers_vm.h) inherits
// these, so they are called VXMLayersVM::parse and so on.
//
// The text is read as the scene's lossless reader reads it (attribute order
// and each element's source text kept) and never written back: the palette
// changes the drawing only through the editor engine. An element's markup is
// its source text, which is what the scene's writer gives back. The parse
// never holds the drawing's tree: it takes the elements' extents and nesting
// from the reader's outline (outline_svg, scene/core/reader.h) and reads each element it
// lists from its start tag alone.
//
// Thumbnail texts are standalone SVG documents:
//   <svg xmlns=".." xmlns:xlink=".." xmlns:se=".." viewBox="VB">DEFS CONTENT</svg>
// No row holds its text: a row's VXMLayerThumb names the pieces of the parsed
// text it is made of, and thumbnailText puts them together when the
// thumbnail is drawn. The definitions (every <defs> child of the root) are the
// same for every thumbnail of a parse, so thumbnailText leaves them out and
// the parse keeps one copy (VXMParsedLayers::defs); withDefinitions puts them
// back where they belong.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engines/values/layer_rows.h"

namespace svgscene {
struct Node;
}

// The definitions of one parse, shared by all its thumbnails, with the hash
// of their text (a thumbnail cache keys on it without reading the text).
struct VXMThumbDefs {
  std::string text;
  size_t hash = 0;
  explicit VXMThumbDefs(std::string t);
};

// The result of one parse.
struct VXMParsedLayers {
  // The object rows of each layer, top-most first.
  std::map<std::string, std::vector<VXMLayerObject>> objects;
  // The thumbnail of each layer (its text without the definitions); empty for
  // a layer without content.
  std::map<std::string, VXMLayerThumb> layer_thumbs;
  // The text the thumbnails are pieces of (the parsed text); null when the
  // text had no root element.
  std::shared_ptr<const VXMLayersText> source;
  // The definitions every thumbnail text of this parse leaves out; null when
  // the drawing has none.
  std::shared_ptr<const VXMThumbDefs> defs;
};

using VXMLayerBounds = std::map<std::string, std::vector<double>>;
using VXMMeshPreviews = std::map<std::string, std::string>;

// What one parse knows while it builds rows.
struct VXMLayersParseContext {
  std::set<std::string, std::less<>> area_text_ids;  // text elements listed through their frames
  // frame id -> where the text element's markup lies in the source text
  std::map<std::string, std::pair<size_t, size_t>, std::less<>> area_text;
  std::shared_ptr<const VXMLayersText> source;  // the parsed text and the document's view box
  const VXMLayerBounds* bounds = nullptr;
  const VXMMeshPreviews* previews = nullptr;
};

struct VXMLayersParsing {
  // ---- fixed texts -------------------------------------------------------
  static constexpr std::string_view kGuidesLayerId = "vxm_guides_layer";
  static constexpr std::string_view kAreaTextAttr = "data-vxm-area-text";
  static constexpr std::string_view kAreaShapeAttr = "data-vxm-area-shape";
  static constexpr std::string_view kAreaTextLabel = "Area Text";
  // The namespace a prefix declared by declareMissingPrefixes is bound to
  // (followed by the prefix). Never fetched.
  static constexpr std::string_view kOwnNamespaceBase = "http://ns.vexmira.app/ns/";

  // ---- text utilities -----------------------------------------------------
  // Every data URI whose text up to the next quote (or the end) holds
  // "base64," cut down to "data:," (case-sensitive "data:"; the closing quote
  // stays). The very same text, moved back, when nothing was cut; otherwise
  // invalid UTF-8 in the result is replaced.
  static std::string stripDataPayloads(std::string text);
  // The text with an xmlns declaration, right after its first "<svg", for
  // every namespace prefix it uses (a name after a blank or "<", followed by
  // a colon) but declares nowhere, in ascending byte order, each bound to
  // kOwnNamespaceBase + prefix. "xml" never counts. Unchanged when nothing is
  // missing or there is no "<svg".
  static std::string declareMissingPrefixes(const std::string& text);
  // Whether the element hides itself: "display" none, "visibility" hidden or
  // collapse (trimmed, any case), or such a declaration in "style". The three
  // attributes are read by their exact names.
  static bool elementIsHidden(const svgscene::Node& element);
  // Whether the element carries a lock: an attribute of local name "locked"
  // ("1" or "true"), or "data-vxm-locked" / "data-locked" ("true" only);
  // names and values compared trimmed and in any case.
  static bool elementIsLocked(const svgscene::Node& element);
  // The element's markup with its own hiding taken off: "display" and
  // "visibility" removed, their declarations dropped from "style" (the others
  // kept as written, the rebuilt style placed last; none left, no style).
  // Descendants keep their own hiding.
  static std::string shownElementXML(const svgscene::Node& element);

  // ---- the parse ----------------------------------------------------------
  // The rows and thumbnails of the text (already passed through
  // stripDataPayloads). Never fails: text without a root element (also after
  // declareMissingPrefixes) gives the empty result.
  // The rows keep the text (VXMParsedLayers::source).
  static VXMParsedLayers parse(std::string text, const VXMLayerBounds& bounds, const VXMMeshPreviews& previews);
  // A row's or layer's standalone thumbnail text without the definitions
  // (the format above); empty for an empty thumbnail or pieces that do not
  // lie in its source text.
  static std::string thumbnailText(const VXMLayerThumb& thumb);
  // The text of the group's first child of local name "title", its
  // character references decoded (the layer's name as the drawing model
  // reads it); none without such a child.
  static std::optional<std::string> layerTitle(const svgscene::Node& group);
  // The mesh previews of the element and of its descendants with ids, in
  // document order; empty without previews.
  static std::string previewOverlays(const svgscene::Node& element, const VXMMeshPreviews& previews);
  // A standalone thumbnail text (the format above).
  static std::string thumbnailSVG(std::string_view content, std::string_view viewBox, std::string_view defs);
  // A thumbnail text kept without its definitions, with them put back.
  static std::string withDefinitions(std::string_view thumb, std::string_view defs);
  // The element's bounds padded by 8 % of their larger side as a view box
  // text ("2.0 12.0 116.0 66.0"); none without four numbers of positive size.
  static std::optional<std::string> paddedViewBox(const std::string& id, const VXMLayerBounds& bounds);
  // The same box as numbers (x, y, width, height), and the text of such a box.
  static std::optional<std::array<double, 4>> paddedBox(const std::string& id, const VXMLayerBounds& bounds);
  static std::string viewBoxText(const std::array<double, 4>& box);
  // The value of the first attribute, in the element's order, whose local
  // name is one of `localNames` and whose value is not empty.
  static std::optional<std::string> firstAttributeValue(const std::vector<std::string_view>& localNames,
                                                        const svgscene::Node& element);
  // The shortest decimal that reads back as the number, with ".0" after a
  // whole number.
  static std::string viewBoxNumber(double value);

  // ---- row trees ----------------------------------------------------------
  // The ids of the groups that lead down to the object, outermost first
  // (empty for a row of `rows` itself); none when the tree does not hold it.
  static std::optional<std::vector<std::string>> ancestorIds(const std::string& id,
                                                             const std::vector<VXMLayerObject>& rows);
  // The ids of the first row list (depth first) that holds both ids.
  static std::optional<std::vector<std::string>> siblingIds(const std::string& a, const std::string& b,
                                                            const std::vector<VXMLayerObject>& rows);
  // The immediate visibility update of a row and of the inherited flags
  // below it; answers whether the id was found.
  static bool markVisibility(std::vector<VXMLayerObject>& rows, const std::string& id, bool visible, bool parentHidden);
  static void markParentHidden(std::vector<VXMLayerObject>& rows, bool value);
};
