// Filter effects on elements: a Gaussian blur, a drop shadow and a chain of
// image effects (grayscale, sepia, invert, brightness, contrast, saturation,
// blur). Each effect is a "filter" element of its own per element, appended
// to the root element's first defs (made as its first child when missing)
// and referenced from the element's "filter" attribute as "url(#id)". Only
// that attribute ties an element to its filter: filters are found by id (the
// first "filter" element with it in document order), never by the id's
// form, and a filter an operation stops referencing stays in defs.
//
// Each operation checks its input first and refuses through its answer
// (nothing changed, no transaction); otherwise it runs as one transaction,
// "Blur", "Drop Shadow" or "Image Effects", committed, or rolled back when a
// removal found nothing to remove. The list operations find every filter
// through one id table per call and record their many edits in batches, so
// their cost follows the selection and the document once.
//
// Markup written (attributes in this order; numbers as fmt_filter_num):
// - blur: filter id [x y width height "-50%" "-50%" "200%" "200%" when the
//   deviation is above 3] > feGaussianBlur in="SourceGraphic" stdDeviation;
// - drop shadow: filter id x y width height (always) > feDropShadow dx dy
//   stdDeviation flood-color (as given, "#000000" when empty) flood-opacity
//   (the percentage / 100, not clamped);
// - image effects: filter id color-interpolation-filters="sRGB" [region when
//   the blur is above 3] data-vxm-imgfx (the settings as JSON) > brightness
//   and contrast transfers, saturate, grayscale and sepia matrices, invert
//   table, blur, each only when its setting asks for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/node.h"

namespace svgscene {

class Scene;
class Transaction;

struct DropShadowParams {
  double dx = 0;
  double dy = 0;
  double blur = 0;        // standard deviation
  std::string color;      // flood colour, written as given ("#000000" when empty)
  double opacity = 100;   // percent, not clamped
  bool remove = false;
};

struct ImageEffectsParams {
  bool grayscale = false;
  bool sepia = false;
  bool invert = false;
  double brightness = 0;  // -1..1
  double contrast = 0;    // -1..1
  double saturation = 0;  // -1..1
  double blur = 0;        // standard deviation, at least 0
  bool remove = false;
};

struct BlurResult {
  bool ok = false;
  uint64_t filter_nid = 0;     // the filter that now carries the blur, 0 when none
  uint64_t primitive_nid = 0;  // its feGaussianBlur, 0 when none
  bool removed = false;        // the blur was removed, or there was none to remove
  std::string error;           // "element gone / not an element"
};

struct FilterEditResult {
  bool ok = false;
  std::vector<uint64_t> filter_nids;  // the filters this call left in defs, in target order
  std::string error;                  // "empty selection", "not enough filter ids"
};

// Gives the element a Gaussian blur of deviation std_dev, changing the
// feGaussianBlur of the filter it already uses (whatever kind) or making a
// blur filter with filter_id; a deviation of 0 or less removes the filter it
// uses, whatever it holds.
BlurResult set_blur(Scene& scene, uint64_t nid, const std::string& filter_id, double std_dev);
// The i-th element of the nids that name elements gets a drop-shadow filter
// with the i-th id (an existing filter with that id is replaced). With
// remove, every target's referenced filter and its "filter" attribute go.
FilterEditResult set_drop_shadow(Scene& scene, const std::vector<uint64_t>& nids, const DropShadowParams& params,
                             const std::vector<std::string>& filter_ids);
// The same for image effects; neutral settings (or remove) remove each
// target's filter with its id, and its "filter" attribute when it names it.
FilterEditResult set_image_effects(Scene& scene, const std::vector<uint64_t>& nids, const ImageEffectsParams& params,
                               const std::vector<std::string>& filter_ids);

// The settings after clamping: brightness, contrast and saturation to -1..1
// (not a number: 1), blur at least 0 (not a number: 0).
ImageEffectsParams normalized_image_effects(const ImageEffectsParams& params);
// The data-vxm-imgfx text of settings as given: one JSON object without
// blanks, keys grayscale, sepia, invert, brightness, contrast, saturation,
// blur in this order.
std::string image_effects_text(const ImageEffectsParams& params);

// The id of a filter reference: after the first "#" up to the next ")" (or
// the end); "" without "#". "url(#a_blur)" gives "a_blur".
std::string filter_ref_id(std::string_view value);
// The same, as a view into the value.
std::string_view filter_ref_view(std::string_view value);
// The first "filter" element (local name) in document order whose id is
// exactly the text; 0 when none or when the id is empty.
uint64_t find_filter_by_id(const Scene& scene, std::string_view id);
// The first element child with that local name; 0 when none.
uint64_t find_child_by_name(const Node& node, std::string_view local);
// Numbers in filter markup: "0" when not finite; a whole number below 1e15
// in magnitude as "%.0f"; anything else "%.8g" (1/3 gives "0.33333333").
std::string fmt_filter_num(double v);
// ("x", "-50%"), ("y", "-50%"), ("width", "200%"), ("height", "200%").
std::vector<std::pair<std::string, std::string>> filter_region_attrs();
// A feComponentTransfer holding feFuncR, feFuncG and feFuncB, each an empty
// element with the attributes.
Node build_component_transfer(const std::vector<std::pair<std::string, std::string>>& attrs);

// The filter elements of a document by id while a command plans its edits:
// answers what a walk of the document would answer after each planned
// removal and each new filter planned at the end of defs, from one walk.
// Removing a filter also takes every filter and every element inside it
// out of the plan (an element inside a removed filter is gone).
class FilterPlan {
 public:
  // New filters go to the end of the root element's first defs (made as the
  // root's first child when there is none and a new filter remains). Without
  // count_references the walk reads only filter elements' attributes, and
  // references() answers only the changes the caller made.
  explicit FilterPlan(const Scene& scene, bool count_references = true);
  // The same, also putting the nids in document order in the same walk, as
  // sort_in_document_order does (nids the walk does not meet last, in their
  // order): for a caller that needs both.
  FilterPlan(const Scene& scene, bool count_references, std::vector<uint64_t>& order);
  ~FilterPlan();
  FilterPlan(const FilterPlan&) = delete;
  FilterPlan& operator=(const FilterPlan&) = delete;

  // The first filter with the id as the plan stands: a handle, or -1.
  int32_t find(std::string_view id);
  // The filter's element: the live node, or the planned one.
  const Node* element(int32_t handle) const;
  // Its nid; 0 for a planned filter.
  uint64_t nid(int32_t handle) const;
  // The handle of the document's filter with that nid, or -1.
  int32_t handle_of(uint64_t nid) const;
  // Still there as the plan stands.
  bool alive(int32_t handle) const;
  void remove(int32_t handle);
  // A new filter (its "id" among its attributes) at the end of defs. With
  // listed false, find() never answers it: for a caller that asks for none
  // of its new filters' ids again, which saves listing thousands of them.
  int32_t add(Node filter, bool listed = true);
  // Room for that many more add() calls (with that listed) without growing.
  void reserve(size_t more_filters, bool listed = true);
  // Whether the node lies inside a filter the plan removes (so it is gone).
  bool removed_with_filter(uint64_t nid) const;
  // How many elements name the id in their "filter" attribute (counted in
  // the plan's walk), and a change of that count the caller made.
  int64_t references(std::string_view id) const;
  void add_references(std::string_view id, int64_t delta);

  // The same through the id's key in the plan's table, for a caller that
  // asks about one id many times: -1 when the plan has no entry for the id
  // (no filter carries it and no reference to it was counted or changed).
  // A key stays valid for the plan's life.
  int32_t key_of(std::string_view id) const;
  int32_t find_by_key(int32_t key);
  int64_t references_by_key(int32_t key) const;
  void add_references_by_key(int32_t key, int64_t delta);

  // Carries the plan out: the removed filters go (one pass per child list),
  // then the new ones are appended to defs in the order added (one pass).
  void apply(Transaction& tx);
  // After apply: the nid of a new filter, 0 when it was removed again.
  uint64_t inserted_nid(int32_t handle) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace svgscene
