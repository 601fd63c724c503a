/*
 * Edits opacity, stroke attributes, knockout and blend mode on a set of nodes, and reads the
 * opacity and blend mode an element shows. The setters narrow the ids to nodes they can act on,
 * return an empty result when none remain or the input is refused, and otherwise record their
 * changes in one labelled transaction that commit_result counts and commits. A value may sit both
 * in an attribute and in the inline style, which wins, so some setters also clean the style. The
 * readers follow the same precedence and let setters leave out changes with no effect.
 */
#include "scene/paint/appearance.h"

#include <cmath>
#include <limits>
#include <utility>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/numfmt.h"
#include "scene/paint/paint_server.h"
#include "scene/paint/paint_text.h"
#include "scene/render/style.h"

namespace svgscene {

namespace {

constexpr std::string_view kBlendModes[] = {"normal",     "multiply",   "screen",     "overlay",
                                            "darken",     "lighten",    "color-dodge", "color-burn",
                                            "hard-light", "soft-light", "difference", "exclusion",
                                            "hue",        "saturation", "color",      "luminosity"};
// No name is in both tables, so a mode is either a blend or a compositing one, and set_blend_mode
// stores it in one place.
constexpr std::string_view kCompositing[] = {"clear",   "src",    "dst",     "src-over", "dst-over",
                                             "src-in",  "dst-in", "src-out", "dst-out",  "src-atop",
                                             "dst-atop", "xor",   "plus",    "modulate"};

// The number at the start of the text, if one can be read there.
std::optional<double> leading(const std::string& text) {
  char* end = nullptr;
  const double v = c_strtod(text.c_str(), &end);
  if (end == text.c_str()) return std::nullopt;
  return v;
}

std::vector<uint64_t> resolving(const Scene& scene, const std::vector<uint64_t>& ids) {
  std::vector<uint64_t> out;
  // Order and duplicates are kept. Callers rely on the result when they dereference find without a
  // test, as all_show_opacity does.
  for (uint64_t n : ids)
    if (scene.find(n)) out.push_back(n);
  return out;
}

AttrEditResult commit_result(Scene& scene, Transaction& tx) {
  AttrEditResult r;
  r.ok = true;
  // Counted before the commit. A transaction that recorded nothing is committed too and gives ok
  // with changed false.
  r.changes = tx.changes().size();
  r.changed = r.changes > 0;
  scene.commit(tx);
  return r;
}

bool all_show_opacity(const Scene& scene, const std::vector<uint64_t>& ids, double v) {
  // A NaN differs from any number, so a value that could not be read does not pass as already
  // shown.
  for (uint64_t n : ids)
    if (current_opacity(*scene.find(n)) != v) return false;
  return true;
}

// Groups give their non-group elements, other ids themselves.
std::vector<uint64_t> stroke_target_list(const Scene& scene, const std::vector<uint64_t>& ids) {
  std::vector<uint64_t> out;
  for (uint64_t n : ids) {
    const Node* el = scene.find(n);
    if (!el) continue;
    // A group is replaced by the elements inside it, so one holding only groups adds nothing.
    if (el->is_element() && local_name(el->name) == "g") stroke_targets(*el, out);
    else out.push_back(n);
  }
  return out;
}

}  // namespace

bool is_blend_mode_name(std::string_view name) {
  for (std::string_view m : kBlendModes)
    if (m == name) return true;
  return false;
}

bool is_compositing_name(std::string_view name) {
  for (std::string_view m : kCompositing)
    if (m == name) return true;
  return false;
}

void set_attr_strip_style(Transaction& tx, uint64_t nid, std::string_view name, const std::optional<std::string>& value) {
  tx.set_attr(nid, name, value);
  // The style is cleaned after the attribute is set, because a declaration of the same name would
  // override it and hide the new value. The node is looked up anew for this.
  if (const Node* el = std::as_const(*tx.scene()).find(nid)) strip_style_property(tx, *el, trim_lower(name));
}

AttrEditResult set_attr_all(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                            const std::optional<std::string>& value, const std::string& label) {
  if (ids.empty()) return {};
  Transaction tx = scene.begin(label);
  for (uint64_t n : ids) tx.set_attr(n, name, value);
  return commit_result(scene, tx);
}

AttrEditResult change_attribute(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                                const std::optional<std::string>& value) {
  const std::vector<uint64_t> kept = resolving(scene, ids);
  if (kept.empty()) return {};
  // If all the nodes show this opacity already, success is reported without opening a transaction:
  // "0.50" on elements showing 0.5 changes nothing. Removing the attribute, with no value given,
  // skips this test.
  if (name == "opacity" && value) {
    const double v = leading(*value).value_or(std::numeric_limits<double>::quiet_NaN());
    if (all_show_opacity(scene, kept, v)) return {true, false, 0};
  }
  return set_attr_all(scene, kept, name, value, vxm_attr_undo_label(name));
}

AttrEditResult set_text_attr(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                             const std::optional<std::string>& value) {
  const std::vector<uint64_t> kept = resolving(scene, ids);
  if (kept.empty()) return {};
  Transaction tx = scene.begin(vxm_attr_undo_label(name));
  for (uint64_t n : kept)
    if (scene.find(n)) set_attr_strip_style(tx, n, name, value);
  return commit_result(scene, tx);
}

AttrEditResult set_opacity(Scene& scene, const std::vector<uint64_t>& ids, double percent) {
  // "nan" or "inf" is no opacity any reader accepts: refused like an empty list.
  if (!std::isfinite(percent)) return {};
  const std::string text = fmt_g(percent * 0.01);
  const std::vector<uint64_t> kept = resolving(scene, ids);
  if (kept.empty()) return {};
  // Compares with the number read back from the text, not with percent * 0.01, so rounding in the
  // text cannot make an unchanged opacity look new. 50 gives "0.5".
  if (all_show_opacity(scene, kept, leading(text).value_or(std::numeric_limits<double>::quiet_NaN())))
    return {true, false, 0};
  Transaction tx = scene.begin(vxm_attr_undo_label("opacity"));
  for (uint64_t n : kept) set_attr_strip_style(tx, n, "opacity", text);
  return commit_result(scene, tx);
}

AttrEditResult set_stroke_attr(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                               const std::string& value) {
  const std::vector<uint64_t> targets = stroke_target_list(scene, ids);
  if (targets.empty()) return {};
  return set_attr_all(scene, targets, name, value, vxm_attr_undo_label(name));
}

AttrEditResult set_stroke_align(Scene& scene, const std::vector<uint64_t>& ids, std::string_view mode) {
  const std::string m = trim_lower(mode);
  if (m != "center" && m != "inside" && m != "outside") return {};
  const std::vector<uint64_t> targets = stroke_target_list(scene, ids);
  if (targets.empty()) return {};
  // Centre is stored by having no attribute, so choosing it clears an earlier "inside" or
  // "outside".
  return set_attr_all(scene, targets, "data-vxm-stroke-align",
                      m == "center" ? std::nullopt : std::optional<std::string>(m), "Stroke Align");
}

AttrEditResult set_knockout_group(Scene& scene, const std::vector<uint64_t>& ids, bool on) {
  std::vector<uint64_t> groups;
  for (uint64_t n : ids)
    if (const Node* el = std::as_const(scene).find(n); el && el->is_element() && local_name(el->name) == "g") groups.push_back(n);
  if (groups.empty()) return {};
  Transaction tx = scene.begin("Knockout Group");
  for (uint64_t g : groups) {
    tx.set_attr(g, "data-vxm-knockout", on ? std::optional<std::string>("1") : std::nullopt);
    // The other knockout attribute is removed whether on is true or false, so it cannot contradict
    // the one just set. It is touched only when it has a value.
    if (const Node* el = std::as_const(scene).find(g); el && !el->attr("data-knockout").empty())
      tx.set_attr(g, "data-knockout", std::nullopt);
  }
  return commit_result(scene, tx);
}

double current_opacity(const Node& el) {
  // The style comes first: "opacity:0.3" there beats an attribute of 0.8. A declaration that
  // cannot be read is passed over for the attribute, and 1 stands when that gives no number
  // either. Parents are not looked at.
  for (const auto& [name, value] : parse_style_decls(el.attr("style")))
    if (name == "opacity" && !value.empty())
      if (std::optional<double> v = leading(value)) return *v;
  const std::string& attr = el.attr("opacity");
  if (attr.empty()) return 1;
  return leading(attr).value_or(1);
}

std::string blend_mode_of(const Node& el) {
  // Only a compositing name counts here; with anything else in this attribute the mode comes from
  // the style, then from the mix-blend-mode attribute, and is "normal" if both are silent.
  std::string op = trim_lower(el.attr("data-vxm-blend"));
  if (is_compositing_name(op)) return op;
  if (el.find_attr("style"))
    for (const auto& [name, value] : parse_style_decls(el.attr("style")))
      if (name == "mix-blend-mode" && !value.empty()) return lower_ascii(value);
  std::string attr = trim_lower(el.attr("mix-blend-mode"));
  return attr.empty() ? "normal" : attr;
}

AttrEditResult set_blend_mode(Scene& scene, const std::vector<uint64_t>& ids, std::string_view mode) {
  const std::string m = trim_lower(mode);
  const bool blend = is_blend_mode_name(m);
  const bool op = is_compositing_name(m);
  if (!blend && !op) return {};
  const std::vector<uint64_t> kept = resolving(scene, ids);
  if (kept.empty()) return {};
  Transaction tx = scene.begin("Blend Mode");
  for (uint64_t n : kept) {
    const Node* el = std::as_const(scene).find(n);
    if (!el || blend_mode_of(*el) == m) continue;
    StyleDeclList decls = parse_style_decls(el->attr("style"));
    // Earlier declarations go first, so at most one remains. "normal" is not written, being what
    // blend_mode_of gives when nothing is set.
    std::erase_if(decls, [](const auto& d) { return d.first == "mix-blend-mode"; });
    if (blend && m != "normal") decls.emplace_back("mix-blend-mode", m);
    const std::string style = style_decls_text(decls);
    tx.set_attr(n, "style", style.empty() ? std::nullopt : std::optional<std::string>(style));
    tx.set_attr(n, "mix-blend-mode", std::nullopt);
    // blend_mode_of reads this attribute first, so an "xor" left here would hide a new "multiply";
    // a blend mode therefore clears it.
    tx.set_attr(n, "data-vxm-blend", op ? std::optional<std::string>(m) : std::nullopt);
  }
  return commit_result(scene, tx);
}

void stroke_targets(const Node& el, std::vector<uint64_t>& out) {
  walk_preorder(el, [&](const Node& n) {
    if (!n.is_element()) return Walk::SkipChildren;
    // Groups are walked through but not listed. The walk also goes on below other elements, so the
    // children of a text element are listed along with it.
    if (local_name(n.name) != "g") out.push_back(n.nid);
    return Walk::Continue;
  });
}

}  // namespace svgscene
