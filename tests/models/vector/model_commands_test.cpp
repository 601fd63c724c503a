// The drawing model as the engines call it: operations it lacks answer the
// refusal and change nothing, and the list of those operations is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "models/vector/model_commands.h"

using namespace vxmtest;

TEST(ModelCommands, OperationsTheModelLacksRefuseAndChangeNothing) {
  auto m = loaded(kLayered);
  VXMSkiaModelCommands& commands = *m;
  const std::string r = nid_of(*m, "r");
  const std::string before = *m->serializeMaster();
  EXPECT_FALSE(commands.masterSetTextAttr({r}, std::string("font-size"), std::string("9"), false));
  EXPECT_TRUE(commands.masterCompoundMake({r}).empty());
  EXPECT_EQ(commands.masterPathfinderOperands(), (nlohmann::json{{"total", 0}, {"boolable", 0}, {"expanded", 0}}));
  EXPECT_EQ(*m->serializeMaster(), before);
  EXPECT_EQ(m->undoCursor(), 0);
  // Through the interface the landed commands are the model's own.
  EXPECT_TRUE(commands.masterHideSelection({r}));
  EXPECT_EQ(m->undoLabel(), "Hide");
  EXPECT_TRUE(commands.masterZOrder({r}, std::string("top")));
  EXPECT_EQ(m->undoLabel(), "Move to top");
  // The pencil and the pen's path command the engine's freehand members call.
  ASSERT_TRUE(commands.masterPencilStroke({{0, 0}, {10, 5}, {20, 0}}, std::nullopt, std::nullopt, 1));
  EXPECT_EQ(m->undoLabel(), "Pencil Stroke");
  ASSERT_TRUE(commands.masterCreatePath(std::string("M0 0 L5 5"), std::nullopt, true));
  EXPECT_EQ(m->undoLabel(), "Create path");
  bool make = true, release = true;
  commands.masterClipCaps({r}, &make, &release);
  EXPECT_FALSE(make || release);
  // The swatch and gradient commands the engine's paint members call.
  EXPECT_TRUE(commands.masterSwatchApply({r}, std::string("fill"), std::string("S1"), std::string("#336699")));
  EXPECT_EQ(m->undoLabel(), "Fill Color");
  const nlohmann::json stops = nlohmann::json::array({{{"offset", 0}, {"color", "#ff0000"}},
                                                      {{"offset", 1}, {"color", "#0000ff"}}});
  ASSERT_TRUE(commands.masterSetGradientPreview({r}, std::string("stroke"), std::string("linear"), 90, std::nullopt,
                                                stops, nullptr));
  EXPECT_EQ(commands.masterCommitGradientPreview(std::string("stroke")), 1);
  EXPECT_EQ(m->undoLabel(), "Stroke Gradient");
  EXPECT_EQ(commands.masterGetGradient({r}, std::string("stroke"))["type"], "linear");
}

TEST(ModelCommands, TheRefusedOperationsAreListed) {
  const VXMStrings refused = vxm_model_commands_answering_refusal();
  auto has = [&](const char* name) { return std::find(refused.begin(), refused.end(), name) != refused.end(); };
  // Arrangement, groups and clipping, previews, gradients, swatches,
  // patterns, meshes, markers, strokes, blur, text, symbols, brushes and hatches
  // are the model's own.
  for (const char* name :
       {"masterClearTextPreview", "masterZOrder", "masterReorder", "masterReorderElementId", "masterDistribute",
        "masterSwatchApply", "masterSetBlur", "masterClipMake", "masterClipRelease", "masterClipCaps", "masterGroup",
        "masterUngroup", "masterSetColorPreview", "masterClearColorPreview", "masterSetGradient",
        "masterSetGradientPreview", "masterCommitGradientPreview", "masterClearGradientPreview", "masterGetGradient",
        "masterSetPattern", "masterSetPatternChildren", "masterApplyMesh", "masterGetMesh", "masterSetMeshCorner",
        "masterSetMarker", "masterSetMarkerScale", "masterSetNonScalingStroke", "masterSetTextAttr",
        "masterSetTextAttrNum", "masterSetTextChar", "masterSetTextPara", "masterSetTextParaAlign",
        "masterSetTextCase", "masterFirstTextFontSize", "masterTextAttrs", "masterResetTextTracking",
        "masterSymbolCreate", "masterSymbolDelete", "masterSymbolDuplicate", "masterSymbolRename",
        "masterBreakLinkToSymbol", "masterPlaceLibrarySymbol", "setActiveBrushJSON", "masterDefineBrushJSON",
        "masterDefineHatchJSON", "masterApplyBrushToSelection", "masterUpdateBrushOnSelection",
        "masterRemoveBrushFromSelection", "masterApplyHatchToSelection", "masterRemoveHatchFromSelection",
        "masterHatchDefForSelection", "masterSwatchGetLibrary", "masterSwatchSetLibrary", "masterSwatchGetTombs",
        "masterSwatchSetTombs", "masterPathfinderEx", "masterAddAnchorPoints", "masterSubdividePaths",
        "masterRoughen", "masterTrimPath", "masterHatchFill", "masterPatternAlongPath", "masterBlendMake",
        "masterBlendSetSteps", "masterBlendRelease", "masterBlendCaps", "masterExpandAppearance",
        "masterCanExpandAppearance", "masterCropMarksMake", "masterCropMarksRelease", "masterCropMarksCaps",
        "masterFlattenTransparency", "masterCanFlattenTransparency", "masterMeshSeedFill"})
    EXPECT_FALSE(has(name)) << name;
  EXPECT_FALSE(has("masterHideSelection"));
  std::printf("model operations answering the refusal (%zu): %s\n", refused.size(),
              nlohmann::json(refused).dump().c_str());
}

// The document element is the drawing, not one of its objects: a command
// naming it (a file may carry its node id, and a script or an AI client may
// pass it) leaves it where it is, and the saved drawing still opens; the
// objects named beside it are edited as ever.
TEST(ModelCommands, TheDocumentElementIsNoCommandsTarget) {
  using Run = std::function<void(VXMSkiaModel&, const VXMStrings&)>;
  const std::vector<std::pair<const char*, Run>> cases = {
      {"blur", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSetBlur(a, 5); }},
      {"drop shadow", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterDropShadow(a, 2, 2, 1, "#000", 70, false); }},
      {"expand appearance",
       [](VXMSkiaModel& m, const VXMStrings& a) {
         m.masterSetBlur(a, 5);
         m.masterExpandAppearance(a);
       }},
      {"symbol", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterSymbolCreate(a); }},
      {"to top", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterZOrder(a, "top"); }},
      {"down", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterZOrder(a, "down"); }},
      {"group", [](VXMSkiaModel& m, const VXMStrings& a) { m.masterGroup(a, std::nullopt); }},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    // A file written with its node ids gives the root one of its own.
    std::string text = kLayered;
    text.replace(text.find("<svg "), 5, "<svg data-vxm-nid=\"900\" ");
    auto m = loaded(text);
    const std::string root = "900";
    ASSERT_EQ(m->masterNodeIdsForNids({root}).size(), 0u) << "the root names no object";
    const std::string before = m->serializeMasterForSave().value_or("");

    run(*m, {root});
    EXPECT_EQ(m->serializeMasterForSave().value_or(""), before) << "the root alone changes nothing";
    EXPECT_EQ(m->undoCursor(), 0);

    run(*m, {root, nid_of(*m, "r")});
    VXMSkiaModel back;
    EXPECT_TRUE(back.loadMasterSVG(m->serializeMasterForSave().value_or(""))) << "the saved drawing opens";
    expect_undo_all_restores(*m, before);
  }
}
