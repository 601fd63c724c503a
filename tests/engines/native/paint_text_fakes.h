// Fakes for the colour, gradient, pattern, mesh, stroke and text tests: a
// recording model that also records the text, preview, gradient, pattern,
// mesh and marker operations the landed drawing model does not have yet
// (answering a success unless told otherwise), a road over it with the
// canvas hooks recorded, and one table runner for the four branches.
#pragma once

#include "engines/native/command_fakes.h"

namespace enginetest {

class PaintTextModel : public RecordingModel {
 public:
  bool masterSetTextAttr(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value,
                         bool textOnly) override {
    return cmd<bool>("masterSetTextAttr", json::array({nids, opt(attr), opt(value), textOnly}), true);
  }
  bool masterSetTextAttrNum(const VXMStrings& nids, const VXMOptString& attr, double number, bool textOnly) override {
    return cmd<bool>("masterSetTextAttrNum", json::array({nids, opt(attr), number, textOnly}), true);
  }
  bool masterSetTextChar(const VXMStrings& nids, const json& opts) override {
    return cmd<bool>("masterSetTextChar", json::array({nids, opts}), true);
  }
  bool masterSetTextPara(const VXMStrings& nids, const json& opts) override {
    return cmd<bool>("masterSetTextPara", json::array({nids, opts}), true);
  }
  bool masterSetTextParaAlign(const VXMStrings& nids, const VXMOptString& code) override {
    return cmd<bool>("masterSetTextParaAlign", json::array({nids, opt(code)}), true);
  }
  bool masterSetTextCase(const VXMStrings& nids, const VXMOptString& mode) override {
    return cmd<bool>("masterSetTextCase", json::array({nids, opt(mode)}), true);
  }
  double masterFirstTextFontSize(const VXMStrings& nids) override {
    return cmd<double>("masterFirstTextFontSize", json::array({nids}), 12);
  }
  json masterTextAttrs(const VXMStrings& nids) override {
    return cmd<json>("masterTextAttrs", json::array({nids}), json{{"isText", 1}, {"tracking", 0}, {"leadingComputed", 14}});
  }
  void masterClearTextPreview() override { record("masterClearTextPreview", json::array()); }
  bool masterSetColorPreview(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& value) override {
    return cmd<bool>("masterSetColorPreview", json::array({nids, opt(target), opt(value)}), true);
  }
  void masterClearColorPreview() override { record("masterClearColorPreview", json::array()); }
  bool masterSetGradient(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& kind, double angle,
                         const VXMOptString& spread, const json& stops, const json& params) override {
    return cmd<bool>("masterSetGradient", json::array({nids, opt(target), opt(kind), angle, opt(spread), stops, params}),
                     true);
  }
  bool masterSetGradientPreview(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& kind,
                                double angle, const VXMOptString& spread, const json& stops,
                                const json& params) override {
    return cmd<bool>("masterSetGradientPreview",
                     json::array({nids, opt(target), opt(kind), angle, opt(spread), stops, params}), true);
  }
  int64_t masterCommitGradientPreview(const VXMOptString& target) override {
    return cmd<int64_t>("masterCommitGradientPreview", json::array({opt(target)}), 1);
  }
  void masterClearGradientPreview() override { record("masterClearGradientPreview", json::array()); }
  json masterGetGradient(const VXMStrings& nids, const VXMOptString& target) override {
    return cmd<json>("masterGetGradient", json::array({nids, opt(target)}), json{{"type", "linear"}, {"target", "fill"}});
  }
  bool masterSetPattern(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& tile,
                        const VXMOptString& color, const VXMOptString& background, double size,
                        const VXMOptString& href, double w, double h) override {
    return cmd<bool>("masterSetPattern", json::array({nids, opt(target), opt(tile), opt(color), opt(background), size,
                                                      opt(href), w, h}),
                     true);
  }
  bool masterSetPatternChildren(const std::vector<VXMStrings>& children, const VXMStrings& nids,
                                const VXMOptString& target, double cellW, double cellH,
                                const VXMOptString& transform) override {
    return cmd<bool>("masterSetPatternChildren",
                     json::array({children, nids, opt(target), cellW, cellH, opt(transform)}), true);
  }
  bool masterApplyMesh(const VXMStrings& nids, const VXMOptString& target, int64_t rows, int64_t cols,
                       const json& colors) override {
    return cmd<bool>("masterApplyMesh", json::array({nids, opt(target), rows, cols, colors}), true);
  }
  json masterGetMesh(const VXMStrings& nids, const VXMOptString& target) override {
    return cmd<json>("masterGetMesh", json::array({nids, opt(target)}), json{{"type", "mesh"}, {"rows", 2}});
  }
  bool masterSetMeshCorner(const VXMStrings& nids, const VXMOptString& target, int64_t row, int64_t col,
                           const VXMOptString& css) override {
    return cmd<bool>("masterSetMeshCorner", json::array({nids, opt(target), row, col, opt(css)}), true);
  }
  bool masterSetMarker(const VXMStrings& nids, const VXMOptString& pos, const VXMOptString& type,
                       double scale) override {
    return cmd<bool>("masterSetMarker", json::array({nids, opt(pos), opt(type), scale}), true);
  }
  bool masterSetMarkerScale(const VXMStrings& nids, double percent) override {
    return cmd<bool>("masterSetMarkerScale", json::array({nids, percent}), true);
  }
  bool masterSetNonScalingStroke(const VXMStrings& nids, bool on) override {
    return cmd<bool>("masterSetNonScalingStroke", json::array({nids, on}), true);
  }
};

// An engine on the model above, a recording controller and, when asked, a
// recording web engine; the canvas hooks record what reaches them.
struct PaintRoad {
  std::shared_ptr<RecordingWebEngine> web;
  PaintTextModel* model = nullptr;
  std::shared_ptr<RecordingController> controller = std::make_shared<RecordingController>();
  std::shared_ptr<VXMSkiaEngine> engine;
  int repaints = 0;
  std::vector<VXMSkiaEngine::StringMap> canvas_styles;  // what textEditCharStyle received

  explicit PaintRoad(bool withWeb = false) {
    if (withWeb) web = std::make_shared<RecordingWebEngine>();
    auto m = std::make_unique<PaintTextModel>();
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), web);
    engine->gui_delegatex_store = controller;
    engine->onTransformPreviewRepaint = [this] { ++repaints; };
  }
  // A canvas text edit that takes (or declines) character styles.
  void canvasEditing(bool takes) {
    engine->textEditCharStyle = [this, takes](const VXMSkiaEngine::StringMap& style) {
      canvas_styles.push_back(style);
      return takes;
    };
  }
  // The canvas edits the text of element `nid` (not selected).
  void editTarget(const std::string& nid) {
    engine->textEditTargetNid = [nid] { return std::optional<std::string>(nid); };
  }
  // The page calls of the web engine ({} without one).
  std::vector<std::string> scripts() const { return web ? web->scripts : std::vector<std::string>(); }
};

// One case of a family table on the selection {"3","4"}: the call, the
// model command it sends, the model's answer name (for NO) and its web twin
// ("" when the command has none).
struct SelectionCase {
  std::string name;
  std::function<void(VXMSkiaEngine&, VXMDone)> call;
  std::vector<std::string> sent;  // model commands, in order
  std::string no;                 // the command whose NO is scripted; the first sent one when empty
  std::string twin;               // the web call after a refusal
};

// Runs one case on every branch, with and without a web engine: no drawing
// and an empty selection reach no model command; YES runs one sync step
// (and brings a web engine up to date); NO runs none; the web twin follows
// every branch but YES, and only with a web engine.
inline void run_selection_case(const SelectionCase& c) {
  for (bool withWeb : {false, true}) {
    for (Branch branch : kBranches) {
      SCOPED_TRACE(c.name + ", " + branch_name(branch) + (withWeb ? ", web engine" : ""));
      PaintRoad road(withWeb);
      road.model->master = branch != Branch::NoDrawing;
      road.model->selection = branch == Branch::EmptySelection ? VXMStrings() : VXMStrings{"3", "4"};
      const std::string no = c.no.empty() ? c.sent.at(0).substr(0, c.sent.at(0).find(' ')) : c.no;
      if (branch == Branch::No) road.model->answers[no] = false;
      EXPECT_TRUE(completed([&](VXMDone d) { c.call(*road.engine, d); }));

      const bool reaches = branch == Branch::Yes || branch == Branch::No;
      EXPECT_EQ(road.model->commands(), reaches ? c.sent : std::vector<std::string>{});
      EXPECT_EQ(road.controller->sync_steps(), branch == Branch::Yes ? 1 : 0);
      std::vector<std::string> web;
      if (withWeb && branch != Branch::Yes && !c.twin.empty()) web = {c.twin};
      EXPECT_EQ(road.scripts(), web);
      if (withWeb && branch == Branch::Yes) {
        EXPECT_EQ(road.web->own, (std::vector<std::string>{"loadSVGQuietly", R"(selectNids ["3","4"])"}));
      }
    }
  }
}

}  // namespace enginetest
