#include "models/vector/run_overrides.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "models/vector/text_measure.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"
#include "scene/paint/appearance.h"
#include "scene/text/char_styles.h"
#include "scene/text/text_editor.h"

using svgscene::Node;

namespace {

// The tspan attribute (local name) behind each run key.
std::string_view tspan_attr_for_key(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kMap[] = {
      {"fill", "fill"},         {"fsw", "fill-swatch"}, {"ff", "font-family"},     {"fs", "font-size"},
      {"fw", "font-weight"},    {"fi", "font-style"},   {"td", "text-decoration"}, {"bs", "baseline-shift"},
      {"tt", "text-transform"}, {"fv", "font-variant"}, {"ts", "letter-spacing"},  {"vf", "font-variation-settings"}};
  for (const auto& [k, attr] : kMap)
    if (k == key) return attr;
  return {};
}

// Every tspan below node, pre-order; an explicit stack, as nesting is
// unbounded in loaded files.
void collect_tspans(const Node& node, std::vector<const Node*>& out) {
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node& n = *stack.back();
    stack.pop_back();
    if (&n != &node && svgscene::local_name(n.name) == "tspan") out.push_back(&n);
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
      if (it->is_element()) stack.push_back(&*it);
  }
}

}  // namespace

void vxm_clear_run_overrides(svgscene::Scene& scene, svgscene::Transaction& tx, const std::vector<uint64_t>& texts,
                             const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  for (uint64_t nid : texts) {
    const Node* text = std::as_const(scene).find(nid);
    if (!text || !text->is_element()) continue;
    {
      // Texts the editor loads lose the keys through it, so area text is
      // laid out again with the new whole-element values; the rest are
      // stripped in place below.
      svgscene::TextEditor ed(&scene, nid);
      if (ed.editable()) {
        if (ed.hasCharStyles()) {
          if (ed.isArea()) ed.setAreaMeasure(vxm_area_measure());
          ed.clearCharStyleKeys(keys, tx);
        }
        continue;
      }
    }

    const std::string& stored = text->attr("data-vxm-charstyles");
    if (!stored.empty()) {
      std::vector<svgscene::CharStyleSpan> spans = svgscene::parse_char_style_spans(stored);
      bool removed = false;
      for (svgscene::CharStyleSpan& span : spans)
        for (const std::string& key : keys) removed = span.style.erase(key) > 0 || removed;
      std::erase_if(spans, [](const svgscene::CharStyleSpan& s) {
        return std::all_of(s.style.begin(), s.style.end(), [](const auto& kv) { return kv.second.empty(); });
      });
      if (removed) {
        std::optional<std::string> value;
        if (!spans.empty()) value = svgscene::base64_encode(svgscene::char_style_spans_json(spans));
        tx.set_attr(nid, "data-vxm-charstyles", value);
      }
    }

    // Gather first: the edits below change the tree being walked.
    std::vector<const Node*> tspans;
    collect_tspans(*text, tspans);
    std::vector<std::pair<uint64_t, std::string>> edits;
    for (const Node* ts : tspans) {
      for (const std::string& key : keys) {
        const std::string_view local = tspan_attr_for_key(key);
        if (local.empty()) continue;
        bool found = false;
        for (const svgscene::Attr& a : ts->attrs)
          if (svgscene::local_name(a.name) == local) {
            edits.emplace_back(ts->nid, a.name);
            found = true;
          }
        // A declaration in the style alone still overrides the text's value.
        if (!found && ts->attr("style").find(local) != std::string::npos)
          edits.emplace_back(ts->nid, std::string(local));
      }
    }
    for (const auto& [ts, name] : edits) svgscene::set_attr_strip_style(tx, ts, name, std::nullopt);
  }
}
