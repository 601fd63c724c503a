/*
 * Replaces text elements with groups of path elements inside one scene transaction. The requested
 * nodes are first reduced to a list of distinct text nids, and each text is then turned into
 * outline pieces, wrapped in a g element and swapped out at its place among its siblings. Styling
 * travels by two routes: the text's own attributes go to the group, apart from those that concern
 * text alone, while those of the elements around each piece's characters are flattened onto its
 * path.
 */
#include "scene/text/create_outlines.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "scene/geometry/attr_util.h"
#include "scene/render/text_runs.h"

namespace svgscene {

namespace {

// Only ASCII letters change; the bytes of other UTF-8 characters pass through as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The name is compared as well as the tag, without prefix or case, so a prefixed svg:text counts
// too.
bool is_text_element(const Node& n) { return n.is_element() && (n.tag == kTagText || lower(local_name(n.name)) == "text"); }

// Attributes of a text element its group does not take over.
bool dropped_from_group(const std::string& name) {
  const std::string l = lower(name);
  static constexpr std::string_view kLocal[] = {"x", "y", "dx", "dy", "rotate", "textlength", "lengthadjust", "space",
                                                "data-vxm-nid"};
  const std::string_view ln = local_name(l);
  for (std::string_view k : kLocal)
    if (ln == k) return true;
  static constexpr std::string_view kPrefix = "data-vxm-";
  static constexpr std::string_view kOwn[] = {"text",      "leading", "para",     "area",     "areapad",
                                              "tracking",  "charstyles", "thread", "threadnext", "threadprev",
                                              "threadid",  "textpath", "onpath"};
  if (l.compare(0, kPrefix.size(), kPrefix) == 0) {
    const std::string_view rest = std::string_view(l).substr(kPrefix.size());
    for (std::string_view k : kOwn)
      if (rest == k) return true;
  }
  return false;
}

// The presentation attributes paths take over from the elements between a
// text and the characters of each outline.
bool is_presentation_attr(std::string_view lname) {
  static constexpr std::string_view kNames[] = {
      "fill",           "fill-opacity",     "fill-rule",         "stroke",           "stroke-width",     "stroke-opacity",
      "stroke-linecap", "stroke-linejoin",  "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset", "opacity",
      "color",          "class",            "mix-blend-mode",    "paint-order"};
  for (std::string_view n : kNames)
    if (lname == n) return true;
  return false;
}

// Names are compared exactly. An existing entry keeps its place and takes the new value, so the
// last call for a name wins.
void set_or_append(std::vector<std::pair<std::string, std::string>>& attrs, const std::string& name,
                   const std::string& value) {
  for (auto& [k, v] : attrs)
    if (k == name) {
      v = value;
      return;
    }
  attrs.push_back({name, value});
}

}  // namespace

void collect_text_elements(const Node& node, std::vector<uint64_t>& out) {
  // An explicit stack stands in for recursion, so a deeply nested document does not use up the
  // call stack.
  std::vector<const Node*> stack{&node};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (is_text_element(*n)) {
      out.push_back(n->nid);
      continue;
    }
    // Children are pushed last to first, so the first is popped next and the nids come out in
    // document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
}

CreateOutlinesResult create_outlines(Scene& scene, const std::vector<uint64_t>& nids,
                                     const std::function<std::string()>& nextId) {
  CreateOutlinesResult res;
  std::vector<uint64_t> ordered = sort_in_document_order(scene, nids);
  std::vector<uint64_t> work;
  std::unordered_set<uint64_t> seen;
  for (uint64_t nid : ordered) {
    const Node* n = scene.find(nid);
    if (!n || !n->is_element()) continue;
    std::vector<uint64_t> texts;
    collect_text_elements(*n, texts);
    // When both a group and a text inside it are requested, the text turns up twice; seen lets it
    // through once. A second conversion would look for a node that is already gone.
    for (uint64_t t : texts)
      if (seen.insert(t).second) work.push_back(t);
  }
  // Leaves before a transaction is begun, so a request without text adds no undo step.
  if (work.empty()) return res;

  Transaction tx = scene.begin("Create Outlines");
  for (uint64_t textNid : work) {
    // Looked up by nid in each round, since the edits of earlier rounds change the tree and a kept
    // pointer might no longer hold.
    const Node* text = scene.find(textNid);
    if (!text || !text->is_element()) {
      ++res.skipped;
      continue;
    }
    std::vector<OutlinePiece> pieces = text_outline_pieces(scene.root(), *text);
    uint64_t parentNid = 0;
    size_t index = 0;
    if (pieces.empty() || !scene.find_parent_and_index(textNid, parentNid, index)) {
      ++res.skipped;
      continue;
    }
    std::vector<std::pair<std::string, std::string>> groupAttrs;
    for (const Attr& a : text->attrs)
      if (!dropped_from_group(a.name)) groupAttrs.push_back({a.name, a.value});
    Node group = make_element("g", groupAttrs);
    for (const OutlinePiece& piece : pieces) {
      std::vector<std::pair<std::string, std::string>> attrs{{"d", piece.d}, {"id", nextId ? nextId() : std::string()}};
      std::string style;
      std::vector<const Node*> chain;
      if (piece.source && element_path_to(*text, *piece.source, chain)) {
        // Elements are visited in chain order and set_or_append overwrites, so for an attribute
        // set on several of them the last one's value stays.
        for (const Node* el : chain)
          for (const Attr& a : el->attrs) {
            const std::string ln = lower(local_name(a.name));
            if (is_presentation_attr(ln)) {
              set_or_append(attrs, a.name, a.value);
            } else if (ln == "style" && !a.value.empty()) {
              // Style strings are joined, not replaced: fill:red and then stroke:blue give
              // fill:red;stroke:blue. In CSS the later of two equal declarations wins, so chain
              // order counts here as well.
              if (!style.empty() && style.back() != ';') style += ";";
              style += a.value;
            }
          }
      }
      if (!style.empty()) attrs.push_back({"style", style});
      // A piece with a colour of its own, such as a colour glyph's layer, sets it after the chain
      // and so replaces a copied fill attribute.
      if (!piece.fill.empty()) {
        set_or_append(attrs, "fill", piece.fill);
        if (!piece.fillOpacity.empty()) set_or_append(attrs, "fill-opacity", piece.fillOpacity);
      }
      group.children.push_back(make_empty_element("path", attrs));
    }
    // The group goes in at the text's index while that index still holds. The text is then removed
    // by nid, so its shifted position does not matter.
    const uint64_t groupNid = tx.insert_node(parentNid, index, std::move(group));
    tx.remove_node(textNid);
    res.groups.push_back(groupNid);
    ++res.converted;
  }
  if (res.groups.empty()) {
    scene.commit(tx);
    return res;
  }
  // Set before the commit, so that the selection belongs to the same undo step.
  tx.set_selection_after(res.groups);
  scene.commit(tx);
  res.ok = true;
  return res;
}

}  // namespace svgscene
