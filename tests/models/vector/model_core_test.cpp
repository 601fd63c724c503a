// Loading, refusing, saving losslessly, undo state and the scene hand-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "scene/core/reader.h"
#include "scene/core/xml_check.h"
#include "scene/geometry/attr_util.h"

using namespace vxmtest;

TEST(ModelLoad, RefusesTextThatIsNoDrawingAndKeepsThePreviousOne) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    const char* reason;
  };
  const Case cases[] = {
      {"null", std::nullopt, "no text"},
      {"empty", std::string(), "empty file"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not an SVG drawing: no svg root element"},
      {"html", std::string("<!DOCTYPE html><html><body><p>hi</p></body></html>"),
       "not an SVG drawing: no svg root element"},
      {"plain text", std::string("just some words"), "not an SVG drawing: no svg root element"},
      {"root-less", std::string("<g><rect width='1' height='1'/></g>"), "not an SVG drawing: no svg root element"},
      {"unknown encoding", std::string("<?xml version='1.0' encoding='X-Klingon-8'?><svg><text>\xE9</text></svg>"),
       "the encoding “X-Klingon-8” is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXMSkiaModel fresh;
    std::string reason;
    EXPECT_FALSE(fresh.loadMasterSVG(c.text, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(fresh.hasMaster());
    EXPECT_FALSE(fresh.serializeMasterForSave().has_value());

    auto m = loaded(kLayered);
    ASSERT_TRUE(m->masterCreateShape("rect", "", 1, 1, 5, 5).has_value());
    auto before = m->masterScene();
    EXPECT_FALSE(m->loadMasterSVG(c.text));
    EXPECT_EQ(m->masterScene(), before);
    EXPECT_EQ(m->undoLabel(), "Create rect");
    expect_undo_all_restores(*m, kLayered);

    EXPECT_FALSE(m->ingestSVG(c.text, &reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(VXMSkiaModel::drawingRefusal(c.text), c.reason);
  }
}

// The check of a file being opened reads no scene, and refuses exactly what the load refuses.
TEST(ModelLoad, TheOpenCheckRefusesWhatTheLoadRefuses) {
  const char* const texts[] = {
      "<svg xmlns='http://www.w3.org/2000/svg'/>",
      "<?xml version='1.0'?><!-- made by hand --><!DOCTYPE svg><svg><rect width='1' height='1'/></svg>",
      "<title>before</title><svg/>",
      "<g><svg/></g>",
      "<svg><rect width='1' height='1'>",
      "</svg>",
      "<SVG/>",
      "<svg:svg xmlns:svg='http://www.w3.org/2000/svg'/>",
      "text before <svg/> and after",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    VXMSkiaModel m;
    std::string reason;
    const bool loaded = m.loadMasterSVG(std::string(text), &reason);
    EXPECT_EQ(VXMSkiaModel::drawingRefusal(std::string(text)), loaded ? std::string() : reason);
  }
}

// Opening a drawing reads its text into nodes once: the open check and the
// well-formedness check build none, the model's load builds the scene.
TEST(ModelLoad, OpeningADrawingReadsItsTextOnce) {
  const std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><g><rect width='1' height='1'/></g></svg>";
  const uint64_t before = svgscene::parse_svg_count();
  EXPECT_EQ(VXMSkiaModel::drawingRefusal(text), "");
  EXPECT_FALSE(svgscene::first_xml_error(text));
  VXMSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(text));
  EXPECT_EQ(svgscene::parse_svg_count() - before, 1u);
}

// A drawing read ahead on a worker loads as the same drawing as one read by
// the load itself: the same live text (node-id texts included, after the
// numbering the boot does next), the same refusals, the same next step and
// undo, and one read of the text in all.
TEST(ModelReadAhead, LoadsTheDrawingTheLoadWouldReadAndReadsItOnce) {
  const std::string dupes =
      "<svg xmlns='http://www.w3.org/2000/svg'><g id='L'><rect data-vxm-nid='4' width='1' height='1'/>"
      "<rect data-vxm-nid='4' x='2' width='1' height='1'/><defs><linearGradient id='g'/></defs>"
      "<circle r='1' fill='url(#g)'/></g></svg>";
  const std::string styled =
      "<svg xmlns='http://www.w3.org/2000/svg'><style>.a{fill:red}</style><rect class='a' width='3' height='3'/></svg>";
  const std::string texts[] = {kLayered, kLoose, dupes, styled, "<g><rect width='1' height='1'/></g>", "just words"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    for (const bool onWorker : {true, false}) {
      SCOPED_TRACE(onWorker ? "read by the worker" : "read by the load");
      VXMSkiaModel plain;
      std::string plainWhy;
      const bool plainLoaded = plain.loadMasterSVG(text, &plainWhy);
      plain.masterSeedUnmarkedNids();
      const uint64_t parses = svgscene::parse_svg_count();
      VXMDrawingReadAhead ahead(text);
      if (onWorker) ahead.run();
      VXMSkiaModel m;
      std::string why;
      EXPECT_EQ(m.loadMasterSVG(text, &why, &ahead), plainLoaded);
      EXPECT_EQ(why, plainWhy);
      ahead.run();  // claimed already: reads nothing more
      EXPECT_EQ(svgscene::parse_svg_count() - parses, 1u);
      if (!plainLoaded) continue;
      const std::string live = m.serializeMaster().value();
      m.masterSeedUnmarkedNids();
      EXPECT_EQ(m.serializeMaster().value(), live) << "numbered by the read already";
      EXPECT_EQ(live, plain.serializeMaster().value());
      EXPECT_EQ(m.serializeMasterForSave().value(), text);
      EXPECT_EQ(m.layersJSONWithCurrentLayer(std::nullopt), plain.layersJSONWithCurrentLayer(std::nullopt));
      const VXMOptString made = m.masterCreateShape("rect", "", 1, 1, 5, 5);
      ASSERT_TRUE(made.has_value());
      EXPECT_EQ(made, plain.masterCreateShape("rect", "", 1, 1, 5, 5));
      EXPECT_EQ(m.serializeMaster(), plain.serializeMaster());
      expect_undo_all_restores(m, text);
    }
  }
}

// A drawing read ahead for its file brings in the style sheets its folder
// holds (its red rect turned green), still saves as its own text untouched
// and after an undo to the start, and is read with them again by a later
// load of the same model; text of no file brings in none.
TEST(ModelReadAhead, AFileDrawingBringsInTheSheetsOfItsFolder) {
  const std::string folder = std::string(VXM_FIXTURES_DIR) + "/scene/sheets/drawings";
  std::ifstream in(folder + "/pi.svg", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(text.find("fill=\"red\""), std::string::npos);
  VXMDrawingReadAhead ahead(text, folder);
  VXMSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(text, nullptr, &ahead));
  EXPECT_EQ(m.serializeMaster().value().find("fill=\"red\""), std::string::npos);
  EXPECT_EQ(m.serializeMasterForSave().value(), text);
  ASSERT_TRUE(m.masterCreateShape("rect", "", 1, 1, 5, 5).has_value());
  expect_undo_all_restores(m, text);
  ASSERT_TRUE(m.loadMasterSVG(text));
  EXPECT_EQ(m.serializeMaster().value().find("fill=\"red\""), std::string::npos);
  EXPECT_NE(loaded(text)->serializeMaster().value().find("fill=\"red\""), std::string::npos);
}

// A read of another text, or one cancelled before it began, is not used: the
// load reads its own text, and a cancelled read never runs.
TEST(ModelReadAhead, AReadOfAnotherTextOrACancelledOneIsNotUsed) {
  const std::string other = "<svg xmlns='http://www.w3.org/2000/svg'><circle r='4'/></svg>";
  struct Case {
    const char* name;
    std::string readText;
    bool cancelFirst;
  } const cases[] = {{"another text", other, false}, {"cancelled", kLayered, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t parses = svgscene::parse_svg_count();
    VXMDrawingReadAhead ahead(c.readText);
    if (c.cancelFirst) ahead.cancel();
    VXMSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(std::string(kLayered), nullptr, &ahead));
    ahead.run();  // cancelled by the load or before it: never reads
    EXPECT_EQ(svgscene::parse_svg_count() - parses, 1u);
    EXPECT_EQ(m.serializeMasterForSave().value(), kLayered);
    EXPECT_EQ(m.serializeMaster(), loaded(kLayered)->serializeMaster());
  }
}

// A read begun on a worker and dropped untaken, or taken while it runs, ends
// cleanly; the taken one is the whole drawing.
TEST(ModelReadAhead, AReadOnAWorkerIsWaitedForOrDroppedUntaken) {
  std::string text = "<svg xmlns='http://www.w3.org/2000/svg'>";
  for (int i = 0; i < 2000; ++i) text += "<rect x='" + std::to_string(i) + "' width='1' height='1'/>";
  text += "</svg>";
  std::vector<std::weak_ptr<VXMDrawingReadAhead>> dropped;
  for (int i = 0; i < 4; ++i) {
    std::shared_ptr<VXMDrawingReadAhead> gone = VXMDrawingReadAhead::start(text);
    if (i % 2) gone->cancel();
    dropped.push_back(gone);
  }
  std::shared_ptr<VXMDrawingReadAhead> ahead = VXMDrawingReadAhead::start(text);
  VXMSkiaModel m;
  ASSERT_TRUE(m.loadMasterSVG(text, nullptr, ahead.get()));
  EXPECT_EQ(m.masterSelectAllNids(std::nullopt).size(), 2000u);
  dropped.push_back(ahead);
  ahead.reset();
  auto held = [&] { return std::count_if(dropped.begin(), dropped.end(), [](auto& w) { return !w.expired(); }); };
  for (int i = 0; i < 6000 && held() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(held(), 0) << "the workers let go of the reads nobody took";
}

TEST(ModelLoad, FreshDrawingIsCleanWithNothingToUndo) {
  auto m = loaded(kLoose);
  EXPECT_TRUE(m->hasMaster());
  EXPECT_FALSE(m->isDirty());
  EXPECT_FALSE(m->canUndo());
  EXPECT_EQ(m->undoLabel(), "");
  EXPECT_EQ(m->undoCursor(), 0);
  // The loose content was gathered into a layer in memory...
  const std::string live = m->serializeMaster().value();
  EXPECT_NE(live.find(">Layer 1</se:title>"), std::string::npos) << live;
  // ...but the untouched drawing saves as its own bytes.
  EXPECT_EQ(m->serializeMasterForSave().value(), kLoose);
}

// The reader knows neither style sheets nor declared entities: the drawing
// is read with both resolved, and saves its own text until it is edited.
TEST(ModelLoad, StyleSheetsAndDeclaredEntitiesAreResolvedOnLoad) {
  const std::string text =
      "<!DOCTYPE svg [<!ENTITY green \"#00ff00\">]>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">"
      "<style>.red{fill:#ff0000;stroke:blue}</style>"
      "<g id=\"L\"><title>Layer 1</title>"
      "<rect id=\"r\" class=\"red\" x=\"10\" y=\"10\" width=\"5\" height=\"5\"/>"
      "<rect id=\"s\" class=\"red\" style=\"fill:black\" x=\"20\" y=\"10\" width=\"5\" height=\"5\"/>"
      "<circle id=\"c\" fill=\"&green;\" r=\"3\"/></g></svg>";
  auto m = loaded(text);
  ASSERT_TRUE(by_id(*m, "r") && by_id(*m, "s") && by_id(*m, "c"));
  EXPECT_EQ(by_id(*m, "r")->attr("fill"), "#ff0000");
  EXPECT_EQ(by_id(*m, "r")->attr("stroke"), "blue");
  EXPECT_EQ(by_id(*m, "c")->attr("fill"), "#00ff00");
  // A property of the style attribute is never overwritten by the sheet.
  EXPECT_EQ(by_id(*m, "s")->attr("style"), "fill:black");
  EXPECT_FALSE(by_id(*m, "s")->has_attr("fill"));
  EXPECT_EQ(m->serializeMaster().value().find("<style"), std::string::npos);
  EXPECT_EQ(m->serializeMasterForSave().value(), text);

  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "r")}, 5, 0));
  const std::string saved = m->serializeMasterForSave().value();
  EXPECT_NE(saved.find("x=\"15\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("fill=\"#ff0000\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("class="), std::string::npos) << saved;
  // What was saved reads back as the same drawing.
  auto back = loaded(saved);
  ASSERT_TRUE(by_id(*back, "r"));
  EXPECT_EQ(by_id(*back, "r")->attr("fill"), "#ff0000");
  EXPECT_EQ(by_id(*back, "r")->attr("x"), "15");
  expect_undo_all_restores(*m, text);
}

TEST(ModelSave, EditedDrawingKeepsUntouchedBytesAndDropsNodeIds) {
  auto m = loaded(kLayered);
  const std::string r = nid_of(*m, "r");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(m->serializeMasterForSave().value(), kLayered);  // numbering is no edit
  ASSERT_TRUE(m->masterNudgeSelection({r}, 5, 0));
  EXPECT_TRUE(m->isDirty());
  const std::string saved = m->serializeMasterForSave().value();
  EXPECT_EQ(saved.find("data-vxm-nid"), std::string::npos);
  EXPECT_NE(m->serializeMaster().value().find("data-vxm-nid"), std::string::npos);
  // Only the rect's x changed.
  std::string expected = kLayered;
  expected.replace(expected.find("x=\"10\""), 6, "x=\"15\"");
  EXPECT_EQ(saved, expected);
  expect_undo_all_restores(*m, kLayered);
}

TEST(ModelSave, PathDataIsNotRewrittenOnSave) {
  auto m = loaded(kLoose);
  ASSERT_TRUE(m->masterCreateShape("rect", std::nullopt, 1, 1, 2, 2).has_value());
  const std::string saved = m->serializeMasterForSave().value();
  EXPECT_NE(saved.find("d=\"M 10 10 L 20.000001 20 Z\""), std::string::npos);
  EXPECT_NE(saved.find("x=\"10\"  y=\"10\""), std::string::npos);
  EXPECT_NE(saved.find("<!-- loose -->"), std::string::npos);
}

TEST(ModelSave, ResetUndoAfterEditsLeavesTheLoadedState) {
  auto m = loaded(kLayered);
  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "r")}, 1, 1));
  m->resetUndo();
  EXPECT_FALSE(m->isDirty());
  EXPECT_FALSE(m->canUndo());
  EXPECT_NE(m->serializeMasterForSave().value(), kLayered);

  // A reset with nothing applied keeps the loaded text.
  auto n = loaded(kLayered);
  n->resetUndo();
  EXPECT_EQ(n->serializeMasterForSave().value(), kLayered);
}

// At the start of the history the save is the scene as it stands: the
// loaded text only while the scene is still what that text reads as, so a
// check that undoes everything and compares with the file sees what undo
// left, and a history that no longer reaches back to the load loses nothing.
TEST(ModelSave, AtTheStartOfTheHistoryTheSaveIsTheSceneAsItStands) {
  // Undone to the start: the loaded text, byte for byte (also where the
  // load prepared a style sheet and gathered loose content into a layer).
  const std::string styled =
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>.a{fill:red}</style>"
      "<rect id=\"r\" class=\"a\" width=\"5\" height=\"5\"/></svg>";
  for (const std::string& text : {std::string(kLayered), std::string(kLoose), styled}) {
    auto m = loaded(text);
    ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "r").empty() ? m->masterSelectAllNids("")[0] : nid_of(*m, "r")},
                                        5, 0));
    ASSERT_TRUE(m->undo());
    EXPECT_EQ(m->serializeMasterForSave().value(), text);
  }
  // What an undo did not give back shows in the save.
  auto m = loaded(kLayered);
  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "r")}, 5, 0));
  ASSERT_TRUE(m->undo());
  svgscene::Node* r = const_cast<svgscene::Node*>(by_id(*m, "r"));
  ASSERT_NE(r, nullptr);
  r->attrs.push_back(svgscene::make_attr("data-left", "1"));
  EXPECT_NE(m->serializeMasterForSave().value().find("data-left=\"1\""), std::string::npos);
  // A history that dropped its oldest step starts after it: that step stays saved.
  auto d = loaded(kLayered);
  d->masterScene()->history().set_max_depth(1);
  ASSERT_TRUE(d->masterNudgeSelection({nid_of(*d, "r")}, 5, 0));
  ASSERT_TRUE(d->masterNudgeSelection({nid_of(*d, "e")}, 0, 5));
  ASSERT_TRUE(d->undo());
  EXPECT_FALSE(d->canUndo());
  const std::string saved = d->serializeMasterForSave().value();
  EXPECT_NE(saved.find("x=\"15\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("cy=\"50\""), std::string::npos) << saved;
}

TEST(ModelUndo, CleanMarkLostInDiscardedRedoTail) {
  auto m = loaded(kLayered);
  const std::string r = nid_of(*m, "r");
  ASSERT_TRUE(m->masterNudgeSelection({r}, 1, 0));
  m->markClean();
  ASSERT_TRUE(m->undo());
  EXPECT_TRUE(m->isDirty());
  ASSERT_TRUE(m->masterNudgeSelection({r}, 0, 1));
  EXPECT_TRUE(m->isDirty());
  ASSERT_TRUE(m->undo());
  EXPECT_TRUE(m->isDirty());
  EXPECT_FALSE(m->canRedo() && m->redoLabel().empty());
  m->markClean();
  EXPECT_FALSE(m->isDirty());
}

// A change outside the history keeps the drawing dirty whatever the history
// does, until it is marked clean; a forgotten clean state is reached by no
// undo or redo.
TEST(ModelUndo, ChangesOutsideTheHistoryAndAForgottenCleanStateStayDirty) {
  auto m = loaded(kLayered);
  ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "r")}, 1, 0));
  ASSERT_TRUE(m->masterSetColorMode(std::string("cmyk")));
  ASSERT_TRUE(m->undo());
  EXPECT_TRUE(m->isDirty()) << "the colour mode is not in the history";
  m->markClean();
  EXPECT_FALSE(m->isDirty());
  ASSERT_TRUE(m->redo());
  EXPECT_TRUE(m->isDirty());
  m->forgetCleanState();
  ASSERT_TRUE(m->undo());
  EXPECT_TRUE(m->isDirty());
  m->resetUndo();
  EXPECT_FALSE(m->isDirty());
}

TEST(ModelUndo, UndoRedoWithoutDrawingOrHistory) {
  VXMSkiaModel none;
  EXPECT_FALSE(none.undo());
  EXPECT_FALSE(none.redo());
  EXPECT_EQ(none.undoCursor(), 0);
  EXPECT_FALSE(none.isDirty());
  auto m = loaded(kLayered);
  EXPECT_FALSE(m->undo());
  EXPECT_FALSE(m->redo());
  ASSERT_TRUE(m->masterCreateShape("ellipse", "", 10, 20, 30, 40).has_value());
  EXPECT_TRUE(m->undo());
  EXPECT_EQ(m->redoLabel(), "Create ellipse");
  EXPECT_TRUE(m->redo());
  EXPECT_EQ(m->undoLabel(), "Create ellipse");
}

TEST(ModelScene, SharedSceneOutlivesReplacementAndPreviewIsRolledBack) {
  auto m = loaded(kLayered);
  const std::string r = nid_of(*m, "r");
  std::shared_ptr<svgscene::Scene> held = m->masterScene();
  EXPECT_EQ(m->masterSceneOpaquePtr(), held.get());
  ASSERT_TRUE(m->masterMovePreview({r}, 50, 0));
  EXPECT_EQ(by_id(*m, "r")->attr("transform"), "matrix(1,0,0,1,5e+01,0)");

  ASSERT_TRUE(m->loadMasterSVG(kLoose));
  EXPECT_NE(m->masterScene(), held);
  // The old scene lives on for its holder, with the preview rolled back.
  EXPECT_FALSE(held->in_transaction());
  EXPECT_FALSE(find_by_attr(held->root(), "id", "r")->has_attr("transform"));

  m->discardMaster();
  EXPECT_FALSE(m->hasMaster());
  EXPECT_EQ(m->masterScene(), nullptr);
  EXPECT_EQ(m->masterSceneOpaquePtr(), nullptr);
}

TEST(ModelDefaults, SettersKeepOnlyUsableValues) {
  VXMSkiaModel m;
  m.setCurrentShapePaintFill(" \t#123456\n", std::nullopt);
  EXPECT_EQ(m.currentPaintForFamily(std::nullopt)["fill"], "#123456");
  EXPECT_EQ(m.currentPaintForFamily(std::nullopt)["stroke"], "#000");
  m.setCurrentShapePaintFill("  ", "none");
  EXPECT_EQ(m.currentPaintForFamily("shape")["fill"], "#123456");
  EXPECT_EQ(m.currentPaintForFamily("shape")["stroke"], "none");

  EXPECT_FALSE(m.currentShapeStrokeWidth().has_value());
  for (double bad : {-1.0, std::nan("")}) m.setCurrentShapeStrokeWidth(bad);
  EXPECT_FALSE(m.currentShapeStrokeWidth().has_value());
  m.setCurrentShapeStrokeWidth(0);
  EXPECT_EQ(m.currentShapeStrokeWidth(), 0.0);
  m.setCurrentTextFontSize(0);
  EXPECT_FALSE(m.currentTextFontSize().has_value());
  m.setCurrentTextFontFamily("");
  EXPECT_EQ(m.currentTextFontFamily(), "Helvetica");
}

TEST(ModelDocument, IngestedDrawingAnswersItsLayers) {
  VXMSkiaModel m;
  EXPECT_FALSE(m.layersJSONWithCurrentLayer("Layer 1").has_value());
  ASSERT_TRUE(m.ingestSVG(std::string(kLayered)));
  const auto json = m.layersJSONWithCurrentLayer("Layer 1");
  ASSERT_TRUE(json.has_value());
  EXPECT_NE(json->find("\"name\":\"Layer 1\""), std::string::npos);
  EXPECT_NE(json->find("\"current\":true"), std::string::npos);
  EXPECT_EQ(m.roundTripSVG(std::string(kLoose)).value(), kLoose);
  EXPECT_FALSE(m.roundTripSVG(std::nullopt).has_value());
}

// A drawing read from another encoding than UTF-8 saves, once edited, as
// UTF-8 with a declaration that says so: every reader reads the characters
// it held and those an edit brought (here a layer's new name). Untouched,
// it saves as its own bytes.
TEST(ModelSave, ADrawingInAnotherEncodingSavesWhatItsDeclarationSays) {
  const struct {
    const char* declared;
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"encoding=\"windows-1251\"", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"encoding = 'ISO-8859-1'", "caf\xE9", "caf\xC3\xA9"},
      {"encoding=\"windows-1252\"", "\x80", "\xE2\x82\xAC"},
      // Bytes of ASCII are UTF-8's, but a character an edit brings is not ASCII.
      {"encoding=\"US-ASCII\"", "plain", "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declared);
    const std::string text = std::string("<?xml version=\"1.0\" ") + c.declared +
                             "?><svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>"
                             "<rect id=\"r\" width=\"5\" height=\"5\"/><text x=\"1\" y=\"20\">" +
                             c.bytes + "</text></g></svg>";
    auto m = loaded(text);
    EXPECT_EQ(m->serializeMasterForSave().value(), text);
    ASSERT_TRUE(m->masterNudgeSelection({nid_of(*m, "r")}, 5, 0));
    ASSERT_TRUE(m->masterLayerRename("L", "\xC3\x89" "bauche"));
    const std::string saved = m->serializeMasterForSave().value();
    const size_t end = saved.find("?>");
    ASSERT_EQ(saved.rfind("<?xml", 0), 0u) << saved;
    ASSERT_NE(end, std::string::npos);
    std::string declaration = saved.substr(0, end);
    std::transform(declaration.begin(), declaration.end(), declaration.begin(), ::tolower);
    EXPECT_NE(declaration.find("utf-8"), std::string::npos) << saved;
    EXPECT_NE(saved.find(std::string(">") + c.utf8 + "</text>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\xC3\x89" "bauche"), std::string::npos) << saved;
  }
}
