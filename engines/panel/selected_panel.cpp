#include "engines/panel/selected_panel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "engines/panel/json_doc.h"
#include "platform/core/serial_queue.h"

using nlohmann::json;

namespace {

// ---- the two document kinds ---------------------------------------------------------
//
// Every reader below is a template over the JSON value type: nlohmann::json
// (a parsed DOM) or VXMJsonNode (json_doc.h, which fromJSONText reads
// first). These overloads are the only places where the two differ.

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
const VXMJsonNode* member(const VXMJsonNode& object, const char* key) { return object.member(key); }

double as_double(const json& v) { return v.get<double>(); }
double as_double(const VXMJsonNode& v) { return v.as_double(); }
int64_t as_int64(const json& v) { return v.get<int64_t>(); }
int64_t as_int64(const VXMJsonNode& v) { return v.as_int64(); }
uint64_t as_uint64(const json& v) { return v.get<uint64_t>(); }
uint64_t as_uint64(const VXMJsonNode& v) { return v.unsigned_integer; }
bool as_bool(const json& v) { return v.get<bool>(); }
bool as_bool(const VXMJsonNode& v) { return v.boolean; }
const std::string& as_text(const json& v) { return v.get_ref<const std::string&>(); }
std::string_view as_text(const VXMJsonNode& v) { return v.text; }

size_t element_count(const json& array) { return array.size(); }
size_t element_count(const VXMJsonNode& array) { return array.size; }

template <typename F>
bool all_elements(const json& array, F f) {
  for (const json& e : array)
    if (!f(e)) return false;
  return true;
}
template <typename F>
bool all_elements(const VXMJsonNode& array, F f) {
  for (const VXMJsonNode* e = array.first; e; e = e->next)
    if (!f(*e)) return false;
  return true;
}

// Each member once (a repeated key by its last value, as nlohmann keeps
// it), until f answers false.
template <typename F>
bool all_members(const json& object, F f) {
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!f(it.key(), *it)) return false;
  return true;
}
template <typename F>
bool all_members(const VXMJsonNode& object, F f) {
  for (const VXMJsonNode* m = object.first; m; m = m->next)
    if (m->last_of_its_key() && !f(m->key, *m)) return false;
  return true;
}

// ---- value readers --------------------------------------------------------------------

// The whole text as a C-locale decimal floating-point literal, as strtod reads it.
std::optional<double> numeric_text(std::string_view view) {
  if (view.empty() || std::isspace(static_cast<unsigned char>(view.front()))) return std::nullopt;
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const std::string text(view);
  char* end = nullptr;
  const double v = strtod_l(text.c_str(), &end, c_locale);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// A number (an integer taken as a float) or a numeric text; no range check.
template <typename J>
std::optional<double> number_value(const J* v) {
  if (!v) return std::nullopt;
  if (v->is_number()) return as_double(*v);
  if (v->is_string()) return numeric_text(as_text(*v));
  return std::nullopt;
}

// As number_value, finite only.
template <typename J>
std::optional<double> object_number_value(const J* v) {
  std::optional<double> d = number_value(v);
  if (d && !std::isfinite(*d)) return std::nullopt;
  return d;
}

template <typename J>
int64_t int_value_rounded(const J& object, const char* key) {
  std::optional<double> d = number_value(member(object, key));
  if (!d || !std::isfinite(*d)) return 0;
  return std::llround(std::clamp(*d, -1e9, 1e9));
}

template <typename J>
std::optional<double> clamped_double_value(const J& object, const char* key) {
  const J* v = member(object, key);
  std::optional<double> d;
  if (v && v->is_string())
    d = numeric_text(as_text(*v));
  else if (v && v->is_number())
    d = as_double(*v);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return std::clamp(*d, -1e9, 1e9);
}

template <typename J>
std::optional<std::string> text_of(const J& object, const char* key) {
  const J* v = member(object, key);
  if (v && v->is_string()) return std::string(as_text(*v));
  return std::nullopt;
}

template <typename J>
std::optional<bool> boolean(const J& object, const char* key) {
  const J* v = member(object, key);
  if (v && v->is_boolean()) return as_bool(*v);
  return std::nullopt;
}

// A JSON number without a fractional part that fits 64 bits.
template <typename J>
std::optional<int64_t> whole_number(const J& object, const char* key) {
  const J* v = member(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_unsigned()) {
    const uint64_t u = as_uint64(*v);
    if (u > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(u);
  }
  if (v->is_number_integer()) return as_int64(*v);
  const double d = as_double(*v);
  if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
  return int64_t(d);
}

template <typename J>
std::optional<double> number(const J& object, const char* key) {
  const J* v = member(object, key);
  if (v && v->is_number()) return as_double(*v);
  return std::nullopt;
}

template <typename J>
VXMPanelRect rect_of(const J& object) {
  return {number_value(member(object, "x")).value_or(0), number_value(member(object, "y")).value_or(0),
          number_value(member(object, "width")).value_or(0), number_value(member(object, "height")).value_or(0)};
}

template <typename J>
std::optional<VXMPanelRect> frame(const J& object, const char* key) {
  const J* v = member(object, key);
  if (!v || !v->is_object()) return std::nullopt;
  return rect_of(*v);
}

template <typename J>
std::vector<SVGElement> elements(const J* v) {
  std::vector<SVGElement> out;
  if (!v || !v->is_array()) return out;
  if (!all_elements(*v, [](const J& e) { return e.is_object(); })) return {};
  out.reserve(element_count(*v));
  all_elements(*v, [&](const J& e) {
    out.emplace_back(e);
    return true;
  });
  return out;
}

// ---- the records ------------------------------------------------------------------------

// Bits of the fields read_attributes reads: one for each key a record
// lists its attributes under (the field or fields read from it), and the
// box.
constexpr uint32_t field_of(std::string_view key) {
  for (size_t k = 0; k < svgscene::kPanelRecordKeys.size(); ++k)
    if (svgscene::kPanelRecordKeys[k] == key) return uint32_t(1) << k;
  throw "not a record key";
}
struct Field {
  static constexpr uint32_t id = field_of("id"), fill = field_of("fill"), stroke = field_of("stroke"),
                            transform = field_of("transform"), style = field_of("style"),
                            text_anchor = field_of("text_anchor"), font_family = field_of("font-family"),
                            font_weight = field_of("font-weight"), font_size = field_of("font-size"),
                            stroke_width = field_of("stroke-width"), rx = field_of("rx"), ry = field_of("ry"),
                            cx = field_of("cx"), cy = field_of("cy"), x1 = field_of("x1"), y1 = field_of("y1"),
                            x2 = field_of("x2"), y2 = field_of("y2");
};

// The fields in `fields` of the attributes read from j; every field when
// all are asked for. Each field is read from its own key alone (the frame
// from the box, or without one from "x", "y", "width" and "height", which
// no record lists), so fields read from a record's changed keys over those
// read from its base record give what reading the whole record gives.
template <typename J>
void read_attributes(SVGAttributes& a, const J& j, uint32_t fields = svgscene::kPanelRecordFields) {
  const auto wants = [&](uint32_t field) { return (fields & field) != 0; };
  if (wants(Field::id)) a.id = text_of(j, "id");
  if (wants(Field::stroke)) a.stroke = text_of(j, "stroke");
  if (wants(Field::fill)) a.fill = text_of(j, "fill");
  if (wants(Field::font_weight)) a.font_weight = text_of(j, "font-weight");
  if (wants(Field::stroke_width)) {
    a.stroke_width = int_value_rounded(j, "stroke-width");
    a.stroke_width_exact = clamped_double_value(j, "stroke-width");
  }
  if (wants(Field::transform)) a.transform = text_of(j, "transform");
  if (fields & svgscene::kPanelRecordBox) {
    a.frame_attr.reset();
    if (const J* box = member(j, "boundingBox"); box && box->is_object()) {
      a.frame_attr = rect_of(*box);
    } else {
      std::optional<double> x = number_value(member(j, "x")), y = number_value(member(j, "y")),
                            w = number_value(member(j, "width")), h = number_value(member(j, "height"));
      if (x && y && w && h) a.frame_attr = VXMPanelRect{*x, *y, *w, *h};
    }
  }
  if (wants(Field::rx)) a.rx = int_value_rounded(j, "rx");
  if (wants(Field::ry)) a.ry = int_value_rounded(j, "ry");
  if (wants(Field::cx)) a.cx = int_value_rounded(j, "cx");
  if (wants(Field::cy)) a.cy = int_value_rounded(j, "cy");
  if (wants(Field::x1)) a.x1 = int_value_rounded(j, "x1");
  if (wants(Field::y1)) a.y1 = int_value_rounded(j, "y1");
  if (wants(Field::x2)) a.x2 = int_value_rounded(j, "x2");
  if (wants(Field::y2)) a.y2 = int_value_rounded(j, "y2");
  if (wants(Field::font_family)) a.font_family = text_of(j, "font-family");
  if (wants(Field::font_size)) a.font_size = int_value_rounded(j, "font-size");
  if (wants(Field::text_anchor)) a.text_anchor = text_of(j, "text_anchor");
  if (wants(Field::style)) a.style = text_of(j, "style");
}

template <typename J>
void read_element(SVGElement& e, const J& j) {
  if (const J* a = member(j, "attributes"); a && a->is_object()) e.attributes = std::make_shared<SVGAttributes>(*a);
  e.children = elements(member(j, "children"));
  e.tag = text_of(j, "tag");
  e.text = text_of(j, "text");
}

template <typename J>
void read_point(VXMPPoint& p, const J& j) {
  p.x = int_value_rounded(j, "x");
  p.y = int_value_rounded(j, "y");
  const int64_t raw = int_value_rounded(j, "type");
  if (raw == 4) p.type = VXMPPointEnum::ep_straight;
  if (raw == 6) p.type = VXMPPointEnum::ep_curve;
}

template <typename J>
VXMSwatchGradientStop read_stop(const J& j) {
  VXMSwatchGradientStop stop;
  stop.offset = object_number_value(member(j, "offset")).value_or(0);
  stop.color = text_of(j, "color").value_or("#000000");
  stop.opacity = object_number_value(member(j, "opacity"));
  return stop;
}

template <typename J>
std::optional<VXMPaintPreview> read_preview(const J& j) {
  std::optional<std::string> type = text_of(j, "type");
  if (!type) return std::nullopt;
  VXMPaintPreview p;
  p.type = *type;
  p.id = text_of(j, "id").value_or("");
  if (*type == "pattern") {
    p.tile = text_of(j, "tile").value_or("dots");
    p.tileSize = object_number_value(member(j, "tileSize")).value_or(12.0);
    p.color = text_of(j, "color").value_or("#808080");
    p.background = text_of(j, "background").value_or("none");
    return p;
  }
  if (*type == "linear" || *type == "radial" || *type == "sweep" || *type == "conical") {
    VXMGradientPayload g;
    g.type = *type;
    if (const J* stops = member(j, "stops");
        stops && stops->is_array() && all_elements(*stops, [](const J& s) { return s.is_object(); })) {
      all_elements(*stops, [&](const J& s) {
        g.stops.push_back(read_stop(s));
        return true;
      });
    }
    g.units = text_of(j, "units");
    if (const J* coords = member(j, "coords"); coords && coords->is_object()) {
      std::map<std::string, double> m;
      all_members(*coords, [&](std::string_view key, const J& value) {
        if (std::optional<double> d = object_number_value(&value)) m[std::string(key)] = *d;
        return true;
      });
      g.coords = std::move(m);
    }
    g.angle = object_number_value(member(j, "angle"));
    p.gradient = std::move(g);
    return p;
  }
  return std::nullopt;
}

template <typename J>
void read_panel(SVGSelectedPanel& p, const J& j) {
  p.nodeName = text_of(j, "nodename");
  p.blur = number(j, "blur").value_or(0.0);
  p.currentLayerName = text_of(j, "currentLayerName");
  if (const J* styles = member(j, "strokeStyles"); styles && styles->is_object()) {
    std::map<std::string, std::string> m;
    const bool all_text = all_members(*styles, [&](std::string_view key, const J& value) {
      if (!value.is_string()) return false;
      m[std::string(key)] = std::string(as_text(value));
      return true;
    });
    if (all_text) p.strokeStyles = std::move(m);
  }
  p.multiselected = whole_number(j, "multiselected").value_or(0);
  p.currentMode = text_of(j, "currentMode");
  p.angle = number(j, "angle").value_or(0.0);
  p.tagName = text_of(j, "tagName");
  p.opacity = number(j, "opacity").value_or(100.0);
  p.opacity_mixed = boolean(j, "opacity_mixed").value_or(false);
  p.stroke_width_mixed = boolean(j, "strokeWidth_mixed").value_or(false);
  p.stroke_miterlimit_mixed = boolean(j, "strokeMiterlimit_mixed").value_or(false);
  p.stroke_width_multi = number(j, "strokeWidth");
  p.blend = text_of(j, "blend");
  p.knockout = boolean(j, "knockout");
  p.knockout_group = boolean(j, "knockoutGroup");
  p.strokeStyle = text_of(j, "strokeStyle");
  p.strokeLinecap = text_of(j, "strokeLinecap");
  p.strokeLinejoin = text_of(j, "strokeLinejoin");
  p.strokeMiterlimit = number(j, "strokeMiterlimit");
  p.strokeAlign = text_of(j, "strokeAlign");
  p.strokeAlignClosed = boolean(j, "strokeAlignClosed");
  p.nonScalingStroke = boolean(j, "nonScalingStroke");
  p.markerStart = text_of(j, "markerStart");
  p.markerEnd = text_of(j, "markerEnd");
  p.markerScale = number(j, "markerScale");
  p.markerScaleMixed = boolean(j, "markerScale_mixed").value_or(false);
  p.markerEligible = boolean(j, "markerEligible");
  if (std::optional<std::string> box = text_of(j, "paintbox")) {
    try {
      p.paintbox = VXMPaintBoxModel::fromJSONString(*box);
    } catch (...) {
      p.paintbox.reset();
    }
  }
  if (const J* v = member(j, "fill_paint"); v && v->is_object()) p.fill_paint = read_preview(*v);
  if (const J* v = member(j, "stroke_paint"); v && v->is_object()) p.stroke_paint = read_preview(*v);
  if (const J* e = member(j, "svg_element"); e && e->is_object()) p.svgElement.emplace(*e);
  p.svgMultiElements = elements(member(j, "svgMultiElements"));
  p.svgMultiElementsFrame = frame(j, "svgMultiElementsFrame");
  p.svgElementFrame = frame(j, "svgElementFrame");
  p.pathEdit = boolean(j, "pathEdit").value_or(false);
  p.has_selection = boolean(j, "has_selection").value_or(false);
  p.fill_mixed = boolean(j, "fill_mixed").value_or(false);
  p.stroke_mixed = boolean(j, "stroke_mixed").value_or(false);
  if (const J* v = member(j, "ep_point"); v && v->is_object()) p.ep_point.emplace(*v);
  p.text_content = text_of(j, "textContent");
  p.text_tracking = number(j, "text_tracking");
  p.text_leading = number(j, "text_leading");
  p.text_word_spacing = number(j, "text_word_spacing");
  p.path_x = whole_number(j, "path_x");
  p.path_y = whole_number(j, "path_y");
}

}  // namespace

SVGAttributes::SVGAttributes(const json& j) { read_attributes(*this, j); }
SVGAttributes::SVGAttributes(const VXMJsonNode& j) { read_attributes(*this, j); }
SVGElement::SVGElement(const json& j) { read_element(*this, j); }
SVGElement::SVGElement(const VXMJsonNode& j) { read_element(*this, j); }
VXMPPoint::VXMPPoint(const json& j) { read_point(*this, j); }
VXMPPoint::VXMPPoint(const VXMJsonNode& j) { read_point(*this, j); }
VXMSwatchGradientStop vxm_swatch_gradient_stop(const json& j) { return read_stop(j); }
std::optional<VXMPaintPreview> VXMPaintPreview::fromJSON(const json& j) { return read_preview(j); }
SVGSelectedPanel::SVGSelectedPanel(const json& j) { read_panel(*this, j); }
SVGSelectedPanel::SVGSelectedPanel(const VXMJsonNode& j) { read_panel(*this, j); }

std::shared_ptr<const SVGSelectedPanel> SVGSelectedPanel::fromJSONText(const std::string& text) {
  // json_doc.h's reader takes the descriptions the engines write and reads
  // them to the values nlohmann's DOM gives; what it leaves (text that is
  // not JSON, a byte-order mark, numbers beyond its range) nlohmann parses,
  // and nlohmann decides what does not parse.
  VXMJsonDoc doc;
  if (doc.read(text)) {
    if (!doc.root()->is_object()) return nullptr;
    return std::make_shared<const SVGSelectedPanel>(*doc.root());
  }
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  return std::make_shared<const SVGSelectedPanel>(parsed);
}

std::optional<SVGElement> SVGElement::fromJSONText(const std::string& text, VXMJsonDoc* reuse) {
  VXMJsonDoc own;
  VXMJsonDoc& doc = reuse ? *reuse : own;
  if (doc.read(text)) {
    if (!doc.root()->is_object()) return std::nullopt;
    return SVGElement(*doc.root());
  }
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return SVGElement(parsed);
}

namespace {

// Nodes made from a record, read as its description text would be: a root,
// its tag and attributes, the listed attributes in `fields` and, when the
// box is in them, the box and its four numbers.
class RecordNodes {
 public:
  static constexpr size_t kListed = svgscene::kPanelRecordKeys.size();

  // False when a text of them is not well-formed UTF-8 or a box number is
  // one the reader leaves to a full parser (as the text would read to none
  // or need the full parser).
  bool build(const svgscene::PanelElementRecord& record, uint32_t fields) {
    if (!VXMJsonDoc::well_formed_utf8(record.tag)) return false;
    VXMJsonNode& root = nodes_[0];
    VXMJsonNode& tag = nodes_[1];
    VXMJsonNode& attributes = nodes_[2];
    root.kind = VXMJsonNode::Kind::Object;
    root.size = 2;
    root.first = &tag;
    tag.kind = VXMJsonNode::Kind::String;
    tag.key = "tag";
    tag.text = record.tag;
    tag.next = &attributes;
    attributes.kind = VXMJsonNode::Kind::Object;
    attributes.key = "attributes";
    size_t used = kFixed;
    const VXMJsonNode** link = &attributes.first;
    const bool every = (fields & svgscene::kPanelRecordFields) == svgscene::kPanelRecordFields;
    for (const auto& [key, value] : record.attributes) {
      if (!every && !(fields & field_of_key(key))) continue;
      if (!VXMJsonDoc::well_formed_utf8(value)) return false;
      VXMJsonNode& m = nodes_[used++];
      m.kind = VXMJsonNode::Kind::String;
      m.key = key;
      m.text = value;
      *link = &m;
      link = &m.next;
      ++attributes.size;
    }
    if (record.has_box && (fields & svgscene::kPanelRecordBox)) {
      static constexpr std::string_view kBoxKeys[4] = {"x", "y", "width", "height"};
      VXMJsonNode& box = nodes_[3];
      box.kind = VXMJsonNode::Kind::Object;
      box.key = "boundingBox";
      box.size = 4;
      *link = &box;
      const VXMJsonNode** member = &box.first;
      for (size_t i = 0; i < 4; ++i) {
        VXMJsonNode& number = nodes_[4 + i];
        if (!VXMJsonDoc::read_number(record.box[i], number)) return false;
        number.key = kBoxKeys[i];
        *member = &number;
        member = &number.next;
      }
      ++attributes.size;
    }
    return true;
  }
  const VXMJsonNode& root() const { return nodes_[0]; }
  const VXMJsonNode& attributes() const { return nodes_[2]; }

 private:
  static constexpr size_t kFixed = 8;
  // The field of a key (none for a key that is not listed).
  static uint32_t field_of_key(std::string_view key) {
    for (size_t k = 0; k < kListed; ++k)
      if (svgscene::kPanelRecordKeys[k] == key) return uint32_t(1) << k;
    return 0;
  }
  std::array<VXMJsonNode, kFixed + kListed> nodes_;
};

}  // namespace

std::optional<SVGElement> SVGElement::fromRecord(const svgscene::PanelElementRecord& record) {
  // A description lists at most one attribute under each key.
  if (record.attributes.size() > RecordNodes::kListed) {
    std::string text;
    svgscene::append_panel_element(text, record);
    return fromJSONText(text);
  }
  RecordNodes nodes;
  if (!nodes.build(record, svgscene::kPanelRecordFields)) return std::nullopt;
  return SVGElement(nodes.root());
}

std::optional<SVGElement> SVGElement::fromRecordChanges(const SVGElement& before,
                                                        const svgscene::PanelElementRecord& record, uint32_t changed) {
  // Only the fields of the listed keys and the box are read again; an
  // element that is not what a record of the same tag reads to is read
  // whole.
  if (changed == 0 || (changed & ~svgscene::kPanelRecordFields) || !before.attributes || !before.children.empty() ||
      before.text || before.tag != record.tag || record.attributes.size() > RecordNodes::kListed)
    return fromRecord(record);
  std::optional<SVGElement> out(before);
  auto attributes = std::make_shared<SVGAttributes>(*before.attributes);
  if (changed == svgscene::kPanelRecordBox) {
    // The box alone (a move), read as rect_of reads its four numbers.
    attributes->frame_attr.reset();
    if (record.has_box) {
      double v[4];
      VXMJsonNode number;
      for (size_t i = 0; i < 4; ++i) {
        if (!VXMJsonDoc::read_number(record.box[i], number)) return std::nullopt;
        v[i] = number.as_double();
      }
      attributes->frame_attr = VXMPanelRect{v[0], v[1], v[2], v[3]};
    }
  } else {
    RecordNodes nodes;
    if (!nodes.build(record, changed)) return std::nullopt;
    read_attributes(*attributes, nodes.attributes(), changed);
  }
  out->attributes = std::move(attributes);
  return out;
}

// ---- the listed elements ----------------------------------------------------------------

SVGElementList::Slot::Slot(SVGElement element) : element_(std::move(element)) { read_.store(true); }
SVGElementList::Slot::Slot(std::shared_ptr<const svgscene::PanelElementRecord> record) : record_(std::move(record)) {}

const SVGElement& SVGElementList::Slot::element() const {
  if (read_.load(std::memory_order_acquire)) return *element_;
  std::call_once(once_, [this] {
    std::optional<SVGElement> e = SVGElement::fromRecord(*record_);
    // A record the quick road leaves (a number beyond its reader) reads as
    // its text does.
    if (!e) {
      std::string text;
      svgscene::append_panel_element(text, *record_);
      e = SVGElement::fromJSONText(text);
    }
    element_ = e ? std::move(*e) : SVGElement(json::object());
    read_.store(true, std::memory_order_release);
  });
  return *element_;
}

bool SVGElementList::Slot::read() const { return read_.load(std::memory_order_acquire); }

const std::string* SVGElementList::Slot::id() const {
  // A record of more attributes than keys repeats one: read as its text.
  if (record_ && record_->attributes.size() <= svgscene::kPanelRecordKeys.size()) {
    const std::string* id = nullptr;
    for (const auto& [key, value] : record_->attributes)
      if (key == "id") id = &value;
    return id;
  }
  const SVGElement& e = element();
  return e.attributes && e.attributes->id ? &*e.attributes->id : nullptr;
}

const std::string* SVGElementList::Slot::tag() const {
  if (record_) return &record_->tag;
  return element_->tag ? &*element_->tag : nullptr;
}

namespace {

// The queue that releases lists' slots: made on first use and never ended (a
// list may be let go of while the process's statics are destroyed; it then
// holds only memory of its own). It takes one list of slots at a time: a list
// let go of while it is still busy releases its slots itself, so the slots
// waiting are never more than one list's.
struct SlotReleaser {
  platform::SerialQueue queue{"vxm.panel.free"};
  std::atomic<bool> busy{false};  // slots handed over and not yet released

  static SlotReleaser& shared() {
    static SlotReleaser* releaser = new SlotReleaser;
    return *releaser;
  }
};

}  // namespace

SVGElementList::~SVGElementList() {
  if (!release_apart_ || slots_.size() < kReleaseApart) return;
  SlotReleaser& releaser = SlotReleaser::shared();
  if (releaser.busy.exchange(true)) return;
  try {
    releaser.queue.async([&releaser, slots = std::move(slots_)]() mutable {
      slots.clear();
      releaser.busy = false;
    });
  } catch (...) {  // not queued: the slots went with the task, released here
    releaser.busy = false;
  }
}

void SVGElementList::awaitReleases() { SlotReleaser::shared().queue.wait_idle(); }

SVGElementList::SVGElementList(std::vector<SVGElement> elements) { *this = std::move(elements); }

SVGElementList& SVGElementList::operator=(std::vector<SVGElement> elements) {
  slots_.clear();
  if (elements.empty()) return *this;
  // One block for a list read whole: its slots share it.
  const size_t n = elements.size();
  std::shared_ptr<Slot[]> block(new Slot[n]);
  slots_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    block[i].element_ = std::move(elements[i]);
    block[i].read_.store(true, std::memory_order_relaxed);
    slots_.push_back(std::shared_ptr<const Slot>(block, &block[i]));
  }
  return *this;
}

SVGElement& SVGElementList::operator[](size_t i) {
  std::shared_ptr<const Slot>& slot = slots_[i];
  if (slot.use_count() != 1 || !slot->read()) slot = std::make_shared<const Slot>(slot->element());
  // The slot is this list's alone and holds its element read.
  return const_cast<SVGElement&>(slot->element());
}

SVGElement& SVGElementList::at(size_t i) {
  if (i >= slots_.size()) throw std::out_of_range("SVGElementList::at");
  return (*this)[i];
}

void SVGElementList::push_back(SVGElement element) { slots_.push_back(std::make_shared<const Slot>(std::move(element))); }

void SVGElementList::assign(size_t n, const SVGElement& element) {
  slots_.clear();
  slots_.reserve(n);
  for (size_t i = 0; i < n; ++i) slots_.push_back(std::make_shared<const Slot>(element));
}

size_t SVGElementList::readCount() const {
  size_t n = 0;
  for (const std::shared_ptr<const Slot>& s : slots_) n += s->read();
  return n;
}

bool SVGElementList::operator==(const SVGElementList& other) const {
  if (slots_.size() != other.slots_.size()) return false;
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i] != other.slots_[i] && !(slots_[i]->element() == other.slots_[i]->element())) return false;
  return true;
}

bool SVGElement::operator==(const SVGElement& other) const {
  const bool same_attributes = attributes && other.attributes ? *attributes == *other.attributes
                                                              : !attributes == !other.attributes;
  return same_attributes && children == other.children && tag == other.tag && text == other.text;
}

VXMPanelRect SVGSelectedPanel::elementFrame() const {
  VXMPanelRect r;
  if (svgElement && svgElement->attributes && svgElement->attributes->frame_attr) r = *svgElement->attributes->frame_attr;
  if (tagName == "path" || tagName == "edit_path") {
    r.x = double(path_x.value_or(0));
    r.y = double(path_y.value_or(0));
  }
  return r;
}

double SVGSelectedPanel::effectiveStrokeWidth() const {
  if (svgElement && svgElement->attributes) {
    const SVGAttributes& a = *svgElement->attributes;
    if (a.stroke_width_exact) return *a.stroke_width_exact;
    if (stroke_width_multi) return *stroke_width_multi;
    return double(a.stroke_width.value_or(0));
  }
  return stroke_width_multi.value_or(0);
}

namespace {

std::string display(const std::optional<VXMPaintBoxModel>& box,
                    const std::optional<SVGSinglePaintBoxInfoModel> VXMPaintBoxModel::*entry,
                    const std::optional<SVGElement>& element, const std::optional<std::string> SVGAttributes::*attr) {
  if (box) {
    const auto& info = (*box).*entry;
    if (info && info->paint && info->paint->solidColor) return *info->paint->solidColor;
  }
  if (element && element->attributes && ((*element->attributes).*attr)) return *((*element->attributes).*attr);
  return "";
}

}  // namespace

std::string SVGSelectedPanel::fillDisplay() const {
  return display(paintbox, &VXMPaintBoxModel::fill, svgElement, &SVGAttributes::fill);
}

std::string SVGSelectedPanel::strokeDisplay() const {
  return display(paintbox, &VXMPaintBoxModel::stroke, svgElement, &SVGAttributes::stroke);
}
