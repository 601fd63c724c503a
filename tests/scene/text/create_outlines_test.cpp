// Create Outlines on scenes read from SVG text: which texts are converted,
// what the groups and paths carry, one undo step that restores the bytes.
#include <gtest/gtest.h>

#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/render/text_runs.h"
#include "scene/text/create_outlines.h"
#include "text_test_util.h"

using namespace svgscene;

namespace {

// Each test parses an SVG fragment into a Scene, names elements by id, and turns those ids into
// the nids that create_outlines takes. The groups in the result are nids too, looked up again in
// the same scene. The scene is null until load has run, so load comes before every other helper.
class CreateOutlinesTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ttest::have_system_fonts()) GTEST_SKIP() << "DejaVu or Liberation fonts missing";
  }
  void load(const std::string& body) {
    scene = std::make_unique<Scene>(parse_svg(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" font-family=\"DejaVu Sans\" font-size=\"20\">" + body + "</svg>"));
  }
  // An unknown id gives 0, and run passes that on, so a mistyped id shows up only in the checks on
  // the result.
  uint64_t nid_of(const std::string& id) {
    const Node* n = find_by_id(scene->root(), id);
    return n ? n->nid : 0;
  }
  CreateOutlinesResult run(const std::vector<std::string>& ids) {
    std::vector<uint64_t> nids;
    for (const auto& id : ids) nids.push_back(nid_of(id));
    IdAllocator alloc(*scene);
    return create_outlines(*scene, nids, [&] { return alloc.next(); });
  }
  const Node& node(uint64_t nid) { return *scene->find(nid); }
  std::unique_ptr<Scene> scene;
};

}  // namespace

TEST_F(CreateOutlinesTest, ConvertsEachTextOnceInDocumentOrderAsOneUndoStep) {
  load(R"(<g id="g"><text id="a" x="1" y="20">Hi</text><text id="b" x="1" y="40">Yo</text></g>)");
  const std::string before = serialize_document(scene->root());
  // The ids come in reverse order, and g holds both texts, so each text is reached twice. Two
  // conversions with a's group first show that duplicates are merged and document order wins.
  CreateOutlinesResult r = run({"b", "g", "a"});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.converted, 2);
  EXPECT_EQ(r.skipped, 0);
  ASSERT_EQ(r.groups.size(), 2u);
  EXPECT_EQ(scene->selection(), r.groups);
  const Node& first = node(r.groups[0]);
  EXPECT_EQ(first.name, "g");
  EXPECT_EQ(first.attr("id"), "a");
  ASSERT_EQ(first.children.size(), 2u);  // H and i
  EXPECT_EQ(first.children[0].name, "path");
  EXPECT_FALSE(first.children[0].attr("d").empty());
  EXPECT_FALSE(first.children[0].attr("id").empty());
  EXPECT_EQ(scene->undo_label(), "Create Outlines");
  scene->undo();
  EXPECT_EQ(serialize_document(scene->root()), before);
  // With nothing left after a single undo, both conversions must have been one step.
  EXPECT_FALSE(scene->can_undo());
}

TEST_F(CreateOutlinesTest, GroupsKeepAttributesExceptPositionsAndTextState) {
  // The x delimiter is needed because translate(3 4) is followed by a quote, which would end a
  // plain raw string there.
  load(R"x(<text id="t" x="5" y="20" xml:space="preserve" transform="translate(3 4)" fill="black" )x"
       R"(data-vxm-text="Hi" data-vxm-thread-next="t2" data-vxm-nid="7">Hi</text>)");
  CreateOutlinesResult r = run({"t"});
  ASSERT_TRUE(r.ok);
  std::vector<std::string> names;
  for (const Attr& a : node(r.groups[0]).attrs) names.push_back(a.name);
  // Comparing the whole list also fixes the order of the attributes that stay.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "transform", "fill", "data-vxm-thread-next"}));
}

TEST_F(CreateOutlinesTest, PathsTakeTheStylesOfTheElementsBetween) {
  load(R"(<text id="t" x="5" y="20" fill="black">A<tspan fill="red" class="c" style="opacity:0.5">B)"
       R"(<tspan fill="blue" style="stroke:none;">C</tspan></tspan></text>)");
  CreateOutlinesResult r = run({"t"});
  ASSERT_TRUE(r.ok);
  const Node& g = node(r.groups[0]);
  EXPECT_EQ(g.attr("fill"), "black");
  ASSERT_EQ(g.children.size(), 3u);
  // A sits directly in the text, so its path has no fill of its own and inherits black from the
  // group.
  EXPECT_FALSE(g.children[0].has_attr("fill"));
  EXPECT_EQ(g.children[1].attr("fill"), "red");
  EXPECT_EQ(g.children[1].attr("class"), "c");
  EXPECT_EQ(g.children[1].attr("style"), "opacity:0.5");
  EXPECT_EQ(g.children[2].attr("fill"), "blue");  // the inner fill replaces the outer one
  // Styles join from outer to inner, with a semicolon added after 0.5 to keep the declarations
  // apart.
  EXPECT_EQ(g.children[2].attr("style"), "opacity:0.5;stroke:none;");
}

TEST_F(CreateOutlinesTest, TextsWithoutOutlinesStayAndNothingIsRecorded) {
  load(R"(<text id="blank" x="5" y="20">   </text><rect id="r" width="5" height="5"/>)");
  CreateOutlinesResult r = run({"blank", "r"});
  EXPECT_FALSE(r.ok);
  // Two ids go in but only the blank text counts as skipped; the rect is no text.
  EXPECT_EQ(r.skipped, 1);
  EXPECT_FALSE(scene->can_undo());
  EXPECT_FALSE(run({"r"}).ok);
  EXPECT_FALSE(run({}).ok);
}

TEST(CollectTextElements, StopsAtTextsAndFindsElementPaths) {
  Scene scene(parse_svg(R"(<svg><g><text><tspan>a</tspan></text><g><text/></g></g></svg>)"));
  std::vector<uint64_t> texts;
  collect_text_elements(scene.root(), texts);
  ASSERT_EQ(texts.size(), 2u);
  const Node& text = *scene.find(texts[0]);
  const Node& characters = text.children[0].children[0];
  std::vector<const Node*> chain;
  ASSERT_TRUE(element_path_to(text, characters, chain));
  // The chain leaves out both ends, the text and the character node, so only the tspan remains.
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0]->name, "tspan");
  EXPECT_FALSE(element_path_to(*scene.find(texts[1]), characters, chain));
}
