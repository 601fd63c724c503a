// SVG reader and writer: any bytes read and written back are the same bytes,
// straight from the reader and from a scene built over the tree; an attribute
// set by an edit reads back as the value set, every other byte is written as
// it was read, and undoing the edit gives the input back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
  return 0;
}
