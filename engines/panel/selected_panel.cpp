#include "engines/panel/selected_panel.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// ---- value readers --------------------------------------------------------------------

// The whole text as a C-locale decimal floating-point literal, as strtod reads it.
std::optional<double> numeric_text(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  char* end = nullptr;
  const double v = strtod_l(text.c_str(), &end, c_locale);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A number (an integer taken as a float) or a numeric text; no range check.
std::optional<double> number_value(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_number()) return v->get<double>();
  if (v->is_string()) return numeric_text(v->get_ref<const std::string&>());
  return std::nullopt;
}

// As number_value, finite only.
std::optional<double> object_number_value(const json* v) {
  std::optional<double> d = number_value(v);
  if (d && !std::isfinite(*d)) return std::nullopt;
  return d;
}

int64_t int_value_rounded(const json& object, const char* key) {
  std::optional<double> d = number_value(member(object, key));
  if (!d || !std::isfinite(*d)) return 0;
  return std::llround(std::clamp(*d, -1e9, 1e9));
}

std::optional<double> clamped_double_value(const json& object, const char* key) {
  const json* v = member(object, key);
  std::optional<double> d;
  if (v && v->is_string())
    d = numeric_text(v->get_ref<const std::string&>());
  else if (v && v->is_number())
    d = v->get<double>();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return std::clamp(*d, -1e9, 1e9);
}

std::optional<std::string> text_of(const json& object, const char* key) {
  const json* v = member(object, key);
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

std::optional<bool> boolean(const json& object, const char* key) {
  const json* v = member(object, key);
  if (v && v->is_boolean()) return v->get<bool>();
  return std::nullopt;
}

// A JSON number without a fractional part that fits 64 bits.
std::optional<int64_t> whole_number(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    if (u > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(u);
  }
  const double d = v->get<double>();
  if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
  return int64_t(d);
}

std::optional<double> number(const json& object, const char* key) {
  const json* v = member(object, key);
  if (v && v->is_number()) return v->get<double>();
  return std::nullopt;
}

VXMPanelRect rect_of(const json& object) {
  return {number_value(member(object, "x")).value_or(0), number_value(member(object, "y")).value_or(0),
          number_value(member(object, "width")).value_or(0), number_value(member(object, "height")).value_or(0)};
}

std::optional<VXMPanelRect> frame(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_object()) return std::nullopt;
  return rect_of(*v);
}

std::vector<SVGElement> elements(const json* v) {
  std::vector<SVGElement> out;
  if (!v || !v->is_array()) return out;
  for (const json& e : *v)
    if (!e.is_object()) return {};
  out.reserve(v->size());
  for (const json& e : *v) out.emplace_back(e);
  return out;
}

}  // namespace

SVGAttributes::SVGAttributes(const json& j) {
  id = text_of(j, "id");
  stroke = text_of(j, "stroke");
  fill = text_of(j, "fill");
  font_weight = text_of(j, "font-weight");
  stroke_width = int_value_rounded(j, "stroke-width");
  stroke_width_exact = clamped_double_value(j, "stroke-width");
  transform = text_of(j, "transform");
  if (const json* box = member(j, "boundingBox"); box && box->is_object()) {
    frame_attr = rect_of(*box);
  } else {
    std::optional<double> x = number_value(member(j, "x")), y = number_value(member(j, "y")),
                          w = number_value(member(j, "width")), h = number_value(member(j, "height"));
    if (x && y && w && h) frame_attr = VXMPanelRect{*x, *y, *w, *h};
  }
  rx = int_value_rounded(j, "rx");
  ry = int_value_rounded(j, "ry");
  cx = int_value_rounded(j, "cx");
  cy = int_value_rounded(j, "cy");
  x1 = int_value_rounded(j, "x1");
  y1 = int_value_rounded(j, "y1");
  x2 = int_value_rounded(j, "x2");
  y2 = int_value_rounded(j, "y2");
  font_family = text_of(j, "font-family");
  font_size = int_value_rounded(j, "font-size");
  text_anchor = text_of(j, "text_anchor");
  style = text_of(j, "style");
}

SVGElement::SVGElement(const json& j) {
  if (const json* a = member(j, "attributes"); a && a->is_object()) attributes = std::make_shared<SVGAttributes>(*a);
  children = elements(member(j, "children"));
  tag = text_of(j, "tag");
  this->text = text_of(j, "text");
}

VXMPPoint::VXMPPoint(const json& j) {
  x = int_value_rounded(j, "x");
  y = int_value_rounded(j, "y");
  const int64_t raw = int_value_rounded(j, "type");
  if (raw == 4) type = VXMPPointEnum::ep_straight;
  if (raw == 6) type = VXMPPointEnum::ep_curve;
}

VXMSwatchGradientStop vxm_swatch_gradient_stop(const json& j) {
  VXMSwatchGradientStop stop;
  stop.offset = object_number_value(member(j, "offset")).value_or(0);
  stop.color = text_of(j, "color").value_or("#000000");
  stop.opacity = object_number_value(member(j, "opacity"));
  return stop;
}

std::optional<VXMPaintPreview> VXMPaintPreview::fromJSON(const json& j) {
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
    if (const json* stops = member(j, "stops"); stops && stops->is_array() &&
        std::all_of(stops->begin(), stops->end(), [](const json& s) { return s.is_object(); })) {
      for (const json& s : *stops) g.stops.push_back(vxm_swatch_gradient_stop(s));
    }
    g.units = text_of(j, "units");
    if (const json* coords = member(j, "coords"); coords && coords->is_object()) {
      std::map<std::string, double> m;
      for (auto it = coords->begin(); it != coords->end(); ++it) {
        std::optional<double> d = object_number_value(&*it);
        if (d) m[it.key()] = *d;
      }
      g.coords = std::move(m);
    }
    g.angle = object_number_value(member(j, "angle"));
    p.gradient = std::move(g);
    return p;
  }
  return std::nullopt;
}

SVGSelectedPanel::SVGSelectedPanel(const json& j) {
  nodeName = text_of(j, "nodename");
  blur = number(j, "blur").value_or(0.0);
  currentLayerName = text_of(j, "currentLayerName");
  if (const json* styles = member(j, "strokeStyles"); styles && styles->is_object()) {
    std::map<std::string, std::string> m;
    bool all_text = true;
    for (auto it = styles->begin(); it != styles->end(); ++it) {
      if (!it->is_string()) {
        all_text = false;
        break;
      }
      m[it.key()] = it->get<std::string>();
    }
    if (all_text) strokeStyles = std::move(m);
  }
  multiselected = whole_number(j, "multiselected").value_or(0);
  currentMode = text_of(j, "currentMode");
  angle = number(j, "angle").value_or(0.0);
  tagName = text_of(j, "tagName");
  opacity = number(j, "opacity").value_or(100.0);
  opacity_mixed = boolean(j, "opacity_mixed").value_or(false);
  stroke_width_mixed = boolean(j, "strokeWidth_mixed").value_or(false);
  stroke_miterlimit_mixed = boolean(j, "strokeMiterlimit_mixed").value_or(false);
  stroke_width_multi = number(j, "strokeWidth");
  blend = text_of(j, "blend");
  knockout = boolean(j, "knockout");
  knockout_group = boolean(j, "knockoutGroup");
  strokeStyle = text_of(j, "strokeStyle");
  strokeLinecap = text_of(j, "strokeLinecap");
  strokeLinejoin = text_of(j, "strokeLinejoin");
  strokeMiterlimit = number(j, "strokeMiterlimit");
  strokeAlign = text_of(j, "strokeAlign");
  strokeAlignClosed = boolean(j, "strokeAlignClosed");
  nonScalingStroke = boolean(j, "nonScalingStroke");
  markerStart = text_of(j, "markerStart");
  markerEnd = text_of(j, "markerEnd");
  markerScale = number(j, "markerScale");
  markerScaleMixed = boolean(j, "markerScale_mixed").value_or(false);
  markerEligible = boolean(j, "markerEligible");
  if (std::optional<std::string> box = text_of(j, "paintbox")) {
    try {
      paintbox = VXMPaintBoxModel::fromJSONString(*box);
    } catch (...) {
      paintbox.reset();
    }
  }
  if (const json* p = member(j, "fill_paint"); p && p->is_object()) fill_paint = VXMPaintPreview::fromJSON(*p);
  if (const json* p = member(j, "stroke_paint"); p && p->is_object()) stroke_paint = VXMPaintPreview::fromJSON(*p);
  if (const json* e = member(j, "svg_element"); e && e->is_object()) svgElement.emplace(*e);
  svgMultiElements = elements(member(j, "svgMultiElements"));
  svgMultiElementsFrame = frame(j, "svgMultiElementsFrame");
  svgElementFrame = frame(j, "svgElementFrame");
  pathEdit = boolean(j, "pathEdit").value_or(false);
  has_selection = boolean(j, "has_selection").value_or(false);
  fill_mixed = boolean(j, "fill_mixed").value_or(false);
  stroke_mixed = boolean(j, "stroke_mixed").value_or(false);
  if (const json* p = member(j, "ep_point"); p && p->is_object()) ep_point.emplace(*p);
  text_content = text_of(j, "textContent");
  text_tracking = number(j, "text_tracking");
  text_leading = number(j, "text_leading");
  text_word_spacing = number(j, "text_word_spacing");
  path_x = whole_number(j, "path_x");
  path_y = whole_number(j, "path_y");
}

std::shared_ptr<const SVGSelectedPanel> SVGSelectedPanel::fromJSONText(const std::string& text) {
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return nullptr;
  return std::make_shared<const SVGSelectedPanel>(parsed);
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
