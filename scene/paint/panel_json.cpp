#include "scene/paint/panel_json.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <functional>
#include <cstring>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "scene/core/scene.h"
#include "scene/core/thread_crew.h"
#include "scene/geometry/arc_shapes.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/transform.h"
#include "scene/paint/paint_server.h"
#include "scene/paint/paint_text.h"
#include "scene/render/context.h"
#include "scene/render/style.h"
#include "scene/text/text_editor.h"

namespace svgscene {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Members of one JSON object, written in order with the separators.
class JsonObject {
 public:
  explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
  void close() { out_ += '}'; }
  std::string& key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    json_quote(out_, k);
    out_ += ':';
    return out_;
  }
  void num(std::string_view k, double v) { append_panel_num(key(k), v); }
  void str(std::string_view k, std::string_view v) { json_quote(key(k), v); }
  void flag(std::string_view k, bool v) { key(k) += v ? "true" : "false"; }
  void frame(std::string_view k, const Rect& r) { write_frame(key(k), r); }

 private:
  std::string& out_;
  bool first_ = true;
};

// A leading number (blanks after it skipped, a "%" then dividing by 100), or
// def when the text holds none.
double paint_number(const std::string& text, double def) {
  const char* s = text.c_str();
  char* end = nullptr;
  double v = c_strtod(s, &end);
  if (end == s) return def;
  while (*end == ' ') ++end;
  if (*end == '%') v /= 100;
  return v;
}

double leading_or(const std::string& text, double def) {
  const char* s = text.c_str();
  char* end = nullptr;
  const double v = c_strtod(s, &end);
  return end == s ? def : v;
}

double round_angle(double degrees) { return std::round(degrees * 10000) / 10000; }

Rect own_box(const Node& el) { return path_bounds(node_path(el)); }

// The values of one element that the panels show.
struct Values {
  const Node* el = nullptr;
  double opacity = 100;
  std::string blend;
  bool knockout = false;
  std::string dash, cap, join;
  double miter = 4;
  double width = 0;
  std::string align;
  bool closed = false;
  std::string vector_effect;
  bool mixed_fill = false;
  Rect box;  // the box of its own geometry (own_box)
  std::string fill, stroke;  // the attributes as they stand
};

// The attributes read_values looks at: the first of each local name, as
// find_attr finds it, in one pass over the element's attributes.
class ValueAttrs {
 public:
  enum Name : size_t { Style, Opacity, Blend, MixBlend, Knockout, DataKnockout, Dash, Cap, Join, Align, Effect, kCount };

  explicit ValueAttrs(const Node& el) {
    static constexpr std::string_view kNames[kCount] = {
        "style",           "opacity",         "data-vxm-blend",  "mix-blend-mode",        "data-vxm-knockout",
        "data-knockout",   "stroke-dasharray", "stroke-linecap", "stroke-linejoin",       "data-vxm-stroke-align",
        "vector-effect"};
    for (const Attr& a : el.attrs) {
      const std::string_view local = local_name(a.name);
      for (size_t k = 0; k < kCount; ++k)
        if (kNames[k] == local) {
          if (!found_[k]) found_[k] = &a.value;
          break;
        }
    }
  }
  bool has(Name n) const { return found_[n] != nullptr; }
  const std::string& operator[](Name n) const {
    static const std::string empty;
    return found_[n] ? *found_[n] : empty;
  }

 private:
  const std::string* found_[kCount] = {};
};

double opacity_percent(const Node& el, const ValueAttrs& attrs) {
  const std::string style = style_text_property(attrs[ValueAttrs::Style], "opacity");
  if (!style.empty()) {
    const char* s = style.c_str();
    char* end = nullptr;
    const double v = c_strtod(s, &end);
    if (end != s) return v * 100;
  }
  return (attrs.has(ValueAttrs::Opacity) ? el.attr_num("opacity", 1) : 1) * 100;
}

std::string blend_of(const ValueAttrs& attrs) {
  std::string v = trim_lower(attrs[ValueAttrs::Blend]);
  if (v.empty()) v = style_text_property(attrs[ValueAttrs::Style], "mix-blend-mode");
  if (v.empty()) v = trim_lower(attrs[ValueAttrs::MixBlend]);
  return v.empty() ? "normal" : v;
}

bool knockout_of(const ValueAttrs& attrs) {
  std::string v = trim_lower(attrs[ValueAttrs::Knockout]);
  if (v.empty()) v = trim_lower(attrs[ValueAttrs::DataKnockout]);
  return v == "1" || v == "true" || v == "on";
}

bool geometry_closed(const PathData& path) {
  int subpaths = 0;
  bool all = true, open = false, closed = false;
  for (const PathCmd& c : path.cmds) {
    if (c.op == PathOp::M) {
      if (open) all = all && closed;
      open = true;
      closed = false;
      ++subpaths;
    } else if (c.op == PathOp::Z && open) {
      closed = true;
    }
  }
  if (open) all = all && closed;
  return subpaths > 0 && all;
}

bool text_fill_mixed(const Node& el) {
  if (local_name(el.name) != "text") return false;
  const auto summary = text_attr_summary(el);
  auto it = summary.find("fill");
  return it != summary.end() && it->second == " mixed";
}

// With geometry, its box and closed test stand for the element's own.
Values read_values(const Node& el, const Values* geometry = nullptr) {
  Values v;
  v.el = &el;
  const ValueAttrs attrs(el);
  v.opacity = opacity_percent(el, attrs);
  v.blend = blend_of(attrs);
  v.knockout = knockout_of(attrs);
  v.dash = attrs[ValueAttrs::Dash];
  if (v.dash.empty()) v.dash = "none";
  v.cap = attrs[ValueAttrs::Cap];
  if (v.cap.empty()) v.cap = "butt";
  v.join = attrs[ValueAttrs::Join];
  if (v.join.empty()) v.join = "miter";
  v.miter = el.attr_num("stroke-miterlimit", 4);
  v.width = el.attr_num("stroke-width", 0);
  const std::string align = trim_lower(attrs[ValueAttrs::Align]);
  v.align = align == "inside" || align == "outside" ? align : "center";
  // The geometry is read once for the box and the closed test.
  if (geometry) {
    v.box = geometry->box;
    v.closed = geometry->closed;
  } else {
    const PathData path = node_path(el);
    v.box = path_bounds(path);
    v.closed = geometry_closed(path);
  }
  v.vector_effect = attrs[ValueAttrs::Effect];
  v.mixed_fill = text_fill_mixed(el);
  v.fill = el.attr("fill");
  v.stroke = el.attr("stroke");
  return v;
}

double angle_of(const Node& el) {
  const Mat3 m = node_transform(el);
  const double a = std::atan2(m.b, m.a) / kDegree;
  return std::fabs(a) < 1e-9 ? 0 : a;
}

double blur_of(const Node& el, IdLookup& ids) {
  const std::string& filter = el.attr("filter");
  const size_t hash = filter.find('#');
  if (hash == std::string::npos) return 0;
  const size_t close = filter.find(')', hash);
  if (close == std::string::npos) return 0;
  std::string_view id = std::string_view(filter).substr(hash + 1, close - hash - 1);
  auto junk = [](char c) { return c == ' ' || c == '"' || c == '\''; };
  while (!id.empty() && junk(id.back())) id.remove_suffix(1);
  while (!id.empty() && junk(id.front())) id.remove_prefix(1);
  const Node* f = ids.find(id);
  if (!f) return 0;
  double radius = 0;
  walk_preorder(*f, [&](const Node& n) {
    if (n.is_element() && local_name(n.name) == "feGaussianBlur") {
      const double v = leading_or(n.attr("stdDeviation"), 0);
      if (v >= 0) {
        radius = v;
        return Walk::Stop;
      }
    }
    return Walk::Continue;
  });
  return radius;
}

// A text metric in pixels as the text commands write it ("25", "25px");
// none when absent, in another unit or not a finite number.
std::optional<double> px_metric(const Node& el, std::string_view name) {
  std::string_view v = el.attr(name);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (v.size() > 2 && v.substr(v.size() - 2) == "px") v.remove_suffix(2);
  if (v.empty()) return std::nullopt;
  double d = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string text_content(const Node& el) {
  std::string out;
  walk_preorder(el, [&](const Node& n) {
    if (n.kind == NodeKind::Text) out += n.raw;
    return n.is_element() ? Walk::Continue : Walk::SkipChildren;
  });
  return out;
}

// Stops of the gradient, or of the first gradient with stops that its
// references reach (at most four references away).
const Node* stop_holder(const Node& gradient, IdLookup& ids) {
  const Node* g = &gradient;
  for (int hops = 0;; ++hops) {
    for (const Node& c : g->children)
      if (c.is_element() && local_name(c.name) == "stop") return g;
    if (hops == 4) return nullptr;
    const Attr* href = g->find_attr("href");
    if (!href || href->value.size() < 2 || href->value[0] != '#') return nullptr;
    g = ids.find(std::string_view(href->value).substr(1));
    if (!g) return nullptr;
  }
}

void describe_gradient(std::string& out, const Node& g, const Node& el, const std::string& id, IdLookup& ids) {
  const bool radial = local_name(g.name) == "radialGradient";
  const std::string& type_attr = g.attr("data-vxm-gradient-type");
  const char* type = radial ? (type_attr == "conical" ? "conical" : "radial")
                            : (type_attr == "sweep" ? "sweep" : "linear");
  std::string units = g.attr("gradientUnits");
  if (units.empty()) units = "objectBoundingBox";
  const Rect box = own_box(el);
  const bool normalise = units == "userSpaceOnUse" && box.xmin < box.xmax && box.ymin < box.ymax;
  const Mat3 m = parse_transform(g.attr("gradientTransform"));
  auto map = [&](double x, double y) {
    Point p = m.apply(x, y);
    if (normalise) p = {(p.x - box.xmin) / box.width(), (p.y - box.ymin) / box.height()};
    return p;
  };
  auto num = [&](const char* name, double def) { return paint_number(g.attr(name), def); };

  JsonObject o(out);
  o.str("type", type);
  o.str("id", id);
  o.str("units", units);
  JsonObject coords(o.key("coords"));
  std::optional<double> angle;
  if (!radial) {
    const Point p1 = map(num("x1", 0), num("y1", 0));
    const Point p2 = map(num("x2", 1), num("y2", 0));
    coords.num("x1", p1.x);
    coords.num("y1", p1.y);
    coords.num("x2", p2.x);
    coords.num("y2", p2.y);
    if (type_attr == "sweep") {
      const std::vector<double> l = parse_number_run(g.attr("data-vxm-sweep"));
      const Point c = map(l.size() > 0 ? l[0] : 0.5, l.size() > 1 ? l[1] : 0.5);
      coords.num("cx", c.x);
      coords.num("cy", c.y);
      angle = l.size() > 2 ? -l[2] : -0.0;
    } else {
      angle = std::atan2(-(p2.y - p1.y), p2.x - p1.x) / kDegree;
    }
  } else {
    double cx = num("cx", 0.5), cy = num("cy", 0.5), r = num("r", 0.5);
    double fx = cx, fy = cy, r0 = 0;
    const bool conical = type_attr == "conical";
    if (conical) {
      const std::vector<double> l = parse_number_run(g.attr("data-vxm-conical"));
      double* slots[6] = {&fx, &fy, &r0, &cx, &cy, &r};
      for (size_t i = 0; i < l.size() && i < 6; ++i) *slots[i] = l[i];
    }
    const Point c = map(cx, cy), f = map(fx, fy);
    if (normalise) {
      const double mean = (box.width() + box.height()) / 2;
      r /= mean;
      r0 /= mean;
    }
    coords.num("cx", c.x);
    coords.num("cy", c.y);
    coords.num("r", r);
    if (conical) {
      coords.num("r0", r0);
      coords.num("fx", f.x);
      coords.num("fy", f.y);
      angle = std::fabs(f.x - c.x) > 1e-12 || std::fabs(f.y - c.y) > 1e-12
                  ? std::atan2(-(f.y - c.y), f.x - c.x) / kDegree
                  : 0.0;
    }
  }
  coords.close();
  if (angle) o.num("angle", round_angle(*angle));
  std::string& stops = o.key("stops");
  stops += '[';
  if (const Node* holder = stop_holder(g, ids)) {
    bool first = true;
    for (const Node& s : holder->children) {
      if (!s.is_element() || local_name(s.name) != "stop") continue;
      if (!first) stops += ',';
      first = false;
      std::string color = style_or_attr(s, "stop-color");
      if (color.empty()) color = "#000000";
      JsonObject stop(stops);
      stop.num("offset", std::clamp(paint_number(style_or_attr(s, "offset"), 0), 0.0, 1.0));
      stop.str("color", color);
      stop.num("opacity", paint_number(style_or_attr(s, "stop-opacity"), 1));
      stop.close();
    }
  }
  stops += ']';
  o.close();
}

void describe_pattern(std::string& out, const Node& p, const std::string& id) {
  double w = paint_number(p.attr("width"), 12), h = paint_number(p.attr("height"), 12);
  if (!(w > 0)) w = 12;
  if (!(h > 0)) h = 12;
  std::vector<const Node*> kids;
  for (const Node& c : p.children)
    if (c.is_element()) kids.push_back(&c);
  std::string background = "none", tile = "unknown", color;
  if (kids.size() >= 2 && local_name(kids[0]->name) == "rect") {
    const Node& r = *kids[0];
    const std::string fill = style_or_attr(r, "fill");
    if (std::fabs(paint_number(r.attr("width"), 0) - w) <= 0.01 &&
        std::fabs(paint_number(r.attr("height"), 0) - h) <= 0.01 && !fill.empty() && fill != "none") {
      background = fill;
      kids.erase(kids.begin());
    }
  }
  if (kids.size() == 2 && local_name(kids[0]->name) == "rect" && local_name(kids[1]->name) == "rect") {
    tile = "checker";
    color = style_or_attr(*kids[0], "fill");
  } else if (kids.size() == 1) {
    const Node& k = *kids[0];
    const std::string_view local = local_name(k.name);
    if (local == "rect") {
      if (paint_number(k.attr("width"), 0) < 0.9 * w) tile = "stripes-v";
      else if (paint_number(k.attr("height"), 0) < 0.9 * h) tile = "stripes-h";
      color = style_or_attr(k, "fill");
    } else if (local == "path") {
      const std::string& d = k.attr("d");
      const size_t moves = size_t(std::count(d.begin(), d.end(), 'M'));
      if (d.find('H') != std::string::npos && d.find('V') != std::string::npos) tile = "grid";
      else if (moves >= 6) tile = "crosshatch";
      else if (moves >= 1) tile = "stripes-d";
      color = style_or_attr(k, "stroke");
    } else if (local == "image") {
      tile = "image";
    } else if (local == "circle") {
      tile = "dots";
      color = style_or_attr(k, "fill");
    }
  }
  if (color.empty() || color == "none") color = "#808080";
  JsonObject o(out);
  o.str("type", "pattern");
  o.str("id", id);
  o.str("tile", tile);
  o.num("tileSize", w);
  o.str("color", color);
  o.str("background", background);
  o.close();
}

bool describe_paint_with(std::string& out, const Node& element, std::string_view name, IdLookup& ids) {
  const std::string id = url_reference_id(style_or_attr(element, name), true);
  if (id.empty()) return false;
  const Node* target = ids.find(id);
  if (!target) return false;
  const std::string_view local = local_name(target->name);
  if (local == "linearGradient" || local == "radialGradient") describe_gradient(out, *target, element, id, ids);
  else if (local == "pattern") describe_pattern(out, *target, id);
  else return false;
  return true;
}

void paint_member(JsonObject& o, const char* key, const Node& el, const char* name, IdLookup& ids) {
  std::string text;
  if (describe_paint_with(text, el, name, ids)) o.key(key) += text;
}

// The box's members as write_frame writes them, written where a record's box
// is compared with them before any is copied: most into chars, the few
// longer ones into spill.
struct BoxTexts {
  char chars[4][kPanelNumChars];
  std::string_view text[4];

  void write(const Rect& box, std::array<std::string, 4>& spill) {
    const double v[4] = {box.xmin, box.ymin, box.width(), box.height()};
    for (size_t i = 0; i < 4; ++i) {
      if (const size_t n = panel_num_chars(chars[i], v[i])) {
        text[i] = std::string_view(chars[i], n);
      } else {
        spill[i].clear();
        append_panel_num(spill[i], v[i]);
        text[i] = spill[i];
      }
    }
  }
  bool same_as(const std::array<std::string, 4>& box) const {
    for (size_t i = 0; i < 4; ++i)
      if (box[i] != text[i]) return false;
    return true;
  }
};

// The same texts as strings.
void box_numbers(std::array<std::string, 4>& out, const Rect& box) {
  BoxTexts texts;
  std::array<std::string, 4> spill;
  texts.write(box, spill);
  for (size_t i = 0; i < 4; ++i) out[i].assign(texts.text[i]);
}

// The attributes an element's description lists, in order, by local name
// and key.
constexpr std::pair<std::string_view, std::string_view> kListedAttrs[] = {
      {"id", "id"},
      {"fill", "fill"},
      {"stroke", "stroke"},
      {"transform", "transform"},
      {"style", "style"},
      {"text-anchor", "text_anchor"},
      {"font-family", "font-family"},
      {"font-weight", "font-weight"},
      {"font-size", "font-size"},
      {"stroke-width", "stroke-width"},
      {"rx", "rx"},
      {"ry", "ry"},
      {"cx", "cx"},
      {"cy", "cy"},
      {"x1", "x1"},
      {"y1", "y1"},
      {"x2", "x2"},
    {"y2", "y2"},
};

// A record field mask that stands for any change of the record.
constexpr uint32_t kPanelRecordUnknown = ~uint32_t(0);

constexpr bool listed_under_record_keys() {
  if (std::size(kListedAttrs) != kPanelRecordKeys.size()) return false;
  for (size_t k = 0; k < kPanelRecordKeys.size(); ++k)
    if (kListedAttrs[k].second != kPanelRecordKeys[k]) return false;
  return true;
}
static_assert(listed_under_record_keys(), "a record lists its attributes under kPanelRecordKeys, in that order");

// The record field (panel_parts.h) of an attribute the description lists,
// by its local name; 0 for one it does not list.
uint32_t listed_field(std::string_view local) {
  for (size_t k = 0; k < std::size(kListedAttrs); ++k)
    if (kListedAttrs[k].first == local) return uint32_t(1) << k;
  return 0;
}

// One pass over the element's attributes finds the first of each listed
// local name, as find_attr would.
void find_listed_attrs(const Node& el, const Attr* (&found)[std::size(kListedAttrs)]) {
  for (const Attr& a : el.attrs) {
    const std::string_view local = local_name(a.name);
    for (size_t k = 0; k < std::size(kListedAttrs); ++k)
      if (kListedAttrs[k].first == local) {
        if (!found[k]) found[k] = &a;
        break;
      }
  }
}

// The element's record (PanelElementRecord), written over rec. With
// box_known, rec's box numbers are already those of box.
void record_element(PanelElementRecord& rec, const Node& el, const Rect& box, bool box_known = false) {
  constexpr size_t kCount = std::size(kListedAttrs);
  const Attr* found[kCount] = {};
  find_listed_attrs(el, found);
  rec.tag.assign(local_name(el.name));
  size_t n = 0;
  for (size_t k = 0; k < kCount; ++k) {
    if (!found[k]) continue;
    if (n == rec.attributes.size()) rec.attributes.emplace_back();
    rec.attributes[n].first = kListedAttrs[k].second;
    rec.attributes[n].second = found[k]->value;
    ++n;
  }
  rec.attributes.resize(n);
  rec.has_box = !box.empty();
  if (!rec.has_box) {
    for (std::string& b : rec.box) b.clear();
  } else if (!box_known) {
    box_numbers(rec.box, box);
  }
}

// Makes to, which holds the record from was written from (the same tag
// and listed attributes), equal to from, copying only the fields in which
// the two may differ (a record field mask, panel_parts.h).
void copy_record_fields(PanelElementRecord& to, const PanelElementRecord& from, uint32_t fields) {
  constexpr size_t kCount = std::size(kListedAttrs);
  size_t next = 0;  // where the last key was found, plus one
  for (size_t i = 0; i < from.attributes.size(); ++i) {
    const std::string_view key = from.attributes[i].first;
    // The keys are kListedAttrs' own texts (each once, in that order, as
    // record_element writes them), so each is looked for after the last;
    // any other is copied.
    size_t k = next;
    while (k < kCount && kListedAttrs[k].second.data() != key.data()) ++k;
    if (k == kCount) {
      k = 0;
      while (k < next && kListedAttrs[k].second.data() != key.data()) ++k;
      if (k == next) k = kCount;
    }
    if (k < kCount) next = k + 1;
    if (k == kCount || (fields & (uint32_t(1) << k)))
      to.attributes[i].second = from.attributes[i].second;
  }
  if (fields & kPanelRecordBox) {
    to.has_box = from.has_box;
    to.box = from.box;
  }
}

// Makes the entry's record one no reader holds, with the same contents: a
// record a reader holds (the panel's last record keeps its elements'
// records) is copied, into the spare's storage when no reader holds the
// spare any more (so the strings and lists of a record written again and
// again are reused), and the spare keeps the one the reader holds for the
// next time. A spare that is the record the held one was written from
// (its spare_serial the held one's base_serial: panel_parts.h) takes only
// the fields that may differ, less those in rewritten (a record field
// mask), which the caller writes over next.
template <class Entry>
void writable_record(Entry& e, uint32_t rewritten = 0) {
  std::shared_ptr<PanelElementRecord>& held = e.record;
  std::shared_ptr<PanelElementRecord>& spare = e.spare;
  if (held.use_count() == 1) return;
  if (spare && spare.use_count() == 1) {
    if (e.base_serial != 0 && e.spare_serial == e.base_serial)
      copy_record_fields(*spare, *held, e.changed & ~rewritten);
    else *spare = *held;
    std::swap(held, spare);
  } else {
    spare = std::exchange(held, std::make_shared<PanelElementRecord>(*held));
  }
  e.spare_serial = e.serial;
}

// Brings up to date the entry's record, written from the element when it
// had the same tag and attribute names: the listed attributes in fields
// and, with box, the box (its longer numbers written through numbers). Answers the
// fields that now read differently (0: none, and the record is left as it
// is), or kPanelRecordUnknown, leaving it too, when the record does not list
// those attributes where the element has them. A record a reader holds is
// copied first (see writable_record). Kept out of line: inlined into
// piece_of, it slows the comparison every unchanged element goes through.
template <class Entry>
[[gnu::noinline]] uint32_t refresh_record(Entry& e, const Node& el, uint32_t fields, const Rect* box,
                                          std::array<std::string, 4>& numbers) {
  std::shared_ptr<PanelElementRecord>& held = e.record;
  constexpr size_t kCount = std::size(kListedAttrs);
  const Attr* found[kCount] = {};
  const PanelElementRecord& rec = *held;
  size_t slot[kCount] = {};
  uint32_t changed = 0;
  // The fields asked for, lowest first (most asks name one or two).
  for (uint32_t asked = fields & (kPanelRecordBox - 1); asked; asked &= asked - 1) {
    const size_t k = size_t(std::countr_zero(asked));
    // The first attribute of the field's local name, as find_listed_attrs
    // finds it, looked up for the few fields asked for alone.
    for (const Attr& a : el.attrs)
      if (local_name(a.name) == kListedAttrs[k].first) {
        found[k] = &a;
        break;
      }
    // A record's keys are kListedAttrs' own texts, so most compare by address.
    const std::string_view key = kListedAttrs[k].second;
    auto same_key = [&](std::string_view listed) {
      return (listed.data() == key.data() && listed.size() == key.size()) || listed == key;
    };
    size_t i = 0;
    while (i < rec.attributes.size() && !same_key(rec.attributes[i].first)) ++i;
    if ((i < rec.attributes.size()) != (found[k] != nullptr)) return kPanelRecordUnknown;
    if (!found[k] || rec.attributes[i].second == found[k]->value) continue;
    slot[k] = i;
    changed |= uint32_t(1) << k;
  }
  const bool has_box = box && !box->empty();
  BoxTexts texts;
  if (box) {
    if (has_box) texts.write(*box, numbers);
    if (has_box != rec.has_box || (has_box && !texts.same_as(rec.box))) changed |= kPanelRecordBox;
  }
  if (!changed) return 0;
  writable_record(e, changed);
  PanelElementRecord& out = *held;
  for (uint32_t written = changed & (kPanelRecordBox - 1); written; written &= written - 1) {
    const size_t k = size_t(std::countr_zero(written));
    out.attributes[slot[k]].second = found[k]->value;
  }
  if (changed & kPanelRecordBox) {
    out.has_box = has_box;
    if (has_box) {
      for (size_t i = 0; i < 4; ++i) out.box[i].assign(texts.text[i]);
    } else {
      for (std::string& b : out.box) b.clear();
    }
  }
  return changed;
}

void describe_element_with_box(std::string& out, const Node& el, const Rect& box) {
  PanelElementRecord rec;
  record_element(rec, el, box);
  append_panel_element(out, rec);
}

// World transforms of the elements of one description: world_transform's
// product over the chain from the root, with the product over each parent's
// chain kept, so siblings multiply their ancestors' transforms once (the
// same products in the same order, so the same bits).
class WorldTransforms {
 public:
  explicit WorldTransforms(const Scene& scene) : scene_(scene) {}
  const Scene& scene() const { return scene_; }

  // The product over the element's ancestors (identity for a top element);
  // false when its chain is not found.
  bool parent_of(uint64_t nid, Mat3& out) {
    if (!scene_.node_chain(nid, chain_) || chain_.empty()) return false;
    if (chain_.size() < 2) {
      out = Mat3{};
      return true;
    }
    out = parent_product();
    return true;
  }

  Mat3 of(uint64_t nid) {
    if (!scene_.node_chain(nid, chain_)) return {};
    if (chain_.size() < 2) return chain_.empty() ? Mat3{} : Mat3{} * node_transform(*chain_.back());
    return parent_product() * node_transform(*chain_.back());
  }

 private:
  const Mat3& parent_product() {
    auto [it, fresh] = parents_.try_emplace(chain_[chain_.size() - 2]);
    if (fresh) {
      Mat3 m;
      for (size_t i = 0; i + 1 < chain_.size(); ++i) m = m * node_transform(*chain_[i]);
      it->second = m;
    }
    return it->second;
  }

  const Scene& scene_;
  std::vector<const Node*> chain_;
  std::unordered_map<const Node*, Mat3> parents_;
};

// How far an element's frame reaches beyond its mapped box: its stroke,
// scaled by its world transform m.
double frame_growth(const Node& el, const Mat3& m) {
  const double det = m.determinant();
  return vxm_scaled_stroke_width(el, det == 0 ? 1 : std::sqrt(std::fabs(det)));
}

// The frame of an element that is no text from its own box, its world
// transform and frame_growth's answer.
Rect grown_frame(const Rect& own, const Mat3& m, double grow) {
  if (own.empty()) return Rect{};
  Rect r = map_box(own, m);
  r.xmin -= grow;
  r.ymin -= grow;
  r.xmax += grow;
  r.ymax += grow;
  return r;
}

// element_world_frame, with the element's own box when the caller has it,
// and its parent's world transform (WorldTransforms::parent_of's answer).
Rect world_frame(WorldTransforms& world, const Node& el, const Rect* own_known, const Mat3* parent = nullptr) {
  auto world_of = [&] { return parent ? *parent * node_transform(el) : world.of(el.nid); };
  Rect box;
  if (text_bbox(world.scene(), el, box)) {
    const Rect r = map_box(box, world_of());
    if (!r.empty()) return r;
  }
  const std::string& area = el.attr("data-vxm-area");
  if (local_name(el.name) == "text" && !area.empty()) {
    const char* s = area.c_str();
    char* end = nullptr;
    double w = c_strtod(s, &end);
    if (end == s) w = 0;
    double h = 0;
    if (end != s && *end == ',') {
      const char* hs = end + 1;
      h = c_strtod(hs, &end);
      if (end == hs) h = 0;
    }
    const double x = el.attr_num("x", 0), y = el.attr_num("y", 0);
    Rect local;
    local.add_point(x, y);
    local.add_point(x + std::max(w, 1.0), y + std::max(h, 1.0));
    const Rect r = map_box(local, world_of());
    if (!r.empty()) return r;
  }
  const Rect own = own_known ? *own_known : own_box(el);
  if (own.empty()) return Rect{};
  const Mat3 m = world_of();
  return grown_frame(own, m, frame_growth(el, m));
}

void write_single(std::string& out, const Scene& scene, const Node& el, bool path_edit, IdLookup& ids) {
  const Values v = read_values(el);
  const std::string_view local = local_name(el.name);
  JsonObject o(out);
  o.flag("has_selection", true);
  o.key("multiselected") += "0";
  o.str("tagName", path_edit ? std::string_view("edit_path") : local);
  o.num("opacity", v.opacity);
  o.flag("opacity_mixed", false);
  o.num("angle", angle_of(el));
  o.num("blur", blur_of(el, ids));
  o.str("blend", v.blend);
  o.flag("knockout", v.knockout);
  o.flag("knockoutGroup", local == "g");
  o.str("strokeStyle", v.dash);
  o.str("strokeLinecap", v.cap);
  o.str("strokeLinejoin", v.join);
  o.num("strokeMiterlimit", v.miter);
  o.flag("strokeMiterlimit_mixed", false);
  o.str("strokeAlign", v.align);
  o.flag("strokeAlignClosed", v.closed);
  o.flag("nonScalingStroke", v.vector_effect == "non-scaling-stroke");
  o.flag("pathEdit", path_edit);
  o.flag("fill_mixed", v.mixed_fill);
  o.flag("stroke_mixed", false);
  if (!v.mixed_fill) paint_member(o, "fill_paint", el, "fill", ids);
  paint_member(o, "stroke_paint", el, "stroke", ids);
  describe_element_with_box(o.key("svg_element"), el, v.box);
  WorldTransforms world(scene);
  const Rect frame = world_frame(world, el, &v.box);
  if (!frame.empty()) {
    o.frame("svgElementFrame", frame);
    o.num("path_x", std::round(frame.xmin));
    o.num("path_y", std::round(frame.ymin));
  }
  if (local == "text") {
    const std::string text = text_content(el);
    if (!text.empty()) o.str("textContent", text);
    if (std::optional<double> v = px_metric(el, "letter-spacing")) o.num("text_tracking", *v);
    if (std::optional<double> v = px_metric(el, "data-vxm-leading")) o.num("text_leading", *v);
    if (std::optional<double> v = px_metric(el, "word-spacing")) o.num("text_word_spacing", *v);
  }
  o.close();
}

// Whether every element gives the same value as the first.
template <typename Get>
bool all_same(const std::vector<const Values*>& vals, Get get) {
  const auto& first = get(*vals.front());
  for (const Values* v : vals)
    if (!(get(*v) == first)) return false;
  return true;
}

// The same for a text member, compared in place.
bool all_same_text(const std::vector<const Values*>& vals, std::string Values::*member) {
  const std::string& first = vals.front()->*member;
  for (const Values* v : vals)
    if (v->*member != first) return false;
  return true;
}

// What a several-element description says of its elements' values
// together: the common values and whether they differ.
struct Summary {
  bool same_kind = false;  // every element has the first one's local name
  bool fill_mixed = false, stroke_mixed = false;
  std::optional<double> opacity;  // the common opacity
  std::string blend;
  bool knockout_group = false;
  std::optional<bool> knockout;
  std::optional<double> width, miter;
  std::optional<std::string> dash;
  std::string cap, join, align;
  bool all_closed = true;
  std::optional<bool> non_scaling;
};

// The members of the summary read from the fill, the stroke and the
// opacity (and whether a text's runs differ in fill).
void summarise_paint(const std::vector<const Values*>& vals, Summary& s) {
  const Values& first = *vals.front();
  s.fill_mixed = !all_same_text(vals, &Values::fill);
  for (const Values* v : vals) s.fill_mixed = s.fill_mixed || v->mixed_fill;
  s.stroke_mixed = !all_same_text(vals, &Values::stroke);
  s.opacity.reset();
  if (all_same(vals, [](const Values& v) { return v.opacity; })) s.opacity = first.opacity;
}

Summary summarise(const std::vector<const Values*>& vals) {
  Summary s;
  const Values& first = *vals.front();
  s.same_kind = all_same(vals, [](const Values& v) { return local_name(v.el->name); });
  summarise_paint(vals, s);
  s.blend = all_same_text(vals, &Values::blend) ? first.blend : "mixed";
  s.knockout_group = all_same(vals, [](const Values& v) { return local_name(v.el->name) == "g"; }) &&
                     local_name(first.el->name) == "g";
  if (all_same(vals, [](const Values& v) { return v.knockout; })) s.knockout = first.knockout;
  if (all_same(vals, [](const Values& v) { return v.width; })) s.width = first.width;
  if (all_same_text(vals, &Values::dash)) s.dash = first.dash;
  s.cap = all_same_text(vals, &Values::cap) ? first.cap : "mixed";
  s.join = all_same_text(vals, &Values::join) ? first.join : "mixed";
  if (all_same(vals, [](const Values& v) { return v.miter; })) s.miter = first.miter;
  s.align = all_same_text(vals, &Values::align) ? first.align : "mixed";
  for (const Values* v : vals) s.all_closed = s.all_closed && v->closed;
  if (all_same_text(vals, &Values::vector_effect)) s.non_scaling = first.vector_effect == "non-scaling-stroke";
  return s;
}

}  // namespace

// Where each attribute of an element's key (element_key) stands in it and
// the number of its attr_note_bit, kept in the entry itself so that a
// noted element is compared without another block to fetch; only for
// elements of up to kMax attributes with a key shorter than 64 KiB
// (indexed()), which covers the shapes of drawings.
struct KeyIndex {
  static constexpr size_t kMax = 14;
  static constexpr uint8_t kNone = 0xFF;
  uint8_t count = kNone;
  std::array<uint8_t, kMax> bit{};
  std::array<uint16_t, kMax> at{};
  bool indexed() const { return count != kNone; }
};

struct PanelDescriptionCache::Impl {
  // What a description read of one element, with what it was read from.
  struct Entry {
    std::string key;  // the element's tag, name and attributes (element_key)
    KeyIndex key_index;  // where each attribute stands in key, and its note bit
    Mat3 parent;      // the parent's world transform
    Values values;    // el: the element of the last use
    // The element's record and its serial (panel_parts.h); written again in
    // place unless a reader still holds it. text is its description text,
    // written when a description in text first needs it (text_serial: the
    // serial it was written for).
    std::shared_ptr<PanelElementRecord> record;
    std::shared_ptr<PanelElementRecord> spare;  // a record of before, for writable_record
    uint64_t spare_serial = 0;  // the serial spare had when it was the record (0: unknown)
    uint64_t serial = 0;
    // How the record came from the one of the serial before (base_serial,
    // 0 when unknown): the fields in which the two may differ.
    uint64_t base_serial = 0;
    uint32_t changed = 0;
    std::shared_ptr<std::string> text;
    uint64_t text_serial = 0;
    Rect frame;       // world_frame
    // The world transform and the stroke's growth frame was made with
    // (world_frame's, for an element that is no text), while world_known.
    Mat3 world;
    double grow = 0;
    bool world_known = false;
    uint64_t used = 0;
    // The element's change stamp and the scene's stamp epoch when the entry
    // was last proven against the element: while both hold, it still is.
    uint64_t stamp = 0;
    uint64_t epoch = 0;
    // Renewed whenever values may read differently (never 0);
    // other_serial whenever they may in a member other than fill, stroke
    // and opacity.
    uint64_t values_serial = 0;
    uint64_t other_serial = 0;
    // While touched_notes is the cache's notes_gen: the bits
    // (Scene::AttrNote) of the attributes written to the element since it
    // was last proven.
    uint64_t touched = 0;
    uint64_t touched_notes = 0;
  };
  // The entry of an element, or null. While the entry's epoch is the
  // scene's, values.el is the element itself: nodes stay where they are
  // until a structural edit, which moves the epoch.
  Entry* find(uint64_t nid) {
    if (nid < slots.size()) return slots[nid];
    if (nid < kFlatNids) return nullptr;
    auto it = entries.find(nid);
    return it == entries.end() ? nullptr : &it->second;
  }
  Entry& make(uint64_t nid) {
    Entry& e = entries[nid];
    if (nid < kFlatNids) {
      if (nid >= slots.size()) slots.resize(std::max<size_t>(nid + 1, slots.size() * 2), nullptr);
      slots[nid] = &e;
    }
    return e;
  }
  void drop_unused() {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.used == calls) {
        ++it;
        continue;
      }
      if (it->first < slots.size()) slots[it->first] = nullptr;
      it = entries.erase(it);
    }
  }

  // Nids below this are found through slots (scenes number their nodes
  // from 1 up), others in entries alone.
  static constexpr uint64_t kFlatNids = uint64_t(1) << 22;
  std::unordered_map<uint64_t, Entry> entries;  // the entries (their addresses stay)
  std::vector<Entry*> slots;                    // entries by nid
  uint64_t calls = 0;
  size_t misses = 0;
  size_t compared = 0;
  size_t noted = 0;
  // What one thread that reads entries for a description holds of its
  // own: the record it writes to compare with an entry's, the shapes of
  // the arcs of the boxes it measures again (a moved rect's corners and a
  // moved circle have the shapes they had before, and often those of other
  // elements' arcs) and its counts for the call. Lane 0 is the calling
  // thread's; the others read runs of entries beside it (read_pieces).
  // The paths it measures are read into storage it keeps, and its serials
  // taken from the process's count in blocks (one count that every thread
  // raised for each serial was a cache line passed between them all).
  struct Lane {
    PanelElementRecord scratch;
    ArcShapeMemo arcs;
    size_t misses = 0, compared = 0, noted = 0;
    uint64_t serial_next = 0, serial_end = 0;  // the block's serials not yet given
    PathData path;  // the storage of the paths it measures again
  };
  static constexpr size_t kLanes = 12;
  std::array<Lane, kLanes> lanes;
  // Bits by nid for a description's pass that finds elements listed twice,
  // and what that pass left to whom (read_pieces), kept for the next call.
  std::vector<uint64_t> listed_bits;
  std::vector<uint8_t> left_to;
  std::vector<size_t> apart;
  // How many elements the last description left to the threads, or would
  // have (those it read again, less those noted as written in their
  // opacity alone): when they were many, the next one likely reads as many
  // again and hands its whole pass to the threads (read_pieces).
  size_t last_apart = 0;
  // The hand-over pieces of the elements the threads read, made by the
  // thread that read each (so its record's count is raised where the
  // record was written); moved out by write_several.
  std::vector<PanelDescriptionPiece> handed;
  // The last several-element description's elements' value serials and
  // what it said of their values: the same serials in the same order say
  // the same again, and the same other serials alone the same of all but
  // the members summarise_paint writes.
  std::vector<uint64_t> summary_of;
  std::vector<uint64_t> summary_other_of;
  Summary summary;
  // The scene's attribute notes read so far: notes_read of those of the
  // epoch notes_epoch. notes_gen moves whenever notes may have been missed,
  // which leaves every entry's touched bits untold.
  uint64_t notes_epoch = 0;
  size_t notes_read = 0;
  uint64_t notes_gen = 1;

  // Adds the notes the scene wrote since the last call to the touched bits
  // of the entries they name.
  void read_notes(const Scene& scene, uint64_t epoch) {
    size_t count = 0;
    const Scene::AttrNote* notes = scene.attr_notes_from(notes_read, count);
    notes_read = scene.attr_notes_end();
    if (!notes || epoch != notes_epoch) {
      ++notes_gen;
      notes_epoch = epoch;
      return;
    }
    for (size_t i = 0; i < count; ++i)
      if (Entry* e = find(notes[i].nid); e && e->touched_notes == notes_gen) e->touched |= notes[i].names;
  }
};

PanelDescriptionCache::PanelDescriptionCache() : impl_(std::make_unique<Impl>()) {}
PanelDescriptionCache::~PanelDescriptionCache() = default;
void PanelDescriptionCache::clear() {
  impl_->entries.clear();
  impl_->slots.clear();
  impl_->summary_of.clear();
  impl_->summary_other_of.clear();
  for (PanelDescriptionCache::Impl::Lane& lane : impl_->lanes) lane.arcs.clear();
}
size_t PanelDescriptionCache::size() const { return impl_->entries.size(); }
size_t PanelDescriptionCache::last_misses() const { return impl_->misses; }
size_t PanelDescriptionCache::last_compared() const { return impl_->compared; }
size_t PanelDescriptionCache::last_noted() const { return impl_->noted; }

namespace {

// Everything of a non-text element that a several-element description reads
// besides its ancestors' transforms: its tag, name and attributes (names and
// values), each length-prefixed so that no two lists give the same key.
void append_key_part(std::string& out, std::string_view part) {
  const uint32_t n = uint32_t(part.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out += part;
}

// index: where each attribute's name part starts in out, and its note bit.
void element_key(std::string& out, KeyIndex& index, const Node& el) {
  out.assign(reinterpret_cast<const char*>(&el.tag), sizeof el.tag);
  append_key_part(out, el.name);
  index.count = el.attrs.size() <= KeyIndex::kMax ? uint8_t(el.attrs.size()) : KeyIndex::kNone;
  for (size_t i = 0; i < el.attrs.size(); ++i) {
    if (index.indexed()) {
      index.at[i] = uint16_t(out.size());
      index.bit[i] = uint8_t(std::countr_zero(attr_note_bit(local_name(el.attrs[i].name))));
    }
    append_key_part(out, el.attrs[i].name);
    append_key_part(out, el.attrs[i].value);
  }
  if (out.size() > 0xFFFF) index.count = KeyIndex::kNone;
}

// How an element differs from the one element_key gave key for: not at
// all; only in values its geometry and world frame are not read from; in
// values only its frame is read from besides (transform and stroke); or in
// anything else (tag, name, the attribute list, a geometry value).
enum class KeyChange { None, Values, Frame, All };

// The values (Values) that the changed attributes reach: the fill, stroke
// and opacity alone are read again (refresh_values), anything else
// (kEditOther) reads them all. A change of the transform alone reaches
// none; one of a geometry value (All without kEditOther) the box and the
// closed test. A different attribute list is All with kEditOther.
enum ValueEdit : unsigned { kEditFill = 1, kEditStroke = 2, kEditOpacity = 4, kEditOther = 8 };

struct KeyDiff {
  KeyChange change = KeyChange::None;
  unsigned edits = 0;  // ValueEdit bits
  bool listed = false;  // an attribute the description lists changed
  // The record fields (panel_parts.h) of the listed attributes that
  // changed (kPanelRecordUnknown: the tag, name or attribute list did).
  uint32_t fields = 0;
  // A value the frame reads besides the geometry changed (the transform or
  // the stroke), or the tag, name or attribute list did.
  bool frame = false;
};

bool read_key_part(std::string_view& rest, std::string_view& part) {
  uint32_t n = 0;
  if (rest.size() < sizeof n) return false;
  std::memcpy(&n, rest.data(), sizeof n);
  if (rest.size() - sizeof n < n) return false;
  part = rest.substr(sizeof n, n);
  rest.remove_prefix(sizeof n + n);
  return true;
}

constexpr KeyDiff kKeyDiffAll{KeyChange::All, kEditOther, true, kPanelRecordUnknown, true};

// Adds to diff what a change of the attribute of that local name reaches.
void add_key_change(KeyDiff& diff, std::string_view local) {
  static constexpr std::string_view kGeometry[] = {"d",  "x",  "y",  "width", "height", "rx", "ry",    "r",
                                                   "cx", "cy", "x1", "y1",    "x2",     "y2", "points"};
  static constexpr std::string_view kFrame[] = {"transform", "stroke", "stroke-width", "data-vxm-stroke-align"};
  auto listed = [](const auto& names, std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
  };
  if (const uint32_t field = listed_field(local)) {
    diff.listed = true;
    diff.fields |= field;
  }
  if (listed(kGeometry, local)) {  // the box and the closed test too
    diff.change = KeyChange::All;
    return;
  }
  const bool frame = listed(kFrame, local);
  diff.frame = diff.frame || frame;
  diff.change = std::max(diff.change, frame ? KeyChange::Frame : KeyChange::Values);
  if (local == "fill") diff.edits |= kEditFill;
  else if (local == "stroke") diff.edits |= kEditStroke;
  else if (local == "opacity") diff.edits |= kEditOpacity;
  else if (local != "transform") diff.edits |= kEditOther;
}

KeyDiff key_change(const std::string& key, const Node& el) {
  std::string_view rest = key, part;
  if (rest.size() < sizeof el.tag || std::memcmp(rest.data(), &el.tag, sizeof el.tag) != 0) return kKeyDiffAll;
  rest.remove_prefix(sizeof el.tag);
  if (!read_key_part(rest, part) || part != el.name) return kKeyDiffAll;
  KeyDiff diff;
  for (const Attr& a : el.attrs) {
    if (!read_key_part(rest, part) || part != a.name || !read_key_part(rest, part)) return kKeyDiffAll;
    if (part != a.value) add_key_change(diff, local_name(a.name));
  }
  return rest.empty() ? diff : kKeyDiffAll;
}

// key_change's answer for an element of whose attributes only those with
// a bit in touched (Scene::AttrNote) were written since key and its
// index (element_key, indexed) were taken from it, under the same stamp epoch (so with
// the same tag, name and parent): only the places where the key holds a
// written attribute are compared. The list is as it was when the count is
// and those places hold the same names: had a written attribute come or
// gone with the count kept, some place where the key holds a written one
// would now hold another name, as the others keep their order.
// In the same pass the key is brought up to date with the element: a value
// that differs is copied in place where it has its old length; where it has
// not, and whenever the answer is kKeyDiffAll, the caller writes the key
// again (element_key), which rewrite then says for the first case.
KeyDiff touched_key_change(std::string& key, const KeyIndex& index, const Node& el, uint64_t touched,
                           bool& rewrite) {
  if (!index.indexed() || index.count != el.attrs.size()) return kKeyDiffAll;
  KeyDiff diff;
  if (!touched) return diff;
  for (size_t i = 0; i < el.attrs.size(); ++i) {
    if (!((touched >> index.bit[i]) & 1)) continue;
    const Attr& a = el.attrs[i];
    std::string_view rest = std::string_view(key).substr(index.at[i]), part;
    if (!read_key_part(rest, part) || part != a.name || !read_key_part(rest, part)) return kKeyDiffAll;
    if (part == a.value) continue;
    add_key_change(diff, local_name(a.name));
    if (part.size() == a.value.size()) a.value.copy(key.data() + (part.data() - key.data()), a.value.size());
    else rewrite = true;
  }
  return diff;
}

// read_values's answer for an element whose values were v before a change
// reaching only the members in edits (no kEditOther).
void refresh_values(Values& v, const Node& el, unsigned edits) {
  v.el = &el;
  if (edits & kEditFill) v.fill = el.attr("fill");
  if (edits & kEditStroke) v.stroke = el.attr("stroke");
  if (edits & kEditOpacity) v.opacity = opacity_percent(el, ValueAttrs(el));
}

// Serials of the cache's pieces of text, unique in the process (so a
// reader never confuses the pieces of two caches).
// A serial no description anywhere had (never 0), from the lane's block.
uint64_t next_piece_serial(PanelDescriptionCache::Impl::Lane& lane) {
  static std::atomic<uint64_t> taken{0};
  constexpr uint64_t kBlock = 1024;
  if (lane.serial_next == lane.serial_end) {
    lane.serial_next = taken.fetch_add(kBlock, std::memory_order_relaxed) + 1;
    lane.serial_end = lane.serial_next + kBlock;
  }
  return lane.serial_next++;
}

bool same_bits(const Mat3& x, const Mat3& y) { return std::memcmp(&x, &y, sizeof(Mat3)) == 0; }

// One element of a several-element description: its values, its
// description's record and its world frame.
struct Piece {
  // When not taken from the cache (made only then: a description of many
  // kept elements builds no values of its own).
  struct Own {
    Values values;
    std::shared_ptr<PanelElementRecord> record = std::make_shared<PanelElementRecord>();
  };
  std::unique_ptr<Own> own;
  PanelDescriptionCache::Impl::Entry* entry = nullptr;  // when taken from the cache
  Rect frame;
  // Of an entry, as it was taken: its value serials, so that the caller's
  // thread, which writes the description, proves its summary unchanged
  // without reaching into every entry again.
  uint64_t values_serial = 0;
  uint64_t other_serial = 0;

  const Values* values() const { return entry ? &entry->values : &own->values; }
};

void take_entry(Piece& p, PanelDescriptionCache::Impl::Entry& e, const Node& el) {
  e.values.el = &el;  // the element as it stands (the entry outlives this call)
  p.entry = &e;
  p.frame = e.frame;
  p.values_serial = e.values_serial;
  p.other_serial = e.other_serial;
}

// A new serial for an entry whose record changed in the fields changed
// (kPanelRecordUnknown: in what is not known).
void renew_record(PanelDescriptionCache::Impl::Entry& e, uint32_t changed, PanelDescriptionCache::Impl::Lane& lane) {
  const bool known = changed != kPanelRecordUnknown && e.serial != 0;
  e.base_serial = known ? e.serial : 0;
  e.changed = known ? changed : 0;
  e.serial = next_piece_serial(lane);
}

// The description text of an entry's record, written once per serial.
const std::string& entry_text(PanelDescriptionCache::Impl::Entry& e) {
  if (!e.text || e.text_serial != e.serial) {
    if (!e.text || e.text.use_count() != 1) e.text = std::make_shared<std::string>();
    e.text->clear();
    append_panel_element(*e.text, *e.record);
    e.text_serial = e.serial;
  }
  return *e.text;
}

// Whether a description keeps what it read of the element (texts, whose
// box follows their content, it never keeps). A known tag is its name's
// (tag_of), so only an element of no known tag has its name read.
bool keepable_element(const Node& el) {
  return el.tag != kTagText && (el.tag != kTagOther || local_name(el.name) != "text");
}

// Takes the element's entry (known, or null) as it stands when it was
// proven at this epoch against the element's current stamp.
bool take_proven(Piece& p, const Node& el, uint64_t epoch, PanelDescriptionCache::Impl& cache,
                 PanelDescriptionCache::Impl::Entry* known) {
  if (!known || known->epoch != epoch || el.stamp == 0 || known->stamp != el.stamp) return false;
  known->used = cache.calls;
  take_entry(p, *known, el);
  return true;
}

// epoch: the scene's stamp epoch. An entry proven at this epoch against
// the element's current stamp is taken as it stands; any other is proven
// by the element's key and its parent's transform.
// found: the element's entry when the caller looked it up (else it is
// looked up here). lane: what the thread that calls holds of its own.
// Without world (a thread beside the caller's, which must not ask the
// scene, whose lookups rebuild its index), the element's own entry, proven
// at this epoch, is read and written and nothing else: an element that
// would need more (no such entry, a text, or the scene asked for its
// parent's transform) is left untouched, and the answer is false.
bool piece_of(Piece& p, WorldTransforms* world, const Node& el, uint64_t epoch, PanelDescriptionCache::Impl* cache,
              PanelDescriptionCache::Impl::Entry* found, PanelDescriptionCache::Impl::Lane& lane) {
  const bool keepable = cache && keepable_element(el);
  // An entry proven at this epoch also holds the parent's transform as it
  // still is: no ancestor was edited since.
  const Mat3* proven_parent = nullptr;
  if (keepable) {
    PanelDescriptionCache::Impl::Entry* known = found ? found : cache->find(el.nid);
    if (take_proven(p, el, epoch, *cache, known)) return true;
    if (known && known->epoch == epoch) proven_parent = &known->parent;
  }
  if (!world && (!proven_parent || !found)) return false;
  Mat3 parent;
  if (proven_parent) parent = *proven_parent;
  if (!keepable || (!proven_parent && !world->parent_of(el.nid, parent))) {
    p.own = std::make_unique<Piece::Own>();
    p.own->values = read_values(el);
    record_element(*p.own->record, el, p.own->values.box);
    p.frame = world_frame(*world, el, &p.own->values.box);
    return true;
  }
  PanelDescriptionCache::Impl::Entry& e = found ? *found : cache->make(el.nid);
  e.used = cache->calls;
  ++lane.compared;
  const bool same_parent = same_bits(e.parent, parent);
  // An entry proven at this epoch whose element's writes since are all
  // noted compares only the attributes written.
  const bool noted = proven_parent && e.touched_notes == cache->notes_gen && !e.key.empty() && e.key_index.indexed();
  bool rewrite_key = false;
  const KeyDiff diff =
      noted ? touched_key_change(e.key, e.key_index, el, e.touched, rewrite_key) : key_change(e.key, el);
  lane.noted += noted;
  const KeyChange change = diff.change;
  if (!same_parent || change != KeyChange::None) {
    // What the change cannot reach is kept: the geometry unless a value it
    // is read from changed, the frame too unless its transform, stroke or
    // parent did.
    ++lane.misses;
    // The values change with a value's attribute or the closed test (a
    // change of the transform, the parent or the box alone leaves them);
    // those other than the fill, stroke and opacity with any attribute
    // but those three, or the closed test.
    bool others_changed = (diff.edits & kEditOther) || e.values_serial == 0 || !e.record;
    const bool paint_changed = (diff.edits & (kEditFill | kEditStroke | kEditOpacity)) != 0;
    // touched_key_change has brought the key up to date unless it says not.
    if (!noted || diff.fields == kPanelRecordUnknown || rewrite_key) element_key(e.key, e.key_index, el);
    e.parent = parent;
    const bool box_known = change != KeyChange::All && e.record;
    if (change == KeyChange::All) {
      if (diff.edits & kEditOther) {
        e.values = read_values(el);
      } else {
        refresh_values(e.values, el, diff.edits);
        PathData& path = lane.path;
        node_path(el, path);
        e.values.box = path_bounds(path, &lane.arcs);
        const bool closed = geometry_closed(path);
        others_changed = others_changed || closed != e.values.closed;
        e.values.closed = closed;
      }
    } else if (diff.edits & kEditOther) {
      const Values before = std::move(e.values);
      e.values = read_values(el, &before);
    } else {
      refresh_values(e.values, el, diff.edits);
    }
    if (others_changed) e.other_serial = next_piece_serial(lane);
    if (others_changed || paint_changed) e.values_serial = next_piece_serial(lane);
    // The record (and so its serial) stays unless it reads differently: a
    // listed attribute, the attribute list or the box changed, and the
    // record written again is not the same.
    if (!e.record) {
      e.record = std::make_shared<PanelElementRecord>();
      record_element(*e.record, el, e.values.box);
      renew_record(e, kPanelRecordUnknown, lane);
    } else if (const uint32_t changed =
                   diff.fields == kPanelRecordUnknown
                       ? kPanelRecordUnknown
                       : refresh_record(e, el, diff.fields, box_known ? nullptr : &e.values.box, lane.scratch.box);
               changed != kPanelRecordUnknown) {
      // The tag and the attribute names are as they were: only the listed
      // attributes whose values changed and, after the geometry, the box
      // can read differently, and only those are written again.
      if (changed) renew_record(e, changed, lane);
    } else {
      PanelElementRecord& fresh = lane.scratch;
      if (box_known) fresh.box = e.record->box;
      record_element(fresh, el, e.values.box, box_known);
      if (!(fresh == *e.record)) {
        if (e.record.use_count() == 1) {
          std::swap(fresh, *e.record);
        } else if (e.spare && e.spare.use_count() == 1) {
          std::swap(fresh, *e.spare);
          std::swap(e.record, e.spare);
          e.spare_serial = e.serial;
        } else {
          e.spare = std::exchange(e.record, std::make_shared<PanelElementRecord>(std::move(fresh)));
          e.spare_serial = e.serial;
        }
        renew_record(e, kPanelRecordUnknown, lane);
      }
    }
    if (!same_parent || change != KeyChange::Values) {
      // Kept elements are no text, so their frame is grown_frame's. After
      // a change of the geometry alone under the same parent, the world
      // transform and the stroke's growth are those of before (read from
      // the transform, the stroke attributes and the parent only).
      if (!(same_parent && change == KeyChange::All && !diff.frame && e.world_known)) {
        e.world = parent * node_transform(el);
        e.grow = frame_growth(el, e.world);
        e.world_known = true;
      }
      e.frame = grown_frame(e.values.box, e.world, e.grow);
    }
  }
  e.stamp = el.stamp;
  e.epoch = epoch;
  e.touched = 0;
  e.touched_notes = cache->notes_gen;
  take_entry(p, e, el);
  return true;
}

// From this many elements to read again on, a description reads them on
// more than one thread, with at least kPiecesPerLane elements for each
// thread it asks; the threads take runs of kPiecesPerTake elements in turn
// until none is left.
constexpr size_t kPiecesApart = 2048;
constexpr size_t kPiecesPerLane = 512;
constexpr size_t kPiecesPerTake = 128;

// The lanes a description may read n elements on: one for each
// kPiecesPerLane of them, as far as the lanes and the machine's cores go
// (at least one, the caller's).
size_t lanes_for(size_t n) {
  static const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min({PanelDescriptionCache::Impl::kLanes, cores, n / kPiecesPerLane}));
}
// The attribute notes (Scene::AttrNote) of writes whose proof reads no
// record field, box or frame again (refresh_values of the opacity alone).
constexpr uint64_t kCheapNotes = attr_note_bit("opacity");

// The threads that read runs of elements beside the calling one: started on
// first use, parked between descriptions. A description hands them one job
// and reads runs of it itself; a thread that wakes after the last run was
// taken finds nothing left, so the caller waits only for runs under way.
// One description at a time uses them: another, on another thread, reads
// all its elements itself, as does any when no thread could be started.
// One thread for each lane beside the caller's, as far as the machine has
// cores for them.
ThreadCrew& piece_crew() {
  static ThreadCrew crew(lanes_for(SIZE_MAX) - 1);
  return crew;
}

// The threads a description hands its whole first pass to (read_pieces):
// after one that left many elements to them, as many as that many fill;
// 1 for none.
size_t first_pass_lanes(const PanelDescriptionCache::Impl& cache) { return lanes_for(cache.last_apart); }

// read_pieces's first pass handed to the threads (lanes of them, see
// there): false, with nothing done, when the threads were not to be had.
// Kept out of line, so that the pass on the calling thread compiles as
// it would alone.
[[gnu::noinline]] bool first_pass_on_threads(size_t lanes, std::vector<Piece>& pieces,
                                             std::vector<const Node*>& els,
                                             std::vector<PanelDescriptionCache::Impl::Entry*>& found,
                                             uint64_t epoch, PanelDescriptionCache::Impl* cache, bool hand,
                                             const std::vector<uint64_t>* nids) {
  using Impl = PanelDescriptionCache::Impl;
  const size_t n = els.size();
  const size_t flat = cache->slots.size();
  std::vector<uint8_t>& left = cache->left_to;
  std::vector<uint64_t>& bits = cache->listed_bits;
  std::vector<PanelDescriptionPiece>& handed = cache->handed;
  left.assign(n, 0);
  bits.assign(flat / 64 + 1, 0);
  if (hand && handed.size() < n) handed.resize(n);
  std::array<std::exception_ptr, Impl::kLanes> failed;
  std::array<size_t, Impl::kLanes> apart_by_lane{};
  std::atomic<size_t> next{0};
  const std::function<void(size_t)> job = [&](size_t lane) {
    Impl::Lane& mine = cache->lanes[lane];
    size_t count = 0;
    try {
      for (;;) {
        const size_t from = next.fetch_add(kPiecesPerTake, std::memory_order_relaxed);
        if (from >= n) break;
        const size_t to = std::min(n, from + kPiecesPerTake);
        for (size_t i = from; i < to; ++i) {
          Impl::Entry* e = nids ? (*nids)[i] < flat ? cache->slots[(*nids)[i]] : nullptr : found[i];
          const uint64_t nid = nids ? (*nids)[i] : els[i]->nid;
          const uint64_t bit = uint64_t(1) << (nid & 63);
          // The bit is claimed before the entry is touched, so no two
          // threads ever read or write one entry.
          if (!e || nid >= flat ||
              (std::atomic_ref<uint64_t>(bits[nid >> 6]).fetch_or(bit, std::memory_order_relaxed) & bit)) {
            left[i] = 2;
            continue;
          }
          if (nids) {
            // An entry proven at this epoch holds its element where it
            // stands; any other element is looked up by this thread.
            if (e->epoch != epoch || !e->values.el || e->values.el->nid != nid) {
              left[i] = 2;
              continue;
            }
            els[i] = e->values.el;
            found[i] = e;
          }
          const Node& el = *els[i];
          if (keepable_element(el) && take_proven(pieces[i], el, epoch, *cache, e)) continue;
          const bool cheap = e->epoch == epoch && e->touched_notes == cache->notes_gen &&
                             e->key_index.indexed() && (e->touched & ~kCheapNotes) == 0;
          if (!piece_of(pieces[i], nullptr, el, epoch, cache, e, mine)) {
            left[i] = 2;
            continue;
          }
          left[i] = 1;
          count += !cheap;
          if (hand) handed[i] = {e->serial, nullptr, e->record, e->base_serial, e->changed};
        }
      }
    } catch (...) {
      failed[lane] = std::current_exception();
      next.store(n, std::memory_order_relaxed);  // the others stop at their next run
    }
    apart_by_lane[lane] = count;
  };
  const bool spread = piece_crew().run(lanes, job);
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
  if (spread) {
    cache->last_apart = 0;
    for (size_t count : apart_by_lane) cache->last_apart += count;
  }
  return spread;
}

// Fills pieces[i] with piece_of's answer for els[i] (found[i] its entry as
// the caller found it, or null), and the cache's counts for the call. When
// many elements are to be read again, they are read in runs on threads
// beside this one (piece_crew), each element's entry by one thread alone.
// Read here, in order, are the elements whose entries stand proven and
// those only noted as written in their opacity, up to the first of these
// that changed (before the others), and after the threads, those piece_of
// leaves to this thread (it alone asks the scene and adds entries) and
// every later listing of an element listed twice; so each entry ends as
// one pass in order leaves it (the threads' arcs memos give the same
// cubics as one memo would). After a description that left many elements
// to the threads, the threads also do that first pass, on their runs.
// With nids (only when the first pass is handed to the threads), els and
// found are still to be looked up, nids[i] naming els[i]: the threads look
// up the elements their entries hold as proven at this epoch, this thread
// the others afterwards (as describe_selection does), and the nids that
// name no element are then dropped from pieces, els and found.
// True when threads read elements and, as hand asks, made the hand-over
// pieces of those left to them (cache->left_to 1) in cache->handed.
bool read_pieces(std::vector<Piece>& pieces, WorldTransforms& world, std::vector<const Node*>& els,
                 std::vector<PanelDescriptionCache::Impl::Entry*>& found, uint64_t epoch,
                 PanelDescriptionCache::Impl* cache, bool hand, const std::vector<uint64_t>* nids = nullptr) {
  using Impl = PanelDescriptionCache::Impl;
  size_t n = els.size();
  Impl::Lane own;
  Impl::Lane& here = cache ? cache->lanes[0] : own;
  auto entry_at = [&](size_t i) { return i < found.size() ? found[i] : nullptr; };
  if (cache)
    for (Impl::Lane& lane : cache->lanes) lane.misses = lane.compared = lane.noted = 0;
  auto counted = [&] {
    if (!cache) return;
    cache->misses = cache->compared = cache->noted = 0;
    for (const Impl::Lane& lane : cache->lanes) {
      cache->misses += lane.misses;
      cache->compared += lane.compared;
      cache->noted += lane.noted;
    }
  };
  if (!cache || n < kPiecesApart || found.size() != n) {
    for (size_t i = 0; i < n; ++i) piece_of(pieces[i], &world, *els[i], epoch, cache, entry_at(i), here);
    if (cache) cache->last_apart = 0;
    counted();
    return false;
  }
  // What each element is left to (made at the first not taken at once):
  // read (0), a thread (1), this thread after them (2).
  std::vector<uint8_t>& left = cache->left_to;
  std::vector<size_t>& apart = cache->apart;
  std::vector<uint64_t>& bits = cache->listed_bits;
  std::vector<PanelDescriptionPiece>& handed = cache->handed;
  const size_t flat = cache->slots.size();
  bool spread = false;
  // Looks up the element nids[i] names as describe_selection does; false
  // when it names none.
  auto look_up = [&](size_t i) {
    const uint64_t nid = (*nids)[i];
    Impl::Entry* e = cache->find(nid);
    if (e && e->epoch == epoch && e->values.el && e->values.el->nid == nid) {
      els[i] = e->values.el;
    } else if (const Node* el = world.scene().find(nid); el && el->is_element()) {
      els[i] = el;
    } else {
      return false;
    }
    found[i] = e;
    return true;
  };
  // Drops the places of the nids that name no element (els[i] null).
  auto drop_unnamed = [&] {
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!els[i]) continue;
      if (kept != i) {
        pieces[kept] = std::move(pieces[i]);
        els[kept] = els[i];
        found[kept] = found[i];
        if (!left.empty()) left[kept] = left[i];
        if (spread && hand) handed[kept] = std::move(handed[i]);
      }
      ++kept;
    }
    pieces.resize(kept);
    els.resize(kept);
    found.resize(kept);
    n = kept;
  };
  bool dropped = false;
  // After a description that left many elements to the threads, the
  // threads start at once on runs of the whole list: each proves its
  // elements, takes those that stand proven and reads the others again,
  // so the pass that sorts them out is no serial wait before the threads.
  // Left to this thread after them are the same elements as below: those
  // of no entry (or a nid beyond the flat slots), every listing of an
  // element after the one that claimed its bit first, and those piece_of
  // leaves. An element noted as written in its opacity alone is read on
  // the thread that meets it.
  if (const size_t lanes = first_pass_lanes(*cache); lanes > 1)
    spread = first_pass_on_threads(lanes, pieces, els, found, epoch, cache, hand, nids);
  if (!spread) {
    if (nids) {
      // No thread looked anything up: all are looked up here, in order.
      for (size_t i = 0; i < n; ++i)
        if (!look_up(i)) els[i] = nullptr;
      left.clear();
      drop_unnamed();
    }
    left.clear();
    apart.clear();
    for (size_t i = 0; i < n; ++i) {
      Impl::Entry* e = found[i];
      const Node& el = *els[i];
      if (e && keepable_element(el) && take_proven(pieces[i], el, epoch, *cache, e)) continue;
      if (left.empty()) {
        left.assign(n, 0);
        bits.assign(flat / 64 + 1, 0);
      }
      const uint64_t nid = el.nid;
      uint64_t* word = e && nid < flat ? &bits[nid >> 6] : nullptr;
      const uint64_t bit = uint64_t(1) << (nid & 63);
      if (!word || (*word & bit)) {
        left[i] = 2;
        continue;
      }
      *word |= bit;
      // An element written since in its opacity alone, as the scene noted, is
      // read here at once (no thread runs yet) while such elements prove
      // unchanged: that proof is too little work to be worth another thread,
      // whose reads would leave the element and its entry in that thread's
      // cache instead of this one's. Once one reads differently, the rest
      // likely do too, and those are left to the threads.
      if (here.misses == 0 && e->epoch == epoch && e->touched_notes == cache->notes_gen &&
          e->key_index.indexed() && (e->touched & ~kCheapNotes) == 0) {
        piece_of(pieces[i], &world, el, epoch, cache, e, here);
        continue;
      }
      left[i] = 1;
      apart.push_back(i);
    }
    cache->last_apart = apart.size();
    const size_t lanes = lanes_for(apart.size());
    if (lanes > 1) {
      std::array<std::exception_ptr, Impl::kLanes> failed;
      std::atomic<size_t> next{0};
      if (hand && handed.size() < n) handed.resize(n);
      const std::function<void(size_t)> job = [&](size_t lane) {
        try {
          for (;;) {
            const size_t from = next.fetch_add(kPiecesPerTake, std::memory_order_relaxed);
            if (from >= apart.size()) return;
            const size_t to = std::min(apart.size(), from + kPiecesPerTake);
            for (size_t k = from; k < to; ++k) {
              const size_t i = apart[k];
              if (!piece_of(pieces[i], nullptr, *els[i], epoch, cache, found[i], cache->lanes[lane])) {
                left[i] = 2;
              } else if (hand) {
                const Impl::Entry& e = *pieces[i].entry;
                handed[i] = {e.serial, nullptr, e.record, e.base_serial, e.changed};
              }
            }
          }
        } catch (...) {
          failed[lane] = std::current_exception();
          next.store(apart.size(), std::memory_order_relaxed);  // the others stop at their next run
        }
      };
      spread = piece_crew().run(lanes, job);
      for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
    }
  }
  if (!left.empty())
    for (size_t i = 0; i < n; ++i) {
      if (left[i] == 2 && !els[i] && !look_up(i)) {
        dropped = true;
        continue;
      }
      if (left[i] == 2 || (left[i] == 1 && !spread))
        piece_of(pieces[i], &world, *els[i], epoch, cache, found[i], here);
    }
  if (dropped) drop_unnamed();
  counted();
  return spread && hand;
}

// With parts, the list is written empty into parts->text and its pieces
// handed over in parts->elements.
// found[i]: the cache's entry of els[i] as describe_selection found it (or
// null); epoch the scene's stamp epoch it read. With nids, els and found
// are still to be looked up (read_pieces), and false, with nothing
// written, when fewer than two of the nids name elements (els then holds
// those).
bool write_several(std::string& out, const Scene& scene, std::vector<const Node*>& els,
                   std::vector<PanelDescriptionCache::Impl::Entry*>& found, uint64_t epoch, IdLookup& ids,
                   PanelDescriptionCache::Impl* cache, PanelDescriptionParts* parts,
                   const std::vector<uint64_t>* nids = nullptr) {
  std::vector<Piece> pieces(els.size());
  WorldTransforms world(scene);
  if (cache) {
    ++cache->calls;
    cache->read_notes(scene, epoch);
  }
  const bool handed = read_pieces(pieces, world, els, found, epoch, cache, parts != nullptr, nids);
  if (els.size() < 2) return false;
  std::vector<const Values*> vals;
  vals.reserve(els.size());
  size_t bytes = 1024;
  for (const Piece& p : pieces) {
    vals.push_back(p.values());
    if (!parts) bytes += (p.entry ? entry_text(*p.entry).size() : 128) + 1;
  }
  out.reserve(out.size() + bytes);
  const Node& first = *els.front();

  // The summary of the last description holds while the same values of
  // the same elements are listed in the same order.
  bool memo = cache != nullptr;
  for (const Piece& p : pieces) memo = memo && p.entry;
  const Summary* summary = nullptr;
  Summary fresh;
  if (memo && cache->summary_of.size() == pieces.size() && cache->summary_other_of.size() == pieces.size()) {
    size_t i = 0;
    while (i < pieces.size() && pieces[i].values_serial == cache->summary_of[i]) ++i;
    if (i < pieces.size()) {
      // Some values changed: if only in their paints, only those members
      // are summarised again.
      size_t k = 0;
      while (k < pieces.size() && pieces[k].other_serial == cache->summary_other_of[k]) ++k;
      if (k == pieces.size()) {
        summarise_paint(vals, cache->summary);
        for (; i < pieces.size(); ++i) cache->summary_of[i] = pieces[i].values_serial;
      }
    }
    if (i == pieces.size()) summary = &cache->summary;
  }
  if (!summary) {
    fresh = summarise(vals);
    summary = &fresh;
    if (cache) {
      cache->summary_of.clear();
      cache->summary_other_of.clear();
    }
    if (memo) {
      cache->summary_of.reserve(pieces.size());
      cache->summary_other_of.reserve(pieces.size());
      for (const Piece& p : pieces) {
        cache->summary_of.push_back(p.values_serial);
        cache->summary_other_of.push_back(p.other_serial);
      }
      cache->summary = std::move(fresh);
      summary = &cache->summary;
    }
  }
  const Summary& sum = *summary;

  JsonObject o(out);
  o.flag("has_selection", true);
  o.key("multiselected") += std::to_string(els.size());
  o.num("blur", sum.same_kind ? blur_of(first, ids) : 0);
  std::string& list = o.key("svgMultiElements");
  list += '[';
  Rect frame;
  if (parts) {
    parts->list_at = list.size();
    parts->elements.reserve(els.size());
  }
  for (size_t i = 0; i < els.size(); ++i) {
    frame.add_rect(pieces[i].frame);
    Piece& p = pieces[i];
    if (parts) {
      if (handed && cache->left_to[i] == 1)
        parts->elements.push_back(std::move(cache->handed[i]));
      else if (p.entry)
        parts->elements.push_back(
            {p.entry->serial, nullptr, p.entry->record, p.entry->base_serial, p.entry->changed});
      else
        parts->elements.push_back({0, nullptr, std::move(p.own->record)});
      continue;
    }
    if (i) list += ',';
    if (p.entry) list += entry_text(*p.entry);
    else append_panel_element(list, *p.own->record);
  }
  list += ']';
  if (!frame.empty()) o.frame("svgMultiElementsFrame", frame);
  o.flag("fill_mixed", sum.fill_mixed);
  o.flag("stroke_mixed", sum.stroke_mixed);
  if (!sum.fill_mixed) paint_member(o, "fill_paint", first, "fill", ids);
  if (!sum.stroke_mixed) paint_member(o, "stroke_paint", first, "stroke", ids);
  if (sum.opacity) o.num("opacity", *sum.opacity);
  o.flag("opacity_mixed", !sum.opacity);
  o.str("blend", sum.blend);
  o.flag("knockoutGroup", sum.knockout_group);
  if (sum.knockout) o.flag("knockout", *sum.knockout);
  if (sum.width) o.num("strokeWidth", *sum.width);
  o.flag("strokeWidth_mixed", !sum.width);
  if (sum.dash) o.str("strokeStyle", *sum.dash);
  o.str("strokeLinecap", sum.cap);
  o.str("strokeLinejoin", sum.join);
  if (sum.miter) o.num("strokeMiterlimit", *sum.miter);
  o.flag("strokeMiterlimit_mixed", !sum.miter);
  o.str("strokeAlign", sum.align);
  o.flag("strokeAlignClosed", sum.all_closed);
  if (sum.non_scaling) o.flag("nonScalingStroke", *sum.non_scaling);
  o.close();
  if (cache && cache->entries.size() > 2 * els.size() + 64) cache->drop_unused();
  return true;
}

}  // namespace

std::map<std::string, std::string> text_attr_summary(const Node& text) { return text_char_summary(text); }

void write_frame(std::string& out, const Rect& box) {
  JsonObject o(out);
  o.num("x", box.xmin);
  o.num("y", box.ymin);
  o.num("width", box.empty() ? 0 : box.width());
  o.num("height", box.empty() ? 0 : box.height());
  o.close();
}

void describe_element(std::string& out, const Node& el) { describe_element_with_box(out, el, own_box(el)); }

void append_panel_element(std::string& out, const PanelElementRecord& rec) {
  JsonObject o(out);
  o.str("tag", rec.tag);
  JsonObject attrs(o.key("attributes"));
  for (const auto& [key, value] : rec.attributes) attrs.str(key, value);
  if (rec.has_box) {
    static constexpr std::string_view kBoxKeys[4] = {"x", "y", "width", "height"};
    JsonObject box(attrs.key("boundingBox"));
    for (size_t i = 0; i < 4; ++i) box.key(kBoxKeys[i]) += rec.box[i];
    box.close();
  }
  attrs.close();
  o.close();
}

Rect element_world_frame(const Scene& scene, const Node& el) {
  WorldTransforms world(scene);
  return world_frame(world, el, nullptr);
}

bool describe_paint(std::string& out, const Node& root, const Node& element, std::string_view name) {
  IdLookup ids(root);
  return describe_paint_with(out, element, name, ids);
}

namespace {

void describe_selection(std::string& out, const Scene& scene, const std::vector<uint64_t>& nids, bool path_edit,
                        PanelDescriptionCache::Impl* cache, PanelDescriptionParts* parts) {
  std::vector<const Node*> els;
  els.reserve(nids.size());
  // An element the cache proved at this epoch is where the cache saw it;
  // the others are looked up in the scene.
  const uint64_t epoch = scene.stamp_epoch();
  std::vector<PanelDescriptionCache::Impl::Entry*> found;
  // When the threads take the description's whole first pass, they look
  // up the elements too (read_pieces).
  if (cache && nids.size() >= kPiecesApart && first_pass_lanes(*cache) > 1) {
    IdLookup ids(scene.root());
    els.assign(nids.size(), nullptr);
    found.assign(nids.size(), nullptr);
    if (write_several(out, scene, els, found, epoch, ids, cache, parts, &nids)) return;
    if (els.empty()) out = R"({"has_selection":false,"multiselected":0})";
    else write_single(out, scene, *els[0], path_edit, ids);
    return;
  }
  if (cache && nids.size() > 1) found.reserve(nids.size());
  for (uint64_t n : nids) {
    PanelDescriptionCache::Impl::Entry* e = cache && nids.size() > 1 ? cache->find(n) : nullptr;
    if (e && e->epoch == epoch && e->values.el && e->values.el->nid == n) {
      els.push_back(e->values.el);
      found.push_back(e);
    } else if (const Node* el = scene.find(n); el && el->is_element()) {
      els.push_back(el);
      if (cache && nids.size() > 1) found.push_back(e);
    }
  }
  if (els.empty()) {
    out = R"({"has_selection":false,"multiselected":0})";
    return;
  }
  IdLookup ids(scene.root());
  if (els.size() == 1) write_single(out, scene, *els[0], path_edit, ids);
  else write_several(out, scene, els, found, epoch, ids, cache, parts);
}

}  // namespace

std::string selected_panel_json(const Scene& scene, const std::vector<uint64_t>& nids, bool path_edit,
                                PanelDescriptionCache* cache) {
  std::string out;
  describe_selection(out, scene, nids, path_edit, cache ? cache->impl_.get() : nullptr, nullptr);
  return out;
}

PanelDescriptionParts selected_panel_parts(const Scene& scene, const std::vector<uint64_t>& nids, bool path_edit,
                                           PanelDescriptionCache* cache) {
  PanelDescriptionParts parts;
  describe_selection(parts.text, scene, nids, path_edit, cache ? cache->impl_.get() : nullptr, &parts);
  return parts;
}

}  // namespace svgscene
