// Paint, opacity and document inks: the ink list, the object tool's paint
// readout, and colour or opacity requests applied to text (through the text
// restyle) or to page objects (through one scene transaction that the
// write-back turns into paint and opacity edits).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "models/pdf/pdf_model.h"
#include "pdf/colour/display_converter.h"
#include "pdf/colour/inks.h"
#include "pdf/content/pdfc.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/scene.h"

namespace {

using nlohmann::json;

// Paint requests arrive as JSON, are checked against a small table of colour families, and take
// one of three ways: a text restyle, a recolour of the selected annotation, or attributes set on
// scene nodes. Text is tried first when a colour space is given, and the annotation is used only
// when there is no object to paint. Colours pass through one display converter whose packed result
// has red in the low byte, for the ink list as well as for paint. Read-outs look nodes up by
// object id in the scene, while ink data is read inside vxm_withDoc.
struct Family {
  const char* name;
  colr::ColorKind kind;
  size_t count;
};

// The families a paint request may name.
constexpr Family kFamilies[] = {{"DeviceGray", colr::ColorKind::DeviceGray, 1},
                                {"DeviceRGB", colr::ColorKind::DeviceRGB, 3},
                                {"DeviceCMYK", colr::ColorKind::DeviceCMYK, 4},
                                {"Separation", colr::ColorKind::Separation, 1}};

// With device_only set, Separation is not matched; a spot ink's alternate uses this, so an
// alternate cannot itself be a spot colour.
const Family* family_named(const std::string& name, bool device_only = false) {
  for (const Family& f : kFamilies)
    if (name == f.name && !(device_only && f.kind == colr::ColorKind::Separation)) return &f;
  return nullptr;
}

// The table is indexed by the enumerator's numeric value, so its order must follow ColorKind. It
// names more kinds than a request may use, because a document's own inks can have other
// alternates.
const char* family_name(colr::ColorKind kind) {
  static const char* const names[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "ICCBased",
                                      "Lab",        "Separation", "DeviceN",   "Indexed"};
  const int k = int(kind);
  return k >= 0 && k < 8 ? names[k] : "Unknown";
}

// Exactly `count` finite numbers, each clamped to [0, 1].
bool read_comps(const json& v, size_t count, std::vector<double>& out) {
  out.clear();
  // A wrong count is refused rather than cut or padded. After a later failure out may hold the
  // values read so far, so callers must drop it when the answer is false.
  if (!v.is_array() || v.size() != count) return false;
  for (const json& item : v) {
    if (!item.is_number()) return false;
    const double d = item.get<double>();
    if (!std::isfinite(d)) return false;
    out.push_back(std::clamp(d, 0.0, 1.0));
  }
  return true;
}

// On a JSON value that is not an object, find gives end, so this answers null and callers need no
// type check first. The pointer is good only while j lives.
const json* member(const json& j, const char* key) {
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

// A member of another type counts as missing. The present flag tells an empty string that was
// given from one that was not.
std::string string_member(const json& j, const char* key, bool* present = nullptr) {
  const json* v = member(j, key);
  const bool ok = v && v->is_string();
  if (present) *present = ok;
  return ok ? v->get<std::string>() : std::string();
}

std::string hex_of(uint32_t packed) {
  // Eight bytes hold exactly the hash, six digits and the terminator. With red in the low byte,
  // 0x33CCFF prints as #ffcc33.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF);
  return buf;
}

std::string numbers_text(const std::vector<double>& values) {
  std::string out;
  for (double v : values) out += (out.empty() ? "" : " ") + pdfc::format_number(v);
  return out;
}

// The first unlocked element, depth first in document order, whose object id
// is `oid`; locked elements are not matched but their children are searched.
const svgscene::Node* object_node(const svgscene::Scene& scene, const std::string& oid) {
  std::vector<const svgscene::Node*> stack{&scene.root()};
  while (!stack.empty()) {
    const svgscene::Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && n->attr("data-vxm-locked").empty() && n->attr("data-pdf-oid") == oid) return n;
    // Children are pushed last to first so that the first is popped next: for children A and B,
    // A's whole subtree is searched before B, which is what makes the match the first in document
    // order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return nullptr;
}

void set_out(std::string* out, const std::string& text) {
  if (out) *out = text;
}

}  // namespace

std::string VXMPdfModel::documentInksJSON() {
  if (!_doc) return "[]";
  std::vector<pdfm::DocInk> inks;
  bool failed = false;
  vxm_withDoc([&](pdfm::Doc& doc) {
    try {
      // The exception is caught inside the callback, so it does not pass through vxm_withDoc. The
      // flag then turns the whole answer into an empty list, the same as with no document.
      inks = pdfm::document_inks(doc);
    } catch (const std::exception&) {
      failed = true;
    }
  });
  if (failed) return "[]";
  std::string out = "[";
  for (const pdfm::DocInk& ink : inks) {
    // The opening bracket is one character, so a longer string means an entry has been written and
    // a comma is due.
    if (out.size() > 1) out += ',';
    out += "{\"name\":";
    append_json_string(ink.name, out);
    out += std::string(",\"process\":") + (ink.process ? "true" : "false");
    out += std::string(",\"minted\":") + (ink.minted ? "true" : "false");
    out += std::string(",\"deviceN\":") + (ink.device_n ? "true" : "false");
    out += ",\"space\":";
    append_json_string(family_name(ink.alternate.kind), out);
    out += std::string(",\"hasTint\":") + (ink.tint ? "true" : "false");
    // The swatch is the ink's alternate colour. Each byte is divided by 255, so 0x0000FF gives red
    // 1, green 0 and blue 0.
    const uint32_t rgb = colr::projection_converter().to_display_rgb(ink.alternate, 0);
    out += ",\"rgb\":[" + pdfc::format_number((rgb & 0xFF) / 255.0) + "," +
           pdfc::format_number(((rgb >> 8) & 0xFF) / 255.0) + "," +
           pdfc::format_number(((rgb >> 16) & 0xFF) / 255.0) + "]}";
  }
  return out + "]";
}

// Describes the object tool's object by the attributes it carries itself. The empty id is ruled
// out first because it would match elements that have no object id. An object with none of the
// three values gives nullopt, not an empty paint.
std::optional<VXMObjectPaint> VXMPdfModel::objectToolPaint() const {
  if (!_scene || objectToolOid.empty()) return std::nullopt;
  const svgscene::Node* n = object_node(*_scene, objectToolOid);
  if (!n) return std::nullopt;
  VXMObjectPaint paint;
  bool any = false;
  for (const char* a : {"fill", "stroke"}) {
    const std::string& v = n->attr(a);
    if (v.empty() || v == "none") continue;
    (a[0] == 'f' ? paint.fill : paint.stroke) = v;
    any = true;
  }
  const std::string& opacity = n->attr("opacity");
  if (!opacity.empty()) {
    char* end = nullptr;
    double v = svgscene::c_strtod(opacity.c_str(), &end);
    // Text that does not start with a number counts as opacity 0, while an infinite or NaN value
    // leaves the opacity unset.
    if (end == opacity.c_str()) v = 0;
    if (std::isfinite(v)) {
      paint.opacity = v;
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return paint;
}

// Returns true only when something was applied. The refusal text is cleared first and filled only
// for text requests; object and annotation requests that fail return false with it empty.
bool VXMPdfModel::applyPaintToSelectionJSON(const std::string& request, std::string* refusalReason) {
  set_out(refusalReason, "");
  if (!_scene || request.empty()) return false;
  // With the last argument false the parser reports bad input as a discarded value instead of
  // throwing, which matters because this line is outside the try block below.
  const json j = json::parse(request, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return false;
  const bool stroke = string_member(j, "target") == "stroke";
  bool has_space = false;
  const std::string space = string_member(j, "space", &has_space);
  const json* alpha_value = member(j, "alpha");
  const bool has_alpha = alpha_value && alpha_value->is_number();
  std::string label = string_member(j, "label");
  // A space that is not a string or an alpha that is not a number counts as absent, and a request
  // left with neither has nothing to apply.
  if (!has_space && !has_alpha) return false;
  // Stands in for missing comps. It has no elements and each family needs at least one, so a
  // colour without comps fails the count check.
  const json empty = json::array();
  const json* comps_value = member(j, "comps");
  const json& comps_json = comps_value ? *comps_value : empty;

  // The text road: selected text, or the caret's word while no annotation
  // is selected.
  if (has_space && (hasTextSelection() || (_textCaretIndex >= 0 && pdfSelectedAnnotObj < 1))) {
    // This branch answers the request fully, so a refused text colour never falls through to the
    // objects. A request with alpha alone does not come here, even with text selected.
    if (stroke) {
      set_out(refusalReason, "text-stroke-unsupported");
      return false;
    }
    const Family* f = family_named(space);
    if (!f) {
      set_out(refusalReason, "paint-space-unsupported");
      return false;
    }
    if (f->kind == colr::ColorKind::Separation) {
      set_out(refusalReason, "text-spot-unsupported");
      return false;
    }
    colr::ColorSpec fill;
    fill.kind = f->kind;
    if (!read_comps(comps_json, f->count, fill.components)) {
      set_out(refusalReason, "paint-comps-invalid");
      return false;
    }
    std::string reason;
    // An answer of 1 means done. Otherwise the restyle's own reason is preferred, and without one
    // 0 is reported as no text marked and other values as unsupported text.
    const int64_t answer = vxm_restyleTextSelectionSetSize(false, 0, &fill, nullptr, &reason);
    if (answer == 1) return true;
    if (!reason.empty()) {
      tolvendi::ALog.log_warn("PDF CO-1192: text colour refused (" + reason +
                              ") \u2014 the document was left unchanged.");
      set_out(refusalReason, reason);
    } else {
      set_out(refusalReason, answer == 0 ? "no-text-marked" : "text-unsupported");
    }
    return false;
  }

  // The object road: the colour first.
  const Family* family = nullptr;
  std::vector<double> comps;
  std::string ink, alt_text, paint;
  uint32_t display = 0;
  if (has_space) {
    family = family_named(space);
    if (!family || !read_comps(comps_json, family->count, comps)) return false;
    colr::ColorSpec spec;
    spec.kind = family->kind;
    spec.components = comps;
    // A spot colour needs an alternate colour and a tint function before it can be shown. They
    // come from the document's ink of that name, or else from the request's alt.
    if (family->kind == colr::ColorKind::Separation) {
      ink = string_member(j, "ink");
      if (ink.empty()) return false;
      spec.names = {ink};
      bool found = false;
      vxm_withDoc([&](pdfm::Doc& doc) {
        try {
          for (const pdfm::DocInk& d : pdfm::document_inks(doc)) {
            // The first ink with the name wins and the search stops there; its alternate and tint
            // take precedence over those in the request.
            if (d.name != ink) continue;
            found = true;
            spec.base = std::make_shared<colr::ColorSpec>(d.alternate);
            if (d.tint) spec.tint = d.tint;
            break;
          }
        } catch (const std::exception&) {
          // An ink list that cannot be read counts as the ink not being found, so the request then
          // has to bring its own alt.
          found = false;
        }
      });
      const json* alt = member(j, "alt");
      if (alt && alt->is_object()) {
        const Family* af = family_named(string_member(*alt, "space"), true);
        std::vector<double> c1;
        const json* alt_comps = member(*alt, "comps");
        // The alt is checked even when the document already knows the ink, so a malformed one
        // refuses the whole request.
        if (!af || !read_comps(alt_comps ? *alt_comps : empty, af->count, c1)) return false;
        if (!found) {
          auto base = std::make_shared<colr::ColorSpec>();
          base->kind = af->kind;
          base->components = c1;
          spec.base = base;
          // From the family's no-ink colour at tint 0 to the alternate at 1.
          std::vector<double> c0(af->count, af->kind == colr::ColorKind::DeviceCMYK ? 0.0 : 1.0);
          // Both end colours are captured by value, so the function does not depend on this
          // block's locals. It blends linearly: for a CMYK alternate of 0, 1, 0.5, 0, tint 0.5
          // gives 0, 0.5, 0.25, 0; for RGB 1, 0, 0, which starts from white, tint 0.25 gives 1,
          // 0.75, 0.75.
          spec.tint = [c0, c1](const double* in, int n_in, double* out, int n_out) {
            const double t = n_in > 0 ? in[0] : 0;
            for (int i = 0; i < n_out; ++i) {
              const double a = size_t(i) < c0.size() ? c0[size_t(i)] : 0;
              const double b = size_t(i) < c1.size() ? c1[size_t(i)] : 0;
              out[i] = a + t * (b - a);
            }
          };
        }
        alt_text = std::string(af->name) + " " + numbers_text(c1);
      } else if (!found) {
        // An ink unknown to the document and given no alternate has no colour to show, so it is
        // refused.
        return false;
      }
    }
    display = colr::projection_converter().to_display_rgb(spec, 0);
    paint = hex_of(display);
  }
  double alpha = 1;
  if (has_alpha) {
    alpha = alpha_value->get<double>();
    if (!std::isfinite(alpha)) return false;
    alpha = std::clamp(alpha, 0.0, 1.0);
  }

  // Targets: the editable selection, else the object tool's object.
  std::vector<uint64_t> targets = vxm_editableSelection();
  // The object tool's object serves only when the editable selection is empty; the two are never
  // combined.
  if (targets.empty() && !objectToolOid.empty())
    if (const svgscene::Node* n = object_node(*_scene, objectToolOid)) targets.push_back(n->nid);
  // A colour space is required because display is computed only for one; alpha alone does not
  // reach the annotation.
  if (targets.empty() && has_space && pdfSelectedAnnotObj > 0) {
    // The selected annotation takes the swatch's display colour.
    std::string refusal;
    const bool done = recolorSelectedAnnotationOnPageIndex(
        pdfSelectedAnnotPage, pdfSelectedAnnotObj, (display & 0xFF) / 255.0, ((display >> 8) & 0xFF) / 255.0,
        ((display >> 16) & 0xFF) / 255.0, !stroke, &refusal);
    if (!done && !refusal.empty())
      tolvendi::ALog.log_warn("PDF CO-1626: annotation swatch refused \u2014 " + refusal);
    return done;
  }
  const std::string a = stroke ? "stroke" : "fill";
  std::vector<uint64_t> kept;
  for (uint64_t nid : targets) {
    const svgscene::Node* n = _scene->find(nid);
    if (!n) continue;
    const std::string& v = n->attr(a);
    // Only nodes that already have this fill or stroke are kept, so a request recolours or fades
    // existing paint and never adds a stroke to an object without one. The same test applies to
    // alpha.
    if (!v.empty() && v != "none") kept.push_back(nid);
  }
  if (kept.empty()) return false;
  if (label.empty()) label = has_space ? (stroke ? "Stroke Color" : "Fill Color") : "Opacity";
  try {
    // All nodes are changed in one transaction, so a mixed selection becomes a single step under
    // one label.
    svgscene::Transaction tx = _scene->begin(label);
    const bool rgb = family && family->kind == colr::ColorKind::DeviceRGB;
    const bool separation = family && family->kind == colr::ColorKind::Separation;
    auto maybe = [](bool keep, const std::string& value) {
      return keep ? std::optional<std::string>(value) : std::nullopt;
    };
    for (uint64_t nid : kept) {
      if (has_space) {
        tx.set_attr(nid, a, paint);
        // The display colour alone is exact for DeviceRGB, so its space and components are passed
        // as nullopt; other families keep theirs beside the approximated hex. The calls are made
        // for each family rather than skipped, so attributes from an earlier paint are addressed
        // too.
        tx.set_attr(nid, "se:" + a + "-space", maybe(!rgb, space));
        tx.set_attr(nid, "se:" + a + "-comps", maybe(!rgb, numbers_text(comps)));
        tx.set_attr(nid, "se:" + a + "-ink", maybe(separation, ink));
        tx.set_attr(nid, "se:" + a + "-alt", maybe(separation && !alt_text.empty(), alt_text));
      }
      // Full opacity is passed as nullopt instead of a written 1; 0.5 is written to fill-opacity
      // or stroke-opacity.
      if (has_alpha) tx.set_attr(nid, a + "-opacity", maybe(alpha < 1, pdfc::format_number(alpha)));
    }
    // The selection afterwards is the full target list, including nodes that were left out for
    // having no such paint.
    tx.set_selection_after(targets);
    _scene->commit(tx);
    return true;
  } catch (const std::exception& e) {
    tolvendi::ALog.log_error(std::string("[pdf] paint failed: ") + e.what());
    return false;
  }
}
