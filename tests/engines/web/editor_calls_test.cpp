// The editor page's call texts for the argument forms' edge cases, the
// decoders' defaults, and the operations that send them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/doc_manager.h"
#include "engines/core/tool.h"
#include "engines/panel/selected_panel.h"
#include "engines/web/editor_calls.h"
#include "platform/tolvendi/text.h"
#include "tests/engines/web/web_editor_test_util.h"

namespace {

// Compares whole call texts, since the page runs them as script. Quotes and backslashes are
// escaped, and so are line breaks and U+2028, because a raw line break would end a quoted literal
// with a syntax error. vxmDebug differs by turning a newline into a space while still escaping a
// carriage return. Floating-point arguments keep a point, as in 800.0, and integers such as the -1
// of layerMove do not.
TEST(EditorCalls, TextsOfTheArgumentForms) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    // The rows also pin small rewrites: menuAction drops "tool_" from "tool_rect", menuItem drops
    // the "#", and setPaintFamily sends 'shape' for "Text" because only the lower-case spelling
    // matches. "é" becomes w6k=, the Base64 of its two UTF-8 bytes C3 A9.
    std::string got, want;
  } const cases[] = {
      {vxmcalls::layerSelect("it's"), "main.js_layer_select('it\\'s')"},
      {vxmcalls::layerSelect("a\\"), "main.js_layer_select('a\\\\')"},
      {vxmcalls::layerCreate("two\nlines\r"), "main.js_layer_create('two\\nlines\\r')"},
      {vxmcalls::layerDelete("a\xE2\x80\xA8z"), "main.js_layer_delete('a\\u2028z')"},
      {vxmcalls::setCanvasSize(800, 600, false), "main.js_set_canvas_size(800.0, 600.0, false)"},
      {vxmcalls::moveSelected(12.0, 1e-05), "editor.moveSelected(12.0, 1e-05)"},
      {vxmcalls::moveSelected(-0.0, -1), "editor.moveSelected(-0.0, -1.0)"},
      {vxmcalls::moveSelected(inf, std::nan("")), "editor.moveSelected(inf, nan)"},
      {vxmcalls::layerMove("L", -1), "main.js_layer_move('L', -1)"},
      {vxmcalls::setSvgString("<svg/>", 1), "main.js_set_svgstring('" + tolvendi::to_base64("<svg/>") + "',1)"},
      {vxmcalls::importSvg("é"), "main.js_import_svg('w6k=')"},
      {vxmcalls::selectByNids({"n1"}),
       "main.js_select_by_nids(wkutil.b64DecodeUnicode('" + tolvendi::to_base64("[\"n1\"]") + "'))"},
      {*vxmcalls::selectElementIds({"a", "b"}, true), "main.js_select_element_ids('[\"a\",\"b\"]', 1)"},
      {*vxmcalls::elementSetVisible({"a", "it's"}, false), "main.js_element_set_visible(['a','it\\'s'], false)"},
      {vxmcalls::pasteSmart("", "", std::nullopt), "main.js_paste_smart('','',undefined)"},
      {vxmcalls::pasteSmart("a", "", true), "main.js_paste_smart('YQ==','',true)"},
      {vxmcalls::selectAllInLayer("L1"), "main.js_layer_select('L1'); svgCanvas.selectAllInCurrentLayer();"},
      {vxmcalls::setSegType(4), "main.js_set_segtype('4')"},
      {vxmcalls::vxmDebug("one\ntwo's\\"), "(window.vxm_debug ? vxm_debug('one two\\'s\\\\') : 0)"},
      {vxmcalls::vxmDebug("cr\r"), "(window.vxm_debug ? vxm_debug('cr\\r') : 0)"},
      {vxmcalls::setPixelPerfect(true), "(main.js_set_pixel_perfect ? main.js_set_pixel_perfect(1) : void 0)"},
      {vxmcalls::setNativeRulers(true), "(main.js_set_native_rulers ? main.js_set_native_rulers(true) : void 0)"},
      {vxmcalls::setHostName("mac's"), "try{window.vxm_host_name='mac\\'s'}catch(_){}"},
      {vxmcalls::setPaintFamily("Text"), "main.js_set_paint_family('shape')"},
      {vxmcalls::setPaintFamily("text"), "main.js_set_paint_family('text')"},
      {vxmcalls::menuAction("tool_rect"), "main.js_menu_action('rect')"},
      {vxmcalls::menuAction("group"), "main.js_menu_action('group')"},
      {vxmcalls::menuItem("#group"), "main.js_menu_action('group')"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // With no ids, or no cursor images, there is nothing to call, and the builder says so with an
  // empty optional. The rows above may dereference theirs because their lists have entries.
  EXPECT_FALSE(vxmcalls::selectElementIds({}, true));
  EXPECT_FALSE(vxmcalls::elementSetLocked({}, true));
  EXPECT_FALSE(vxmcalls::setCursorUris({}));
}

TEST(EditorCalls, TraceRequestCarriesExactlySevenKeys) {
  VXMTraceOptions o;
  o.mode = "color";
  o.colors = 16;
  o.ltres = 1;
  o.qtres = 1;
  o.engine = "ignored";
  const std::string call = vxmcalls::traceImage("img.png", o);
  const std::string prefix = "main.js_trace_image('";
  ASSERT_TRUE(call.starts_with(prefix));
  // Cuts out what lies between the prefix and the two closing characters, a quote and a bracket,
  // then decodes the Base64 and parses the JSON.
  const auto json = nlohmann::json::parse(*tolvendi::from_base64(call.substr(prefix.size(), call.size() - prefix.size() - 2)));
  // Checking the number of keys, and not just some of them, catches an option that newly finds its
  // way into the request.
  EXPECT_EQ(json.size(), 7u);
  EXPECT_EQ(json["colors"], 16);
  EXPECT_EQ(json["href"], "img.png");
}

TEST(EditorCalls, DecodersGiveTheirDefaults) {
  using nlohmann::json;
  // json(R"(...)") makes a JSON string that contains the text; it does not parse it. This is how
  // such answers arrive from the page, and the decoder itself has to parse the string.
  const auto layers = vxmcalls::decodeLayers(json(R"([{"name":"L1","visible":false}])"));
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].name, "L1");
  EXPECT_FALSE(layers[0].visible);
  EXPECT_FALSE(layers[0].current);
  EXPECT_FALSE(layers[0].locked);
  EXPECT_EQ(layers[0].color, "#4F80FF");
  EXPECT_TRUE(vxmcalls::decodeLayers(json(R"([{"name":"L1"}])"))[0].visible);
  // One entry that is not an object empties the whole list; the good layer before it is not
  // returned alone.
  EXPECT_TRUE(vxmcalls::decodeLayers(json(R"([{"name":"L1"}, 3])")).empty());
  EXPECT_TRUE(vxmcalls::decodeLayers(json()).empty());

  EXPECT_EQ(vxmcalls::decodeText(json(), "canvas"), "canvas");
  EXPECT_EQ(vxmcalls::decodeText(json(3), "canvas"), "canvas");
  // Unlike decodeText, which takes a fallback, this one gives an empty optional for a number and
  // keeps an empty string as a real answer.
  EXPECT_EQ(vxmcalls::decodeOptionalText(json(3)), std::nullopt);
  EXPECT_EQ(vxmcalls::decodeOptionalText(json("")), std::optional<std::string>(""));
  // The fraction is dropped. A number sent as text is not converted and counts as 0.
  EXPECT_EQ(vxmcalls::decodeCount(json(2.9)), 2);
  EXPECT_EQ(vxmcalls::decodeCount(json("2")), 0);
  // A count no 64-bit integer holds is none.
  EXPECT_EQ(vxmcalls::decodeCount(json(1e300)), 0);
  EXPECT_EQ(vxmcalls::decodeCount(json(-9.3e18)), 0);
  // Here only a real true counts. Other answers are read more loosely: a native move that is
  // answered with 1 is reported as true in a later test.
  EXPECT_FALSE(vxmcalls::decodeBoolean(json(1)));
  EXPECT_EQ(vxmcalls::decodeStringList(json(R"(["a",1])")), std::vector<std::string>{});
  // at() throws if the layer is missing, which fails the test instead of adding an empty entry.
  EXPECT_EQ(vxmcalls::decodeLayerBboxes(json(R"({"L":[1,2,3,4]})")).at("L").size(), 4u);
  EXPECT_TRUE(vxmcalls::decodeLayerBboxes(json(R"({"L":"x"})")).empty());

  EXPECT_EQ(vxmcalls::decodeUndoNames(json(R"({"undo":"Move","redo":"Paint"})")), (VXMUndoNames{"Move", "Paint"}));
  // A value that is not text, even under a key nobody asked for, voids the names as a whole.
  EXPECT_EQ(vxmcalls::decodeUndoNames(json(R"({"undo":"Move","n":1})")), VXMUndoNames{});

  // The first two rows fix the precedence: "editing" stands in for the handled flag when "handled"
  // is missing, but an explicit "handled": false wins over "editing": true. Replies that are no
  // object text give the default result.
  struct Reply {
    nlohmann::json answer;
    VXMTextEditResult want;
  } const replies[] = {
      {json(R"({"editing":true})"), {true, "", false, 0}},
      {json(R"({"handled":false,"editing":true})"), {false, "", false, 0}},
      {json(R"({"handled":true,"text":"ab","has_selection":true,"length":2})"), {true, "ab", true, 2}},
      {json(5), {}},
      {json("{not json"), {}},
  };
  for (const auto& r : replies) EXPECT_EQ(vxmcalls::decodeTextEditReply(r.answer), r.want) << r.answer.dump();
}

// Runs operations from the engine down to the scripts the fake web view receives, and back through
// the decoders to the callbacks.
TEST(EditorCalls, OperationsSendTheirTextsAndDecodeTheAnswers) {
  webeditortest::Rig rig;
  rig.engine->handleDocReady();
  webeditortest::drain();
  // Becoming ready may send scripts of its own. They are dropped here so that the list below holds
  // only what the test asks for.
  rig.web->scripts.clear();
  rig.web->answer = [](const std::string& s) {
    // A number is no valid paste target, so the callback must get the fallback "canvas".
    if (s == "main.js_paste_target()") return std::make_pair(nlohmann::json(7), std::exception_ptr());
    if (s == "main.js_get_layers()") return std::make_pair(nlohmann::json(R"([{"name":"A"}])"), std::exception_ptr());
    return std::make_pair(nlohmann::json(), std::exception_ptr());
  };
  std::string target;
  std::vector<VXMLayer> layers;
  rig.engine->js_paste_target_a([&](VXMResult<std::string> r) { target = r.value(); });
  rig.engine->js_get_layers_a([&](VXMResult<std::vector<VXMLayer>> r) { layers = r.value(); });
  rig.engine->js_exec_command_a("tool_rect", nullptr);
  // An empty id list sends no script: five operations are started and four scripts arrive. The
  // missing callback must be tolerated too.
  rig.engine->js_element_set_visible_a({}, true, nullptr);
  rig.engine->js_select_all_a(nullptr);
  webeditortest::drain();
  EXPECT_EQ(target, "canvas");
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].name, "A");
  EXPECT_EQ(rig.web->scripts, (std::vector<std::string>{"main.js_paste_target()", "main.js_get_layers()",
                                                         "main.js_menu_action('rect')",
                                                         "svgCanvas.selectAllInCurrentLayer()"}));
  // Goes through all the tools; the ones with the ordinals 38 to 43 must be unavailable in this
  // engine and the others available. Inserting a tool before or among them shifts that range.
  for (vxm_tool tool : vxm_tool_all_cases())
    EXPECT_EQ(rig.engine->isToolAvailable(tool), vxm_tool_ordinal(tool) < 38 || vxm_tool_ordinal(tool) > 43);
}

// A caller of the undo does not get the page's error back, because the call has returned before
// the script runs. The error takes the way through error_delegatex.
TEST(EditorCalls, UndoReturnsFirstAndHandsPageErrorsToTheDelegate) {
  struct Presenter : HexErrorProtocol {
    std::vector<std::string> shown;
    void presentError(const std::exception_ptr& e) override { shown.push_back(webeditortest::messageOf(e)); }
  };
  webeditortest::Rig rig;
  auto presenter = std::make_shared<Presenter>();
  rig.engine->error_delegatex = presenter;
  rig.engine->handleDocReady();
  webeditortest::drain();
  rig.web->scripts.clear();
  // Answers every script with a failure, which stands for an exception thrown in the page.
  rig.web->answer = [](const std::string&) {
    return std::make_pair(nlohmann::json(), std::make_exception_ptr(VXMPageScriptError("no history")));
  };
  rig.engine->js_menu_undo_now();
  // Still empty because the call only queued its work; the script appears after the drain.
  EXPECT_TRUE(rig.web->scripts.empty());
  webeditortest::drain();
  EXPECT_EQ(rig.web->scripts, std::vector<std::string>{"main.js_menu_undo()"});
  EXPECT_EQ(presenter->shown, std::vector<std::string>{"no history"});
}

}  // namespace

namespace {

// Calls the panel's interface on the engine and checks the two ways a request can go: most become
// page scripts in a later task, while the dialogs are asked of gui_delegatex at once.
TEST(EditorCalls, PanelRequestsAreTasksOfOnePageCallEach) {
  // Implements the interface with empty bodies and notes down only the two dialog requests.
  struct Recorder : VXMDocManagerProtocol {
    std::vector<std::string> asked;
    void setUndoStackPointer(int64_t) override {}
    void refreshDependentPalettes() override {}
    bool editor_ready() const override { return true; }
    void markDocumentEdited() override {}
    void applyPaintSummary(const std::optional<std::string>&, const std::optional<std::string>&) override {}
    void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel>) override {}
    void setCanvasSize(double, double) override {}
    void showRoundCornersDialog() override { asked.push_back("round corners"); }
    void showColorPickerPanel(const std::optional<std::string>& initial, const std::string& title,
                              const std::optional<std::string>& target, std::function<void(bool)>,
                              std::function<void(const VXMColor&)>) override {
      // Writes "-" for an optional without a value, which keeps it apart from an empty string.
      asked.push_back("picker " + initial.value_or("-") + " " + title + " " + target.value_or("-"));
    }
  };
  webeditortest::Rig rig;
  auto gui = std::make_shared<Recorder>();
  rig.engine->gui_delegatex = gui;
  rig.engine->handleDocReady();
  webeditortest::drain();
  rig.web->scripts.clear();
  // Going through the interface type makes sure that the engine's overrides are what is reached.
  SVGInfoPanelVMProtocol& panel = *rig.engine;
  panel.svg_change_attribute("opacity", 50, false);
  panel.svg_change_blur(2);
  panel.svg_set_font_bold_italic(true, false);
  panel.svg_set_font_family("it's");
  panel.svg_set_segtype(VXMPPointEnum::ep_curve);
  panel.svg_set_stroke_align("inside");
  // The seven requests must arrive as seven scripts in the order of the calls. The end of the undo
  // step is last, so if it overtook the others they would fall outside the step.
  panel.svg_end_undo();
  EXPECT_TRUE(rig.web->scripts.empty()) << "the panel never waits";
  webeditortest::drain();
  EXPECT_EQ(rig.web->scripts,
            (std::vector<std::string>{"main.js_change_attribute('opacity', 50.0, false)", "main.js_change_blur(2.0)",
                                      "main.js_set_font_bold_italic(true,false)", "main.js_set_font_family('it\\'s')",
                                      "main.js_set_segtype('6')",
                                      "main.js_set_stroke_attr('data-vxm-stroke-align', 'inside')",
                                      "main.js_end_undo()"}));
  panel.svg_round_selected_corners();
  panel.svg_open_color_picker("#FF0000", SVGPanelEnumColorType::stroke);
  // Read without a drain before it: the dialogs must open during the call itself.
  EXPECT_EQ(gui->asked, (std::vector<std::string>{"round corners", "picker #FF0000 Stroke Color stroke"}));
}

}  // namespace

namespace {

TEST(EditorCalls, MovesBrushesEyedropperAndTextAttributes) {
  // Takes the text between the first (' and the last ') of a call and decodes it. Base64 contains
  // neither quotes nor brackets, so these marks cannot occur inside the data.
  const auto payload = [](const std::string& call) {
    const auto open = call.find("('"), close = call.rfind("')");
    return *tolvendi::from_base64(call.substr(open + 2, close - open - 2));
  };
  // The clone call is followed by a record of the move with the same two distances, so both places
  // must be given the same numbers.
  EXPECT_EQ(vxmcalls::duplicateMove(10, -5),
            "svgCanvas.cloneSelectedElements(10.0, -5.0); window.vxm_last_transform={kind:'duplicate_move',dx:10.0,"
            "dy:-5.0}");
  EXPECT_TRUE(vxmcalls::previewMove(3, 0).ends_with("svgCanvas.vxmPreviewMove(3.0,0.0)"));
  EXPECT_EQ(payload(vxmcalls::setBrushParams(true, 0)), R"({"width":0})");
  // The first argument chooses the brush or the eraser. The width goes through unchecked: 0 and -1
  // are sent as they are.
  EXPECT_TRUE(vxmcalls::setBrushParams(false, -1).starts_with("main.js_set_eraser_params('"));
  EXPECT_EQ(payload(vxmcalls::setBrushParams(false, -1)), R"({"width":-1})");
  EXPECT_EQ(payload(vxmcalls::setEyedropperOptions(true, false, true, false)),
            R"({"fill":true,"stroke":false,"strokeWeight":true,"opacity":false})");
  EXPECT_EQ(payload(vxmcalls::base64JSONCall("js_text_set_char", nlohmann::json::object())), "{}");
  // The byte FF cannot occur in UTF-8, and the JSON library throws when it has to write such a
  // string. The builder lets that exception out.
  EXPECT_THROW(vxmcalls::base64JSONCall("js_text_set_char", nlohmann::json("\xFF")), nlohmann::json::exception);

  EXPECT_EQ(vxmcalls::decodePositiveNumber(nlohmann::json(12)), std::optional<double>(12));
  // Zero, a negative number, a number in text form and null are all no positive number. None of
  // them is turned into some other size.
  for (const auto& bad : {nlohmann::json(0), nlohmann::json(-3), nlohmann::json("12"), nlohmann::json()})
    EXPECT_EQ(vxmcalls::decodePositiveNumber(bad), std::nullopt) << bad.dump();
  EXPECT_EQ(vxmcalls::decodeObjectText(nlohmann::json(R"({"size":12})")), nlohmann::json({{"size", 12}}));
  // The last of these is valid JSON but a list. Since callers are promised an object, it gives an
  // empty one, just as unreadable text does.
  for (const auto& bad : {nlohmann::json(5), nlohmann::json("{bad"), nlohmann::json("[1]")})
    EXPECT_EQ(vxmcalls::decodeObjectText(bad), nlohmann::json::object()) << bad.dump();

  // Without a web view the attributes come back empty before the call returns.
  auto engine = std::make_shared<VXMWebEditorEngine>();
  // Starts without a value, so a callback that is not called before the call returns cannot pass
  // for one that delivered an empty object.
  std::optional<nlohmann::json> attrs;
  engine->js_text_get_attrs_now([&](const VXMJSON& a) { attrs = a; });
  EXPECT_EQ(attrs, nlohmann::json::object());
}

}  // namespace

namespace {

// Font previews do not wait in a queue. Before the page is ready they are dropped with a line in
// the log, and once it is ready they run within the call.
TEST(EditorCalls, FontPreviewsAreImmediateAndDroppedBeforeReadiness) {
  EXPECT_EQ(vxmcalls::fontPreviewEnd(std::nullopt), "main.js_font_preview_end('')");
  // Follows the rule of vxmDebug for line breaks: the newline becomes a space, the carriage return
  // is escaped.
  EXPECT_EQ(vxmcalls::fontPreviewApply("Ja'ne\nSans\r"), "main.js_font_preview_apply('Ja\\'ne Sans\\r')");

  webeditortest::Rig rig;
  webeditortest::LogLines log;
  rig.engine->js_font_preview_begin_now();
  rig.engine->js_font_preview_apply_now("A");
  rig.engine->js_font_preview_end_now(std::string("A"));
  // One log line for each of the three dropped calls.
  EXPECT_EQ(log.lines.size(), 3u);
  EXPECT_TRUE(log.has("[BRIDGE] bridge not ready → dropping immediate (menu-tracking) eval: main.js_font_preview_begin()"));
  rig.engine->handleDocReady();
  webeditortest::drain();
  // Becoming ready must not bring the dropped previews back. They belonged to a menu that may long
  // be closed by then.
  for (const auto& s : rig.web->scripts) EXPECT_EQ(s.find("font_preview"), std::string::npos) << "never replayed";
  rig.web->scripts.clear();
  EXPECT_TRUE(rig.engine->js_eval_now("main.js_font_preview_begin()"));
  // Checked without a drain, which proves that the script ran inside js_eval_now.
  EXPECT_EQ(rig.web->scripts, std::vector<std::string>{"main.js_font_preview_begin()"});
  // An engine without a web view reports false, so the caller can tell that nothing was run.
  EXPECT_FALSE(std::make_shared<VXMWebEditorEngine>()->js_eval_now("main.x()"));
}

}  // namespace

namespace {

// Sends awkward ids, numbers and names through the operations and checks both the scripts and the
// decoded answers.
TEST(EditorCalls, ShapeAndMirrorCallsCarryTheirArgumentsIntact) {
  webeditortest::Rig rig;
  rig.engine->handleDocReady();
  webeditortest::drain();
  rig.web->scripts.clear();
  rig.web->answer = [](const std::string& s) {
    if (s.starts_with("main.js_create_line_nid")) return std::make_pair(nlohmann::json("n7"), std::exception_ptr());
    if (s.starts_with("main.js_apply_native_move")) return std::make_pair(nlohmann::json(1), std::exception_ptr());
    if (s.starts_with("main.js_mesh_previews"))
      return std::make_pair(nlohmann::json(R"({"m1":"<g/>"})"), std::exception_ptr());
    // The reply for scripts not named above. The area-text question gets it, and 0 must be read as
    // false.
    return std::make_pair(nlohmann::json(0), std::exception_ptr());
  };
  std::string nid;
  // Both start as the opposite of what is expected, so a callback that does not run is noticed.
  bool moved = false, area = true;
  std::map<std::string, std::string> meshes;
  rig.engine->js_create_line_nid_a(0, 1.5, 12, -0.0, [&](VXMResult<std::string> r) { nid = r.value(); });
  rig.engine->js_apply_native_move_a({"a'b"}, 1, 2, [&](VXMResult<bool> r) { moved = r.value(); });
  rig.engine->js_is_area_text_a([&](VXMResult<bool> r) { area = r.value(); });
  rig.engine->js_mesh_previews_a([&](VXMResult<std::map<std::string, std::string>> r) { meshes = r.value(); });
  // The name contains a quote and a bracket that would close the literal and the call early if
  // they were copied in unescaped.
  rig.engine->js_apply_native_set_attr_a({"n1"}, "fill');alert(1);('", "#fff", nullptr);
  webeditortest::drain();
  EXPECT_EQ(nid, "n7");
  EXPECT_TRUE(moved);
  EXPECT_FALSE(area);
  EXPECT_EQ(meshes, (std::map<std::string, std::string>{{"m1", "<g/>"}}));
  // Guards the indexes below, of which the highest is 4.
  ASSERT_EQ(rig.web->scripts.size(), 5u);
  EXPECT_EQ(rig.web->scripts[0], "main.js_create_line_nid(0.0, 1.5, 12.0, -0.0)");
  // The ids travel as a Base64 JSON list, so the quote in a'b needs no escaping in the script.
  EXPECT_EQ(rig.web->scripts[1], "main.js_apply_native_move(wkutil.b64DecodeUnicode('" +
                                     tolvendi::to_base64("[\"a'b\"]") + "'), 1.0, 2.0)");
  EXPECT_NE(rig.web->scripts[4].find("'fill\\');alert(1);(\\''"), std::string::npos) << rig.web->scripts[4];
}

}  // namespace

namespace {

// The Base64 JSON between "('" and "')" of a call, parsed.
nlohmann::json editor_calls_test_payload(const std::string& call) {
  // Searches from both ends, which works because the Base64 alphabet has no quotes or brackets. It
  // suits calls with a single encoded argument; with several, the stretch in between would not be
  // valid Base64.
  const auto open = call.find("('"), close = call.rfind("')");
  return nlohmann::json::parse(*tolvendi::from_base64(call.substr(open + 2, close - open - 2)));
}

// Checks the longer call texts, then the JSON inside encoded calls, then the values for which no
// call may be built.
TEST(EditorCalls, PaintTransformAndMirrorTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string b64 = "wkutil.b64DecodeUnicode('";
  struct Case {
    // Rows with several texts encode each argument by itself, so newlines, U+2028 and apostrophes
    // pass without escapes. An empty text encodes to an empty literal, while an empty id list is
    // still sent as the Base64 of []. The bytes 25 50 FF must give JVD/, which shows that PDF data
    // is encoded as bytes and not as text.
    std::string got, want;
  } const cases[] = {
      {vxmcalls::getGradientFill("it's"), "main.js_get_gradient_fill('it\\'s')"},
      {vxmcalls::getMeshGradient("fill"), "main.js_get_mesh_gradient('fill')"},
      {vxmcalls::setMeshCornerColor(1, -2, "rgb(1, 2, 3)", "a\nb"),
       "main.js_set_mesh_corner_color(1, -2, 'rgb(1, 2, 3)', 'a\\nb')"},
      {vxmcalls::setScaleStrokes(true), "main.js_set_scale_strokes(true)"},
      {vxmcalls::setTransformPatternTiles(false), "main.js_set_transform_pattern_tiles(false)"},
      {vxmcalls::textSetParaAlign("center"), "main.js_text_set_para('" + tolvendi::to_base64(R"({"align":"center"})") + "')"},
      {vxmcalls::applyNativeResize({}, 2, 0.5, -0.0, 1e-05),
       "main.js_apply_native_resize(" + b64 + tolvendi::to_base64("[]") + "'), 2.0, 0.5, -0.0, 1e-05)"},
      {vxmcalls::applyNativePathEdit("n1", "M0 0\nL1 1", "anchor", 3, 12, inf, true, "Move Point's"),
       "main.js_apply_native_path_edit(" + b64 + tolvendi::to_base64("n1") + "'), " + b64 +
           tolvendi::to_base64("M0 0\nL1 1") + "'), " + b64 + tolvendi::to_base64("anchor") + "'), 3, 12.0, inf, true, " +
           b64 + tolvendi::to_base64("Move Point's") + "'))"},
      {vxmcalls::applyNativePathOp("n\xE2\x80\xA8", "", "split", 0, -1),
       "main.js_apply_native_path_op(" + b64 + tolvendi::to_base64("n\xE2\x80\xA8") + "'), " + b64 + "'), " + b64 +
           tolvendi::to_base64("split") + "'), 0.0, -1.0)"},
      {vxmcalls::importPdf({}, 3), "main.js_import_pdf('', 3)"},
      {vxmcalls::importPdf({0x25, 0x50, 0xFF}, 0), "main.js_import_pdf('JVD/', 0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // The extra values are laid over the position: the x of 9 replaces the 1 passed as argument,
  // while y keeps its 2 because nothing overrides it.
  EXPECT_EQ(editor_calls_test_payload(vxmcalls::createShapeEx("star", 1, 2, {{"x", 9}, {"points", 5}})),
            (nlohmann::json{{"kind", "star"}, {"x", 9.0}, {"y", 2.0}, {"points", 5.0}}));
  EXPECT_EQ(editor_calls_test_payload(vxmcalls::transformEach(100, 50, 0, -3, 45, true, false)),
            (nlohmann::json{{"scaleH", 100.0}, {"scaleV", 50.0}, {"moveH", 0.0}, {"moveV", -3.0}, {"angle", 45.0},
                            {"random", true}, {"copy", false}}));
  // A number the JSON writer cannot write fails the builder.
  EXPECT_THROW(vxmcalls::transformEach(inf, 1, 0, 0, 0, false, false), std::invalid_argument);
  EXPECT_THROW(vxmcalls::createShapeEx("rect", 0, 0, {{"w", std::nan("")}}), std::invalid_argument);
  EXPECT_THROW(vxmcalls::base64JSONCall("js_set_gradient_fill", {{"stops", {{{"offset", inf}}}}}),
               std::invalid_argument);

  // Channels are clamped to 0 to 1 and scaled to two hex digits: 0.5 is 127.5 of 255 and rounds to
  // 80, 1.2 becomes FF and -0.1 becomes 00. Alpha is not sent. A missing colour or a NaN channel
  // gives no call.
  struct Colour {
    std::optional<VXMColor> colour;
    std::optional<nlohmann::json> sent;
  } const colours[] = {
      {VXMColor{1, 0, 0, 1}, nlohmann::json{{"type", "fill"}, {"newColor", "FF0000"}}},
      {VXMColor{0.5, 1.2, -0.1, 0}, nlohmann::json{{"type", "fill"}, {"newColor", "80FF00"}}},
      {std::nullopt, std::nullopt},
      {VXMColor{std::nan(""), 0, 0, 1}, std::nullopt},
  };
  for (const Colour& c : colours) {
    const auto call = vxmcalls::setColorx("fill", c.colour);
    // Stops at the first case where only one side has a value, since both are dereferenced below.
    ASSERT_EQ(call.has_value(), c.sent.has_value());
    if (call) {
      EXPECT_TRUE(call->starts_with("main.js_set_colorx('"));
      EXPECT_EQ(editor_calls_test_payload(*call), *c.sent);
    }
  }
}

// These answers are read all or nothing: one member of a wrong kind gives the default result, not
// a half-filled one.
TEST(EditorCalls, PathAndPaintDecodersGiveTheirDefaults) {
  using nlohmann::json;
  // Numbers serve as flags here, so 0 is false and 2 is true. A release of 1.5 is no whole number
  // and voids the answer, including its good "make".
  struct Caps {
    json answer;
    VXMMakeReleaseCaps want;
  } const caps[] = {
      {json(R"({"make":true,"release":0})"), {true, false}},
      {json(R"({"make":0,"release":2})"), {false, true}},
      {json(R"({"make":1,"release":1.5})"), {}},
      {json(R"([1])"), {}},
      {json(1), {}},
  };
  for (const auto& c : caps) EXPECT_EQ(vxmcalls::decodeClipCaps(c.answer), c.want) << c.answer.dump();
  // The "note" in the second row is text among the counts, and it costs the answer its 3 as well.
  struct Outline {
    json answer;
    VXMOutlineStrokeResult want;
  } const outlines[] = {
      {json(R"({"done":3,"skipped":1})"), {3, 1}},
      {json(R"({"done":3,"note":"x"})"), {}},
      {json("not json"), {}},
  };
  for (const auto& o : outlines) EXPECT_EQ(vxmcalls::decodeOutlineStroke(o.answer), o.want) << o.answer.dump();
  // Missing members keep their defaults, so a lone total is still used, and the count 2.0 is
  // accepted as 2.
  struct Operands {
    json answer;
    VXMPathfinderOperands want;
  } const operands[] = {
      {json(R"({"total":4,"boolable":2.0,"expanded":1})"), {4, 2, true}},
      {json(R"({"total":4})"), {4, 0, false}},
      {json(""), {}},
      {json(), {}},
  };
  for (const auto& o : operands) EXPECT_EQ(vxmcalls::decodePathfinderOperands(o.answer), o.want) << o.answer.dump();

  // The last argument says how strict the check of the key is. With true the key must hold a text,
  // so a type of 1 is refused; with false its presence is enough, and even a null under "rows" is
  // accepted.
  EXPECT_EQ(vxmcalls::decodeObjectWith(json(R"({"type":"linear","stops":[]})"), "type", true),
            json::parse(R"({"type":"linear","stops":[]})"));
  EXPECT_EQ(vxmcalls::decodeObjectWith(json(R"({"type":1})"), "type", true), std::nullopt);
  EXPECT_EQ(vxmcalls::decodeObjectWith(json(R"({"rows":null})"), "rows", false), json::parse(R"({"rows":null})"));
  EXPECT_EQ(vxmcalls::decodeObjectWith(json(R"({"cols":2})"), "rows", false), std::nullopt);
  EXPECT_EQ(vxmcalls::decodeObjectWith(json(), "rows", false), std::nullopt);
}

// Separates two reasons for sending nothing: no colour to set is a success, a value that cannot be
// written is a failure the callback must hear about.
TEST(EditorCalls, PaintOperationsSendNothingWhenTheirValueCannotBeWritten) {
  webeditortest::Rig rig;
  rig.engine->handleDocReady();
  webeditortest::drain();
  rig.web->scripts.clear();
  std::vector<std::string> outcomes;
  auto record = [&](VXMResult<void> r) { outcomes.push_back(r.ok() ? "ok" : webeditortest::messageOf(r.error())); };
  rig.engine->js_set_color_a("stroke", std::nullopt, record);
  // This operation reports a VXMResult<bool>, so its outcome is rewritten as a void result before
  // it goes to the shared recorder.
  rig.engine->js_transform_each_a(std::nan(""), 1, 0, 0, 0, false, false,
                                  [&](VXMResult<bool> r) { record(r.ok() ? VXMResult<void>() : VXMResult<void>::failure(r.error())); });
  // The name is not valid UTF-8, so writing the JSON throws. The exception must end up in the
  // result and not escape to the caller.
  rig.engine->js_set_pattern_fill_a({{"name", "\xFF"}}, record);
  webeditortest::drain();
  EXPECT_TRUE(rig.web->scripts.empty());
  // Three entries mean that all three callbacks ran exactly once, although no script was sent.
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0], "ok");
  EXPECT_NE(outcomes[1], "ok");
  EXPECT_NE(outcomes[2], "ok");
}

// The picker outlives the engine here. The test picks one colour while the engine lives and
// another after it is gone.
TEST(EditorCalls, ThePickedColourReachesThePageWhileTheEngineLives) {
  struct Picker : VXMDocManagerProtocol {
    std::vector<std::string> opened;
    std::function<void(const VXMColor&)> pick;
    void setUndoStackPointer(int64_t) override {}
    void refreshDependentPalettes() override {}
    bool editor_ready() const override { return true; }
    void markDocumentEdited() override {}
    void applyPaintSummary(const std::optional<std::string>&, const std::optional<std::string>&) override {}
    void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel>) override {}
    void setCanvasSize(double, double) override {}
    void showColorPickerPanel(const std::optional<std::string>& initial, const std::string& title,
                              const std::optional<std::string>& target, std::function<void(bool)>,
                              std::function<void(const VXMColor&)> onColor) override {
      opened.push_back(initial.value_or("-") + " " + title + " " + target.value_or("-"));
      // Keeps the callback beyond the call, as a picker window that stays open would do.
      pick = std::move(onColor);
    }
  };
  auto gui = std::make_shared<Picker>();
  // Declared outside the block because the rig and its web view end with it; the sent scripts are
  // copied out first.
  std::vector<std::string> scripts;
  std::weak_ptr<VXMWebEditorEngine> weak;
  {
    webeditortest::Rig rig;
    weak = rig.engine;
    rig.engine->gui_delegatex = gui;
    rig.engine->handleDocReady();
    webeditortest::drain();
    rig.web->scripts.clear();
    rig.engine->svg_open_color_picker("", SVGPanelEnumColorType::fill);
    ASSERT_TRUE(gui->pick);
    // Pure blue, to be found again as 0000FF in the page call.
    gui->pick(VXMColor{0, 0, 1, 1});
    EXPECT_TRUE(rig.web->scripts.empty()) << "a task of its own";
    webeditortest::drain();
    scripts = rig.web->scripts;
  }
  // The line begins with a space because the initial colour was an empty string. A missing one
  // would have been written as "-".
  EXPECT_EQ(gui->opened, std::vector<std::string>{" Fill Color fill"});
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(editor_calls_test_payload(scripts[0]), (nlohmann::json{{"type", "fill"}, {"newColor", "0000FF"}}));
  // gui still owns the callback at this point. If that callback held the engine by a shared
  // pointer, the engine would still exist.
  EXPECT_TRUE(weak.expired()) << "the picker holds the engine weakly";
  gui->pick(VXMColor{1, 1, 1, 1});  // the engine is gone: nothing happens
  webeditortest::drain();
}

}  // namespace

namespace {

// Follows the settings from the host to the page, including the cases without a host, without
// settings and with a host that throws.
TEST(EditorCalls, PreferencesTraceAndExpandReachThePage) {
  // Stands in for the host and can hold no settings, hold some, or throw when asked for them.
  struct SettingsHost : VXMWebEditorHost {
    std::optional<std::string> settings;
    bool fail = false;
    std::optional<std::string> preferencesJSON() override {
      if (fail) throw std::invalid_argument("not UTF-8");
      return settings;
    }
  };
  webeditortest::Rig rig;
  auto host = std::make_shared<SettingsHost>();
  rig.engine->handleDocReady();
  webeditortest::drain();
  rig.web->scripts.clear();
  rig.web->answer = [](const std::string& s) {
    return std::make_pair(s == "main.js_expand_selection()" ? nlohmann::json(4) : nlohmann::json(), std::exception_ptr());
  };
  std::vector<std::string> outcomes;
  auto record = [&](VXMResult<void> r) { outcomes.push_back(r.ok() ? "ok" : webeditortest::messageOf(r.error())); };

  // The calls with nothing to send must still report success, so that a caller waiting for its
  // callback gets one.
  rig.engine->js_update_preferences_a(record);  // no host: nothing to send
  rig.engine->host = host;
  rig.engine->js_update_preferences_a(record);  // no settings
  host->settings = R"({"theme":"dark's"})";
  rig.engine->js_update_preferences_a(record);
  // Lets the first three updates finish before the host is made to fail, so that the failure can
  // only concern the one that follows.
  webeditortest::drain();
  host->fail = true;
  // The host's exception must arrive as a failed result with its own text, and the trace queued
  // after it must still run.
  rig.engine->js_update_preferences_a(record);
  VXMTraceOptions options;
  options.mode = "bw";
  rig.engine->js_trace_image_a("data:image/png;base64,AA==", options, record);
  // Starts at a value the page does not answer, so the 4 can only come from the callback.
  int64_t made = -1;
  rig.engine->js_expand_selection_a(true, [&](VXMResult<int64_t> r) { made = r.value(); });
  webeditortest::drain();

  EXPECT_EQ(outcomes, (std::vector<std::string>{"ok", "ok", "ok", "not UTF-8", "ok"}));
  // Only one of the four preference updates reaches the page; the other two scripts are the trace
  // and the expansion.
  ASSERT_EQ(rig.web->scripts.size(), 3u);
  EXPECT_EQ(rig.web->scripts[0], "main.js_update_preferencesx('" + tolvendi::to_base64(R"({"theme":"dark's"})") + "')");
  EXPECT_EQ(editor_calls_test_payload(rig.web->scripts[1])["href"], "data:image/png;base64,AA==");
  EXPECT_TRUE(rig.web->scripts[1].starts_with("main.js_trace_image('"));
  EXPECT_EQ(rig.web->scripts[2], "main.js_expand_selection()");
  EXPECT_EQ(made, 4);
}

}  // namespace
