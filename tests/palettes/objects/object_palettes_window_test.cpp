// The object palettes in a real document window: the controller, the
// drawing engine and its model, the palettes shown from the Window menu of a
// real palette manager and driven with QTest (offscreen). Each change must
// reach the saved file as one undo step; on a PDF document the palettes send
// nothing that changes the file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <thread>

#include "app/fields/number_box.h"
#include "app/fields/numeric_field_editing.h"
#include "app/icons/icon_lookup.h"
#include "app/log/debug_log.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/fill_stroke_view.h"
#include "app/toolbox/tools_palette.h"
#include "palettes/colour/colour_picker_panel.h"
#include "palettes/common/palette_root.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/objects/align_model.h"
#include "palettes/objects/align_view.h"
#include "palettes/objects/debug_palette_model.h"
#include "palettes/objects/colors_view.h"
#include "palettes/objects/debug_palette_view.h"
#include "palettes/objects/info_view.h"
#include "palettes/objects/stroke_controls.h"
#include "palettes/objects/stroke_view.h"
#include "palettes/objects/transparency_view.h"
#include "palettes/palettes.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"
#include "object_palettes_test_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
namespace fs = std::filesystem;

// Runs the object palettes against real documents and checks what arrives in the drawing. A test
// selects objects by id, opens a palette from the Window menu, works its controls with simulated
// input, calls settle so that queued work runs, and then reads the attribute from the model's text
// or from the saved file. The undo cursor is compared before and after to count steps. The four
// rectangles differ in position, size, fill and opacity, so that mixed values, alignment and
// distribution have something to show; the numbers expected below come from them.
const char* const kObjectPalettesDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"a\" x=\"10\" y=\"10\" width=\"40\" height=\"30\" fill=\"#d02020\" stroke=\"#000000\" "
    "stroke-width=\"2\" opacity=\"0.4\"/>\n"
    "  <rect id=\"b\" x=\"120\" y=\"80\" width=\"40\" height=\"30\" fill=\"#2040c0\" opacity=\"0.7\"/>\n"
    "  <rect id=\"c\" x=\"200\" y=\"150\" width=\"100\" height=\"50\" fill=\"#20a040\"/>\n"
    "  <rect id=\"d\" x=\"60\" y=\"220\" width=\"30\" height=\"30\" fill=\"#808080\"/>\n"
    "</svg>\n";

// A drawing in its window with a real palette manager as the shared one,
// the window's document active and the object palettes registered.
struct ObjectPalettesWindow {
  // Declared before the manager, so the manager reference is released first and the window goes
  // last.
  OpenWindow w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  explicit ObjectPalettesWindow(const std::string& name = "objects.svg",
                                const std::string& bytes = kObjectPalettesDrawing)
      : w(name, bytes) {
    // Bodies are registered before the manager exists and before a menu choice can ask for one.
    vxm::palettes::registerPaletteBodies();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
    settle();
  }
  // Hides six palettes whichever of them a test opened, while the document they are bound to is
  // still alive.
  ~ObjectPalettesWindow() {
    for (const char* name : {"Colors", "Align", "Info", "Transparency", "Stroke", "Debug"})
      manager->hidePalette(name);
    VXMPaletteManager::setShared(nullptr);
    settle();
  }
  std::shared_ptr<VXMDocManager> ctl() const { return w.doc->doc_gui; }
  // Valid only while the active engine is the drawing engine; callers check w.doc first, since
  // neither this nor ctl tests for null.
  VXMSkiaModel& model() const { return *ctl()->current_skia_engine()->skia_model(); }
  // Turns element ids into the model's own ids one at a time. An unknown id makes at(0) throw, so
  // a misspelt name stops the test and does not quietly select less. An empty list clears the
  // selection.
  void select(std::initializer_list<std::string> ids) {
    std::vector<std::string> nids;
    for (const std::string& id : ids) nids.push_back(model().masterNidsForElementIds({id}).at(0));
    w.canvas()->applySelectionNids(nids);
    settle();
  }
  // Shows the palette from the Window menu and answers its content.
  template <class View>
  View* show(const char* title) {
    w.choose({"Window", title});
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel(title);
    EXPECT_TRUE(panel) << title;
    // A function that returns a value cannot use the ASSERT macros, so a failure is recorded above
    // and null is returned for the caller to assert.
    if (!panel) return nullptr;
    EXPECT_TRUE(manager->isPaletteVisible(title)) << title;
    QWidget* body = panel->body();
    // The content may sit inside the chrome and inside a document root. Each layer is taken off
    // only if it is there, so palettes with and without a document root both work.
    if (auto* chrome = qobject_cast<vxm::palettes::VXMPaletteChromeView*>(body)) body = chrome->body();
    if (auto* root = qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(body)) body = root->content();
    auto* view = dynamic_cast<View*>(body);
    EXPECT_TRUE(view) << title;
    return view;
  }
  // Goes through the save command and reads the file back, so it shows what is on disk and not
  // just what the model holds.
  std::string saved() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
};

// Reads an attribute straight from the serialized text. It finds the id, goes back to the tag's
// opening bracket and on to its closing one, and searches between them. A missing element and a
// missing attribute both give an empty string.
std::string object_palettes_attr(VXMSkiaModel& model, const std::string& id, const std::string& attr) {
  const std::string text = model.serializeMaster().value_or("");
  const size_t element = text.find("id=\"" + id + "\"");
  if (element == std::string::npos) return {};
  const size_t start = text.rfind('<', element), end = text.find('>', element);
  const std::string tag = text.substr(start, end - start);
  // The leading space keeps "width" from matching inside "stroke-width".
  const size_t a = tag.find(" " + attr + "=\"");
  if (a == std::string::npos) return {};
  // Skips the space, the equals sign and the opening quote: for x that is 1 + 3 = 4 characters.
  const size_t from = a + attr.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

// Counts colour pickers shown.
struct PickerCount : QObject {
  int shown = 0;
  PickerCount() {
    vxm::palettes::installColorPicker();
    // A filter on the application sees events for objects anywhere in it, so a picker is counted
    // without knowing who creates it. The destructor removes the filter again.
    qApp->installEventFilter(this);
  }
  ~PickerCount() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && qobject_cast<vxm::palettes::VXMColorPickerPanel*>(o)) ++shown;
    // False lets the event travel on, so counting does not change what happens.
    return false;
  }
};

}  // namespace

TEST(ObjectPalettesWindow, StrokeWeightDashesAndJoinReachTheDrawing) {
  ObjectPalettesWindow t;
  ASSERT_TRUE(t.w.doc);
  // Kept as the text that undo must restore exactly, character for character.
  const std::string original = docwin::drawingText(t.w);
  t.select({"a"});
  auto* stroke = t.show<vxm::palettes::VXMStrokeSettingsView>("Stroke");
  ASSERT_TRUE(stroke);
  EXPECT_EQ(stroke->weightField()->field()->text(), "2");
  EXPECT_EQ(stroke->weightField()->model().unitLabel(), "pt") << "shows 2 pt";

  // The up arrow: 3 points in the file, one step that Undo takes back.
  const int64_t before = t.model().undoCursor();
  QTest::mouseClick(stroke->weightField()->upButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(t.model().undoCursor(), before + 1);
  EXPECT_NE(t.saved().find("stroke-width=\"3\""), std::string::npos);
  EXPECT_EQ(stroke->weightField()->field()->text(), "3") << "the record came back";
  t.w.trigger("undo:");
  EXPECT_EQ(docwin::drawingText(t.w), original);

  // Typed lengths: a quarter inch is 18 points; after Return the field keeps
  // the keyboard with its text selected, so a relative length typed at once
  // replaces it and counts from the new value.
  VXMNumericFieldEditing::install();
  QLineEdit* weight = stroke->weightField()->field();
  // Keyboard focus needs an active window; the focus check below would fail without it.
  weight->window()->activateWindow();
  weight->setFocus();
  settle();
  ASSERT_TRUE(weight->hasFocus());
  EXPECT_EQ(weight->selectedText(), "2") << "entry selects the value";
  // At 72 points to the inch, 0.25in is 18. The typed text replaces the selected "2".
  QTest::keyClicks(weight, "0.25in");
  QTest::keyClick(weight, Qt::Key_Return);
  settle();
  EXPECT_EQ(object_palettes_attr(t.model(), "a", "stroke-width"), "18");
  EXPECT_TRUE(weight->hasFocus());
  EXPECT_EQ(weight->selectedText(), "18") << "ready for the next value";
  QTest::keyClicks(weight, "+2pt");
  QTest::keyClick(weight, Qt::Key_Return);
  settle();
  // Compared as a number, 18 + 2, so the way the file writes it does not matter.
  EXPECT_EQ(std::stod(object_palettes_attr(t.model(), "a", "stroke-width")), 20);
  // Two undos for two committed lengths: each Return made its own step.
  t.w.trigger("undo:");
  t.w.trigger("undo:");
  EXPECT_EQ(docwin::drawingText(t.w), original);

  // "Dashed Line" with every cell empty: 8,4.
  QTest::mouseClick(stroke->dashedBox(), Qt::LeftButton);
  settle();
  EXPECT_EQ(object_palettes_attr(t.model(), "a", "stroke-dasharray"), "8,4");
  EXPECT_TRUE(stroke->dashRow()->isVisible());
  EXPECT_EQ(stroke->dashFields()[0]->text(), "8");

  // A round join: the miter limit goes grey and takes no input.
  EXPECT_TRUE(stroke->miterField()->isEnabled());
  // The toggle is found by object name, so the order of the join buttons does not matter here.
  auto round = std::find_if(stroke->joinToggles().begin(), stroke->joinToggles().end(),
                            [](auto* b) { return b->objectName() == "vxm.stroke.join.round"; });
  ASSERT_NE(round, stroke->joinToggles().end());
  QTest::mouseClick(*round, Qt::LeftButton);
  settle();
  EXPECT_EQ(object_palettes_attr(t.model(), "a", "stroke-linejoin"), "round");
  EXPECT_TRUE((*round)->selected());
  EXPECT_FALSE(stroke->miterField()->isEnabled());
  EXPECT_EQ(stroke->miterLabel()->foregroundRole(), QPalette::PlaceholderText);
}

TEST(ObjectPalettesWindow, AnOpacityDragIsOneStepAndATypedOpacitySetsMixedObjects) {
  ObjectPalettesWindow t;
  ASSERT_TRUE(t.w.doc);
  t.select({"c"});
  auto* transparency = t.show<vxm::palettes::VXMTransparencyView>("Transparency");
  ASSERT_TRUE(transparency);
  QSlider* slider = transparency->opacitySlider();
  // The slider counts tenths of a percent. This rectangle has no opacity attribute, which reads as
  // 100 %, or 1000.
  EXPECT_EQ(slider->value(), 1000);
  EXPECT_EQ(transparency->blendMenu()->currentText(), "Normal");
  EXPECT_FALSE(transparency->knockoutBox()->isEnabled()) << "a rectangle is no group";

  const int64_t before = t.model().undoCursor();
  // The press must land on the handle itself; elsewhere on the groove a slider may page or jump
  // instead of starting a drag.
  const QPoint from = objtest::sliderHandle(slider, 1000);
  objtest::mouse(slider, QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int v : {900, 700, 500, 400})
    objtest::mouse(slider, QEvent::MouseMove, objtest::sliderHandle(slider, v), Qt::LeftButton);
  objtest::mouse(slider, QEvent::MouseButtonRelease, objtest::sliderHandle(slider, 400), Qt::NoButton);
  settle();
  // Read back from the model, because whole pixels cannot hit 400 exactly. The file is then
  // compared with this value and not with 40.
  const double dragged = transparency->model().opacity();
  EXPECT_NEAR(dragged, 40, 1.5) << "the handle's pixels round the value a little";
  // The press, four moves and the release change the value several times but may add one undo step
  // only.
  EXPECT_EQ(t.model().undoCursor(), before + 1) << "the whole drag is one step";
  const std::string opacity = object_palettes_attr(t.model(), "c", "opacity");
  EXPECT_NEAR(std::stod(opacity), dragged / 100, 1e-9) << opacity;

  // Two objects at 40 % and 70 %: "—"; typing 55 gives both 0.55.
  t.select({"a", "b"});
  vxm::fields::VXMNumberBox* box = transparency->opacityBox();
  EXPECT_EQ(box->field()->text(), "\u2014");
  EXPECT_NE(box->toolTip().indexOf("Mixed"), -1);
  box->field()->setFocus();
  // Selects the dash, so the typed digits replace it and are not appended to it.
  box->field()->selectAll();
  QTest::keyClicks(box->field(), "55");
  QTest::keyClick(box->field(), Qt::Key_Return);
  settle();
  EXPECT_EQ(object_palettes_attr(t.model(), "a", "opacity"), "0.55");
  EXPECT_EQ(object_palettes_attr(t.model(), "b", "opacity"), "0.55");
  EXPECT_EQ(box->field()->text(), "55");
}

TEST(ObjectPalettesWindow, AlignLeftGivesEqualXAndOneObjectExplainsTheDisabledButtons) {
  ObjectPalettesWindow t;
  ASSERT_TRUE(t.w.doc);
  // Three rectangles without strokes: their boxes are their geometry.
  t.select({"b", "c", "d"});
  auto* align = t.show<vxm::palettes::VXMAlignPaletteView>("Align");
  ASSERT_TRUE(align);
  // Set explicitly, so the result does not depend on the state the switch starts in.
  align->toPageSwitch()->setChecked(false);
  settle();
  // Stops before the indexing below if the buttons are not there.
  ASSERT_EQ(align->alignButtons().size(), 6u);
  vxm::palettes::VXMPaletteCellButton* left = align->alignButtons()[0];
  EXPECT_TRUE(left->isEnabled());
  EXPECT_FALSE(left->icon().isNull()) << "the button shows its picture";
  EXPECT_TRUE(align->distributeButtons()[0]->isEnabled());
  QTest::mouseClick(left, Qt::LeftButton);
  settle();
  t.saved();
  // Left edges of 120, 200 and 60 all move to the smallest, 60. Rectangle a was not selected and
  // stays at 10, so the path leaves it out.
  EXPECT_EQ(objtest::xpathValues(t.w.file, "//*[local-name()='rect'][@id!='a']/@x"),
            (std::vector<std::string>{"60", "60", "60"}));

  t.select({"b"});
  for (auto* b : align->alignButtons()) {
    EXPECT_FALSE(b->isEnabled());
    // The tooltip is the button's title plus the reason it is disabled, so a user learns what to
    // select.
    EXPECT_EQ(b->toolTip().toStdString(), b->state().title + " \u2014 select at least two objects (turn on To Page for one)");
  }
  EXPECT_EQ(align->distributeButtons()[2]->toolTip(), "Distribute Right Edges \u2014 select at least three objects");
  // To Page on: one object is enough, and the titles name the page.
  align->toPageSwitch()->setChecked(true);
  settle();
  EXPECT_TRUE(left->isEnabled());
  EXPECT_EQ(left->toolTip(), "Align Left to Page");
  QTest::mouseClick(align->alignButtons()[2], Qt::LeftButton);
  settle();
  // The page is 400 wide and the rectangle 40, so its right edge touches the page's at x = 400 -
  // 40 = 360.
  EXPECT_EQ(object_palettes_attr(t.model(), "b", "x"), "360") << "right edge on the page's";
  // Turned off again, so the switch is not left on when the test ends.
  align->toPageSwitch()->setChecked(false);
}

TEST(ObjectPalettesWindow, ColoursAndTheProxyPaintTheSelection) {
  ObjectPalettesWindow t;
  ASSERT_TRUE(t.w.doc);
  t.select({"c"});
  auto* colors = t.show<vxm::palettes::VXMColorsPaletteView>("Colors");
  ASSERT_TRUE(colors);
  // The active segment decides what a swatch paints: with stroke active, the click below must
  // leave the fill alone.
  QTest::mouseClick(colors->segments()->strokeSegment(), Qt::LeftButton);
  EXPECT_EQ(t.ctl()->panelState().svg_info_panel_sui_vm.active_paint(), SVGPanelEnumColorType::stroke);
  QTest::mouseClick(colors->swatch("#ff0000"), Qt::LeftButton);
  settle();
  EXPECT_EQ(object_palettes_attr(t.model(), "c", "stroke"), "#ff0000");

  // The toolbox's proxy shows it; its default button makes two steps, the
  // stroke first.
  vxm::toolbox::VXMToolsPaletteRoot tools(*t.manager);
  tools.show();
  settle();
  vxm::toolbox::VXMFillStrokeView* proxy = tools.fillStroke();
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->strokeWell()->accessibleDescription(), "active");
  const int64_t before = t.model().undoCursor();
  QTest::mouseClick(proxy->defaultButton(), Qt::LeftButton);
  settle();
  // Stroke and fill are recorded separately, so a single undo brings back only the fill. The
  // stroke then stays at the default #000000, not the red set before.
  EXPECT_EQ(t.model().undoCursor(), before + 2);
  EXPECT_EQ(object_palettes_attr(t.model(), "c", "fill"), "#ffffff");
  t.w.trigger("undo:");
  EXPECT_EQ(object_palettes_attr(t.model(), "c", "fill"), "#20a040") << "the fill was the second step";
  EXPECT_EQ(object_palettes_attr(t.model(), "c", "stroke"), "#000000");

  // A double click on the fill well opens the picker once; on a mixed fill not at all.
  PickerCount pickers;
  // Moves the queue's clock by one second, so delayed work due by then has run before the double
  // click.
  platform::MainQueue::shared().advance(1);
  QTest::mouseDClick(proxy->fillWell(), Qt::LeftButton, {}, QPoint(13, 13));
  settle();
  EXPECT_EQ(pickers.shown, 1);
  // Stroke was active until now; the double click on the fill well also makes fill the active
  // paint.
  EXPECT_EQ(t.ctl()->panelState().svg_info_panel_sui_vm.active_paint(), SVGPanelEnumColorType::fill);
  // Closed before the next attempt, so a picker left open cannot blur the count.
  if (t.ctl()->panelState().color_window) t.ctl()->panelState().color_window->close();
  // Fills #d02020 and #20a040 differ, which gives "mixed" and leaves no single colour to start a
  // picker with.
  t.select({"a", "c"});
  EXPECT_EQ(t.ctl()->panelState().svg_info_panel_sui_vm.fillHex(), "mixed");
  EXPECT_EQ(proxy->fillWell()->accessibleDescription(), "active,mixed");
  platform::MainQueue::shared().advance(1);
  QTest::mouseDClick(proxy->fillWell(), Qt::LeftButton, {}, QPoint(13, 13));
  settle();
  // Still the count from the first double click.
  EXPECT_EQ(pickers.shown, 1);
}

TEST(ObjectPalettesWindow, InfoReadsFromTheRulerOriginInTheDisplayUnit) {
  ObjectPalettesWindow t;
  ASSERT_TRUE(t.w.doc);
  t.ctl()->setRulerOrigin(100, 50);
  settle();
  t.select({"b"});
  auto* info = t.show<vxm::palettes::VXMInfoPaletteView>("Info");
  ASSERT_TRUE(info);
  using Rows = std::vector<vxm::palettes::VXMInfoRow>;
  // Position is measured from the ruler origin: 120 - 100 = 20 and 80 - 50 = 30. Width and height
  // do not depend on it.
  EXPECT_EQ(info->shownRows(), (Rows{{"X:", "20 pt"}, {"Y:", "30 pt"}, {"W:", "40 pt"}, {"H:", "30 pt"}}));
  {
    // Switches the display unit for this block only; the scope object ends with it.
    docwin::DisplayUnitScope mm(vxm::KDPrefUIObj::shared(), "mm");
    t.ctl()->setRulerOrigin(0, 0);
    t.select({"c"});
    // 100 pt × 25.4 / 72 = 35.28, shown with one decimal.
    EXPECT_EQ(info->shownRows()[2].value, "35.3 mm");
  }
  t.select({});
  EXPECT_EQ(info->shownRows()[0].value, "\u2014");
}

TEST(ObjectPalettesWindow, ALineFromAWorkerThreadAppearsInTheDebugPalette) {
  ObjectPalettesWindow t;
  ASSERT_TRUE(t.w.doc);
  auto* debug = t.show<vxm::palettes::VXMDebugPaletteView>("Debug");
  ASSERT_TRUE(debug);
  std::thread worker([] { vxmDebugLog("worker", "a line from another thread"); });
  // After the join the line is certainly logged. The settle that follows lets the main thread
  // bring it into the list, which is why the row is read only then.
  worker.join();
  settle();
  QAbstractItemModel* rows = debug->list()->model();
  ASSERT_GT(rows->rowCount(), 0);
  EXPECT_NE(rows->index(rows->rowCount() - 1, 0).data().toString().indexOf("worker a line from another thread"), -1);
  EXPECT_EQ(debug->totalLabel()->text().toULongLong(), VXMDebugLog::shared().lines().size());

  // A full log: each new line still brings the list to its end; the filter
  // shows the error lines alone and counts them.
  debug->list()->resize(340, 200);
  // More lines than the list keeps: of these 600 the first hundred or more drop out and 500 rows
  // remain.
  for (int i = 0; i < 600; ++i) vxmDebugLog("fill", std::to_string(i));
  settle();
  ASSERT_EQ(rows->rowCount(), 500);
  QScrollBar* bar = debug->list()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  // Scrolled away from the end first, otherwise the next check would pass without any following.
  // The row count stays at 500, so the list cannot rely on its growth to notice a new line.
  bar->setValue(bar->maximum() / 2);
  vxmDebugLog("fill", "the newest");
  settle();
  EXPECT_EQ(bar->value(), bar->maximum()) << "followed at a full log";
  // The expected text is ten characters long, hence right(10).
  EXPECT_EQ(rows->index(499, 0).data().toString().right(10), "the newest");
  vxmDebugLog("ERROR", "one error");
  QTest::mouseClick(debug->filterButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(rows->rowCount(), 1);
  EXPECT_EQ(debug->filterButton()->text(), "1");
  EXPECT_EQ(debug->filterButton()->toolTip(), "Show all lines");
  // A second click takes the filter off, and the lines it hid are back.
  QTest::mouseClick(debug->filterButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(rows->rowCount(), 500);

  QTest::mouseClick(debug->clearButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(rows->rowCount(), 0);
  EXPECT_EQ(debug->totalLabel()->text(), "0");
}

TEST(ObjectPalettesWindow, AnotherDocumentRebindsThePalettesAndAPdfKeepsItsBytes) {
  ObjectPalettesWindow t;
  ASSERT_TRUE(t.w.doc);
  for (const char* name : {"Colors", "Align", "Info", "Transparency", "Stroke"}) t.w.choose({"Window", name});
  // Looks the root up again on each call, so the checks after a document change see what the panel
  // holds then. Null if a layer is missing.
  auto root = [&](const char* name) -> vxm::palettes::VXMDocumentPaletteRoot* {
    vxm::palettes::VXMPalettePanel* panel = t.manager->existingPanel(name);
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    return chrome ? qobject_cast<vxm::palettes::VXMDocumentPaletteRoot*>(chrome->body()) : nullptr;
  };
  for (const char* name : {"Colors", "Align", "Info", "Transparency", "Stroke"}) {
    ASSERT_TRUE(root(name)) << name;
    QAction* item = docwin::menuItem({"Window", name});
    ASSERT_TRUE(item) << name;
    // A menu item's check mark is brought up to date by validation, so it is validated before it
    // is read.
    VXMResponderChain::validate(item);
    EXPECT_TRUE(item->isChecked()) << name << " carries its check mark";
    // Compares addresses: the palette must work on this document's own model, not on one with
    // equal values.
    EXPECT_EQ(root(name)->boundModel(), &t.ctl()->panelState().svg_info_panel_sui_vm) << name;
  }

  const std::string pdf = docwin::one_page_pdf();
  // Declared after the first window, so it closes before the first one and its palettes do.
  OpenWindow second("page.pdf", pdf);
  ASSERT_TRUE(second.doc);
  t.manager->setActiveDoc(second.doc->doc_gui);
  settle();
  for (const char* name : {"Colors", "Align", "Info", "Transparency", "Stroke"}) {
    EXPECT_EQ(root(name)->boundModel(), &second.doc->doc_gui->panelState().svg_info_panel_sui_vm) << name;
    EXPECT_TRUE(root(name)->content()->isEnabled()) << name;
  }
  // On the PDF the requests go to its engine, which changes nothing.
  auto* colors = dynamic_cast<vxm::palettes::VXMColorsPaletteView*>(root("Colors")->content());
  ASSERT_TRUE(colors);
  QTest::mouseClick(colors->swatch("#ff0000"), Qt::LeftButton);
  auto* transparency = dynamic_cast<vxm::palettes::VXMTransparencyView*>(root("Transparency")->content());
  ASSERT_TRUE(transparency);
  transparency->blendMenu()->setCurrentIndex(1);
  // Setting a combo box's index in code does not emit activated, which Qt reserves for the user's
  // choice, so the signal is sent by hand.
  Q_EMIT transparency->blendMenu()->activated(1);
  auto* stroke = dynamic_cast<vxm::palettes::VXMStrokeSettingsView*>(root("Stroke")->content());
  ASSERT_TRUE(stroke);
  QTest::mouseClick(stroke->weightField()->upButton(), Qt::LeftButton);
  settle();
  if (QAction* save = docwin::menu().item("saveDocument:")) {
    // Validation refreshes the enabled state. Saving is tried only if the item is enabled; either
    // way the bytes on disk must equal the original.
    VXMResponderChain::validate(save);
    if (save->isEnabled()) second.trigger("saveDocument:");
  }
  EXPECT_EQ(docwin::slurp(second.file), pdf);

  // No document: every palette on the idle model, disabled.
  t.manager->setActiveDoc(nullptr);
  settle();
  for (const char* name : {"Colors", "Align", "Info", "Transparency", "Stroke"})
    EXPECT_FALSE(root(name)->content()->isEnabled()) << name;
  // Returns to the first document before the second one is destroyed at the end of the test, so
  // the palettes are not left bound to a closing window.
  t.manager->setActiveDoc(t.ctl());
  settle();
}

TEST(ObjectPalettesWindow, EveryPictureThePalettesAskForIsDrawn) {
  docwin::menu();
  platform::UserDefaults defaults("");
  vxm::palettes::VXMAlignPaletteModel align({}, defaults);
  std::vector<std::string> names = {"arrow.triangle.2.circlepath", "arrowtriangle.up.fill", "arrowtriangle.down.fill",
                                    "trash"};
  // Symbols are taken from the model and not listed by hand, so a button added later is covered
  // too.
  for (const auto& b : align.alignButtons()) names.push_back(b.symbol);
  for (const auto& b : align.distributeButtons()) names.push_back(b.symbol);
  align.setAlignToPage(true);
  // Collected a second time, because the buttons may ask for other pictures once they align to the
  // page.
  for (const auto& b : align.alignButtons()) names.push_back(b.symbol);
  // Static, because the callback below returns a reference that must stay valid for as long as the
  // model may call it.
  static const std::deque<VXMDebugLogLine> none;
  vxm::palettes::VXMDebugPaletteModel debug([]() -> const std::deque<VXMDebugLogLine>& { return none; });
  // The filter button can have a different symbol in each state, so both are asked for.
  for (bool on : {false, true}) {
    debug.setErrorsOnly(on);
    names.push_back(debug.filterSymbol());
  }
  for (const std::string& name : names) EXPECT_TRUE(vxm::icons::known(name)) << name;
}
