// Guides from the rulers and the Guide dialog (units, origin, the request
// forms, one floating dialog at a time, values that are not numbers), Find
// on a drawing and on a PDF engine, revealing hits, the ruler origin, and
// opening a linked image's original.
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "app/controller/links_original.h"
#include "app/controller/palette_manager.h"
#include "app/controller/palette_models.h"
#include "app/pdfui/pdf_find_bar.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/guide_dialog.h"
#include "app/dialogs/image_trace_view.h"
#include "controller_test_util.h"
#include "engines/engine_test_util.h"
#include "engines/core/reporting.h"
#include "engines/native/skia_engine.h"
#include "gfx/codec.h"
#include "models/vector/skia_model.h"
#include "app/window/ruler_container.h"

namespace ctltest {
namespace {

namespace fs = std::filesystem;
using enginetest::RecordingModel;

// Puts a recording model inside a real engine, so a test can read which commands a dialog led to.
// The engine owns the model; the raw pointer stays valid because the fixture holds the engine for
// as long as it lives.
struct GuideFixture : Fixture {
  PalettesScope scope;
  RecordingModel* model = nullptr;
  std::shared_ptr<VXMSkiaEngine> engine;
  GuideFixture() {
    auto m = std::make_unique<RecordingModel>();
    // The pointer has to be taken before the move below, which leaves m empty.
    model = m.get();
    engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);
    ctl->setCurrentSkiaEngine(engine);
  }
  ~GuideFixture() {
    // Some tests end with a dialog still open. It is closed here, while the controller and the
    // members are still there to handle the closing.
    if (ctl->canvasState().aux_dialog) ctl->canvasState().aux_dialog->close();
  }
  void units(const std::string& u) {
    // Changes a copy and writes it back whole, so the other settings keep their values.
    vxm::KDSettings s = prefs.settings();
    s.units = u;
    prefs.setSettings(s);
  }
  VXMGuideDialog* dialog() const {
    // Null means no guide dialog: either nothing is open, the window is gone, or, from the search
    // below, the open window holds another view such as Convert to Vector.
    if (!ctl->canvasState().aux_dialog || !ctl->canvasState().aux_dialog->window) return nullptr;
    return ctl->canvasState().aux_dialog->window->findChild<VXMGuideDialog*>();
  }
  // Types the text into the open dialog and presses OK.
  void typeAndOK(const std::string& text) {
    VXMGuideDialog* d = dialog();
    // A failed ASSERT leaves only this helper. The calling test goes on, and its own check of the
    // command then fails as well.
    ASSERT_TRUE(d);
    d->field()->setText(QString::fromStdString(text));
    // The click is handled at once, but the command reaches the model on a later turn, so drain
    // must follow before the commands are read.
    d->findChild<QPushButton*>("ok")->click();
    drain();
  }
};

// The guide move the model was asked for, or "".
std::string guideCommand(const RecordingModel& m) {
  // Takes the first command that begins with either name and skips the rest of the log. A test
  // that moves two guides in one fixture would see only the first move.
  for (const std::string& c : m.commands())
    if (c.rfind("masterMoveGuideId", 0) == 0 || c.rfind("masterCreateGuide", 0) == 0) return c;
  return "";
}

// The field shows the distance from the origin in the chosen unit, and OK reverses that. With the
// origin's x at 100, a guide at 300 pt shows (300 - 100) × 25.4 / 72 = 70.56 mm. Typing 10 gives
// 10 × 72 / 25.4 + 100 = 128.35 pt.
TEST(GuideDialog, AnExistingGuideInMillimetresAgainstTheActiveDocumentsOrigin) {
  GuideFixture f;
  f.units("mm");
  // The palettes' active document answers the ruler origin.
  Fixture active;
  // The second document needs a page before its origin can be set. Its origin differs from that of
  // the document the dialog belongs to, so the results show which of the two was used.
  ASSERT_TRUE(active.ctl->current_skia_engine()->bootMaster(VXMDocManager::legacySVGTemplate(600, 600)));
  ASSERT_TRUE(active.ctl->current_skia_engine()->skia_model()->masterSetRulerOrigin(100, 40));
  VXMPaletteManager::shared().setActiveDoc(active.ctl);
  f.ctl->openGuideDialog("guide:v:g7", 300, 0);
  ASSERT_TRUE(f.dialog());
  EXPECT_EQ(f.dialog()->model().axisLabel, "X");
  EXPECT_NEAR(f.dialog()->model().displayValue, 70.55555555555554, 1e-12);
  EXPECT_EQ(f.ctl->canvasState().aux_dialog->window->windowTitle(), "Guide");
  f.typeAndOK("10");
  EXPECT_EQ(guideCommand(*f.model), R"(masterMoveGuideId ["g7",128.3464566929134])");
  EXPECT_FALSE(f.ctl->canvasState().aux_dialog) << "OK closes the dialog";
  // A horizontal guide takes the origin's y.
  f.ctl->openGuideDialog("guide:h:g8", 140, 0);
  // With the origin's y at 40, the guide at 140 pt lies 100 pt away, about 35.28 mm.
  EXPECT_NEAR(f.dialog()->model().displayValue, 100 / (72 / 25.4), 1e-12);
}

TEST(GuideDialog, RequestFormsUnitsAndTheActiveDocumentsOrigin) {
  // The coordinate is in points and no origin is set, so the displayed value is a plain
  // conversion: 283.46 pt is 10 cm, 36 pt is half an inch, and a pixel counts as one point. The
  // last two requests open nothing, one for lack of an id and the other because it names no guide.
  struct Case {
    const char* request;
    const char* units;
    double coord;
    bool shown;
    const char* label;
    double displayed;
  } cases[] = {
      {"guide:v:g7", "pt", 300, true, "X", 300},
      {"guide:h:a:b", "pt", 120, true, "Y", 120},
      {"guide:new-v", "cm", 283.46456692913385, true, "X", 10},
      {"guide:new-h", "in", 36, true, "Y", 0.5},
      {"guide:v:g1", "px", 50, true, "X", 50},
      {"guide:v", "pt", 10, false, "", 0},
      {"star", "pt", 10, false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // Each case needs its own fixture, since a dialog left open by the case before would come
    // forward instead of a new one opening.
    GuideFixture f;
    f.units(c.units);
    f.ctl->openGuideDialog(c.request, c.coord, 0);
    ASSERT_EQ(f.dialog() != nullptr, c.shown);
    // A request that was refused has no dialog to read, so the checks below would go through a
    // null pointer.
    if (!c.shown) continue;
    EXPECT_EQ(f.dialog()->model().axisLabel, c.label);
    EXPECT_NEAR(f.dialog()->model().displayValue, c.displayed, 1e-12);
  }
  // The id after the second colon keeps its colons; OK moves that guide.
  GuideFixture f;
  f.ctl->openGuideDialog("guide:h:a:b", 120, 0);
  f.typeAndOK("40");
  EXPECT_EQ(guideCommand(*f.model), R"(masterMoveGuideId ["a:b",40.0])");
}

TEST(GuideDialog, ANewGuideLandsAtTheTypedValuePlusTheOrigin) {
  GuideFixture f;
  f.units("pt");
  // The 90 is where the dialog starts; the typed 12 replaces it. There is no guide id yet, so the
  // command creates a guide and names its axis instead of moving one.
  f.ctl->openGuideDialog("guide:new-v", 90, 0);
  f.typeAndOK("12");
  EXPECT_EQ(guideCommand(*f.model), R"(masterCreateGuide ["v",12.0])");
}

TEST(GuideDialog, OneFloatingDialogAtATime) {
  GuideFixture f;
  f.ctl->showConvertToVectorDialog();
  ASSERT_TRUE(f.ctl->canvasState().aux_dialog);
  // Kept to compare window identity: an equal title could also belong to a second window.
  QWidget* first = f.ctl->canvasState().aux_dialog->window;
  EXPECT_EQ(first->windowTitle(), "Convert to Vector");
  f.ctl->openGuideDialog("guide:v:g7", 300, 0);
  EXPECT_EQ(f.ctl->canvasState().aux_dialog->window, first) << "the open dialog comes forward, no guide dialog";
  EXPECT_FALSE(f.dialog());
  f.ctl->showConvertToVectorDialog();
  EXPECT_EQ(f.ctl->canvasState().aux_dialog->window, first);
  // Closed with its own close button, the next request opens a new window.
  first->close();
  // Closing the window itself must empty the controller's slot too. If the slot stayed filled, the
  // next request would bring forward a window that is already closed.
  EXPECT_FALSE(f.ctl->canvasState().aux_dialog);
  EXPECT_TRUE(VXMFloatingDialog::openDialogs().empty());
  f.ctl->openGuideDialog("guide:v:g7", 300, 0);
  ASSERT_TRUE(f.dialog());
}

TEST(GuideDialog, AValueThatIsNotANumberClosesWithoutACommand) {
  GuideFixture f;
  f.units("cm");
  f.ctl->openGuideDialog("guide:v:g7", 300, 0);
  // 1e308 cm is beyond any number of points.
  f.typeAndOK("1e308");
  EXPECT_EQ(guideCommand(*f.model), "");
  EXPECT_FALSE(f.ctl->canvasState().aux_dialog);
}

TEST(GuideDialog, GuidesWithoutTheNativeEngineGoToTheDeadWebRoad) {
  PalettesScope scope;
  Fixture f(vxm::VXMRenderMaster::webview);
  f.ctl->createGuideFromRuler("v", 250.5);
  f.ctl->moveGuideFromDialog("g'1", 10, 0);
  drain();
  EXPECT_TRUE(vxm_dead_path_reported("rawjs:main.js_add_guide"));
  EXPECT_TRUE(vxm_dead_path_reported("rawjs:main.js_set_guide_position"));
  // Neither guide call may bring a native engine into being in a document that is drawn by the web
  // view.
  EXPECT_FALSE(f.ctl->skiaEngineMade());
}

// The engine is a stub that stores the options and completes at once, so the test sees when the
// request arrives and with which values, without tracing an image.
TEST(ConvertToVector, TraceSendsTheTenValuesAfterTheDialogClosed) {
  class TracingEngine : public RecordingEngine {
   public:
    std::vector<VXMTraceOptions> traces;
    void js_trace_selected_image_a(const VXMTraceOptions& o, VXMDone done) override {
      traces.push_back(o);
      vxm_complete(done);
    }
  };
  GuideFixture f;
  auto engine = std::make_shared<TracingEngine>();
  // The fixture's native engine stays in place, yet the trace request goes to this one.
  f.ctl->current_pdf_engine = engine;
  f.ctl->showConvertToVectorDialog();
  auto* view = f.ctl->canvasState().aux_dialog->window->findChild<VXMImageTraceView*>();
  ASSERT_TRUE(view);
  view->findChild<QPushButton*>("trace")->click();
  // The order is part of the contract: the dialog closes inside the click, and the engine is
  // called only on a later turn.
  EXPECT_FALSE(f.ctl->canvasState().aux_dialog) << "closed at once";
  EXPECT_TRUE(engine->traces.empty()) << "the trace waits for a later turn";
  drain();
  ASSERT_EQ(engine->traces.size(), 1u);
  // No control was touched before the click, so these are the values the dialog starts with.
  EXPECT_EQ(engine->traces[0], (VXMTraceOptions{"color", 16, 8, 0, 1.0, 1.0, "hq", 6, 4, 60}));
}

// ---- find -----------------------------------------------------------------------------------

class SearchingEngine : public RecordingEngine {
 public:
  // This answer alone makes the document searchable for Find: the test sets no PDF model, and the
  // bar still opens.
  bool supportsTool(vxm_tool tool) const override { return tool == vxm_tool::tool_pdf_object; }
};

TEST(Find, ADrawingHasNoTextToSearchAPdfEngineOpensAndFocusesTheBar) {
  GuideFixture drawing;
  drawing.ctl->x_find_text();
  EXPECT_EQ(drawing.vc->errors, std::vector<std::string>{"This document has no text to search."});
  // Find Next must not be a way around the refusal, so the bar has to stay hidden after it as
  // well.
  drawing.ctl->x_find_next();
  EXPECT_FALSE(drawing.ctl->find_vm().visible);

  Fixture f;
  f.ctl->current_pdf_engine = std::make_shared<SearchingEngine>();
  VXMPdfFindVM& find = f.ctl->find_vm();
  f.ctl->x_find_text();
  EXPECT_TRUE(find.visible);
  // A counter rather than a flag, so that a second request is noticeable while the bar is already
  // open.
  EXPECT_EQ(find.focus_seq, 1);
  f.ctl->x_find_text();
  EXPECT_EQ(find.focus_seq, 2) << "a second Find focuses the field again";
  f.ctl->x_find_close();
  EXPECT_FALSE(find.visible);
}

TEST(Find, RevealingAHitMovesTheViewOnlyWhenItIsNotWellInside) {
  Fixture f;
  VXMUndoGatedCanvasView canvas;
  canvas.setSceneMode(true);
  canvas.resize(400, 300);
  ASSERT_TRUE(canvas.loadSVGString(R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300"/>)"));
  canvas.fitPage();
  f.ctl->main_skia_view = &canvas;
  const std::optional<VXMDocManager::NavigatorGeometry> nav = f.ctl->navigatorGeometry();
  ASSERT_TRUE(nav);
  const gfx::Rect v = nav->visible;
  // The margin is 24 points on screen, turned into document units because the hits are given in
  // those. At 2 points a unit it would be 12 units.
  const double margin = 24 / nav->pointsPerUnit;
  // Reveals one hit and tells whether the camera's pan changed. The answer is taken before the
  // page is fitted again, and that fit gives each case the same starting view.
  auto moved = [&](const gfx::Rect& hit) {
    const gfx::Point before = {canvas.camera().pan.x, canvas.camera().pan.y};
    f.ctl->revealRects({hit});
    const bool m = canvas.camera().pan.x != before.x || canvas.camera().pan.y != before.y;
    canvas.fitPage();
    return m;
  };
  const gfx::Point c = v.center();
  EXPECT_FALSE(moved(gfx::Rect::XYWH(c.x - 5, c.y - 5, 10, 10))) << "well inside";
  // The limit is inclusive: a hit whose left and top edges lie exactly 24 points inside the view
  // counts as well inside.
  EXPECT_FALSE(moved(gfx::Rect::LTRB(v.left + margin, v.top + margin, v.left + margin + 5, v.top + margin + 5)))
      << "exactly at the margin";
  // Only the left edge breaks the rule here, 12 points from the view's side; the top still keeps
  // the full margin.
  EXPECT_TRUE(moved(gfx::Rect::LTRB(v.left + margin / 2, v.top + margin, v.left + margin, v.top + margin + 5)))
      << "inside the margin band";
  EXPECT_TRUE(moved(gfx::Rect::XYWH(v.right + 100, c.y, 10, 10))) << "outside";
  EXPECT_FALSE(moved(gfx::Rect::XYWH(0, 0, 0, 0))) << "an empty hit";
}

// ---- ruler origin ---------------------------------------------------------------------------

// The engine's commit sync steps so far (its debug log's "commit" lines).
size_t commitSyncs() {
  // The log may already hold lines from earlier work, so callers compare two counts instead of
  // relying on a total.
  size_t n = 0;
  for (const VXMDebugLogLine& line : vxm_debug_log_lines())
    if (line.tag == "commit") ++n;
  return n;
}

TEST(RulerOrigin, AnAcceptedOriginSyncsARefusedOneOnlyRereads) {
  Fixture f;
  std::shared_ptr<VXMSkiaEngine> engine = f.ctl->current_skia_engine();
  ASSERT_TRUE(engine->bootMaster(VXMDocManager::legacySVGTemplate(200, 200)));
  auto* canvas = new VXMUndoGatedCanvasView;
  VXMGPURulerContainerView container(canvas);  // owns the canvas
  // The controller reaches the rulers through the window's container, so this has to be set before
  // an origin is reported.
  f.vc->container = &container;
  f.ctl->installCanvasChromeCallbacks(canvas);
  const size_t before = commitSyncs();
  // Plays the ruler drag's end: the callback hands the point to the controller, and both the
  // document's origin and the one shown by the rulers follow within the call. Only the commit sync
  // waits for drain.
  container.onRulerOriginSet()(30, 40);
  EXPECT_EQ(container.rulerOrigin, (gfx::Point{30, 40}));
  EXPECT_EQ(f.ctl->rulerOrigin(), (gfx::Point{30, 40}));
  drain();
  EXPECT_EQ(commitSyncs(), before + 1) << "the commit sync ran";
  // A coordinate that is not a number is refused. The rulers go back to the document's last good
  // origin, and the count of commit syncs stays where it was.
  container.onRulerOriginSet()(std::nan(""), 0);
  drain();
  EXPECT_EQ(container.rulerOrigin, (gfx::Point{30, 40}));
  EXPECT_EQ(commitSyncs(), before + 1) << "a refused origin records nothing";
}

// ---- the original of a linked image -------------------------------------------------------------

struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vxm-links-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(path); }
  fs::path write(const std::string& name, const std::string& bytes, bool executable = false) const {
    const fs::path p = path / name;
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before its mode is changed or its path returned.
    std::ofstream(p, std::ios::binary) << bytes;
    if (executable) ::chmod(p.c_str(), 0755);
    return p;
  }
};

std::string pngBytes() {
  uint32_t px[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  std::vector<uint8_t> out;
  // The last number is the length of a row in bytes: two pixels of four bytes each.
  EXPECT_TRUE(gfx::encodePNG(gfx::PixmapView{px, 2, 2, 8}, &out));
  return {out.begin(), out.end()};
}

TEST(LinkedOriginal, OnlyAnImageBesideTheDocumentIsOpened) {
  Folder dir;
  const std::string png = pngBytes();
  dir.write("pic.png", png);
  dir.write("run.sh", "#!/bin/sh\necho hi\n", true);
  dir.write("app.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
  // A valid image with its executable bit set, and below it a folder with an image's name: neither
  // the ending nor the content is enough for a file to be opened.
  dir.write("exec.png", png, true);
  fs::create_directory(dir.path / "folder.png");
  struct Case {
    std::string href;
    bool opened;
  } cases[] = {
      {"pic.png", true},
      {"file://" + (dir.path / "pic.png").string(), true},
      {"app.desktop", false},
      {"run.sh", false},
      {"exec.png", false},
      {"folder.png", false},
      {"missing.png", false},
      {"https://example.com/pic.png", false},
  };
  std::vector<std::string> opened;
  // The opener is shared by the whole program. It is replaced so that no viewer starts, and put
  // back at the end because the replacement refers to a local list.
  auto saved = vxmLinkedOriginalOpener();
  vxmLinkedOriginalOpener() = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    Fixture f;
    // Relative references are resolved against the document's folder, so the drawing needs a path
    // even though no such file is written.
    f.doc->path = (dir.path / "drawing.svg").string();
    opened.clear();
    f.ctl->handleEditorAction("editoriginal:" + c.href);
    // Each reference ends in exactly one of two ways: one opened file and no error, or no opened
    // file and one error.
    EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
    EXPECT_EQ(f.vc->errors.size(), c.opened ? 0u : 1u);
    // The size is checked again because EXPECT does not stop the test, and reading the first entry
    // of an empty list would be undefined.
    if (!c.opened && !f.vc->errors.empty()) {
      EXPECT_EQ(f.vc->errors[0].rfind("The original file could not be found:", 0), 0u) << f.vc->errors[0];
    }
  }
  // A relative reference of an unsaved document resolves nowhere.
  Fixture unsaved;
  opened.clear();
  unsaved.ctl->handleEditorAction("editoriginal:pic.png");
  EXPECT_TRUE(opened.empty());
  vxmLinkedOriginalOpener() = saved;
}

TEST(LinkedImages, DescriptionsArePointsAtAThirdOfAPixelAndDataURIs) {
  Folder dir;
  const fs::path png = dir.write("pic.png", pngBytes());
  const std::optional<VXMDocManager::ImageDescription> d = VXMDocManager::imageDescriptionForFile(png.string());
  ASSERT_TRUE(d);
  // The test image is 2 pixels wide and each pixel counts 0.32 points, so the width is 2 × 0.32 =
  // 0.64.
  EXPECT_DOUBLE_EQ(d->width, 0.64);
  EXPECT_EQ(d->dataURI.rfind("data:image/png;base64,", 0), 0u);
  // Bytes that cannot be decoded give no description at all, rather than one without a size.
  EXPECT_FALSE(VXMDocManager::imageDescriptionForFile(dir.write("x.heic", "not an image").string()));
}

}  // namespace
}  // namespace ctltest

namespace ctltest {
namespace {

TEST(LinkedImages, PlacingAsksForOneImageWithThePalettesHiddenAndLinksIt) {
  class PlacingEngine : public RecordingEngine {
   public:
    std::vector<VXMPlacedImage> placed;
    // Counts the other placement call, so a linked image sent down the embedded road is noticed
    // instead of merely missing from the list.
    int embedded = 0;
    // Place Linked keeps the link: the linked placement, never the embedded one.
    void js_place_image_element_a(const VXMPlacedImage& image, VXMDone done) override {
      placed.push_back(image);
      vxm_complete(done);
    }
    void js_place_image_a(const VXMPlacedImage&, VXMDone done) override {
      ++embedded;
      vxm_complete(done);
    }
  };
  PalettesScope scope;
  Folder dir;
  const fs::path png = dir.write("pic.png", pngBytes());
  const fs::path heic = dir.write("photo.heic", "ftypheic but not decodable here");
  std::vector<std::string> asked;
  std::optional<std::string> answer = png.string();
  auto saved = VXMDocManager::imageFileChooser();
  // Stands in for the file dialog. It reads the answer by reference, so the test steers later
  // calls by changing that variable. The pattern checks run at each call: SVG must not be offered,
  // HEIC exactly once.
  VXMDocManager::imageFileChooser() = [&](const std::string& message, const std::vector<std::string>& patterns,
                                          QWidget*) {
    asked.push_back(message);
    EXPECT_EQ(std::count(patterns.begin(), patterns.end(), "*.svg"), 0);
    EXPECT_EQ(std::count(patterns.begin(), patterns.end(), "*.heic"), 1);
    return answer;
  };
  Fixture f;
  auto engine = std::make_shared<PlacingEngine>();
  f.ctl->current_pdf_engine = engine;  // the active engine, on a drawing (no PDF model)
  f.ctl->x_place_linked_image();
  drain();
  EXPECT_EQ(asked, std::vector<std::string>{"Choose an image to link (keeps a reference to the file)"});
  // The hiding must be paired: palettes hidden before the dialog and never shown again would stay
  // away for good.
  EXPECT_EQ(scope.palettes->calls, (std::vector<std::string>{"beginOpenHide", "endOpenHide"}));
  ASSERT_EQ(engine->placed.size(), 1u);
  // The link keeps the full path, while the name is only its last part.
  EXPECT_EQ(engine->placed[0].linkHref, png.string());
  EXPECT_EQ(engine->placed[0].linkName, "pic.png");
  EXPECT_EQ(engine->embedded, 0) << "a linked image is not placed embedded";
  // No centre is given, so the request leaves the position open.
  EXPECT_FALSE(engine->placed[0].center);
  EXPECT_EQ(f.ctl->linkedFiles(), std::vector<std::string>{png.string()});
  // HEIC has no decoder here: nothing is placed. Cancelling places nothing.
  answer = heic.string();
  f.ctl->x_place_linked_image();
  answer = std::nullopt;
  f.ctl->x_place_linked_image();
  drain();
  // Still the one placement from before: neither the photo nor the cancelled dialog added another.
  EXPECT_EQ(engine->placed.size(), 1u);
  // The replacement refers to locals of this test, so the saved chooser must be back before they
  // go out of scope.
  VXMDocManager::imageFileChooser() = saved;
}

}  // namespace
}  // namespace ctltest
