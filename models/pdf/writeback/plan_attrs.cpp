// The attribute rules of the write-back plan: paint and colour intents,
// alphas, stroke width, path data of the projection dialect, and pictures
// placed on a page group.
#include <cmath>
#include <cstring>
#include <memory>

#include "models/pdf/writeback/plan.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace pdfp {

namespace {

bool is_sep(char c) { return svgscene::is_xml_space(c) || c == ','; }

// The whole text as one finite number (leading white space allowed).
bool whole_number(const std::string& text, double& out) {
  // Text after the number fails, so "2px", "50%" and "2 " are all refused. out keeps its old value
  // on failure.
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = svgscene::c_strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

struct SpaceName {
  const char* name;
  colr::ColorKind kind;
  size_t count;
};
// The count is how many components an author must give. A Separation takes a single value, with
// the colorant name held elsewhere.
constexpr SpaceName kSpaces[] = {
    {"DeviceGray", colr::ColorKind::DeviceGray, 1},
    {"DeviceRGB", colr::ColorKind::DeviceRGB, 3},
    {"DeviceCMYK", colr::ColorKind::DeviceCMYK, 4},
    {"Separation", colr::ColorKind::Separation, 1},
};

const SpaceName* space_named(std::string_view name) {
  for (const SpaceName& s : kSpaces)
    if (name == s.name) return &s;
  return nullptr;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accepts #rgb and #rrggbb only and scales to 0..1. "#80ff00" gives 128/255, 1 and 0; in "#f00"
// the first digit gives 17 * 15 / 255 = 1, the same as "ff".
bool picker_colour(const std::string& v, std::vector<double>& rgb) {
  if (v.size() != 4 && v.size() != 7) return false;
  if (v[0] != '#') return false;
  // Every digit is checked before the arithmetic, because hex_digit returns -1 for other
  // characters.
  for (size_t i = 1; i < v.size(); ++i)
    if (hex_digit(v[i]) < 0) return false;
  rgb.clear();
  if (v.size() == 7) {
    for (int i = 0; i < 3; ++i) rgb.push_back((hex_digit(v[1 + 2 * i]) * 16 + hex_digit(v[2 + 2 * i])) / 255.0);
  } else {
    for (int i = 0; i < 3; ++i) rgb.push_back(17.0 * hex_digit(v[1 + i]) / 255.0);
  }
  return true;
}

// One paint (fill or stroke); false with the reason.
bool plan_paint(const std::string& p, const std::string& id, int32_t page, double key, std::set<std::string>& changed,
                const MirrorEntry& after, std::vector<WriteBackEdit>& edits, std::string& reason) {
  const std::string sp = p + "-space", comps = p + "-comps", ink = p + "-ink", alt = p + "-alt";
  // Any one of the four companion attributes counts as a colour intent, even if the plain paint
  // attribute stayed the same.
  const bool intent = changed.count(sp) || changed.count(comps) || changed.count(ink) || changed.count(alt);
  if (!intent && !changed.count(p)) return true;
  const std::string& value = after.attr(p);
  if (value == "none") {
    reason = "removing the " + p + " paint changes the painting operator \u2014 not family 3";
    return false;
  }
  if (value.compare(0, 4, "url(") == 0) {
    reason = "gradient-apply on existing objects is refused by name (plan v1)";
    return false;
  }
  colr::ColorSpec colour;
  // The space is used only if an intent attribute changed in this commit. If fill alone becomes
  // "#ff0000" while an old fill-space of DeviceCMYK remains, the result is DeviceRGB 1 0 0. A
  // removed fill-space also falls back to the plain colour.
  if (intent && after.has(sp)) {
    const std::string& name = after.attr(sp);
    const SpaceName* s = space_named(name);
    if (!s) {
      reason = p + "-space '" + name + "' is not an authorable space \u2014 no PDF write-back";
      return false;
    }
    std::vector<double> values;
    // The count must match exactly: DeviceCMYK accepts "0 1 1 0" but not three values. A missing
    // attribute reads as an empty list and fails.
    if (!parse_number_list(after.attr(comps), values) || values.size() != s->count) {
      reason = p + "-comps '" + after.attr(comps) + "' does not carry " + std::to_string(s->count) +
               " author values for " + name;
      return false;
    }
    colour.kind = s->kind;
    colour.components = values;
    if (s->kind == colr::ColorKind::Separation) {
      const std::string& colorant = after.attr(ink);
      if (colorant.empty()) {
        reason = "a Separation intent names no colorant (" + p + "-ink) \u2014 no PDF write-back";
        return false;
      }
      colour.names = {colorant};
      const std::string& alternate = after.attr(alt);
      // The alternate is optional; without one the spot colour is planned with its name and tint
      // alone, and base is not set.
      if (!alternate.empty()) {
        auto base = std::make_shared<colr::ColorSpec>();
        if (!parse_alternate(alternate, *base)) {
          reason = p + "-alt '" + alternate + "' is not '<DeviceSpace> c\u2026' \u2014 cannot author the spot";
          return false;
        }
        colour.base = std::move(base);
      }
    }
  } else {
    std::vector<double> rgb;
    // A removed paint attribute reads as empty here and is refused as well.
    if (!picker_colour(value, rgb)) {
      reason = p + " '" + value + "' is not a picker colour \u2014 no PDF write-back";
      return false;
    }
    colour.kind = colr::ColorKind::DeviceRGB;
    colour.components = rgb;
  }
  WriteBackEdit e;
  e.kind = p == "fill" ? WriteBackEditKind::FillPaint : WriteBackEditKind::StrokePaint;
  e.page = page;
  e.object_id = id;
  e.sort_key = key;
  e.paint = std::move(colour);
  edits.push_back(std::move(e));
  // Names left in the set are refused later by plan_attribute_edits. The "-cs" name goes too, so
  // it is accepted as a side effect of a paint edit but refused when it changes alone.
  for (const std::string& n : {p, sp, comps, ink, alt, p + "-cs"}) changed.erase(n);
  return true;
}

}  // namespace

// Runs of separators count as one, so " 0, .5 1," gives three numbers. On failure out may hold the
// numbers read so far.
bool parse_number_list(std::string_view text, std::vector<double>& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    if (i >= text.size()) break;
    size_t end = i;
    while (end < text.size() && !is_sep(text[end])) ++end;
    const std::string piece(text.substr(i, end - i));
    double v = 0;
    if (!whole_number(piece, v)) return false;
    out.push_back(v);
    i = end;
  }
  return !out.empty();
}

bool parse_alternate(std::string_view text, colr::ColorSpec& out) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view name = text.substr(0, space);
  // The table also knows Separation, so the three device names are checked first: an alternate
  // cannot itself be a spot colour. After this check the lookup cannot return null.
  if (name != "DeviceGray" && name != "DeviceRGB" && name != "DeviceCMYK") return false;
  const SpaceName* s = space_named(name);
  std::vector<double> values;
  if (!parse_number_list(text.substr(space + 1), values) || values.size() != s->count) return false;
  // out is replaced only after name and values have passed; a failed call leaves it as it was.
  out = colr::ColorSpec{};
  out.kind = s->kind;
  out.components = std::move(values);
  return true;
}

bool parse_dialect_path(std::string_view s, pdfw::PathGeometry& out) {
  out.segments.clear();
  // The command that applies when numbers follow without a new letter; 0 means that a letter must
  // come next.
  char command = 0;
  bool any = false;
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && is_sep(s[i])) ++i;
  };
  auto number = [&](double& v) {
    skip();
    if (i >= s.size()) return false;
    size_t end = i;
    // The scan ends at a command letter but runs through e and E, so that an exponent such as
    // "1e3" stays in one piece.
    while (end < s.size() && !is_sep(s[end]) && !(std::isalpha(static_cast<unsigned char>(s[end])) &&
                                                   s[end] != 'e' && s[end] != 'E'))
      ++end;
    const std::string piece(s.substr(i, end - i));
    char* stop = nullptr;
    v = svgscene::c_strtod(piece.c_str(), &stop);
    if (stop == piece.c_str()) return false;
    // Advances only past what was parsed, not past the whole piece. "10-5" is one piece, but the
    // first call takes 10 and the next starts at "-5".
    i += size_t(stop - piece.c_str());
    return true;
  };
  for (;;) {
    skip();
    // This is the only successful exit. Empty or blank data has seen no command and returns false.
    if (i >= s.size()) return any;
    const char c = s[i];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      if (c != 'M' && c != 'L' && c != 'C' && c != 'Z') return false;
      command = c;
      ++i;
      any = true;
    } else if (command == 0) {
      return false;
    }
    pdfw::PathGeometry::Segment seg;
    if (command == 'Z') {
      seg.verb = pdfw::PathGeometry::Close;
      out.segments.push_back(seg);
      // Z takes no numbers and does not repeat, so "Z 5 5" is refused and the next item must be a
      // letter.
      command = 0;
      skip();
      if (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        return false;
      continue;
    }
    const int points = command == 'C' ? 3 : 1;
    // A cubic fills three points; a move or line fills only the first. A missing coordinate, as in
    // "M 10", fails the whole path.
    for (int k = 0; k < points; ++k)
      if (!number(seg.x[size_t(k)]) || !number(seg.y[size_t(k)])) return false;
    seg.verb = command == 'M' ? pdfw::PathGeometry::Move
               : command == 'L' ? pdfw::PathGeometry::Line
                                : pdfw::PathGeometry::Cubic;
    out.segments.push_back(seg);
    // Further pairs after a move are lines: "M0 0 10 0" gives a Move to 0,0 and a Line to 10,0. L
    // and C simply repeat.
    if (command == 'M') command = 'L';
  }
}

// Each character adds six bits, and a byte is taken out whenever eight or more are waiting. "TQ=="
// gives 19 and 16, so acc is 1232; shifted right by the 4 remaining bits that is 77, the letter M.
// Empty text succeeds with empty output.
bool decode_base64_strict(std::string_view text, std::string& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  bool padded = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (padded) {
      if (c != '=') return false;
      continue;
    }
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      padded = true;
      continue;
    } else {
      return false;
    }
    // The mask only drops bits already written out, since at most twelve are waiting at this
    // point.
    acc = (acc << 6 | uint32_t(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char((acc >> bits) & 0xFF));
    }
  }
  return true;
}

// Works through its own copy of changed: the paint and alpha steps erase what they handle, and the
// last loop must account for every remaining name or refuse. On false, edits may already hold some
// entries, so the caller has to discard the list, as build_plan does.
bool plan_attribute_edits(const std::string& id, int32_t page, int32_t object_index, std::set<std::string> changed,
                          const MirrorEntry& before, const MirrorEntry& after, const PageMatrices& pages,
                          std::vector<WriteBackEdit>& edits, std::string& reason) {
  const double key = -double(object_index);
  // New path data is mapped below with the transform from before the commit, which fits only if
  // the transform did not change as well.
  if (changed.count("d") && changed.count("transform")) {
    reason = "path edit combined with a transform change in one gesture on '" + id + "' \u2014 split the gesture";
    return false;
  }
  for (const char* p : {"fill", "stroke"})
    if (!plan_paint(p, id, page, key, changed, after, edits, reason)) return false;
  for (const char* a : {"fill-opacity", "stroke-opacity"}) {
    if (!changed.count(a)) continue;
    // A removed opacity attribute means fully opaque and becomes an edit with alpha 1, whereas a
    // removed stroke-width is refused in the loop below.
    double alpha = 1;
    if (after.has(a)) {
      const std::string& v = after.attr(a);
      if (!whole_number(v, alpha) || alpha < 0 || alpha > 1) {
        reason = std::string(a) + " '" + v + "' is not an alpha in 0..1";
        return false;
      }
    }
    WriteBackEdit e;
    e.kind = std::string_view(a) == "fill-opacity" ? WriteBackEditKind::FillAlpha : WriteBackEditKind::StrokeAlpha;
    e.page = page;
    e.object_id = id;
    e.sort_key = key;
    e.alpha = alpha;
    edits.push_back(std::move(e));
    changed.erase(a);
  }
  for (const std::string& name : changed) {
    // The caller plans the transform after this function returns, because it needs the old and the
    // new text together.
    if (name == "transform") continue;
    if (!after.has(name)) {
      reason = "attribute '" + name + "' was removed \u2014 no PDF write-back";
      return false;
    }
    const std::string& v = after.attr(name);
    WriteBackEdit e;
    e.page = page;
    e.object_id = id;
    e.sort_key = key;
    if (name == "stroke-width") {
      double w = 0;
      // Zero is accepted; a negative width or one with a unit is not.
      if (!whole_number(v, w) || w < 0) {
        reason = "stroke-width '" + v + "' is not a plain number";
        return false;
      }
      e.kind = WriteBackEditKind::StrokeWidth;
      e.stroke_width = w;
    } else if (name == "d") {
      if (!parse_dialect_path(v, e.geometry)) {
        reason = "path data on '" + id + "' uses commands outside the projection dialect (M/L/C/Z absolute)";
        return false;
      }
      Affine t;
      if (!parse_transform_list(before.attr("transform"), t)) {
        reason = "unparseable transform on '" + id + "'";
        return false;
      }
      // Combines the page's matrix with the object's own transform, since path data is written in
      // node coordinates while the edit carries PDF user space.
      SpaceResult m = to_pdf_space(pages, page, t);
      if (!m.ok) {
        reason = m.reason;
        return false;
      }
      // All three slots are mapped whatever the verb, including those that a move, line or close
      // did not fill.
      for (auto& seg : e.geometry.segments)
        for (size_t k = 0; k < 3; ++k) affine_map(m.matrix, seg.x[k], seg.y[k], seg.x[k], seg.y[k]);
      e.kind = WriteBackEditKind::Path;
    } else if (name == "opacity" || name == "style") {
      reason = "'" + name + "' (group alpha / css style) has no PDF write-back \u2014 not family 3";
      // Refusing one attribute refuses the whole commit, so a paint change made together with a
      // style change is not written either.
      return false;
    } else if (name == "data-pdf-paint" || name == "fill-cs" || name == "stroke-cs") {
      reason = "truth attribute '" + name + "' is projection output \u2014 not writable";
      return false;
    } else {
      // The default is refusal: a new writable attribute needs its own branch above. This is also
      // where a changed object id ends up.
      reason = "attribute '" + name + "' has no PDF write-back";
      return false;
    }
    edits.push_back(std::move(e));
  }
  return true;
}

// Called for a created node without an object id. All checks come before the single push, so edits
// is untouched when it returns false.
bool plan_placement(const svgscene::Scene& scene, uint64_t nid, const PageMatrices& pages,
                    std::vector<WriteBackEdit>& edits, std::string& reason) {
  const svgscene::Node* node = scene.find(nid);
  if (!node || !node->is_element() || svgscene::local_name(node->name) != "image") {
    reason = "a new node was created that is not a placeable data: image \u2014 no PDF write-back";
    return false;
  }
  uint64_t parent_nid = 0;
  size_t index = 0;
  const svgscene::Node* parent =
      scene.find_parent_and_index(nid, parent_nid, index) ? scene.find(parent_nid) : nullptr;
  // The rectangle is mapped with the page matrix alone, so a group between the picture and the
  // page could move it without being noticed here.
  if (!parent || !parent->is_element() || parent->attr("class") != "vxm-pdf-page") {
    reason = "a placed image must be a direct child of a page group";
    return false;
  }
  const std::string& page_name = parent->attr("data-pdf-page");
  char* end = nullptr;
  // A name without the leading p gives -1 and leaves end null; the page test comes first and
  // refuses it. "p4" gives 4, and a negative number is refused too.
  const long page = page_name.size() >= 2 && page_name[0] == 'p' ? std::strtol(page_name.c_str() + 1, &end, 10) : -1;
  if (page < 0 || end == page_name.c_str() + 1) {
    reason = "the place's page group names no page";
    return false;
  }
  if (!node->attr("transform").empty()) {
    reason = "a placed image node must carry no transform (the rect IS the geometry)";
    return false;
  }
  // Read from the node and not from the mirror, which holds only a digest of a data href.
  const std::string& href = node->href();
  const size_t comma = href.find(',');
  std::string mime, payload;
  // For "data:image/png;base64," the comma is at 21, the marker starts at 14 and the type is the 9
  // characters from 5. Requiring at least 12 keeps comma - 7 from reaching back into "data:".
  // Extra parameters stay in the type and are refused further down.
  bool uri_ok = href.compare(0, 5, "data:") == 0 && comma != std::string::npos && comma >= 5 + 7 &&
                href.compare(comma - 7, 7, ";base64") == 0;
  if (uri_ok) {
    mime = href.substr(5, comma - 7 - 5);
    uri_ok = decode_base64_strict(std::string_view(href).substr(comma + 1), payload);
  }
  if (!uri_ok) {
    reason = "placed image href is not a base64 data: URI";
    return false;
  }
  double r[4];
  const char* names[4] = {"x", "y", "width", "height"};
  for (int k = 0; k < 4; ++k) {
    const svgscene::Attr* a = node->find_attr(names[k]);
    // All four attributes must be present; a missing x does not default to 0. Width and height
    // must be above zero, while x and y may be negative.
    if (!a || !whole_number(a->value, r[k]) || (k >= 2 && !(r[k] > 0))) {
      reason = "placed image rect is not a finite positive x/y/width/height";
      return false;
    }
  }
  // The identity stands for the node's own transform, which was required to be empty above.
  SpaceResult m = to_pdf_space(pages, int32_t(page), kAffineIdentity);
  if (!m.ok) {
    reason = m.reason;
    return false;
  }
  WriteBackEdit e;
  if (mime == "image/png" || mime == "image/jpeg") {
    e.kind = WriteBackEditKind::PlaceImage;
  } else if (mime == "application/pdf") {
    e.kind = WriteBackEditKind::PlaceVector;
  } else {
    reason = "placed data: mime '" + mime + "' is not image/png, image/jpeg or application/pdf";
    return false;
  }
  double x0, y0, x1, y1;
  // Two opposite corners are mapped and then put in order, because the page matrix may flip an
  // axis. If y becomes 800 - y, a picture at 10,20 of size 100 by 50 has corners 10,780 and
  // 110,730, giving the rect 10, 730, 100, 50.
  affine_map(m.matrix, r[0], r[1], x0, y0);
  affine_map(m.matrix, r[0] + r[2], r[1] + r[3], x1, y1);
  e.page = int32_t(page);
  e.rect = {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
  e.payload = std::move(payload);
  // Object edits have keys of zero or less, so placements come after them, though still before
  // reorders. Several placements keep the order in which they were planned.
  e.sort_key = 1e18;
  edits.push_back(std::move(e));
  return true;
}

}  // namespace pdfp
