// How selected elements are composited and stroked: opacity, blend modes and
// compositing operators, knockout groups, stroke attributes and alignment,
// and the general attribute setters of the attribute and text panels.
//
// Each command runs as at most one transaction (one undo step, none when
// nothing changed) and answers an AttrEditResult. Empty or unresolvable id
// lists, refused mode texts and a knockout request without a group answer
// not ok and open no transaction.
//
// Where a value goes: a blend mode lives in the style property
// mix-blend-mode, a compositing operator in data-vxm-blend; stroke alignment
// in data-vxm-stroke-align ("inside" / "outside", absent when centred);
// knockout in data-vxm-knockout ("1" or absent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svgscene {

class Scene;
class Transaction;
struct Node;

struct AttrEditResult {
  bool ok = false;       // arguments valid and at least one target found
  bool changed = false;  // one undo step was added
  uint64_t changes = 0;  // changes the transaction recorded
};

// The 16 blend modes ("normal" ... "luminosity") and the 14 compositing
// operators ("clear" ... "modulate"), matched exactly.
bool is_blend_mode_name(std::string_view name);
bool is_compositing_name(std::string_view name);

// Inside the caller's transaction: sets (or removes) the attribute and drops
// the declarations of the same name (trimmed, any case) from the element's
// style, so the attribute takes effect. A style without one stays byte for
// byte.
void set_attr_strip_style(Transaction& tx, uint64_t nid, std::string_view name, const std::optional<std::string>& value);

// One transaction labelled `label` that sets the attribute on every id.
AttrEditResult set_attr_all(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                            const std::optional<std::string>& value, const std::string& label);
// A plain set (style untouched) labelled by the attribute; setting "opacity"
// to the opacity every element already shows records nothing.
AttrEditResult change_attribute(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                                const std::optional<std::string>& value);
// set_attr_strip_style on every id, labelled by the attribute.
AttrEditResult set_text_attr(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                             const std::optional<std::string>& value);
// "Opacity": writes fmt_g(percent × 0.01), neither clamped nor rounded. A
// percent that is not finite is refused (not ok, no transaction).
AttrEditResult set_opacity(Scene& scene, const std::vector<uint64_t>& ids, double percent);
// The attribute on each element, or on every non-group element below a
// selected group; labelled by the attribute.
AttrEditResult set_stroke_attr(Scene& scene, const std::vector<uint64_t>& ids, std::string_view name,
                               const std::string& value);
// "Stroke Align": "center", "inside" or "outside" (trimmed, any case).
AttrEditResult set_stroke_align(Scene& scene, const std::vector<uint64_t>& ids, std::string_view mode);
// "Blend Mode": a blend mode or compositing operator (trimmed, any case);
// elements already in that mode are left alone.
AttrEditResult set_blend_mode(Scene& scene, const std::vector<uint64_t>& ids, std::string_view mode);
// "Knockout Group" on the selected groups.
AttrEditResult set_knockout_group(Scene& scene, const std::vector<uint64_t>& ids, bool on);

// The opacity the element shows: its first style opacity that begins with a
// number, else the attribute's number, else 1.
double current_opacity(const Node& el);
// The element's compositing operator, style blend mode, blend-mode attribute
// or "normal", lower case.
std::string blend_mode_of(const Node& el);
// Every element below and including el that is not a group, pre-order.
void stroke_targets(const Node& el, std::vector<uint64_t>& out);

}  // namespace svgscene
