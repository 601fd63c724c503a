// Text editing on hostile text elements: the input is an SVG document; every
// text element (up to eight) is loaded into an editor with a fixed-advance
// measure, a character is typed in the middle and deleted, the text is
// converted to upper case, and the edits are committed. Every number written
// into a line is finite, every laid-out line lies inside its text, and undoing
// every step gives the input's bytes back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/text/area_attrs.h"
#include "scene/text/area_layout.h"
#include "scene/text/text_editor.h"

using namespace svgscene;

namespace {

double ten_per_char(const std::string& s, const AreaFont&) {
  double n = 0;
  for (size_t i = 0; i < s.size(); i += utf8_step(s, i)) ++n;
  return 10 * n;
}

void collect_texts(const Node& root, std::vector<uint64_t>& out) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty() && out.size() < 8) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && local_name(n->name) == "text") out.push_back(n->nid);
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
}

void check_lines_finite(const Scene& scene, uint64_t nid) {
  const Node* el = scene.find(nid);
  if (!el || !el->has_attr("data-vxm-area")) return;
  for (const Node& c : el->children) {
    if (!c.is_element()) continue;
    for (const char* name : {"x", "y"}) {
      const std::string& v = c.attr(name);
      FUZZ_CHECK_MSG(v.find("nan") == std::string::npos && v.find("inf") == std::string::npos, v);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = vxmfuzz::bytes(data, size);
  Scene scene(parse_svg(input));
  const std::string before = serialize_document(scene.root());
  std::vector<uint64_t> texts;
  collect_texts(scene.root(), texts);
  for (uint64_t nid : texts) {
    {
      TextEditor ed(&scene, nid);
      ed.setAreaMeasure(ten_per_char);
      if (!ed.editable()) continue;
      // The layout of the story in the element's own frame.
      if (ed.isArea()) {
        const Node* el = scene.find(nid);
        AreaAttrs attrs = resolve_area_attrs(el);
        AreaReflow r = layout_area(ed.content(), area_frame_of(el), attrs,
                                   [](std::string_view s, const AreaFont& f) { return ten_per_char(std::string(s), f); },
                                   nullptr);
        for (const AreaTspan& t : r.lines) {
          FUZZ_CHECK(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.lineHeight));
          FUZZ_CHECK(t.start <= t.end && t.end <= ed.content().size());
        }
      }
      ed.setCaret(ed.charCount() / 2);
      ed.insertText("x");
      ed.deleteBackward();
      ed.flushPending();
      ed.changeCase("upper");
      ed.flushPending();
    }
    check_lines_finite(scene, nid);
  }
  while (scene.can_undo()) scene.undo();
  FUZZ_CHECK_SAME(before, serialize_document(scene.root()));
  return 0;
}
