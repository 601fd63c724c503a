// SVG reader and writer: any bytes read and written back are the same bytes,
// straight from the reader and from a scene built over the tree; an attribute
// set by an edit reads back as the value set, every other byte is written as
// it was read, and undoing the edit gives the input back. So for an attribute
// set on the last element and for an element taken out from the middle: the
// saved text changes by that attribute's or that element's text alone, and so
// for a copy of the last element put in as the root's last child.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"

using namespace svgscene;

namespace {

bool has_quote(std::string_view s) { return s.find_first_of("\"'") != std::string_view::npos; }

// True when every quote character of the element's start tag delimits a
// quoted value. Where one does not (`<svg a"b="c">`), the reader's search for
// the end of the tag and its reading of attributes pair the quotes
// differently, and an attribute added by an edit may read back as part of
// another; such malformed tags are left out of the read-back check.
bool quotes_delimit_values(const Node& el) {
  if (has_quote(el.name) || has_quote(el.tail)) return false;
  for (const Attr& a : el.attrs) {
    if (!a.hasValue || a.quote == 0) {
      if (has_quote(a.raw)) return false;
      continue;
    }
    const size_t open = a.raw.find(a.quote, a.ws.size() + a.name.size());
    if (open == std::string::npos || has_quote(std::string_view(a.raw).substr(0, open))) return false;
    if (a.raw.size() < open + 2 || a.raw.back() != a.quote) return false;
  }
  return true;
}


// The elements in document order, as nids (the svg root first when the
// drawing has one).
void element_nids(const Node& n, std::vector<uint64_t>& out) {
  // An explicit stack: a drawing may nest elements a million deep.
  std::vector<const Node*> stack{&n};
  while (!stack.empty()) {
    const Node* at = stack.back();
    stack.pop_back();
    if (at->is_element()) out.push_back(at->nid);
    for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) stack.push_back(&*it);
  }
}

bool has_unquoted_value(const Node& el) {
  return std::any_of(el.attrs.begin(), el.attrs.end(), [](const Attr& a) { return a.hasValue && a.quote == 0; });
}

// The edited text is the input with `cut` (at some place) replaced by
// `put`: every other byte is written as it was read.
bool only_replaced(const std::string& input, const std::string& edited, const std::string& cut,
                   const std::string& put) {
  if (edited.size() + cut.size() != input.size() + put.size()) return false;
  size_t prefix = 0;
  while (prefix < input.size() && prefix < edited.size() && input[prefix] == edited[prefix]) ++prefix;
  // The replacement may begin anywhere its text agrees with the input's.
  for (size_t at = std::min(prefix, std::min(input.size() - cut.size(), edited.size() - put.size()));; --at) {
    if (input.compare(at, cut.size(), cut) == 0 && edited.compare(at, put.size(), put) == 0 &&
        edited.compare(at + put.size(), std::string::npos, input, at + cut.size()) == 0)
      return true;
    if (at == 0) return false;
  }
}

// An attribute set on an element other than the root, an element put in and
// an element taken out: the saved text changes by that attribute's text, or
// by the element's own text, and nowhere else; undo gives the input back.
void check_inner_edits(const std::string& input, Scene& scene, const std::string& value) {
  std::vector<uint64_t> nids;
  element_nids(scene.document().root, nids);
  if (nids.size() < 2) return;
  const char* name = "data-fuzz-edit";
  const uint64_t last = nids.back();
  const Node* el = scene.find(last);
  FUZZ_CHECK(el != nullptr);
  if (!has_unquoted_value(*el)) {
    const Attr* had = el->find_attr(name);
    const std::string before = had ? had->raw : std::string();
    Transaction tx = scene.begin("Edit inner");
    tx.set_attr(last, name, value);
    scene.commit(tx);
    const Node* set = scene.find(last);
    FUZZ_CHECK(set != nullptr && set->find_attr(name) != nullptr);
    const std::string edited = serialize_document(scene.document());
    FUZZ_CHECK_MSG(only_replaced(input, edited, before, write_attr(*set->find_attr(name))),
                   "an edit of the last element rewrote other bytes: " + vxmfuzz::first_difference(input, edited));
    scene.undo();
    FUZZ_CHECK_SAME(input, serialize_document(scene.document()));
  }
  // A copy of the last element put in as the root's last child: the saved
  // text gains that element's text and changes nowhere else (unless the root
  // was read as an empty-element tag, which gets an end tag by design).
  Node* root = scene.svg_root();
  if (root && !root->endTag.empty() && scene.find(last)) {
    Node copy = *scene.find(last);
    std::vector<Node*> stack{&copy};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      n->nid = 0;
      for (Node& c : n->children) stack.push_back(&c);
    }
    const std::string text = serialize(copy);
    Transaction tx = scene.begin("Insert");
    FUZZ_CHECK(tx.insert_node(root->nid, root->children.size(), std::move(copy)) != 0);
    scene.commit(tx);
    const std::string edited = serialize_document(scene.document());
    FUZZ_CHECK_MSG(only_replaced(input, edited, "", text),
                   "putting an element in rewrote other bytes: " + vxmfuzz::first_difference(input, edited));
    scene.undo();
    FUZZ_CHECK_SAME(input, serialize_document(scene.document()));
  }
  const uint64_t middle = nids[nids.size() / 2];
  const Node* gone = scene.find(middle);
  FUZZ_CHECK(gone != nullptr);
  const std::string removed = serialize(*gone);
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(middle, parent, index)) return;
  Transaction tx = scene.begin("Remove");
  tx.remove_node(middle);
  scene.commit(tx);
  const std::string edited = serialize_document(scene.document());
  FUZZ_CHECK_MSG(only_replaced(input, edited, removed, ""),
                 "taking an element out rewrote other bytes: " + vxmfuzz::first_difference(input, edited));
  scene.undo();
  FUZZ_CHECK_SAME(input, serialize_document(scene.document()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = vxmfuzz::bytes(data, size);

  FUZZ_CHECK_SAME(input, serialize(parse_svg(input).root));

  Scene scene(parse_svg(input));
  FUZZ_CHECK_SAME(input, serialize_document(scene.document()));

  Node* svg = scene.svg_root();
  if (!svg) return 0;
  // A value with every byte the writer must escape, and the input's own last
  // bytes.
  const std::string value = "a&b<c>\"d'\t\n\r " + input.substr(input.size() - std::min<size_t>(size, 12));
  const char* name = "data-fuzz-edit";
  const Attr* had = svg->find_attr(name);
  const std::string before = had ? had->raw : std::string();
  Transaction tx = scene.begin("Edit");
  tx.set_attr(svg->nid, name, value);
  scene.commit(tx);

  if (quotes_delimit_values(*svg)) {
    const std::string edited = serialize_document(scene.document());
    Scene reread(parse_svg(edited));
    const Node* svg2 = reread.svg_root();
    FUZZ_CHECK_MSG(svg2 != nullptr, "the edited document lost its svg element");
    const Attr* attr = svg2->find_attr(name);
    FUZZ_CHECK_MSG(attr != nullptr, "the attribute set by the edit did not read back");
    FUZZ_CHECK_SAME(value, attr->value);
  }
  if (std::none_of(svg->attrs.begin(), svg->attrs.end(), [](const Attr& a) { return a.hasValue && a.quote == 0; })) {
    // Everything else is written as it was read: the output is the input with
    // the attribute's text (none when it was not there) replaced by the new.
    // (An unquoted value is left out: one the new attribute follows is
    // written quoted, so that the two read back apart.)
    const std::string edited = serialize_document(scene.document());
    const Attr* set = svg->find_attr(name);
    FUZZ_CHECK(set != nullptr);
    const std::string added = write_attr(*set);
    bool found = false;
    for (size_t at = edited.find(added); at != std::string::npos && !found; at = edited.find(added, at + 1))
      found = edited.compare(0, at, input, 0, at) == 0 && input.compare(at, before.size(), before) == 0 &&
              edited.compare(at + added.size(), std::string::npos, input, at + before.size()) == 0;
    FUZZ_CHECK_MSG(found, "an edit rewrote other bytes: " + vxmfuzz::first_difference(input, edited));
  }

  FUZZ_CHECK(scene.can_undo());
  scene.undo();
  FUZZ_CHECK_SAME(input, serialize_document(scene.document()));
  check_inner_edits(input, scene, value);
  return 0;
}
