// The scene side of scripting: the state of one script run (`RunCtx`) and the
// members of the scene object scripts address (`ScriptDom`), in plain C++ so
// that the script engine's binding only converts values.
//
// Elements are addressed by handles: 0 is no element, 1 .. 2^30-1 the scene
// node with that nid, 2^30 + i the run's detached record i (records start at
// 1). A record becomes "materialised" once it, or a record holding it, is
// inserted into the scene; from then on its handle means that scene node.
//
// Contract of every member: a handle that denotes no element makes an editing
// member do nothing and a query answer its empty result (0, nullopt, "", an
// empty list, the identity matrix). Nothing throws. Every scene edit goes
// through the run's open transaction (none: the edit is not made), so a run
// is one undo step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/geometry/geom.h"

namespace svgscene {

class Scene;
class Transaction;
struct Node;
struct TextFont;
struct TextMeasure;
struct GradientSpec;

inline constexpr uint64_t kRecordHandleBase = uint64_t(1) << 30;
// A run refuses to hold more detached records than this (create and clone
// answer 0), so a runaway script cannot grow them without bound.
inline constexpr size_t kMaxDetachedRecords = 1000000;

// An element a script created or cloned, not (yet) in the scene.
struct DetachedElement {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  uint64_t parent = 0;             // the record it was appended to, 0 when none
  std::vector<uint64_t> children;  // handles of the records appended to it
  uint64_t nid = 0;                // set once inserted into the scene
};

// Measures a string in a font: advance and the font's ascent (negative) and descent.
using ScriptTextMeasure = std::function<TextMeasure(std::string_view, const TextFont&)>;

// The state of one run, shared by every member the run calls.
struct RunCtx {
  RunCtx(Scene& scene, std::vector<uint64_t> selection, std::string_view current_layer);

  Scene& scene;
  Transaction* tx = nullptr;             // the run's open transaction, when there is one
  std::vector<DetachedElement> records;  // slot 0 is an empty placeholder
  // Fresh ids, from an allocator made on first use (it reads every id of the
  // scene, which a run that only measures never needs).
  IdAllocator& ids() {
    if (!ids_) ids_ = std::make_unique<IdAllocator>(scene);
    return *ids_;
  }
  std::function<void(const std::string&)> log;
  uint64_t root_nid = 0;                 // the svg root element, 0 when none
  uint64_t layer_nid = 0;                // the current layer, 0 when the scene has none
  std::vector<uint64_t> selection;
  // Text measurer for bounding boxes; empty: the shared text engine (when usable).
  ScriptTextMeasure measure;

 private:
  std::unique_ptr<IdAllocator> ids_;
};

// One styled run of an element's text.
struct ScriptTextRun {
  std::string text, style, fill;
  constexpr bool operator==(const ScriptTextRun&) const = default;
};

// A box as scripts see it.
struct ScriptBBox {
  double x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const ScriptBBox&) const = default;
};

// The handle of a script number: NaN, negatives and values without a numeric
// reading give 0, fractions are dropped, values past the range saturate.
uint64_t handle_from_number(double v);

// "&", "<" and ">" escaped; every other byte copied.
std::string xml_escape_text(std::string_view text);

// P: the value of a property by name on an element: its attribute (by local
// name) when set and not empty, else the first qualifying declaration of the
// style text ("name" preceded by nothing or ";" and followed by ":", spaces
// and tabs skipped), its value trimmed; "" when none.
std::string style_property(const Node& el, std::string_view style, std::string_view name);

// One installed font as scripts list it.
struct ScriptFont {
  std::string name, family, style;
  bool operator==(const ScriptFont&) const = default;
};

// One variation axis of a font.
struct ScriptFontAxis {
  std::string tag;
  double min = 0, def = 0, max = 0;
  bool hidden = false;
  bool operator==(const ScriptFontAxis&) const = default;
};

// The installed fonts (PostScript name, family, style; "Regular" for a face
// without a style name), names or families that are empty or begin with "."
// left out, sorted by family and then name in byte order. Built on first use
// and kept for the process.
const std::vector<ScriptFont>& script_font_list();

// The variation axes (four-character tags only) of the face the shared text
// engine resolves the family to at weight 400, upright; empty for an empty
// family, an unusable text engine or a face without axes.
std::vector<ScriptFontAxis> script_font_axes(const std::string& family);

// The bounding box of one node of the scene, in its own coordinates (no
// transform anywhere), measuring text with the shared text engine: x, y,
// width, height; all 0 when the box is empty or no node has the nid.
ScriptBBox element_bbox(Scene& scene, uint64_t nid);

// The region of rasterAverage: "rect" (x, y, width, height in document
// coordinates) when given, else the outline of "node" (its box when it has
// no outline); nonzero or even-odd; sample steps per axis.
struct ScriptRasterRegion {
  std::optional<std::array<double, 4>> rect;
  uint64_t node = 0;
  bool even_odd = false;
  int32_t samples = 32;
};

class ScriptDom {
 public:
  explicit ScriptDom(RunCtx& ctx) : ctx_(ctx) {}

  uint64_t get_element_by_id(std::string_view id) const;
  uint64_t create(std::string_view tag);
  std::string next_id() { return ctx_.ids().next(); }
  uint64_t current_layer() const;
  std::vector<uint64_t> selection() const;

  // The id of a gradient definition equal to the one asked for (an existing one, or a
  // new one with a fresh id); none with fewer than two stops or on failure.
  std::optional<std::string> gradient_def(const GradientSpec& spec);

  std::optional<std::string> get_attr(uint64_t el, std::string_view name) const;
  void set_attr(uint64_t el, std::string_view name, std::string_view value);
  void remove_attr(uint64_t el, std::string_view name);

  void append(uint64_t parent, uint64_t child) { insert_at(parent, child, -1); }
  void insert_before(uint64_t parent, uint64_t child, uint64_t reference);
  void remove(uint64_t el);
  uint64_t clone(uint64_t el, bool deep);

  uint64_t parent(uint64_t el) const;
  uint64_t first_child(uint64_t el) const;
  uint64_t next_sibling(uint64_t el) const { return sibling(el, +1); }
  uint64_t prev_sibling(uint64_t el) const { return sibling(el, -1); }
  std::string tag(uint64_t el) const;
  std::vector<uint64_t> children(uint64_t el) const;
  std::vector<uint64_t> descendants(uint64_t el, std::string_view filter) const;

  std::string get_text(uint64_t el) const;
  void set_text(uint64_t el, std::string_view text);
  std::vector<ScriptTextRun> text_runs(uint64_t el) const;
  void set_text_runs(uint64_t el, const std::vector<ScriptTextRun>& runs);

  // All 0 for an empty box.
  ScriptBBox bbox(uint64_t el) const;
  // The whole scene as SVG text; "" when that text is not valid UTF-8.
  std::string serialize() const;
  // The world transform; identity for no element or an unmaterialised record.
  Mat3 matrix(uint64_t el) const;

  // Sampling of image elements in the scene. Only an href that is a "data:"
  // URI is decoded: a run has no document folder to resolve a relative path
  // in, and never reads an absolute path or a file: URL. None for anything
  // else, an element that is not an image, or no decodable picture.
  // Width and height in pixels.
  std::optional<std::array<double, 2>> raster_size(uint64_t el) const;
  // Red, green, blue (0-255) and alpha (0-1) of the pixel at (floor x, floor y).
  std::optional<std::array<double, 4>> raster_pixel(uint64_t el, double x, double y) const;
  // Document to pixels (a-f), then pixels to document (a-f).
  std::optional<std::array<double, 12>> raster_matrix(uint64_t el) const;
  // The alpha-weighted mean colour and mean alpha of the region's samples.
  std::optional<std::array<double, 4>> raster_average(uint64_t el, const ScriptRasterRegion& region) const;

 private:
  struct Ref {
    Node* node = nullptr;           // a scene node (a nid or a materialised record)
    DetachedElement* rec = nullptr; // an unmaterialised record
    size_t slot = 0;                // the record's slot, 0 for a nid
    explicit operator bool() const { return node || rec; }
  };
  Ref resolve(uint64_t handle) const;
  // The image element a handle denotes, when its picture is a data: URI.
  const Node* sampled_image(uint64_t handle) const;
  uint64_t node_nid(const Ref& r) const;
  void insert_at(uint64_t parent, uint64_t child, long long index);
  void insert_into_record(size_t parent_slot, uint64_t child, long long index);
  uint64_t materialise(size_t slot, uint64_t parent_nid, size_t raw_pos);
  uint64_t sibling(uint64_t el, int step) const;
  uint64_t new_record(std::string tag);
  void add_box(uint64_t el, Rect& box) const;
  bool text_box(const Node& el, const std::string& text, Rect& out) const;

  RunCtx& ctx_;
};

}  // namespace svgscene
