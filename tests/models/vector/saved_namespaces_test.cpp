// Whatever the commands do, a saved drawing reads as namespaced XML: random
// drawings that declare their prefixes on the root, on a group or nowhere
// (images, uses, gradients and text on a path naming their targets with
// "xlink:href", foreign and editor attributes) go through every command of
// the model commands fuzz target and every geometry command; after each one
// the saved text is read by expat in its namespaces, and at the end by
// xmllint and drawn by rsvg-convert. Undoing everything gives the file back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "geometry_commands.h"
#include "model_commands_list.h"
#include "outside_readers.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/core/xml_check.h"
#include "scene/geometry/node_walk.h"

namespace {

// A 1 x 1 PNG.
constexpr const char* kPixel =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";

// Where a drawing declares its prefixes.
enum class Declared { root, group, nowhere };

// One random drawing of the seed: a layer of shapes, groups, text on a path,
// images, uses and a gradient chain, with prefixed names declared as asked.
std::string random_drawing(uint32_t seed, Declared declared) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto num = [&](int lo, int hi) { return std::to_string(lo + pick(hi - lo + 1)); };
  const std::string xlink = " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  const std::string ink = " xmlns:ink=\"urn:example:ink\"";
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\"";
  if (declared == Declared::root) out += xlink + ink;
  // Outside the group that declares xlink, the gradient names its template
  // by the plain "href".
  out += ">\n<defs><linearGradient id=\"g0\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\"/></linearGradient>"
         "<linearGradient id=\"g1\" " +
         std::string(declared == Declared::group ? "href" : "xlink:href") +
         "=\"#g0\" x2=\"0.5\"/></defs>\n<g id=\"layer\" ink:label=\"Layer\"";
  if (declared == Declared::group) out += xlink + ink;
  out += "><title>Layer 1</title>\n";
  const int count = 4 + pick(6);
  for (int i = 0; i < count; ++i) {
    const std::string id = " id=\"e" + std::to_string(i) + "\"";
    const std::string paint = pick(3) == 0   ? " fill=\"url(#g1)\""
                              : pick(2) == 0 ? " fill=\"#3a6\" stroke=\"#222\" stroke-width=\"" + num(1, 4) + "\""
                                             : " style=\"fill:none;stroke:#c00;stroke-width:3\"";
    switch (pick(8)) {
      case 0:
        out += "<rect" + id + " x=\"" + num(0, 200) + "\" y=\"" + num(0, 150) + "\" width=\"" + num(5, 80) +
               "\" height=\"" + num(5, 60) + "\"" + paint + " ink:note=\"r\"/>\n";
        break;
      case 1:
        out += "<circle" + id + " cx=\"" + num(20, 280) + "\" cy=\"" + num(20, 180) + "\" r=\"" + num(3, 30) + "\"" +
               paint + "/>\n";
        break;
      case 2:
        out += "<path" + id + " d=\"M" + num(0, 100) + " " + num(0, 100) + " C" + num(0, 300) + " " + num(0, 200) +
               " " + num(0, 300) + " " + num(0, 200) + " " + num(0, 300) + " " + num(0, 200) + "\"" + paint + "/>\n";
        break;
      case 3:
        out += "<g" + id + " ink:label=\"group\"><rect x=\"" + num(0, 100) + "\" y=\"" + num(0, 100) +
               "\" width=\"20\" height=\"10\"" + paint + "/><ellipse cx=\"" + num(50, 250) + "\" cy=\"" + num(50, 150) +
               "\" rx=\"12\" ry=\"7\"" + paint + "/></g>\n";
        break;
      case 4:
        out += "<image" + id + " x=\"" + num(0, 200) + "\" y=\"" + num(0, 150) + "\" width=\"" + num(5, 60) +
               "\" height=\"" + num(5, 60) + "\" xlink:href=\"" + kPixel + "\"/>\n";
        break;
      case 5:
        out += "<use" + id + " xlink:href=\"#e0\" x=\"" + num(1, 40) + "\" y=\"" + num(1, 40) + "\"/>\n";
        break;
      case 6:
        out += "<path id=\"tp" + std::to_string(i) + "\" d=\"M10 " + num(20, 180) +
               " L290 " + num(20, 180) + "\" fill=\"none\" stroke=\"#999\"/><text" + id +
               " font-size=\"12\"><textPath xlink:href=\"#tp" + std::to_string(i) + "\">along</textPath></text>\n";
        break;
      default:
        out += "<text" + id + " x=\"" + num(10, 200) + "\" y=\"" + num(20, 190) +
               "\" font-size=\"14\" xml:space=\"preserve\">Hi <tspan fill=\"#06c\">there</tspan></text>\n";
        break;
    }
  }
  return out + "</g>\n</svg>\n";
}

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
