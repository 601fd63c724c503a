// SVG reader and writer: any bytes read and written back are the same bytes,
// straight from the reader and from a scene built over the tree; an attribute
// set by an edit reads back as the value set, and undoing the edit gives the
// input back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"

using namespace svgscene;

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
  Transaction tx = scene.begin("Edit");
  tx.set_attr(svg->nid, name, value);
  scene.commit(tx);

  const std::string edited = serialize_document(scene.document());
  Scene reread(parse_svg(edited));
  const Node* svg2 = reread.svg_root();
  FUZZ_CHECK_MSG(svg2 != nullptr, "the edited document lost its svg element");
  const Attr* attr = svg2->find_attr(name);
  FUZZ_CHECK_MSG(attr != nullptr, "the attribute set by the edit did not read back");
  FUZZ_CHECK_SAME(value, attr->value);

  FUZZ_CHECK(scene.can_undo());
  scene.undo();
  FUZZ_CHECK_SAME(input, serialize_document(scene.document()));
  return 0;
}
