// Layers: identifying them in a loaded document (with the picture kept),
// seeding ids, and the layer commands.
#include <gtest/gtest.h>

#include "scene/render/test_util.h"
#include "scene/structure/layers.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

namespace {

// The returned source holds n by reference, so the caller's int must outlive it. It counts up
// before use, so with n at 0 the first id is "id1", and a second source built on the same n goes
// on from where the first stopped.
IdSource layers_counter_ids(int& n) {
  return [&n] { return "id" + std::to_string(++n); };
}

// Joins the names in the order list_layers gives, which is document order and so bottom layer
// first. The separator goes in only once out holds text.
std::string names_of(const Scene& s) {
  std::string out;
  for (const LayerInfo& l : list_layers(s)) out += (out.empty() ? "" : "|") + l.name;
  return out;
}

}  // namespace

TEST(IdentifyLayers, Table) {
  struct Row {
    const char* name;
    const char* in;
    const char* out;
  };
  // Stands in for the {se} mark in the wanted texts. The leading space belongs to it, since the
  // mark sits directly behind the tag name.
  const char* kSe = " xmlns:se=\"http://svg-edit.googlecode.com\"";
  // Numbering skips names that are already taken. In "strays between layers" the file has its own
  // Layer 2, so the three new groups become Layer 1, Layer 3 and Layer 4. A comment does not end a
  // run: a and b share one group and the comment lands behind it. A switch does end a run, so c
  // and t get a group each.
  const Row rows[] = {
      // A stray below a titled layer is wrapped where it stands, so it stays below.
      {"stray below a layer", "<svg><rect id='r'/><g><title>Top</title></g></svg>",
       "<svg{se}><g><se:title>Layer 1</se:title><rect id='r'/></g><g><title>Top</title></g></svg>"},
      // Strays above every layer go into one layer appended above everything.
      {"stray above the only layer", "<svg><g><title>Layer 1</title></g><circle id='c'/></svg>",
       "<svg{se}><g><title>Layer 1</title></g><g><se:title>Layer 2</se:title><circle id='c'/></g></svg>"},
      {"layer with defs and style", "<svg xmlns:se='u'><defs/><style>x</style><g><title>L</title></g></svg>",
       "<svg xmlns:se='u'><defs/><style>x</style><g><title>L</title></g></svg>"},
      {"no children", "<svg></svg>", "<svg{se}><g><se:title>Layer 1</se:title></g></svg>"},
      {"untitled and empty-titled groups",
       "<svg><g id='u'><rect/></g><g id='e'><title></title></g>\n<!--c--></svg>",
       "<svg{se}>\n<!--c--><g><se:title>Layer 1</se:title><g id='u'><rect/></g><g id='e'><title></title></g></g></svg>"},
      // Runs between layers: each wrapped in place, numbered bottom up.
      {"strays between layers",
       "<svg><rect id='a'/><!--k--><path id='b'/><g><title>Layer 2</title></g><defs/><circle id='c'/>"
       "<switch><rect/></switch><text id='t'>x</text></svg>",
       "<svg{se}><g><se:title>Layer 1</se:title><rect id='a'/><path id='b'/></g><!--k--><g><title>Layer 2</title></g>"
       "<defs/><g><se:title>Layer 3</se:title><circle id='c'/></g><switch><rect/></switch>"
       "<g><se:title>Layer 4</se:title><text id='t'>x</text></g></svg>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Doc d(row.in);
    // Without an id source no ids are seeded, so the rows show the wrapping alone.
    const bool changed = identify_layers(d.scene, nullptr);
    std::string want = row.out;
    // A row without the mark expects no new namespace declaration, as in the row whose root
    // already declares the prefix. The 4 is the length of the mark.
    if (const size_t at = want.find("{se}"); at != std::string::npos) want.replace(at, 4, kSe);
    EXPECT_EQ(d.text(), want);
    // The answer has to agree with the bytes: true when the text changed, false when it did not.
    // The row with defs and style is the case for false.
    EXPECT_EQ(changed, d.text() != row.in);
    EXPECT_FALSE(d.scene.can_undo());  // committed untracked
  }
}

TEST(IdentifyLayers, SeedsIdsBelowTopLevel) {
  // Two kinds of quotes tell the cases apart in the result. An id attribute that is added comes
  // out in double quotes, while the empty one that is filled keeps its single quotes. The
  // gradient, clipPath and mask get no id, but the path inside the clipPath does, and the
  // top-level defs and g stay without one.
  const char* in =
      "<svg><defs><linearGradient/><path/></defs>"
      "<g><title>L</title><rect/><rect id=''/><rect id='keep'/><clipPath><path/></clipPath><mask/></g></svg>";
  Doc d(in);
  int n = 0;
  EXPECT_TRUE(identify_layers(d.scene, layers_counter_ids(n)));
  EXPECT_EQ(d.text(),
            "<svg><defs><linearGradient/><path id=\"id1\"/></defs>"
            "<g><title>L</title><rect id=\"id2\"/><rect id='id3'/><rect id='keep'/><clipPath><path id=\"id4\"/>"
            "</clipPath><mask/></g></svg>");
  EXPECT_FALSE(d.scene.can_undo());
  // The same drawing needs no wrapping, so without an id source nothing is left to do and the
  // answer is false.
  Doc e(in);
  EXPECT_FALSE(identify_layers(e.scene, nullptr));
  EXPECT_EQ(e.text(), in);
  // A root that is not an svg element is refused even when ids could be made.
  Doc none("<p/>");
  EXPECT_FALSE(identify_layers(none.scene, layers_counter_ids(n)));
}

// Identify Layers never changes what the drawing looks like.
TEST(IdentifyLayers, SamePicture) {
  // The shapes overlap and use opacity, a class rule and a gradient, so a change in stacking, or a
  // style or paint that no longer applies, would show up in the pixels. Loose shapes, an untitled
  // group, an empty-titled group and a switch stand between the two titled layers and around them.
  const char* doc =
      "<svg width='90' height='60'><style>.k{fill:orange}</style>"
      "<rect x='0' y='0' width='50' height='50' fill='red'/><!-- between -->"
      "<g id='u' opacity='0.5'><rect x='10' y='10' width='50' height='30' fill='blue'/></g>"
      "<g><title>Middle</title><circle cx='30' cy='30' r='20' fill='green'/></g>"
      "<defs><linearGradient id='lg'><stop offset='0' stop-color='black'/></linearGradient></defs>"
      "<g><title></title><rect x='20' y='5' width='20' height='50' class='k'/></g>"
      "<switch><rect x='35' y='20' width='30' height='30' fill='purple'/></switch>"
      "<path d='M40 0 L90 60 L40 60 Z' fill='url(#lg)' fill-opacity='0.7'/>"
      "<g><title>Top</title><rect x='60' y='0' width='30' height='30' fill='cyan'/></g>"
      "<ellipse cx='75' cy='45' rx='15' ry='10' fill='yellow'/></svg>";
  Doc d(doc);
  // Tolerance 0 and result 0 together ask for identical rasters. The ASSERT inside the lambda
  // leaves only the lambda, so the comparison and the check below still run.
  EXPECT_EQ(stest::picture_change(d.scene, 90, 60, 0, [&] { ASSERT_TRUE(identify_layers(d.scene, nullptr)); }), 0);
  // The red rect and group u form Layer 1 below Middle. The empty-titled group becomes Layer 2,
  // and the switch parts it from the path, which becomes Layer 3. The ellipse above Top is Layer
  // 4.
  EXPECT_EQ(names_of(d.scene), "Layer 1|Middle|Layer 2|Layer 3|Top|Layer 4");
}

TEST(Layers, ListAndCreate) {
  // The last group has no title, so it does not count as a layer and the list holds two entries.
  Doc d("<svg><g id='a' display='none'><title>A &amp; B</title></g><g data-locked='true'><title>C</title>x</g>"
        "<g><rect/></g></svg>");
  const std::vector<LayerInfo> layers = list_layers(d.scene);
  ASSERT_EQ(layers.size(), 2u);
  // Names come back in the escaped form in which the file stores them, so a caller that shows one
  // has to unescape it.
  EXPECT_EQ(layers[0].name, "A &amp; B");
  EXPECT_FALSE(layers[0].visible);
  EXPECT_FALSE(layers[0].locked);
  EXPECT_TRUE(layers[1].visible);
  EXPECT_TRUE(layers[1].locked);
  uint64_t nid = 0;
  // The new id is taken out through nid because expect_step returns the text after the edit, not
  // the command's answer.
  const std::string after = stest::expect_step(d.scene, "Create Layer", [&] { nid = layer_create(d.scene, "my <new> layer"); });
  EXPECT_NE(nid, 0u);
  // The id is built from the name with its first space turned into an underscore. Attribute text
  // escapes only the opening bracket here, title text both brackets. The closing svg tag in the
  // fragment shows that the new layer goes last, on top of the others.
  EXPECT_NE(after.find("<g id=\"my_&lt;new> layer\"><se:title>my &lt;new&gt; layer</se:title></g></svg>"),
            std::string::npos) << after;
  EXPECT_EQ(list_layers(d.scene).back().name, "my &lt;new&gt; layer");
  // Without an svg root there is nowhere to put a layer: the answer is 0 and no step is recorded.
  Doc none("<x/>");
  stest::expect_no_step(none.scene, [&] { EXPECT_EQ(layer_create(none.scene, "L"), 0u); });
}

TEST(Layers, CommandTable) {
  // Three layers with the indexes A 0, B 1 and G 2, and a defs between A and B that the commands
  // have to step over. The group n is untitled and nested, so it serves as the node that is not a
  // layer.
  const char* doc =
      "<svg><g id='A'><title>A</title><rect id='r' data-vxm-pivot='1'/></g>"
      "<defs/><g id='B' data-locked='true'><title>B</title><g id='n'><circle id='c'/></g>text<!--k--></g>"
      "<g id='G' data-vxm-guides-layer='1'><title>Guides</title><line data-vxm-guide='v'/></g></svg>";
  // The wanted text is a fragment searched for in the result, so a row checks only the part it
  // spells out.
  struct Row {
    const char* name;
    std::function<bool(Doc&)> run;
    const char* label;  // nullptr: refused, no step
    const char* want;   // the text afterwards (nullptr: unchanged)
  };
  // Move indexes count layers from the bottom, not children of the root, so with three layers the
  // valid ones are 0 to 2. G moved to 1 lands between the defs and B. Merging drops the title of
  // the upper layer and appends the rest of its children to the lower one. In the options rows an
  // empty colour writes no attribute, an empty lock option leaves the lock as it is, and a name
  // that is already taken keeps the old title while the answer is still true.
  const Row rows[] = {
      {"rename", [](Doc& d) { return layer_rename(d.scene, d.nid("A"), "A2"); }, "Rename Layer",
       "<svg><g id='A'><title>A2</title><rect id='r' data-vxm-pivot='1'/></g>"},
      {"rename to own name", [](Doc& d) { return layer_rename(d.scene, d.nid("A"), "A"); }, nullptr, nullptr},
      {"rename to another's name", [](Doc& d) { return layer_rename(d.scene, d.nid("A"), "Guides"); }, nullptr, nullptr},
      {"rename a non-layer", [](Doc& d) { return layer_rename(d.scene, d.nid("n"), "X"); }, nullptr, nullptr},
      {"hide", [](Doc& d) { return layer_set_visible(d.scene, d.nid("A"), false); }, "Layer Visibility",
       "<svg><g id='A' display='none'><title>A</title>"},
      {"unlock drops both lock attributes", [](Doc& d) { return layer_set_locked(d.scene, d.nid("B"), false); },
       "Layer Lock", "<defs/><g id='B'><title>B</title>"},
      {"lock", [](Doc& d) { return layer_set_locked(d.scene, d.nid("A"), true); }, "Layer Lock",
       "<svg><g id='A' data-vxm-locked='true'><title>A</title>"},
      {"colour of any titled node", [](Doc& d) { return layer_set_color(d.scene, d.nid("A"), "#ff0000"); }, "Layer Color",
       "<svg><g id='A' data-vxm-color='#ff0000'><title>A</title>"},
      {"colour of an untitled node", [](Doc& d) { return layer_set_color(d.scene, d.nid("n"), "#fff"); }, nullptr, nullptr},
      {"options with a clashing name still apply the rest",
       [](Doc& d) { return layer_set_options(d.scene, d.nid("A"), "B", "#00ff00", false, true); }, "Layer Options",
       "<svg><g id='A' data-vxm-color='#00ff00' display='none' data-vxm-locked='true'><title>A</title>"},
      {"options rename", [](Doc& d) { return layer_set_options(d.scene, d.nid("B"), "Bee", "", true, std::nullopt); },
       "Layer Options", "<g id='B' data-locked='true' display='inline'><title>Bee</title>"},
      {"move bottom layer to the top",
       [](Doc& d) { return layer_move(d.scene, d.nid("A"), 2); }, "Move Layer",
       "<line data-vxm-guide='v'/></g><g id='A'><title>A</title><rect id='r' data-vxm-pivot='1'/></g></svg>"},
      {"move top layer down one", [](Doc& d) { return layer_move(d.scene, d.nid("G"), 1); }, "Move Layer",
       "<defs/><g id='G' data-vxm-guides-layer='1'>"},
      {"move to its own index", [](Doc& d) { return layer_move(d.scene, d.nid("B"), 1); }, nullptr, nullptr},
      {"move past the end", [](Doc& d) { return layer_move(d.scene, d.nid("B"), 3); }, nullptr, nullptr},
      {"move elements passes over the layer's ancestors",
       [](Doc& d) { return layer_move_elements(d.scene, {d.nid("c"), d.scene.svg_root()->nid, d.nid("A")}, d.nid("A")); },
       "Move Elements to Layer", "<rect id='r' data-vxm-pivot='1'/><circle id='c'/></g>"},
      {"delete", [](Doc& d) { return layer_delete(d.scene, d.nid("B")); }, "Delete Layer",
       "<svg><g id='A'><title>A</title><rect id='r' data-vxm-pivot='1'/></g><defs/><g id='G'"},
      {"delete a non-layer", [](Doc& d) { return layer_delete(d.scene, d.nid("n")); }, nullptr, nullptr},
      {"merge down into the nearest lower g",
       [](Doc& d) { return layer_merge_down(d.scene, d.nid("B")); }, "Merge Layer",
       "<svg><g id='A'><title>A</title><rect id='r' data-vxm-pivot='1'/><g id='n'><circle id='c'/></g>text<!--k--></g>"
       "<defs/><g id='G'"},
      {"merge down of the lowest", [](Doc& d) { return layer_merge_down(d.scene, d.nid("A")); }, nullptr, nullptr},
      {"merge all into the bottom layer", [](Doc& d) { return layer_merge_all(d.scene); }, "Merge all Layers",
       "<svg><g id='A'><title>A</title><rect id='r' data-vxm-pivot='1'/><g id='n'><circle id='c'/></g>text<!--k-->"
       "<line data-vxm-guide='v'/></g><defs/></svg>"},
      {"reverse", [](Doc& d) { return layers_reverse(d.scene); }, "Reverse Layer Order",
       "<svg><defs/><g id='G' data-vxm-guides-layer='1'><title>Guides</title><line data-vxm-guide='v'/></g>"
       "<g id='B' data-locked='true'>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row parses the drawing anew, so no row depends on the edits of an earlier one.
    Doc d(doc);
    // Refused rows have a null want as well, so they must not reach the search below, which needs
    // a real string.
    if (!row.label) {
      stest::expect_no_step(d.scene, [&] { EXPECT_FALSE(row.run(d)); });
      continue;
    }
    bool answer = false;
    const std::string after = stest::expect_step(d.scene, row.label, [&] { answer = row.run(d); });
    EXPECT_TRUE(answer);
    EXPECT_NE(after.find(row.want), std::string::npos) << after;
  }
}

TEST(Layers, DeleteNeedsAnotherLayer) {
  // The untitled group x does not count as another layer, so A is the last one and stays.
  Doc one("<svg><g id='A'><title>A</title></g><g id='x'/></svg>");
  stest::expect_no_step(one.scene, [&] { EXPECT_FALSE(layer_delete(one.scene, one.nid("A"))); });
  // A guides layer does count as another layer, so here A can go.
  Doc two("<svg><g id='A'><title>A</title></g><g id='vxm_guides_layer'><title>Guides</title></g></svg>");
  stest::expect_step(two.scene, "Delete Layer", [&] { EXPECT_TRUE(layer_delete(two.scene, two.nid("A"))); });
  EXPECT_EQ(names_of(two.scene), "Guides");
  // Reversing and merging need at least two layers; the loose rect is not one.
  Doc single("<svg><g id='A'><title>A</title></g><rect/></svg>");
  stest::expect_no_step(single.scene, [&] {
    EXPECT_FALSE(layers_reverse(single.scene));
    EXPECT_FALSE(layer_merge_all(single.scene));
  });
}

TEST(Layers, DuplicateTakesFreshIdsInPostOrder) {
  // The original is hidden, coloured and pivoted and holds loose text, which are the things the
  // copy is expected to leave behind.
  Doc d("<svg><g id='A' display='none' data-vxm-color='#f00'><title>A</title>"
        "<g id='g'><rect id='r' data-vxm-pivot='a'/><circle/></g>loose<path id='p'/></g><rect id='top'/></svg>");
  // Counts elements at every depth but not the title or loose text: the group g, the rect, the
  // circle and the path.
  EXPECT_EQ(layer_element_count(d.scene, d.nid("A")), 4u);
  uint64_t copy = 0;
  const std::string after = stest::expect_step(d.scene, "Duplicate Layer", [&] {
    // Three ids for four elements: once the list runs out, the rest keep the ids they had.
    copy = layer_duplicate(d.scene, d.nid("A"), "A <copy>", {"n1", "n2", "n3"});
  });
  ASSERT_NE(copy, 0u);
  // Post-order: the rect, the circle, then the group; the path keeps its id.
  EXPECT_EQ(after,
            "<svg><g id='A' display='none' data-vxm-color='#f00'><title>A</title>"
            "<g id='g'><rect id='r' data-vxm-pivot='a'/><circle/></g>loose<path id='p'/></g>"
            "<g><se:title>A &lt;copy&gt;</se:title><g id='n3'><rect id='n1'/><circle id=\"n2\"/></g>"
            "<path id='p'/></g><rect id='top'/></svg>");
  // Hidden state and colour are not taken over, so the copy is visible. expect_step has already
  // undone and redone the step, so finding the node also shows that redo brings it back under the
  // same nid.
  EXPECT_EQ(d.scene.find(copy)->attrs.size(), 0u);
  // A is titled but sits inside another group instead of directly under the root, so it is not a
  // layer and cannot be duplicated.
  Doc bad("<svg><g id='n'><g id='A'><title>A</title></g></g></svg>");
  stest::expect_no_step(bad.scene, [&] { EXPECT_EQ(layer_duplicate(bad.scene, bad.nid("A"), "x", {}), 0u); });
}
