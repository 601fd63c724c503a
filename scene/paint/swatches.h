// Fill and stroke colours tied to the drawing's swatch library.
//
// A plain colour stays in the element's own "fill" or "stroke" attribute; the
// link attributes "se:fill-swatch" and "se:stroke-swatch" (read by their
// local names) name the library swatch of that colour. The relinking pass
// gives every coloured element of the document a link and adds a swatch for
// each colour the library lacks (unless the colour is in the tombs), so that
// every colour change leaves library, links and paints consistent; undo
// restores all three together. Inline styles are never read or written here.
//
// Every command runs as one transaction with its label and commits; a commit
// that recorded nothing leaves no undo step. Refusals open no transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scene/paint/paint_server.h"
#include "scene/paint/swatch_library.h"

namespace svgscene {

struct Node;

// The answer of set_color and swatch_autocreate.
struct ColorResult {
  bool ok = false;
  bool changed = false;  // one undo step was added
  int32_t created = 0;   // swatches added by the relinking pass
  int32_t linked = 0;    // links written by the relinking pass
  std::string message;   // "empty selection" when refused
};

// The swatch key of a colour: "#RRGGBB" for "#rgb", "#rrggbb" and
// "rgb(r,g,b)" with three plain integers (each capped at 255); "" for every
// other text (names, "none", url(), "rgba(", percentages, signs, ...).
std::string normalize_hex_color(std::string_view text);
// The text written for a requested colour: "none" for "none" (and "one"),
// texts beginning with "#" unchanged, "#" put before anything else.
std::string normalize_paint_value(std::string_view text);

// The nids a paint command writes: the non-group elements below a selected
// group (depth first, the group itself never), each other selected element,
// except lines and polylines for the fill. Duplicates are kept.
std::vector<uint64_t> paint_targets(const Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target);
// Calls fn with every non-group element reached from el through groups only.
void for_each_painted_leaf(const Node& el, const std::function<void(uint64_t)>& fn);
// Appends the nids of all element descendants (the node excluded), pre-order.
void collect_element_nids(const Node& node, std::vector<uint64_t>& out);
// Adds the guides layer, non-printing elements and everything inside them.
void collect_nonprinting(const Node& node, bool inherited, std::set<uint64_t>& out);

// The relinking pass, inside the caller's transaction: adds created swatches
// and written links to the counters.
void link_swatches(Transaction& tx, SwatchContext& context, int32_t& created, int32_t& linked);

// "Fill Color" / "Stroke Color": writes the paint on every paint target,
// drops the selection's old links of that paint, runs the callback (may be
// empty) in the same transaction, then relinks the whole document. The
// selection becomes the existing selected elements.
ColorResult set_color(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target, const std::string& value,
                      SwatchContext& context, const std::function<void(Transaction&)>& callback);
// Paints the selection with a swatch's colour and links the paints that match
// it; no relinking pass. False when refused (no element, empty id) or when
// nothing changed.
bool swatch_apply(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target, const std::string& id,
                  const std::string& hex);
// "Add Unused Colors": the relinking pass alone.
ColorResult swatch_autocreate(Scene& scene, SwatchContext& context);
// "Update Swatch": every paint linked to the swatch (and every character-style
// run naming it) takes the new colour. Answers the number of links found.
uint32_t swatch_update(Scene& scene, const std::string& id, const std::string& hex);
// The live form of swatch_update inside the caller's (preview) transaction:
// every element of the document (the root element included) linked to the
// swatch takes the colour on that paint; character styles are left alone.
// Answers the number of links found; 0 for an empty id or colour.
uint32_t swatch_update_preview(Transaction& tx, const std::string& id, const std::string& hex);
// "Delete Swatch": removes every link to the swatch; paints stay.
bool swatch_delete_refs(Scene& scene, const std::string& id);
// Users of each swatch: printing elements whose link names it and whose paint
// is no url() reference (an element linked on both paints counts twice).
std::map<std::string, int> swatch_usage(const Scene& scene);

}  // namespace svgscene
