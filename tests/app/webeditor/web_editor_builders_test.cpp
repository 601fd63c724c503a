// The web editor engine's paint, transform, path and import operations on the
// tests' editor page: what each call hands the page (Base64 payloads as the
// page decodes them) and what the engine makes of the page's answer.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/webeditor/web_editor_test_util.h"

namespace {

using nlohmann::json;
using webqt::LivePage;
using webqt::waitFor;

// The page's last recorded call: its name and arguments.
std::pair<std::string, json> builders_test_last_call(LivePage& live) {
  const std::string out = live.eval("main.js_calls()");
  if (!out.starts_with("value ")) return {"", json()};
  const json calls = json::parse(json::parse(out.substr(6)).get<std::string>());
  if (calls.empty()) return {"", json()};
  const std::string last = calls.back().get<std::string>();
  const size_t open = last.find('(');
  return {last.substr(0, open), json::parse(last.substr(open + 1, last.size() - open - 2))};
}

template <class T>
std::function<void(VXMResult<T>)> builders_test_into(std::optional<std::string>& out,
                                                     std::function<std::string(const T&)> show) {
  return [&out, show](VXMResult<T> r) { out = r.ok() ? show(r.value()) : "error " + webqt::LivePage::describe(VXMResult<VXMJSON>::failure(r.error())); };
}

std::function<void(VXMResult<void>)> builders_test_done(std::optional<std::string>& out) {
  return [&out](VXMResult<void> r) { out = r.ok() ? "done" : "error"; };
}

std::string builders_test_flag(const bool& b) { return b ? "true" : "false"; }
std::string builders_test_text(const std::string& s) { return s; }
std::string builders_test_object(const VXMOptJSON& o) { return o ? o->dump() : "none"; }

TEST(WebEditorPage, PaintTransformPathAndImportCallsReachThePageAndTheirAnswersAreRead) {
  LivePage live;
  live.load(webqt::pageUrl());
  ASSERT_TRUE(waitFor([&] { return live.engine->bridge_ready(); }));
  VXMWebEditorEngine& e = *live.engine;
  using Run = std::function<void(std::optional<std::string>&)>;
  struct Case {
    const char* what;
    Run run;
    std::string call;
    json args;
    json answer;  // what the page answers (null: nothing)
    std::string outcome;
  } const cases[] = {
      {"colour", [&](auto& o) { e.js_set_color_a("stroke", VXMColor{1, 0, 0.5, 1}, builders_test_done(o)); },
       "js_set_colorx", json::array({{{"type", "stroke"}, {"newColor", "FF0080"}}}), nullptr, "done"},
      {"shape with extras",
       [&](auto& o) { e.js_create_shape_ex_a("star", {{"x", 9}, {"points", 5}}, 1, 2, builders_test_done(o)); },
       "js_create_shape_ex", json::array({{{"kind", "star"}, {"x", 9}, {"y", 2}, {"points", 5}}}), nullptr, "done"},
      {"transform each",
       [&](auto& o) {
         e.js_transform_each_a(100, 50, 0, -3, 45, true, false, builders_test_into<bool>(o, builders_test_flag));
       },
       "js_transform_each",
       json::array({{{"scaleH", 100}, {"scaleV", 50}, {"moveH", 0}, {"moveV", -3}, {"angle", 45}, {"random", true},
                     {"copy", false}}}),
       2, "true"},
      {"gradient fill",
       [&](auto& o) {
         e.js_set_gradient_fill_a({{"type", "linear"}, {"stops", {{{"offset", 0}, {"color", "#FFF"}}}}},
                                  builders_test_done(o));
       },
       "js_set_gradient_fill", json::array({{{"type", "linear"}, {"stops", {{{"offset", 0}, {"color", "#FFF"}}}}}}),
       nullptr, "done"},
      {"read gradient",
       [&](auto& o) {
         e.js_get_gradient_fill_a("fill", builders_test_into<VXMOptJSON>(o, builders_test_object));
       },
       "js_get_gradient_fill", json::array({"fill"}), R"({"type":"radial","cx":0.5})", R"({"cx":0.5,"type":"radial"})"},
      {"gradient without a type",
       [&](auto& o) {
         e.js_get_gradient_fill_a("stroke", builders_test_into<VXMOptJSON>(o, builders_test_object));
       },
       "js_get_gradient_fill", json::array({"stroke"}), R"({"type":3})", "none"},
      {"pattern fill", [&](auto& o) { e.js_set_pattern_fill_a({{"name", "Dots"}}, builders_test_done(o)); },
       "js_set_pattern_fill", json::array({{{"name", "Dots"}}}), nullptr, "done"},
      {"apply mesh",
       [&](auto& o) {
         e.js_apply_mesh_gradient_a({{"rows", 2}}, builders_test_into<std::string>(o, builders_test_text));
       },
       "js_apply_mesh_gradient", json::array({{{"rows", 2}}}), "mesh-1", "mesh-1"},
      {"read mesh",
       [&](auto& o) { e.js_get_mesh_gradient_a("it's", builders_test_into<VXMOptJSON>(o, builders_test_object)); },
       "js_get_mesh_gradient", json::array({"it's"}), R"({"rows":"2"})", R"({"rows":"2"})"},
      {"mesh corner",
       [&](auto& o) { e.js_set_mesh_corner_color_a(1, 2, "#FF0000", "fill", builders_test_done(o)); },
       "js_set_mesh_corner_color", json::array({1, 2, "#FF0000", "fill"}), nullptr, "done"},
      {"clip caps",
       [&](auto& o) {
         e.js_clip_caps_a(builders_test_into<VXMMakeReleaseCaps>(o, [](const VXMMakeReleaseCaps& c) {
           return std::string(c.make ? "make" : "-") + (c.release ? "release" : "-");
         }));
       },
       "js_clip_caps", json::array(), R"({"make":true,"release":0})", "make-"},
      {"pathfinder operands",
       [&](auto& o) {
         e.js_pathfinder_operands_a(builders_test_into<VXMPathfinderOperands>(o, [](const VXMPathfinderOperands& p) {
           return std::to_string(p.total) + " " + std::to_string(p.boolable) + (p.expanded ? " expanded" : "");
         }));
       },
       "js_pathfinder_operands", json::array(), R"({"total":3,"boolable":2,"expanded":1})", "3 2 expanded"},
      {"outline stroke",
       [&](auto& o) {
         e.js_outline_stroke_a(builders_test_into<VXMOutlineStrokeResult>(o, [](const VXMOutlineStrokeResult& r) {
           return std::to_string(r.done) + "/" + std::to_string(r.skipped);
         }));
       },
       "js_outline_stroke", json::array(), R"({"done":2,"skipped":1})", "2/1"},
      {"mirror a resize",
       [&](auto& o) {
         e.js_apply_native_resize_a({"a'b", "n2"}, 2, 0.5, 10, -1e-05, builders_test_into<bool>(o, builders_test_flag));
       },
       "js_apply_native_resize", json::array({R"(["a'b","n2"])", 2, 0.5, 10, -1e-05}), true, "true"},
      {"mirror a path edit",
       [&](auto& o) {
         e.js_apply_native_path_edit_a("n1", "M0 0\nL1 1\xE2\x80\xA8", "anchor", 3, 1.5, -2, true, "Move Point's \\",
                                       builders_test_into<bool>(o, builders_test_flag));
       },
       "js_apply_native_path_edit",
       json::array({"n1", "M0 0\nL1 1\xE2\x80\xA8", "anchor", 3, 1.5, -2, true, "Move Point's \\"}), 1, "true"},
      {"mirror a path operation",
       [&](auto& o) {
         e.js_apply_native_path_op_a("n1", "segs", "split", 0.25, 1, builders_test_into<bool>(o, builders_test_flag));
       },
       "js_apply_native_path_op", json::array({"n1", "segs", "split", 0.25, 1}), 0, "false"},
      {"import a PDF page",
       [&](auto& o) { e.js_import_pdf_a({'%', 'P', 'D', 'F'}, 2, builders_test_done(o)); }, "js_import_pdf",
       json::array({"JVBERg==", 2}), nullptr, "done"},
      {"paragraph alignment", [&](auto& o) { e.js_set_text_align_a("center", builders_test_done(o)); },
       "js_text_set_para", json::array({{{"align", "center"}}}), nullptr, "done"},
      {"scale strokes", [&](auto& o) { e.js_set_scale_strokes_a(true, builders_test_done(o)); },
       "js_set_scale_strokes", json::array({true}), nullptr, "done"},
      {"pattern tiles", [&](auto& o) { e.js_set_transform_pattern_tiles_a(false, builders_test_done(o)); },
       "js_set_transform_pattern_tiles", json::array({false}), nullptr, "done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(live.eval("main.js_set_answer(" + jsQuoted(c.call) + ", " + c.answer.dump() + ")"), "value 1");
    std::optional<std::string> outcome;
    c.run(outcome);
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, c.outcome);
    const auto [name, args] = builders_test_last_call(live);
    EXPECT_EQ(name, c.call);
    EXPECT_EQ(args, c.args);
  }
}

}  // namespace
