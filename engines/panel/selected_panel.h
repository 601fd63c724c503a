// SVGSelectedPanel: the selection panel record, read from the selection panel
// JSON that the engines produce (the drawing model's panel builder, the PDF
// engine). Reading is lenient: every key is optional, a value of another
// kind counts as absent, and building a record never fails. Plain data; the
// window's view models show it. Each record reads from an nlohmann value or
// from a node of json_doc.h's reader (which fromJSONText uses), to the same
// values.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engines/panel/json_doc.h"
#include "engines/panel/paint_box.h"
#include "engines/values/gradient_payload.h"
#include "scene/paint/panel_parts.h"

struct VXMPanelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const VXMPanelRect&) const = default;
};

// The attributes of a selected element the panels show.
class SVGAttributes {
 public:
  explicit SVGAttributes(const nlohmann::json& json);
  explicit SVGAttributes(const VXMJsonNode& json);

  std::optional<std::string> id;
  std::optional<std::string> stroke;
  std::optional<std::string> fill;
  std::optional<std::string> font_weight;
  std::optional<int64_t> stroke_width;
  std::optional<double> stroke_width_exact;
  std::optional<std::string> transform;
  std::optional<VXMPanelRect> frame_attr;
  std::optional<int64_t> rx, ry, cx, cy, x1, y1, x2, y2;
  std::optional<std::string> font_family;
  std::optional<int64_t> font_size;
  std::optional<std::string> text_anchor;
  std::optional<std::string> style;

  bool operator==(const SVGAttributes&) const = default;
};

struct SVGElement {
  explicit SVGElement(const nlohmann::json& json);
  explicit SVGElement(const VXMJsonNode& json);
  // One element's description text: none when it does not parse or is not
  // an object. A reader of many texts may hand in one document to reuse.
  static std::optional<SVGElement> fromJSONText(const std::string& text, VXMJsonDoc* reuse = nullptr);
  // The element that the record's description text reads to, without the
  // text: none where fromJSONText would give none (a text of it that is
  // not well-formed UTF-8).
  static std::optional<SVGElement> fromRecord(const svgscene::PanelElementRecord& record);
  // fromRecord's answer for a record that differs from the record `before`
  // was read from only in the fields `changed` (panel_parts.h's mask): the
  // fields read again, the others taken from before.
  static std::optional<SVGElement> fromRecordChanges(const SVGElement& before,
                                                     const svgscene::PanelElementRecord& record, uint32_t changed);

  // Compares the attributes by value.
  bool operator==(const SVGElement& other) const;

  std::shared_ptr<SVGAttributes> attributes;
  std::vector<SVGElement> children;
  std::optional<std::string> tag;
  std::optional<std::string> text;
};

// The listed elements of a several-element record. An element handed over
// as a plain record (svgscene::PanelElementRecord) is read from it only when
// it is first asked for, so a record of many elements costs its list of
// records, not their reading; its id and tag are answered from the record
// without reading it. Each element is read once, on whichever thread asks
// first, to the element the record's text reads to; the record is held, so
// what an element reads to never follows later edits of the drawing.
// Copies share the elements; a change through the non-const members reads
// all and copies them first.
class SVGElementList {
 public:
  // One listed element: read already, or its record, read when asked for.
  class Slot {
   public:
    explicit Slot(SVGElement element);
    explicit Slot(std::shared_ptr<const svgscene::PanelElementRecord> record);
    const SVGElement& element() const;
    // Whether it was read (for tests and counters).
    bool read() const;
    const std::string* id() const;
    const std::string* tag() const;
    // The record it was handed, or null.
    const std::shared_ptr<const svgscene::PanelElementRecord>& record() const { return record_; }

   private:
    friend class SVGElementList;
    Slot() = default;  // a list's block of elements read (operator=)
    std::shared_ptr<const svgscene::PanelElementRecord> record_;
    mutable std::once_flag once_;
    mutable std::optional<SVGElement> element_;
    mutable std::atomic<bool> read_{false};
  };

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = SVGElement;
    using difference_type = std::ptrdiff_t;
    using pointer = const SVGElement*;
    using reference = const SVGElement&;
    const_iterator() = default;
    const_iterator(const SVGElementList* list, size_t i) : list_(list), i_(i) {}
    reference operator*() const { return (*list_)[i_]; }
    pointer operator->() const { return &(*list_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    const_iterator operator++(int) { const_iterator t = *this; ++i_; return t; }
    const_iterator& operator--() { --i_; return *this; }
    const_iterator& operator+=(difference_type n) { i_ = size_t(difference_type(i_) + n); return *this; }
    const_iterator operator+(difference_type n) const { const_iterator t = *this; return t += n; }
    difference_type operator-(const const_iterator& o) const { return difference_type(i_) - difference_type(o.i_); }
    reference operator[](difference_type n) const { return (*list_)[size_t(difference_type(i_) + n)]; }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    auto operator<=>(const const_iterator& o) const { return i_ <=> o.i_; }

   private:
    const SVGElementList* list_ = nullptr;
    size_t i_ = 0;
  };

  SVGElementList() = default;
  SVGElementList(std::vector<SVGElement> elements);  // NOLINT: a list reads as the vector it was
  SVGElementList& operator=(std::vector<SVGElement> elements);
  SVGElementList(const SVGElementList&) = default;
  SVGElementList(SVGElementList&&) noexcept = default;
  SVGElementList& operator=(const SVGElementList&) = default;
  SVGElementList& operator=(SVGElementList&&) noexcept = default;
  // A list of many slots marked with releaseApart lets go of them on a
  // thread kept for that (see awaitReleases), so that whoever drops the
  // last panel does not wait for thousands of slots and records to be
  // released; a slot another list shares stays, as ever, until that list
  // lets go of it too.
  ~SVGElementList();
  // Marks the list as one whose slots are mostly its own (a later list
  // keeps few of them), so that their release is worth another thread;
  // the slots a later list still shares would only bounce between the
  // two threads' caches. Called before the list is let go of, by whoever
  // holds it then.
  void releaseApart() const { release_apart_ = true; }
  // Waits until the slots handed to that thread are released, so that the
  // records they held are free again for their writer to reuse (a
  // description of the drawing calls it first).
  static void awaitReleases();
  // The fewest slots a list hands over to be released.
  static constexpr size_t kReleaseApart = 1024;

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  const SVGElement& operator[](size_t i) const { return slots_[i]->element(); }
  const SVGElement& at(size_t i) const { return slots_.at(i)->element(); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, slots_.size()}; }

  // Changes: the element asked for is this list's own from then on.
  SVGElement& operator[](size_t i);
  SVGElement& at(size_t i);
  void push_back(SVGElement element);
  void assign(size_t n, const SVGElement& element);
  void reserve(size_t n) { slots_.reserve(n); }
  void clear() { slots_.clear(); }

  // The element's id and tag without reading it (null when it has none).
  const std::string* idAt(size_t i) const { return slots_[i]->id(); }
  const std::string* tagAt(size_t i) const { return slots_[i]->tag(); }

  // The slots, which the panel decoder hands from one record to the next.
  const std::shared_ptr<const Slot>& slot(size_t i) const { return slots_[i]; }
  void push_slot(std::shared_ptr<const Slot> slot) { slots_.push_back(std::move(slot)); }
  // How many elements were read so far.
  size_t readCount() const;

  // Compares the elements (reading them).
  bool operator==(const SVGElementList& other) const;

 private:
  std::vector<std::shared_ptr<const Slot>> slots_;
  mutable bool release_apart_ = false;
};

enum class VXMPPointEnum : int64_t { ep_straight = 4, ep_curve = 6 };

// The anchor point under path editing.
struct VXMPPoint {
  explicit VXMPPoint(const nlohmann::json& json);
  explicit VXMPPoint(const VXMJsonNode& json);

  std::optional<int64_t> x;
  std::optional<int64_t> y;
  std::optional<VXMPPointEnum> type;

  bool operator==(const VXMPPoint&) const = default;
};

// The preview of a gradient or pattern paint.
struct VXMPaintPreview {
  std::string type;
  std::string id;
  std::optional<VXMGradientPayload> gradient;
  std::string tile = "dots";
  double tileSize = 12.0;
  std::string color = "#808080";
  std::string background = "none";

  bool operator==(const VXMPaintPreview&) const = default;

  // None unless "type" is a text naming a pattern or a gradient kind.
  static std::optional<VXMPaintPreview> fromJSON(const nlohmann::json& json);
};

VXMSwatchGradientStop vxm_swatch_gradient_stop(const nlohmann::json& json);

class SVGSelectedPanel {
 public:
  // From the parsed top-level object (any other value reads as an empty object).
  explicit SVGSelectedPanel(const nlohmann::json& json);
  explicit SVGSelectedPanel(const VXMJsonNode& json);
  // From the selection panel JSON text: none when the text does not parse or
  // its top level is not an object.
  static std::shared_ptr<const SVGSelectedPanel> fromJSONText(const std::string& text);

  bool operator==(const SVGSelectedPanel&) const = default;

  std::optional<std::string> nodeName;
  std::optional<double> blur = 0.0;
  std::optional<std::string> currentLayerName;
  std::optional<std::map<std::string, std::string>> strokeStyles;
  int64_t multiselected = 0;
  std::optional<std::string> currentMode;
  std::optional<double> angle = 0.0;
  std::optional<std::string> tagName;
  std::optional<double> opacity = 100.0;
  bool opacity_mixed = false;
  bool stroke_width_mixed = false;
  bool stroke_miterlimit_mixed = false;
  std::optional<double> stroke_width_multi;
  std::optional<std::string> blend;
  std::optional<bool> knockout;
  std::optional<bool> knockout_group;
  std::optional<std::string> strokeStyle;
  std::optional<std::string> strokeLinecap;
  std::optional<std::string> strokeLinejoin;
  std::optional<double> strokeMiterlimit;
  std::optional<std::string> strokeAlign;
  std::optional<bool> strokeAlignClosed;
  std::optional<bool> nonScalingStroke;
  std::optional<std::string> markerStart;
  std::optional<std::string> markerEnd;
  std::optional<double> markerScale;
  bool markerScaleMixed = false;
  std::optional<bool> markerEligible;
  std::optional<VXMPaintBoxModel> paintbox;
  std::optional<VXMPaintPreview> fill_paint;
  std::optional<VXMPaintPreview> stroke_paint;
  std::optional<SVGElement> svgElement;
  SVGElementList svgMultiElements;
  std::optional<VXMPanelRect> svgMultiElementsFrame;
  std::optional<VXMPanelRect> svgElementFrame;
  bool pathEdit = false;
  bool has_selection = false;
  bool fill_mixed = false;
  bool stroke_mixed = false;
  std::optional<VXMPPoint> ep_point;
  std::optional<std::string> text_content;
  // A selected text's letter spacing, leading and word spacing ("text_tracking",
  // "text_leading", "text_word_spacing"); none when the description has none.
  std::optional<double> text_tracking, text_leading, text_word_spacing;
  std::optional<int64_t> path_x;
  std::optional<int64_t> path_y;

  // Derived values, computed on every read.
  VXMPanelRect elementFrame() const;
  double effectiveStrokeWidth() const;
  std::string fillDisplay() const;
  std::string strokeDisplay() const;
};
