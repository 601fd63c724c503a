// The one description of the selection from which every panel redraws: a
// JSON object on one line, without white space, whose members the panels
// look up by name.
//
// Shapes: {"has_selection":false,"multiselected":0} when no id names an
// element; the single-element object (tagName, opacity, angle, blur, blend,
// knockout, stroke settings, paints, the element's description and world
// frame, its text); or the several-element object, in which a member holding
// a common value is left out (or reads "mixed") where the elements differ.
// Values are read from each element's own attributes and style only; nothing
// is inherited. Numbers are written with fmt_panel_num, strings with
// json_quote, so the text always parses as JSON.
//
// Reads only: no transaction, no change. Lookups of referenced ids, frames
// and world transforms go through the scene's index and one id table per
// call, so the cost follows the selection, not the document.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"
#include "scene/paint/panel_parts.h"

namespace svgscene {

class Scene;

// What a description of several elements learnt about each element, kept
// between calls so that elements which did not change are not measured and
// written again. An entry is used only while its element still has the same
// name, tag and attributes (names and values, in order) and its parent the
// same world transform, which is everything such an entry was read from, so
// the text is the same as without it. That is proven in O(1) while the
// element's change stamp and the scene's stamp epoch are those of the last
// proof (Scene::stamp_epoch), else by comparing the attributes and the
// parent's transform, which also catches a change made outside transactions
// through any non-const way into the tree; only a write through a node
// pointer kept from before the last description, with no way into the tree
// taken since, goes unseen. While the epoch holds, the comparison looks
// only at the attributes the scene noted as written since the last proof.
// Text elements, whose box depends on their content,
// are never kept. Entries not used by the last few calls are dropped, so it
// holds about one selection's worth.
class PanelDescriptionCache {
 public:
  PanelDescriptionCache();
  ~PanelDescriptionCache();
  PanelDescriptionCache(const PanelDescriptionCache&) = delete;
  PanelDescriptionCache& operator=(const PanelDescriptionCache&) = delete;

  void clear();
  size_t size() const;
  // Elements of the last call that were read again rather than taken from the cache.
  size_t last_misses() const;
  // Elements of the last call that the cache held but had to prove
  // unchanged by comparing (their stamp or the scene's epoch had moved).
  size_t last_compared() const;
  // Of those, the elements compared only in the attributes the scene noted
  // as written to them since (Scene::attr_notes_from).
  size_t last_noted() const;

  struct Impl;

 private:
  friend std::string selected_panel_json(const Scene&, const std::vector<uint64_t>&, bool, PanelDescriptionCache*);
  friend PanelDescriptionParts selected_panel_parts(const Scene&, const std::vector<uint64_t>&, bool,
                                                    PanelDescriptionCache*);
  std::unique_ptr<Impl> impl_;
};

// The description of the elements that the nids name (other nids are
// dropped; a nid given twice describes its element twice). With a cache,
// the same text, reusing what the cache holds of unchanged elements.
std::string selected_panel_json(const Scene& scene, const std::vector<uint64_t>& nids, bool path_edit,
                                PanelDescriptionCache* cache = nullptr);

// The same description in pieces (panel_parts.h): parts.joined() is
// selected_panel_json's text. With a cache, an unchanged element's piece is
// the one the cache handed out before.
PanelDescriptionParts selected_panel_parts(const Scene& scene, const std::vector<uint64_t>& nids, bool path_edit,
                                           PanelDescriptionCache* cache = nullptr);

// Appends the description of the gradient or pattern that the element's fill
// or stroke ("fill" / "stroke", style first) references below root; false,
// with nothing written, when the paint is no such reference.
bool describe_paint(std::string& out, const Node& root, const Node& element, std::string_view name);
// Appends {"tag":..,"attributes":{..}} with the element's listed attributes
// and the box of its own geometry.
void describe_element(std::string& out, const Node& element);
// The element's box in root coordinates: the measured text box, an area
// text's frame, or its geometry grown by its stroke; empty when it has none.
Rect element_world_frame(const Scene& scene, const Node& element);
// Appends {"x":..,"y":..,"width":..,"height":..} (0 × 0 for an empty box).
void write_frame(std::string& out, const Rect& box);

// The attribute values that a text element's runs carry, " mixed" where they
// differ (the text editor's character summary).
std::map<std::string, std::string> text_attr_summary(const Node& text);

}  // namespace svgscene
