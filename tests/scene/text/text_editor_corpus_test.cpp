// Every text element of the resvg corpus loads into an editor; for each
// editable one, typing a character, deleting it, committing and undoing gives
// the file's bytes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/text/area_layout.h"
#include "scene/text/text_editor.h"

using namespace svgscene;

namespace {

// Gives every character a width of 10 whatever the font, so area text wraps the same on any
// machine: "abc" measures 30.
double ten_per_char(const std::string& s, const AreaFont&) {
  double n = 0;
  for (size_t i = 0; i < s.size(); i += utf8_step(s, i)) ++n;
  return 10 * n;
}

// Walks the tree with its own stack, so deep nesting cannot exhaust the call stack. It returns ids
// rather than node pointers, because the caller edits the scene while going through the list.
std::vector<uint64_t> texts_of(const Node& root) {
  std::vector<uint64_t> out;
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->is_element() && local_name(n->name) == "text") out.push_back(n->nid);
    // Pushed last to first, so that the first child is popped first and the ids come in document
    // order.
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(&n->children[i]);
  }
  return out;
}

}  // namespace

TEST(TextEditorCorpus, TypingAndUndoGiveTheFileBack) {
  const std::filesystem::path dir = std::filesystem::path(VXM_SHARED_DIR) / "corpora/resvg-tests/tests";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  int files = 0, editable = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (text.find("<text") == std::string::npos) continue;
    Scene scene(parse_svg(text));
    // The baseline is the parsed scene written out again, not the raw file, so differences made by
    // parsing and writing alone don't count.
    const std::string before = serialize_document(scene.root());
    ++files;
    for (uint64_t nid : texts_of(scene.root())) {
      TextEditor ed(&scene, nid);
      ed.setAreaMeasure(ten_per_char);
      if (!ed.editable()) continue;
      ++editable;
      // The middle of the text: 2 of 5 characters, 0 when empty.
      ed.setCaret(ed.charCount() / 2);
      ed.insertText("x");
      ed.deleteBackward();
      // Commits the typing while the editor still exists, before the undo loop below runs.
      ed.flushPending();
    }
    while (scene.can_undo()) scene.undo();
    EXPECT_EQ(serialize_document(scene.root()), before) << entry.path();
  }
  // Without these floors, a corpus with no matching files or an editor that refuses every text
  // would pass unnoticed.
  EXPECT_GT(files, 100);
  EXPECT_GT(editable, 100);
}
