// The web editor engine on the tests' page, wired to a real document
// controller: the page's document-ready message runs the controller's
// editor-loaded sequence once, its selection reaches the information panel,
// and its saved text reaches the document.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/doc_manager.h"
#include "app/controller/doc_view_controller.h"
#include "app/controller/document_host.h"
#include "app/settings/pref_ui_obj.h"
#include "app/shell/error_window.h"
#include "app/webeditor/editor_web_view.h"
#include "app/webeditor/web_editor_host.h"
#include "engines/core/reporting.h"
#include "engines/core/text_edit_state.h"
#include "engines/core/web_engine.h"
#include "engines/panel/selected_panel.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/webeditor/web_editor_test_util.h"

namespace {

using webqt::LivePage;
using webqt::waitFor;

class PageDocument : public VXMDocumentHost {
 public:
  std::string text;
  bool edited = false;
  std::string svg_string() const override { return text; }
  void set_svg_string(const std::string& t) override { text = t; }
  std::optional<std::string> fileURL() const override { return std::nullopt; }
  bool is_pdf_document() const override { return false; }
  void markEditedDeferred() override {}
  void markEdited() override { edited = true; }
  void closeBootDirtyWindow() override {}
  int64_t changeCount() const override { return edited ? 1 : 0; }
  void updateChangeCount(VXMChangeKind) override { edited = true; }
  bool isDocumentEdited() const override { return edited; }
};

TEST(WebEditorController, DocReadyRunsTheSequenceOnceAndMessagesReachTheController) {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  auto doc = std::make_shared<PageDocument>();
  auto ctl = VXMDocManager::create(vxm::VXMRenderMaster::skia);
  ctl->setStores(&defaults, &prefs);
  ctl->xdoc = doc;
  LivePage live;
  // The page engine is also the controller's active engine here.
  ctl->current_pdf_engine = live.engine;
  auto host = vxmAttachWebEditor(ctl, live.engine, live.port);
  live.load(webqt::pageUrl());
  ASSERT_TRUE(waitFor([&] { return ctl->editor_data_loaded; }));
  // The sequence reached the page: compact mode, the document, the letter canvas, the fit, the probe.
  std::string calls;
  ASSERT_TRUE(waitFor([&] {
    calls = live.eval("main.js_calls()");
    return calls.find("js_init_probe") != std::string::npos;
  }));
  for (const char* call : {"js_set_compact_mode", "js_set_svgstring", "js_set_canvas_size", "js_zoom_fit",
                           "js_set_paint_memory"})
    EXPECT_NE(calls.find(call), std::string::npos) << call << " in " << calls;
  EXPECT_EQ(live.eval("document.getElementById('vxm-tool-cursors').textContent.split('\\n').length - 1"),
            "value 95");
  // A second document-ready runs nothing again.
  live.eval(R"(main.js_post('msg', '{"doc_ready": true}'))");
  webqt::settle(100);
  const std::string again = live.eval("main.js_calls()");
  EXPECT_EQ(again.find("js_set_compact_mode", again.find("js_set_compact_mode") + 1), std::string::npos)
      << "the sequence ran once: " << again;

  // The selection's panel reaches the information panel's model.
  const auto post = [&](const nlohmann::json& body) {
    live.eval("main.js_post('msg', " + jsQuoted(body.dump()) + ")");
  };
  post({{"selected_panel", {{"nodename", "rect"}, {"text_leading", 12}}}});
  ASSERT_TRUE(waitFor([&] { return ctl->panelState().svg_info_panel_sui_vm.svg_panel() != nullptr; }));
  EXPECT_EQ(ctl->panelState().svg_info_panel_sui_vm.svg_panel()->nodeName, std::optional<std::string>("rect"));

  // The saved text reaches the document in a later turn and marks it edited.
  post({{"svg_string_saved", "<svg id=\"saved\"/>"}});
  ASSERT_TRUE(waitFor([&] { return doc->text == "<svg id=\"saved\"/>"; }));
  EXPECT_TRUE(doc->edited);

  // The page's error reaches the Errors panel and the script-error reporter
  // with this computer's name, as it stands.
  std::vector<std::pair<std::string, std::string>> scriptErrors;
  vxm_set_script_error_sender([&](const std::string& text, const std::string& host) {
    scriptErrors.emplace_back(text, host);
  });
  VXMErrorWindow::shared().clear_all();
  live.eval("main.js_post('err', " + jsQuoted(nlohmann::json("TypeError: svgCanvas.layer is undefined").dump()) + ")");
  ASSERT_TRUE(waitFor([&] { return !scriptErrors.empty(); }));
  vxm_set_script_error_sender(nullptr);
  ASSERT_EQ(scriptErrors.size(), 1u);
  EXPECT_EQ(scriptErrors[0].first, "TypeError: svgCanvas.layer is undefined");
  EXPECT_FALSE(scriptErrors[0].second.empty()) << "a name, or \"unknown\"";
  EXPECT_NE(VXMErrorWindow::shared().text().find("TypeError: svgCanvas.layer is undefined"), std::string::npos)
      << VXMErrorWindow::shared().text();
}

TEST(WebEditorController, TheWebViewsChordsAndMenusReachARealController) {
  platform::UserDefaults defaults{""};
  vxm::KDPrefUIObj prefs{defaults};
  auto ctl = VXMDocManager::create(vxm::VXMRenderMaster::skia);
  ctl->setStores(&defaults, &prefs);
  ctl->xdoc = std::make_shared<PageDocument>();
  LivePage live;
  ctl->current_pdf_engine = live.engine;  // the page engine is the active engine
  live.engine->gui_delegatex = ctl;
  live.load(webqt::pageUrl());
  ASSERT_TRUE(waitFor([&] { return live.engine->bridge_ready(); }));
  VXMEditorWebView view;
  view.attach(ctl);

  // While text is edited, the font size and tracking reset go to the engine's page.
  VXMTextEditState::shared().set_is_text_editing(true);
  EXPECT_TRUE(view.handleKeyChord(Qt::Key_Period, Qt::ControlModifier));
  EXPECT_TRUE(view.handleKeyChord(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier));
  VXMTextEditState::shared().set_is_text_editing(false);
  nlohmann::json calls;
  ASSERT_TRUE(waitFor([&] {
    const std::string out = live.eval("main.js_calls()");
    calls = nlohmann::json::parse(nlohmann::json::parse(out.substr(6)).get<std::string>());
    return out.find("js_nudge_text_metric") != std::string::npos;
  }));
  const auto called = [&](const std::string& call) {
    for (const auto& c : calls)
      if (c == call) return true;
    return false;
  };
  EXPECT_TRUE(called("js_nudge_font_size([3])")) << calls.dump();
  EXPECT_TRUE(called(R"(js_nudge_text_metric(["tracking",0,true]))")) << calls.dump();

  // The object commands wait for a selection in the selected-element panel.
  EXPECT_FALSE(view.itemEnabled("reset_pivot"));
  live.eval("main.js_post('msg', " + jsQuoted(R"({"selected_panel": {"nodename": "rect", "has_selection": true}})") +
            ")");
  ASSERT_TRUE(waitFor([&] { return ctl->panelState().svg_info_panel_sui_vm.svg_panel() != nullptr; }));
  EXPECT_TRUE(view.itemEnabled("reset_pivot"));
  EXPECT_TRUE(view.itemEnabled("paste"));

  // Once the controller is gone nothing is enabled.
  std::weak_ptr<VXMDocManager> weak = ctl;
  live.engine->gui_delegatex.reset();
  ctl->current_pdf_engine.reset();
  ctl.reset();
  webqt::settle(50);
  ASSERT_TRUE(weak.expired());
  EXPECT_FALSE(view.itemEnabled("paste"));
  EXPECT_FALSE(view.handleKeyChord(Qt::Key_Comma, Qt::ControlModifier)) << "not editing: the page's";
}

}  // namespace
