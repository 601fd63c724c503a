// Whatever the commands do, a saved drawing reads as namespaced XML: random
// drawings that declare their prefixes on the root, on a group or nowhere
// (images, uses, gradients and text on a path naming their targets with
// "xlink:href", foreign and editor attributes) go through every command of
// the model commands fuzz target and every geometry command; after each one
// the saved text is read by expat in its namespaces, and at the end by
// xmllint and drawn by rsvg-convert. Undoing everything gives the file back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry_commands.h"
#include "model_commands_list.h"
#include "outside_readers.h"
#include "random_drawings.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/core/xml_check.h"
#include "scene/geometry/node_walk.h"

namespace {

using randomdrawings::Declared;
using randomdrawings::random_drawing;

VXMStrings all_elements(VXMSkiaModel& m) {
  m.masterSeedUnmarkedNids();
  VXMStrings out;
  svgscene::walk_preorder(m.masterScene()->root(), [&](const svgscene::Node& n) {
    if (n.is_element() && !n.attr("data-vxm-nid").empty()) out.push_back(n.attr("data-vxm-nid"));
    return svgscene::Walk::Continue;
  });
  return out;
}

std::string complaint(const std::string& text) {
  const std::optional<svgscene::XmlError> e = svgscene::first_namespace_error(text);
  return e ? std::to_string(e->line) + ":" + std::to_string(e->column) + " " + e->message : std::string();
}

}  // namespace

TEST(SavedNamespaces, EveryCommandLeavesASavedDrawingOfNamespacedXml) {
  std::vector<std::pair<const char*, vxmmodelcommands::Command>> all = vxmmodelcommands::commands();
  for (const auto& c : vxmgeometry::commands()) all.push_back(c);
  size_t checked = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    for (const Declared declared : {Declared::root, Declared::group, Declared::nowhere}) {
      const std::string input = random_drawing(seed, declared);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", declared " + std::to_string(int(declared)) + "\n" + input);
      ASSERT_FALSE(svgscene::first_xml_error(input)) << "the drawing is well-formed XML";
      EXPECT_EQ(complaint(input).empty(), declared != Declared::nowhere);
      VXMSkiaModel m;
      ASSERT_TRUE(m.loadMasterSVG(input));
      const VXMStrings elements = all_elements(m);
      std::string saved;
      for (const auto& [name, run] : all) {
        run(m, elements);
        saved = m.serializeMasterForSave().value_or("");
        // Untouched, the file's own bytes are saved, whatever they are.
        if (saved == input) continue;
        ++checked;
        ASSERT_EQ(complaint(saved), "") << "after " << name << ":\n" << saved;
      }
      if (seed % 6 == 0 && saved != input) {
        const outside::SavedText file(saved);
        EXPECT_EQ(outside::xmllint_complaint(file.path()).value_or(""), "");
        EXPECT_NE(outside::rsvg_draws(file.path()), std::optional<bool>(false));
      }
      while (m.canUndo()) m.undo();
      EXPECT_EQ(m.serializeMasterForSave().value_or(""), input);
    }
  }
  EXPECT_GT(checked, 1000u) << "the commands changed the drawings";
}
