// The editor page's messages on a recording host and controller: the event
// order, payload types, the page's file write kept inside the application's
// folder, dropped file names, the log summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/doc_manager.h"
#include "engines/panel/selected_panel.h"
#include "platform/tolvendi/text.h"
#include "tests/engines/web/web_editor_test_util.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sends JSON bodies through the engine's script message entry and compares the text lines that two
// recording doubles append. The fixture puts both doubles on a Rig's engine and gives the host a
// temporary application folder, so a test can look at events and at real files. Lines are exact in
// order within one double, but all() places the controller's lines before the host's, whatever the
// order between them was. The tests of paths, names and summaries at the end call free functions
// and need no engine.
struct RecordingHost : VXMWebEditorHost {
  std::vector<std::string> events;
  // Empty until SetUp points it at the temporary data folder; while it is empty the host reports
  // no application folder.
  std::optional<fs::path> data;
  std::optional<fs::path> applicationDataFolder() override { return data; }
  void pdfImportFailed(const std::string& m, const std::string& i) override { events.push_back("alert " + m + "|" + i); }
  // A missing metric becomes null, so its position tells which one is absent: a leading of 14
  // alone gives "metrics [14.0,null,null]".
  void textMetrics(std::optional<double> l, std::optional<double> t, std::optional<double> w) override {
    events.push_back("metrics " + json({l ? json(*l) : json(), t ? json(*t) : json(), w ? json(*w) : json()}).dump());
  }
  // The bytes arrive decoded: the payload "aGk=" is recorded as "hi". An empty mime leaves two
  // spaces in a row, which the expected lines must keep.
  void feedbackChatDrop(const std::string& name, const std::string& mime, const std::string& bytes) override {
    events.push_back("drop " + name + " " + mime + " " + bytes);
  }
  void feedbackChatDropURL(const std::string& url) override { events.push_back("url " + url); }
  void adoptEditorTool(vxm_tool tool) override { events.push_back("tool " + std::string(vxm_tool_raw_value(tool))); }
  void rememberPaint(const json& p) override { events.push_back("paint " + p.dump()); }
  void togglePalettes(bool exceptTools) override { events.push_back(exceptTools ? "toggle except" : "toggle all"); }
  void pageError(const std::string& text) override { events.push_back("err " + text); }
  // The zoom is a float and widens to double when printed, so expected values must be ones a float
  // holds exactly, such as 1.5.
  void setCurrentZoom(float zoom) override { events.push_back("zoom " + json(zoom).dump()); }
};

struct RecordingController : VXMDocManagerProtocol {
  std::vector<std::string> events;
  void setUndoStackPointer(int64_t c) override { events.push_back("undo " + std::to_string(c)); }
  void refreshDependentPalettes() override { events.push_back("refresh"); }
  bool editor_ready() const override { return true; }
  // Records nothing, so a call to it cannot be seen in the expected lists.
  void markDocumentEdited() override {}
  // A paint that is not given shows as "-": a fill alone becomes "paint #FF0000 -".
  void applyPaintSummary(const std::optional<std::string>& f, const std::optional<std::string>& s) override {
    events.push_back("paint " + f.value_or("-") + " " + s.value_or("-"));
  }
  // Keeps only whether a panel came, not what is in it; the text metrics are checked through the
  // host.
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) override {
    events.push_back(panel ? "panel" : "panel none");
  }
  void setCanvasSize(double w, double h) override { events.push_back("size " + json({w, h}).dump()); }
};

struct Messages : ::testing::Test {
  webeditortest::Rig rig;
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<RecordingController> gui = std::make_shared<RecordingController>();
  fs::path tmp;
  void SetUp() override {
    rig.engine->host = host;
    rig.engine->gui_delegatex = gui;
    // The process id keeps test processes running side by side apart. Tests in one process share
    // the name, so the folder is emptied before each use.
    tmp = fs::temp_directory_path() / ("vxm-web-messages-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    // Only "data" is the application's folder; its parent serves as the outside, where refused
    // writes would land.
    fs::create_directories(tmp / "data");
    host->data = tmp / "data";
  }
  void TearDown() override { fs::remove_all(tmp); }
  void msg(const json& body) { rig.engine->didReceiveScriptMessage("msg", body); }
  // For one selected_panel message this gives "panel" before "metrics ...", because the
  // controller's list is copied first.
  std::vector<std::string> all() const {
    std::vector<std::string> out = gui->events;
    out.insert(out.end(), host->events.begin(), host->events.end());
    return out;
  }
};

TEST_F(Messages, TheFirstKeyInTableOrderWinsAndWrongTypesArePassedOver) {
  webeditortest::LogLines log;
  msg({{"pdf_log", "x"}, {"doc_ready", true}});
  EXPECT_TRUE(rig.engine->docReadyHandled());
  // The text "3" is no pointer, so that key is passed over and the canvas size in the same body is
  // handled instead.
  msg({{"undo_stack_pointer", "3"}, {"changed_canvas_size", json::array({300, 200})}});
  // Three numbers make no size, and the fractional pair after it is passed over too: the expected
  // list holds just the 300 by 200 size.
  msg({{"changed_canvas_size", json::array({1, 2, 3})}});
  msg({{"changed_canvas_size", json::array({1.5, 2.5})}});
  // Two element_changed messages are sent, but the expected list holds a single refresh.
  msg({{"element_changed", json::array({{{"tag", "g"}}})}});
  msg({{"element_changed", json::array({{{"tag", "g"}}, {{"tag", "g"}}})}});
  msg({{"undo_stack_pointer", 4}});
  msg({{"swatches_changed", true}, {"fill", "#FF0000"}});
  EXPECT_EQ(gui->events, (std::vector<std::string>{"size [300.0,200.0]", "refresh", "undo 4", "paint #FF0000 -"}));
  // The summary lists keys in sorted order, so doc_ready comes before pdf_log although the body
  // was written the other way round.
  EXPECT_TRUE(log.has("[JS] msg { doc_ready = true; pdf_log = x }"));
}

TEST_F(Messages, EventTable) {
  struct Case {
    json body;
    std::vector<std::string> want;
  } const cases[] = {
      {{{"feedback_chat_drop_url", "ftp://x.org/a"}}, {}},
      {{{"feedback_chat_drop_url", "HTTPS://x.org/a"}}, {}},
      {{{"feedback_chat_drop_url", "https://x.org/a"}}, {"url https://x.org/a"}},
      {{{"selected_mode", "textedit"}}, {}},
      {{{"selected_mode", "no_such_tool"}}, {"tool select"}},
      {{{"paint_memory", {{"family", "text"}}}}, {}},
      {{{"paint_memory", {{"family", "text"}, {"fill", "red"}}}}, {R"(paint {"family":"text","fill":"red"})"}},
      {{{"pdf_error", "Pathfinder: no overlap"}}, {"alert Pathfinder|no overlap"}},
      {{{"pdf_error", "bad file"}}, {"alert PDF import failed|bad file"}},
      {{{"toggle_palettes", 2}}, {"toggle except"}},
      {{{"toggle_palettes", 2.5}}, {"toggle except"}},
      {{{"toggle_palettes", 1e300}}, {"toggle all"}},
      {{{"changed_zoom", 1.5}}, {"zoom 1.5"}},
      {{{"changed_zoom", 1e300}}, {}},
      {{{"toggle_palettes", 1}}, {"toggle all"}},
      {{{"selected_panel", {{"text_leading", 14}, {"text_tracking", "x"}}}}, {"panel", "metrics [14.0,null,null]"}},
      {{{"feedback_chat_drop", {{"name", "../../.bashrc"}, {"dataB64", "aGk="}, {"mime", "text/plain"}}}},
       {"drop .bashrc text/plain hi"}},
      {{{"feedback_chat_drop", {{"name", ".."}, {"dataB64", "aGk="}}}}, {"drop attachment  hi"}},
      {{{"feedback_chat_drop", {{"name", "a"}, {"dataB64", "!!"}}}}, {}},
  };
  for (const auto& c : cases) {
    // Both lists are emptied so a row sees its own events only; the engine itself is shared by the
    // rows.
    gui->events.clear();
    host->events.clear();
    msg(c.body);
    EXPECT_EQ(all(), c.want) << c.body.dump();
  }
}

TEST_F(Messages, WithoutTheControllerOnlyTheTextMetricsAreKept) {
  // The fixture holds the owning pointer, so this leaves the engine without a controller; the test
  // depends on the engine not keeping it alive.
  gui.reset();
  msg({{"selected_panel", {{"text_word_spacing", 2}}}});
  msg({{"selected_mode", "tool_rect"}});
  msg({{"feedback_chat_drop_url", "https://x.org"}});
  // Comparing the whole list also shows that the tool and the dropped link, both host calls, are
  // withheld.
  EXPECT_EQ(host->events, std::vector<std::string>{"metrics [null,null,2.0]"});
}

TEST_F(Messages, ThePageWritesOnlyInsideTheApplicationsFolder) {
  webeditortest::LogLines log;
  const auto write = [&](const std::string& path, const std::string& text) {
    return json::parse(rig.engine->writeFileFromPage(path, tolvendi::to_base64(text)));
  };
  // Neither "exports" nor "deep" exists yet, so success also shows that missing folders are
  // created.
  const fs::path inside = tmp / "data" / "exports" / "deep" / "a.txt";
  const json ok = write(inside.string(), "hello");
  EXPECT_EQ(ok["ok"], true);
  // Counts the decoded bytes: "hello" is 5, though its Base64 text has 8 characters.
  EXPECT_EQ(ok["bytes"], 5);
  EXPECT_EQ(ok["path"], inside.string());
  std::ifstream in(inside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");

  fs::create_directories(tmp / "outside");
  // The link's path reads as inside the data folder while its target is outside, so a check of the
  // text alone would let it through.
  fs::create_symlink(tmp / "outside", tmp / "data" / "link");
  const json refused = {{"ok", false}, {"error", "path outside the application folder"}};
  // "top.txt" lies directly in the data folder and is refused as well: a file must sit in a
  // subfolder. The path with two ".." steps resolves to victim.txt beside the data folder.
  for (const std::string& path : {(tmp / "victim.txt").string(), (tmp / "data" / "top.txt").string(),
                                 (tmp / "data" / "exports" / ".." / ".." / "victim.txt").string(),
                                 (tmp / "data" / "link" / "victim.txt").string(), std::string("relative/a.txt"),
                                 std::string("~/victim.txt")}) {
    EXPECT_EQ(write(path, "x"), refused) << path;
  }
  // The reply alone would not show that nothing was written, so the disk is checked too.
  EXPECT_FALSE(fs::exists(tmp / "victim.txt"));
  EXPECT_FALSE(fs::exists(tmp / "outside" / "victim.txt"));

  // A bad payload writes nothing and creates no folder; the reply is logged.
  msg({{"vxm_write_file", {{"path", (tmp / "data" / "new" / "f").string()}, {"b64", "%%%"}}}});
  // The payload has to be decoded before folders are made, or a bad one would leave "new" behind.
  EXPECT_FALSE(fs::exists(tmp / "data" / "new"));
  EXPECT_TRUE(log.has(R"([JS] vxm_write_file -> {"error":"invalid base64","ok":false})"));
}

TEST(WebEditorMessagePaths, TildeAndDotsResolveBeforeTheCheck) {
  const fs::path data = "/home/u/.local/share/vxm";
  // "~" becomes the home passed in, "." vanishes and "x/.." cancels out, leaving sub/f.png.
  EXPECT_EQ(vxmWebPageWritePath(data, "~/.local/share/vxm/sub/./x/../f.png", "/home/u"),
            fs::path("/home/u/.local/share/vxm/sub/f.png"));
  EXPECT_FALSE(vxmWebPageWritePath(data, "~/.local/share/vxm/../vxm2/sub/f", "/home/u"));
  // "vxmx" begins with the same text as "vxm", so folders must be compared by whole names, not as
  // a string prefix.
  EXPECT_FALSE(vxmWebPageWritePath(data, "/home/u/.local/share/vxmx/sub/f", "/home/u"));
  EXPECT_EQ(vxmWebDroppedFileName(""), "attachment");
  EXPECT_EQ(vxmWebDroppedFileName("."), "attachment");
  // A trailing slash does not make the name empty, and the next line shows that a backslash
  // separates folders as well.
  EXPECT_EQ(vxmWebDroppedFileName("a/b/"), "b");
  EXPECT_EQ(vxmWebDroppedFileName("C:\\x\\y.pdf"), "y.pdf");
}

TEST(WebEditorMessagePaths, LogSummaries) {
  // "é" takes two bytes in UTF-8 and "<svg/>" six, hence 8; the other key is left out of the
  // summary.
  EXPECT_EQ(vxmWebBodySummary(json{{"svg_string_saved", "é<svg/>"}, {"x", 1}}), "[svg saved 8 bytes]");
  const std::string big(1000, 'a');
  EXPECT_EQ(vxmWebBodySummary(json{{"k", big}}), "{ k = <1000 bytes> }");
  const std::string summary = vxmWebBodySummary(json(big));
  // A long text inside an object is replaced by its size, but a bare one is cut to 300 bytes with
  // an ellipsis.
  EXPECT_EQ(summary, std::string(300, 'a') + "…");
  EXPECT_EQ(vxmWebBodySummary(json{{"b", "two\nlines"}, {"a", 1}}), "{ a = 1; b = two lines }");
}

TEST_F(Messages, PageErrorsReachTheHost) {
  rig.engine->didReceiveScriptMessage("err", "TypeError: x");
  rig.engine->didReceiveScriptMessage("log", "console line");
  // A "msg" body that is not an object is ignored; together with the "log" line it must add
  // nothing to the host's list.
  rig.engine->didReceiveScriptMessage("msg", "not a dictionary");
  EXPECT_EQ(host->events, std::vector<std::string>{"err TypeError: x"});
}

}  // namespace
