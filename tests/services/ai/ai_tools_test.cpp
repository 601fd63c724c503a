// The agent's tool table and its script bodies, run through the script runner
// on a small drawing with a selection; the dispatcher's text helpers.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/services/ai/ai_test_app.h"
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/ai_tools.h"
#include "services/scripting/jsx_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs tool bodies from the agent's table on a drawing of two squares and checks both the JSON
// text they return and the drawing as saved afterwards. AIToolsDrawing parses the drawing, turns
// element ids into node numbers for the selection, wraps a tool's body with its arguments and
// hands it to run_jsx. Scripts change the scene in place, so most checks start from a fresh
// drawing. Other tests pin the table's form for three providers and the helpers that turn results
// and arguments into short texts.
const std::string kAIToolsResources = fs::weakly_canonical(fs::path(VXM_FIXTURES_DIR) / "../../resources").string();

// The tests compare saved text, so attribute order, positions and colours here are part of their
// expected strings. Both squares measure 10 by 10, which puts the centre of "a" at (5, 5).
constexpr const char* kAIToolsDoc =
    R"X(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><g id="L1"><title>Layer 1</title>)X"
    R"X(<rect id="a" x="0" y="0" width="10" height="10" fill="#ff0000"/>)X"
    R"X(<rect id="b" x="20" y="0" width="10" height="10" fill="#00ff00"/></g></svg>)X";

struct AIToolsDrawing {
  // Initialized before the constructor's body runs, so the drawing is parsed before the Qt
  // application and the asset root are set up; only running scripts comes after both.
  svgscene::Scene scene{svgscene::parse_svg(kAIToolsDoc)};
  AIToolsDrawing() {
    aiTestApp();
    svgscene::set_asset_root(kAIToolsResources + "/plimbard/jsadd/illustrator/", kAIToolsResources + "/scripting_dom.js");
  }
  std::string bytes() const { return svgscene::serialize_document(scene.document()); }
  // Walks the tree with an explicit stack, so the last sibling is visited first. An id that is not
  // in the drawing gives 0, and call() would pass that 0 on as part of the selection.
  uint64_t nid(const std::string& id) const {
    std::vector<const svgscene::Node*> stack = {&scene.document().root};
    while (!stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      if (n->is_element() && n->attr("id") == id) return n->nid;
      for (const svgscene::Node& c : n->children) stack.push_back(&c);
    }
    return 0;
  }
  // The tool's wrapped body run with the selection; its result text.
  std::string call(const std::string& tool, const json& args, const std::vector<std::string>& selected = {},
                   const std::string& before = "") {
    std::vector<uint64_t> sel;
    for (const std::string& id : selected) sel.push_back(nid(id));
    const VXMAITool* t = vxmAITool(tool);
    EXPECT_NE(t, nullptr) << tool;
    // EXPECT_NE only records the failure and carries on, so this return is what keeps a missing
    // tool from being dereferenced.
    if (!t) return "";
    // The text in before runs in the same script ahead of the wrapped body, which lets a test
    // change AIConfig first. The selection travels as node numbers, not as id strings.
    const svgscene::JsxResult r = svgscene::run_jsx(before + wrapAIToolScript(t->body, args), scene, {}, sel, "");
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

TEST(AITools, TheTableInTheThreeProviderForms) {
  const auto& table = vxmAIToolTable();
  ASSERT_EQ(table.size(), 26u);
  EXPECT_EQ(table.front().name, "svg_get_document");
  EXPECT_EQ(table.back().name, "svg_run_jsx");
  std::vector<std::string> natives;
  for (const VXMAITool& t : table) {
    EXPECT_EQ(t.name.rfind("svg_", 0), 0u);
    // A body is empty exactly for the native tools and svg_run_jsx. Giving another tool an empty
    // body, or one of these a script, fails here.
    EXPECT_EQ(t.body.empty(), t.native || t.name == "svg_run_jsx") << t.name;
    if (t.native) natives.push_back(t.name);
  }
  EXPECT_EQ(natives, (std::vector<std::string>{"svg_list_scripts", "svg_read_script", "svg_save_script"}));

  const json anthropic = aiToolsForAnthropic();
  ASSERT_EQ(anthropic.size(), 26u);
  EXPECT_EQ(anthropic[1]["name"], "svg_list_elements");
  // A tool without arguments still carries an object schema with empty properties in this form,
  // while the Gemini declaration below leaves the parameters out altogether.
  EXPECT_EQ(anthropic[1]["input_schema"], json({{"type", "object"}, {"properties", json::object()}}));
  const json openai = aiToolsForOpenAI();
  EXPECT_EQ(openai[5]["type"], "function");
  EXPECT_EQ(openai[5]["function"]["name"], "svg_create_shape");
  // The forms are checked by index, so moving a tool within the table breaks these lines as well
  // as the first and last name checks.
  EXPECT_EQ(openai[5]["function"]["parameters"]["required"], json({"kind", "x", "y"}));
  EXPECT_EQ(openai[5]["function"]["parameters"]["properties"]["kind"],
            json({{"type", "string"}, {"enum", {"rect", "ellipse", "circle", "line"}}, {"description", "Shape kind"}}));

  const json gemini = aiToolsForGemini();
  ASSERT_EQ(gemini.size(), 26u);
  EXPECT_EQ(geminiFunctionDeclaration(*vxmAITool("svg_list_scripts")),
            json({{"name", "svg_list_scripts"}, {"description", vxmAITool("svg_list_scripts")->summary}}));
  // Type names turn upper case at each level, which is why the nested array items and their
  // properties are checked too.
  const json gradient = geminiFunctionDeclaration(*vxmAITool("svg_set_gradient"))["parameters"];
  EXPECT_EQ(gradient["type"], "OBJECT");
  EXPECT_EQ(gradient["required"], json({"stops"}));
  const json stops = gradient["properties"]["stops"];
  EXPECT_EQ(stops["type"], "ARRAY");
  EXPECT_EQ(stops["items"]["type"], "OBJECT");
  EXPECT_EQ(stops["items"]["required"], json({"offset", "color"}));
  EXPECT_EQ(stops["items"]["properties"]["offset"]["type"], "NUMBER");
  EXPECT_EQ(stops["items"]["properties"]["color"]["type"], "STRING");
  EXPECT_EQ(stops["items"]["properties"]["opacity"]["type"], "NUMBER");
  // Shows what the conversion drops: an enum whose values are not strings, the minimum keyword,
  // and a property whose schema is the number 1 and not an object. The emptied properties object
  // itself stays.
  EXPECT_EQ(geminiSchema({{"type", "string"}, {"enum", {1, 2}}, {"minimum", 3}, {"properties", {{"x", 1}}}}),
            json({{"type", "STRING"}, {"properties", json::object()}}));
}

TEST(AITools, ShapesPathsAndTextAreCreatedNatively) {
  struct Case {
    std::string tool;
    json args;
    std::string expected;  // a fragment of the saved drawing
  };
  // For the circle, x and y give the corner of its box and not its centre: 10 + 5 = 15 and 20 + 5
  // = 25, saved as an ellipse's radii. The line has no width, so it runs 100 to the right, from 1
  // to 101. A rect width of 0 is treated like a missing one and becomes 100.
  const std::vector<Case> cases = {
      {"svg_create_shape", {{"kind", "circle"}, {"x", 10}, {"y", 20}, {"radius", 5}},
       R"(cx="15" cy="25" rx="5" ry="5" fill="#000000")"},
      {"svg_create_shape", {{"kind", "line"}, {"x", 1}, {"y", 2}}, R"(<line x1="1" y1="2" x2="101" y2="2" stroke="#000000")"},
      {"svg_create_shape", {{"kind", "rect"}, {"x", 5}, {"y", 6}, {"width", 0}, {"fill", "none"}, {"opacity", 0.5}},
       R"(x="5" y="6" width="100" height="100" fill="none" opacity="0.5")"},
      {"svg_create_path", {{"d", "M 0 0 L 5 5"}}, R"(d="M 0 0 L 5 5" fill="none" stroke="#000000")"},
      {"svg_create_text", {{"text", "Caf\u00e9 \U0001F600 <ok>"}, {"x", 3}, {"y", 4}},
       "font-size=\"24\" font-family=\"Helvetica\" fill=\"#000000\"" },
  };
  for (const Case& c : cases) {
    AIToolsDrawing d;
    const json result = json::parse(d.call(c.tool, c.args));
    EXPECT_EQ(result["ok"], true) << result;
    EXPECT_EQ(result["engine"], "native");
    // The conversion to a string throws if the tool returned no id, which ends the test before the
    // later checks compare against nothing.
    const std::string id = result["id"];
    EXPECT_FALSE(id.empty());
    const std::string after = d.bytes();
    EXPECT_NE(after.find(c.expected), std::string::npos) << after;
    EXPECT_NE(after.find("id=\"" + id + "\""), std::string::npos);
    // A line must not get the black default fill the other shapes receive. The check runs for each
    // case but can only trip on the line.
    EXPECT_EQ(after.find("<line x1=\"1\" y1=\"2\" x2=\"101\" y2=\"2\" stroke=\"#000000\" fill"), std::string::npos);
  }
  AIToolsDrawing d;
  d.call("svg_create_text", {{"text", "Caf\u00e9 \U0001F600 <ok>"}, {"x", 3}, {"y", 4}});
  EXPECT_NE(d.bytes().find(">Caf\u00e9 \U0001F600 &lt;ok&gt;</text>"), std::string::npos)
      << "text outside the BMP arrives whole";
}

TEST(AITools, SelectionToolsActOnTheSelection) {
  AIToolsDrawing d;
  EXPECT_EQ(d.call("svg_transform_selected", {{"dx", 10}, {"dy", 5}}, {"a", "b"}),
            R"({"ok":true,"transformed":2,"engine":"native"})");
  // A move is written as a transform; x and y keep their old values.
  EXPECT_NE(d.bytes().find(R"X(id="a" x="0" y="0" width="10" height="10" fill="#ff0000" transform="translate(10 5)")X"),
            std::string::npos)
      << d.bytes();
  // With Illustrator's coordinates the tool hands the object model an
  // upward offset of -5: the element still moves 5 down the page.
  AIToolsDrawing up;
  up.call("svg_transform_selected", {{"dx", 10}, {"dy", 5}}, {"a"}, "AIConfig.coordinateSystem = 'bottomup';\n");
  EXPECT_NE(up.bytes().find(R"X(transform="translate(10 5)")X"), std::string::npos) << up.bytes();
  AIToolsDrawing scaled;
  scaled.call("svg_transform_selected", {{"scale", 2}}, {"a"});
  // Scaling keeps the element's centre in place: the square's centre is 5, and 5 - 2 * 5 gives the
  // offset -5 on both axes.
  EXPECT_NE(scaled.bytes().find(R"X(transform="matrix(2 0 0 2 -5 -5)")X"), std::string::npos) << scaled.bytes();

  AIToolsDrawing styled;
  // Options the build lacks do not fail the call: the stroke is applied and counted, and the blur
  // is only named in the warning.
  EXPECT_EQ(json::parse(styled.call("svg_set_style", {{"stroke", "#123456"}, {"stroke_width", 2}, {"blur", 3}}, {"b"})),
            json({{"ok", true}, {"styled", 1}, {"warning", "blur/blend_mode are not available in this build (skipped)"},
                  {"engine", "native"}}));
  EXPECT_NE(styled.bytes().find(R"(stroke="#123456" stroke-width="2")"), std::string::npos);

  AIToolsDrawing gradient;
  const json g = json::parse(gradient.call(
      "svg_set_gradient", {{"stops", {{{"offset", 0}, {"color", "red"}}, {{"offset", 1}, {"color", "#0000ff"}}}}}, {"a"}));
  EXPECT_EQ(g, json({{"ok", true}, {"applied", 1}, {"degraded", true}, {"engine", "native"}}));
  EXPECT_NE(gradient.bytes().find("fill=\"url(#"), std::string::npos) << gradient.bytes();
  EXPECT_NE(gradient.bytes().find("<linearGradient"), std::string::npos);

  AIToolsDrawing pattern;
  // The tile name leaves no pattern behind; the element ends with the given colour as a plain
  // fill.
  pattern.call("svg_set_pattern", {{"tile", "dots"}, {"color", "#abcdef"}}, {"a"});
  EXPECT_NE(pattern.bytes().find(R"(id="a" x="0" y="0" width="10" height="10" fill="#abcdef")"), std::string::npos);

  AIToolsDrawing removed;
  EXPECT_EQ(json::parse(removed.call("svg_edit_selected", {{"op", "delete"}}, {"b"}))["deleted"], 1);
  EXPECT_EQ(removed.bytes().find("id=\"b\""), std::string::npos);

  AIToolsDrawing listed;
  const json list = json::parse(listed.call("svg_list_elements", json::object()));
  EXPECT_EQ(list["count"], 3) << "two shapes, then the layer's group";
  EXPECT_EQ(list["elements"][2]["kind"], "group");
  // A rectangle is listed with kind "path", and a missing stroke comes back as null instead of
  // being left out.
  EXPECT_EQ(list["elements"][0], json({{"kind", "path"}, {"id", "a"}, {"name", "a"}, {"bounds", {0, 0, 10, 10}},
                                       {"fill", "#ff0000"}, {"stroke", nullptr}}));
  AIToolsDrawing selected;
  // Without ids the tool only reports the current selection; with ids it refuses, as the refusal
  // cases show.
  EXPECT_EQ(json::parse(selected.call("svg_select", json::object(), {"b"})),
            json({{"ok", true}, {"count", 1}, {"ids", {"b"}}, {"engine", "native"}}));
}

TEST(AITools, RefusalsNameWhatIsMissing) {
  struct Case {
    std::string tool;
    json args;
    std::vector<std::string> selected;
    std::string error;
  };
  // Most tools that work on a selection are given one here, so their refusal cannot come from an
  // empty selection. The two "nothing selected" cases pass none on purpose, and the gradient case
  // has a selection but only one stop.
  const std::vector<Case> cases = {
      {"svg_get_document", json::object(), {}, "get_document is not available in this build"},
      {"svg_import", {{"svg", "<svg/>"}}, {}, "import is not available in this build"},
      {"svg_set_canvas_size", {{"width", 1}, {"height", 1}}, {}, "canvas size is not available in this build"},
      {"svg_undo", {{"action", "undo"}}, {}, "undo is not available in this build"},
      {"svg_create_shape_ex", {{"kind", "star"}, {"x", 1}, {"y", 1}}, {}, "create_shape_ex is not available in this build"},
      {"svg_align_selected", {{"mode", "left"}}, {"a"}, "align is not available in this build"},
      {"svg_distribute", {{"type", "hl"}}, {"a"}, "distribute is not available in this build"},
      {"svg_text_style", {{"size", 3}}, {"a"}, "text_style is not available in this build"},
      {"svg_pathfinder", {{"op", "unite"}}, {"a", "b"}, "pathfinder is not available in this build"},
      {"svg_modify_path", {{"op", "smooth"}}, {"a"}, "modify_path is not available in this build"},
      {"svg_drop_shadow", json::object(), {"a"}, "drop shadow is not available in this build"},
      {"svg_layers", {{"op", "list"}}, {}, "layers are not available in this build"},
      {"svg_select", {{"ids", {"a"}}}, {}, "changing the selection is not available in this build"},
      {"svg_edit_selected", {{"op", "group"}}, {"a"}, "group is not available in this build"},
      {"svg_edit_selected", {{"op", "delete"}}, {}, "nothing selected"},
      {"svg_transform_selected", {{"dx", 1}}, {}, "nothing selected"},
      {"svg_set_gradient", {{"stops", {{{"offset", 0}, {"color", "red"}}}}}, {"a"}, "a gradient needs at least 2 stops"},
  };
  for (const Case& c : cases) {
    AIToolsDrawing d;
    const std::string before = d.bytes();
    // Both sides are parsed before comparing, because the script's answer and aiToolErrorResult
    // may write the same keys in a different order.
    EXPECT_EQ(json::parse(d.call(c.tool, c.args, c.selected)), json::parse(aiToolErrorResult(c.error))) << c.tool;
    // A refusal must leave the drawing byte for byte as it was, so a tool may not change part of
    // it and then give up.
    EXPECT_EQ(d.bytes(), before) << c.tool;
  }
}

TEST(AITools, TheWrapperAnswersForBodiesThatThrowOrSayNothing) {
  AIToolsDrawing d;
  const auto run = [&](const std::string& body) {
    // Runs a bare body without a table entry; the body reads its arguments from A and leaves its
    // answer in R. The value is returned without checking ok, because the wrapper is expected to
    // turn a throw into an answer.
    return svgscene::run_jsx(wrapAIToolScript(body, {{"s", "\u00e9\U0001F600"}}), d.scene, {}, {}, "").value;
  };
  EXPECT_EQ(run("throw new Error('boom');"), R"({"ok":false,"error":"boom"})");
  EXPECT_EQ(run("throw 'plain';"), R"({"ok":false,"error":"plain"})");
  EXPECT_EQ(run(""), R"({"ok":false,"error":"tool produced no result"})");
  // The length is 3 because the script counts UTF-16 units: one for the accented letter and two
  // for the emoji. The wrapper adds the engine field to the body's own result.
  EXPECT_EQ(run("R = {ok: true, s: A.s, n: A.s.length};"),
            "{\"ok\":true,\"s\":\"\u00e9\U0001F600\",\"n\":3,\"engine\":\"native\"}");
}

TEST(AITools, TheElementLayerOfTheObjectModel) {
  AIToolsDrawing d;
  // The value of the last expression is the script's result. Joining turns null into empty text,
  // so the unknown id shows as nothing between two bars, and so does the fill that was passed as
  // null.
  const svgscene::JsxResult r = svgscene::run_jsx(
      "var el = document.getElementById('b');\n"
      "var c = AI.cssToRGB('rgb(1, 2, 3)'), n = AI.cssToRGB('navy');\n"
      "var made = AI.create('circle', {cx: 1.5, cy: 2, r: 3, fill: null});\n"
      "AI._setAttr(el, 'stroke-width', 2.25);\n"
      "[el.tagName, el.id, document.getElementById('none'), c.red + ',' + c.green + ',' + c.blue,\n"
      " n.blue, made.getAttribute('cx'), made.getAttribute('fill'), AI.canvas().getSelectedElements().length,\n"
      " typeof AI.canvas().clearSelection, AIConfig.coordinateSystem, typeof app.redraw].join('|')",
      d.scene, {}, {d.nid("a")}, "");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "rect|b||1,2,3|128|1.5||1|undefined|topdown|function");
  // The attribute set through the script's element must reach the scene and its saved text, not
  // just the script's own object.
  EXPECT_NE(d.bytes().find(R"(id="b" x="20" y="0" width="10" height="10" fill="#00ff00" stroke-width="2.25")"),
            std::string::npos)
      << d.bytes();
  EXPECT_NE(d.bytes().find(R"(<circle cx="1.5" cy="2" r="3")"), std::string::npos) << d.bytes();
}

TEST(AIToolTexts, ResultsAndSummaries) {
  EXPECT_EQ(aiToolErrorResult("x \"y\""), R"({"error":"x \"y\"","ok":false})");
  // Only a JSON object whose ok is the boolean false counts as an error. The string "false", an
  // array and text that is not JSON do not.
  for (const auto& [text, error] : std::vector<std::pair<std::string, bool>>{
           {R"({"ok":false})", true}, {R"({"ok":"false"})", false}, {"[false]", false}, {"not json", false},
           {R"({"ok":true})", false}, {"{}", false}}) {
    EXPECT_EQ(aiToolResultIsError(text), error) << text;
  }
  const json args = {{"y", 2}, {"kind", "rect"}, {"x", 1.5}};
  // The arguments come out in key order, not in the order they were written, because the JSON
  // object keeps its keys sorted.
  EXPECT_EQ(aiToolArgumentsSummary(args, 160), R"({kind:"rect", x:1.5, y:2})");
  // The limit of 10 covers nine kept characters and the ellipsis; the closing brace comes on top.
  EXPECT_EQ(aiToolArgumentsSummary(args, 10), "{kind:\"re\u2026}") << "the first nine characters";
  EXPECT_EQ(aiToolArgumentsSummary(json::object(), 160), "{}");
  const std::string seventy(70, 'a');
  // The cut counts the name too: s:" takes 3 characters, 56 letters make 59, and the ellipsis is
  // the 60th. The closing quote is lost with the rest.
  EXPECT_EQ(aiToolArgumentText("s", {{"s", seventy}}), "s:\"" + std::string(56, 'a') + "\u2026");
  EXPECT_EQ(aiToolArgumentText("o", {{"o", {{"b", true}}}}), R"(o:{"b":true})");
}

}  // namespace
