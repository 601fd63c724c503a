// The JSON command protocol: the command table on a real drawing and on a
// recording engine (arguments as passed, engine errors), the gate and the
// PDF refusal, number arguments and the reply's encoding.
#include <nlohmann/json.hpp>

#include "app/controller/controller_test_util.h"
#include "app/outside/outside_test_util.h"
#include "app/shell/json_commands.h"
#include "engines/native/skia_engine.h"
#include "engines/pdf/pdf_engine.h"
#include "models/vector/skia_model.h"
#include "platform/platform_test_util.h"

namespace ctltest {
namespace {

using json = nlohmann::json;

// Records the arguments; fails every call while `broken` is set.
class ArgumentsEngine : public RecordingEngine {
 public:
  // One text line per engine call, in order of arrival. Numbers and lists go in as JSON text, so a
  // double keeps its fraction mark (0.0) and an empty list shows as [].
  std::vector<std::string> calls;
  // Read by the move and by the selection query, which then complete with an exception instead of
  // a result.
  bool broken = false;
  // Left empty, it stands for an engine that cannot serialize; getSVGString then has to reply with
  // an error.
  std::optional<std::string> svg;
  void js_move_selection_a(double dx, double dy, VXMDone done) override {
    calls.push_back("move " + json(dx).dump() + " " + json(dy).dump());
    // The call is already recorded at this point, so a test can tell a move that failed in the
    // engine from one that never got there. Returning here keeps `done` from being completed
    // twice.
    if (broken) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("the engine broke")));
    vxm_complete(done);
  }
  void js_select_by_nids_a(const VXMStrings& nids, VXMCompletion<int64_t> done) override {
    calls.push_back("select " + json(nids).dump());
    vxm_complete(done, int64_t(nids.size()));
  }
  void js_create_shape_a(const std::string& kind, double x, double y, double w, double h, VXMDone done) override {
    calls.push_back("create " + kind + " " + json({x, y, w, h}).dump());
    vxm_complete(done);
  }
  void js_exec_command_a(const std::string& command, VXMDone done) override {
    calls.push_back("exec " + command);
    vxm_complete(done);
  }
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override { vxm_complete(done, svg); }
  void js_get_selected_nids_a(VXMCompletion<VXMStrings> done) override {
    if (broken) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("the engine broke")));
    vxm_complete(done, selected);
  }
};

// Sends one request and returns the reply text. `control` is the answer the gate callback gives.
// The reply callback writes to locals by reference, so drain() has to deliver the reply before
// they are read; the count then requires exactly one reply, neither none nor two.
std::string dispatch(VXMDocManager& ctl, const json& request, bool control = true) {
  std::string reply;
  int calls = 0;
  dispatchScriptCommand(request, ctl, [control] { return control; }, [&](std::string text) {
    reply = std::move(text);
    ++calls;
  });
  drain();
  EXPECT_EQ(calls, 1) << request.dump();
  return reply;
}

// The names in the order the reply lists them. The same text is expected in the answer to
// "commands" and in the unknown command error.
const std::string kNames =
    R"(["ping","commands","getSelectionInfo","getSVGString","getUndoNames","selectAll","deselectAll",)"
    R"("selectByNids","create","move","undo","redo","execCommand"])";

TEST(JsonCommands, TheCommandTableOnADrawing) {
  OutsideDrawing d;
  VXMDocManager& ctl = *d.f.ctl;
  // The reply is compared as text: keys come in alphabetical order and each slash is written as
  // \/.
  EXPECT_EQ(dispatch(ctl, {{"cmd", "ping"}}), R"({"engine":"skia","ok":true,"protocol":"mptest\/1","selection":0})");
  EXPECT_EQ(dispatch(ctl, {{"cmd", "commands"}}), R"({"commands":)" + kNames + R"(,"ok":true})");
  EXPECT_EQ(dispatch(ctl, {{"cmd", "Ping"}}),
            R"({"commands":)" + kNames + R"(,"error":"unknown command 'Ping'.","ok":false})")
      << "letter case matters";
  EXPECT_EQ(dispatch(ctl, json::object()),
            R"({"commands":)" + kNames + R"(,"error":"unknown command ''.","ok":false})");

  // A create without arguments must make a rect and add exactly one undo step, hence the cursor
  // noted beforehand.
  const int64_t cursor = d.model().undoCursor();
  json made = json::parse(dispatch(ctl, {{"cmd", "create"}}));
  EXPECT_EQ(made["created"], "rect");
  EXPECT_EQ(made["ok"], true);
  EXPECT_EQ(d.model().undoCursor(), cursor + 1);
  ASSERT_EQ(made["count"], 1) << made.dump();
  EXPECT_EQ(json::parse(dispatch(ctl, {{"cmd", "ping"}}))["selection"], 1);
  // With no arguments the rect sits at 0,0 and measures 100 by 100; the saved drawing writes 100
  // as 1e+02.
  EXPECT_NE(d.saved().find(R"(<rect x="0" y="0" width="1e+02" height="1e+02")"), std::string::npos) << d.saved();
  json moved = json::parse(dispatch(ctl, {{"cmd", "move"}, {"dx", "2.5"}, {"dy", " 4"}}));
  EXPECT_EQ(moved["dx"], 2.5);
  EXPECT_EQ(moved["dy"], 0) << "a text with a space is no number";
  const std::string svg = json::parse(dispatch(ctl, {{"cmd", "getSVGString"}}))["svg"];
  EXPECT_NE(svg.find("<rect"), std::string::npos);
  EXPECT_NE(dispatch(ctl, {{"cmd", "getSVGString"}}).find(R"(http:\/\/www.w3.org\/2000\/svg)"), std::string::npos);

  const json names = json::parse(dispatch(ctl, {{"cmd", "getUndoNames"}}));
  EXPECT_FALSE(names["undo"].get<std::string>().empty());
  // Undo moves the step's name to the redo side, and redo brings it back, so both replies are
  // compared with the undo name read before.
  const json undone = json::parse(dispatch(ctl, {{"cmd", "undo"}}));
  EXPECT_EQ(undone["redo"], names["undo"]);
  EXPECT_EQ(json::parse(dispatch(ctl, {{"cmd", "redo"}}))["undo"], names["undo"]);
  EXPECT_EQ(dispatch(ctl, {{"cmd", "execCommand"}, {"command", ""}}),
            R"({"error":"execCommand requires a non-empty \"command\".","ok":false})");
}

TEST(JsonCommands, ArgumentsReachTheEngineAsTheTableSays) {
  Fixture f;
  auto engine = std::make_shared<ArgumentsEngine>();
  f.ctl->current_pdf_engine = engine;  // the controller takes it as the document's engine
  engine->selected = {"4"};
  // These come back in the move reply below as "undo":"Move" and "redo":"".
  engine->names = {"Move", ""};
  // An empty kind is text and is passed on as it is, which leaves two spaces in the recorded line;
  // a missing kind would become rect.
  dispatch(*f.ctl, {{"cmd", "create"}, {"kind", ""}});
  // A kind that is not text falls back to rect. For the numbers, true becomes 1.0, "12" becomes
  // 12.0, "1e2" becomes 100.0, and the missing y becomes 0.0.
  dispatch(*f.ctl, {{"cmd", "create"}, {"kind", 3}, {"x", true}, {"w", "12"}, {"h", "1e2"}});
  // The comma makes "1,5" no number, so dy falls back to 0.0 rather than to 1.
  dispatch(*f.ctl, {{"cmd", "move"}, {"dx", "-1.25"}, {"dy", "1,5"}});
  // A bare text in place of an array selects nothing: the engine gets an empty list, not the id 4.
  dispatch(*f.ctl, {{"cmd", "selectByNids"}, {"nids", "4"}});
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "execCommand"}, {"command", "group"}}),
            R"({"command":"group","ok":true})");
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "execCommand"}, {"command", 5}}),
            R"({"error":"execCommand requires a non-empty \"command\".","ok":false})");
  // Also shows that the refused execCommand with the number 5 never reached the engine: "exec
  // group" is the last entry.
  EXPECT_EQ(engine->calls, (std::vector<std::string>{"create  [0.0,0.0,100.0,100.0]", "create rect [1.0,0.0,12.0,100.0]",
                                                     "move -1.25 0.0", "select []", "exec group"}));
  // The reply writes whole numbers without a fraction, 3 and 0, although the engine receives
  // doubles.
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "move"}, {"dx", 3}}),
            R"({"count":1,"dx":3,"dy":0,"nids":["4"],"ok":true,"redo":"","undo":"Move"})");
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "getSVGString"}}),
            R"({"error":"this engine produced no SVG serialization.","ok":false})");

  engine->broken = true;
  // Cleared so that the size checked below counts the failing move alone.
  engine->calls.clear();
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "move"}}), R"({"error":"the engine broke","ok":false})");
  EXPECT_EQ(engine->calls.size(), 1u);
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "getSelectionInfo"}}), R"({"error":"the engine broke","ok":false})");
  // The selection query still fails here, and the engine still holds "4", yet ping replies with 0
  // instead of an error.
  EXPECT_EQ(json::parse(dispatch(*f.ctl, {{"cmd", "ping"}}))["selection"], 0) << "ping never fails";
}

TEST(JsonCommands, TheSwitchAndAPdfDocumentRefuse) {
  Fixture f;
  f.ctl->current_pdf_engine = VXMPdfEngine::create({}, {});
  // With the switch off, undo and create are refused with this text, while getUndoNames is still
  // answered.
  const std::string off = R"({"error":"external control is disabled in Settings ▸ MCP Server.","ok":false})";
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "undo"}}, false), off);
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "create"}}, false), off);
  EXPECT_EQ(json::parse(dispatch(*f.ctl, {{"cmd", "getUndoNames"}}, false))["ok"], true);
  EXPECT_EQ(dispatch(*f.ctl, {{"cmd", "ping"}}), R"({"engine":"pdf","ok":true,"protocol":"mptest\/1","selection":0})");
  // The switch is off here too, but the reply is the PDF refusal and not the switch's text.
  const std::string refusal = dispatch(*f.ctl, {{"cmd", "getSVGString"}}, false);
  EXPECT_EQ(refusal,
            R"({"engine":"pdf","error":"'getSVGString' operates on a vector scene; this is a PDF document, which has )"
            R"(none. The scriptable PDF surface is the app's MCP server (Settings ▸ MCP Server, or --mcp-stdio \/ )"
            R"(--mcp-http): pages, text, annotations, forms, redaction, OCR, export.","ok":false})");
  // None of these requests may create the drawing engine as a side effect while a PDF is the
  // document.
  EXPECT_FALSE(f.ctl->skiaEngineMade());
}

TEST(JsonCommands, NumbersAndEncoding) {
  // Texts count as numbers only when the whole text parses: "-0.5e1" gives -5, but a space on
  // either side, a leading plus or an empty text gives none. Booleans count as 0 or 1; null and a
  // missing key give none.
  const json r = {{"a", 2}, {"b", false}, {"c", "2.5"}, {"d", " 2"}, {"e", "2 "}, {"f", "x"},
                  {"g", nullptr}, {"h", "-0.5e1"}, {"i", ""}, {"j", "+1"}};
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"a", 2}, {"b", 0}, {"c", 2.5}, {"d", std::nullopt}, {"e", std::nullopt}, {"f", std::nullopt},
      {"g", std::nullopt}, {"h", -5}, {"i", std::nullopt}, {"j", std::nullopt}, {"missing", std::nullopt}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(vxmNumberArgument(r, key), expected) << key;
  EXPECT_EQ(vxmJSONReplyText({{"z", "a/b"}, {"ok", true}}), R"({"ok":true,"z":"a\/b"})");
  // The byte 0xff is not valid UTF-8, so the value cannot be written as JSON. The whole reply is
  // replaced, and the "ok": true passed in must not survive.
  EXPECT_EQ(vxmJSONReplyText({{"ok", true}, {"t", std::string("\xff")}}),
            R"({"ok":false,"error":"result not encodable"})");
}

}  // namespace
}  // namespace ctltest
