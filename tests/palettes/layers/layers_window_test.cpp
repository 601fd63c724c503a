// The Layers palette over a real drawing in its window (controller, drawing
// engine, offscreen), shown from Window ▸ Layers and driven with QTest: each
// click reaches the saved file as one undo step, drops restack among
// siblings only, Layer Options renames and recolours, the menu acts, and
// another window's document brings its own layers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/paint_colors.h"
#include "palettes/layers/layer_options_dialog.h"
#include "palettes/layers/layers_object_rows.h"
#include "palettes/layers/layers_thumbnails.h"
#include "palettes/layers/layers_view.h"
#include "platform/core/run_program.h"
#include "tests/app/document/document_window_util.h"

namespace {

using docwin::OpenWindow;
using docwin::settle;
using vxm::layers::VXMLayersPaletteRoot;
using vxm::layers::VXMLayersPaletteView;

// Document order runs back to front, so l1 is the backmost layer and l3 the frontmost. The nesting
// gives the tests their cases: a, b and c are siblings in grp, and h and k sit one group deeper, h
// hidden and k locked by its own attribute. The frame f1 and the text t1 name each other through
// their data attributes, so the palette lists the pair as one object.
const char* const kLayersWindowDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"http://svg-edit.googlecode.com\" width=\"400\" "
    "height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <g id=\"l1\"><title>Layer 1</title>\n"
    "    <rect id=\"bg\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" fill=\"#eeeeee\"/>\n"
    "  </g>\n"
    "  <g id=\"l2\"><title>Layer 2</title>\n"
    "    <g id=\"grp\">\n"
    "      <rect id=\"c\" x=\"10\" y=\"10\" width=\"30\" height=\"30\" fill=\"#ff0000\"/>\n"
    "      <rect id=\"b\" x=\"20\" y=\"20\" width=\"30\" height=\"30\" fill=\"#00ff00\"/>\n"
    "      <rect id=\"a\" x=\"30\" y=\"30\" width=\"30\" height=\"30\" fill=\"#0000ff\"/>\n"
    "      <g id=\"inner\">\n"
    "        <circle id=\"h\" cx=\"100\" cy=\"100\" r=\"10\" display=\"none\"/>\n"
    "        <rect id=\"k\" x=\"120\" y=\"120\" width=\"10\" height=\"10\" se:locked=\"1\"/>\n"
    "      </g>\n"
    "    </g>\n"
    "    <rect id=\"f1\" x=\"200\" y=\"50\" width=\"100\" height=\"60\" fill=\"none\" stroke=\"#000000\" "
    "data-vxm-area-shape=\"#t1\"/>\n"
    "    <text id=\"t1\" x=\"200\" y=\"70\" font-size=\"12\" data-vxm-area-text=\"#f1\">Hello</text>\n"
    "  </g>\n"
    "  <g id=\"l3\"><title>A &amp; B</title>\n"
    "    <rect id=\"z\" x=\"300\" y=\"200\" width=\"50\" height=\"50\" fill=\"#ff0000\"/>\n"
    "  </g>\n"
    "</svg>\n";

// A single layer, for the commands that depend on how many layers there are.
const char* const kLayersWindowOneLayer =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">\n"
    "  <g id=\"only\"><title>Only</title><rect id=\"o\" x=\"10\" y=\"10\" width=\"20\" height=\"20\"/></g>\n"
    "</svg>\n";

// These settings live in the process-wide defaults and would carry over from one test to the next.
// The menu test, for instance, stores large rows and turns previews off, while other checks expect
// medium rows and thumbnails.
void layers_window_reset_keys() {
  platform::UserDefaults& d = platform::UserDefaults::standard();
  for (const char* key : {VXMLayersVM::kExpandedKey, VXMLayersVM::kExpandedObjectsKey, VXMLayersVM::kShowPreviewsKey,
                          vxm::layers::kRowSizeKey})
    d.remove(key);
}

// Main-queue turns, the refresh's 0.15 s on the test clock, turns again.
void layers_window_settle() {
  settle();
  // 0.2 s is past the 0.15 s delay, so a refresh armed during the first settle falls due here and
  // the second settle carries it out.
  ctltest::advance(0.2);
  settle();
}

// With --noout the parser prints no document, so the result rests on its exit status. Call saved()
// first, because this reads the file on disk and not the open document.
bool layers_window_xmllint(const docwin::fs::path& file) {
  platform::RunOptions o;
  o.argv = {"xmllint", "--noout", file.string()};
  return platform::run_program(o).ok();
}

// The start tag of the element with the id in the text.
std::string layers_window_tag(const std::string& text, const std::string& id) {
  // The closing quote in the search text stops "l1" from matching a longer id such as "l10". From
  // the match the search goes back to '<' and forward to '>', both included: for l1 in the drawing
  // it gives <g id="l1">. This relies on attribute values without a '>'. An unknown id gives an
  // empty string.
  const size_t at = text.find("id=\"" + id + "\"");
  if (at == std::string::npos) return {};
  const size_t open = text.rfind('<', at);
  return text.substr(open, text.find('>', at) - open + 1);
}

// The window's document with a real palette manager; Window ▸ Layers shown.
struct LayersWindow {
  // Declared before the manager, so the window is built first and destroyed last.
  OpenWindow w;
  std::shared_ptr<vxm::palettes::PaletteWindowManager> manager;

  // The stored keys are cleared before the palette is registered and the manager built, so both
  // start from the defaults. A drawing that failed to open leaves w.doc null and the manager
  // without a document; that is why the tests assert t.w.doc before they call anything else.
  explicit LayersWindow(const char* drawing = kLayersWindowDrawing) : w("layers.svg", drawing) {
    layers_window_reset_keys();
    vxm::layers::registerLayersPalette();
    manager = std::make_shared<vxm::palettes::PaletteWindowManager>(platform::UserDefaults::standard());
    VXMPaletteManager::setShared(manager);
    if (w.doc) manager->setActiveDoc(w.doc->doc_gui);
  }
  // The palette is hidden and the queue drained while the window and the manager still exist, so
  // queued work finds them alive. The shared pointer is cleared before the members are destroyed.
  ~LayersWindow() {
    if (manager) manager->hidePalette("Layers");
    settle();
    VXMPaletteManager::setShared(nullptr);
    layers_window_reset_keys();
  }
  void show() {
    w.choose({"Window", "Layers"});
    layers_window_settle();
  }
  // Walks from the manager's panel through the chrome to the palette's root, and gives null if a
  // step is not there yet, as before show(). The lookup runs again on each call, so tests need not
  // hold a pointer across a change of document.
  VXMLayersPaletteRoot* root() const {
    vxm::palettes::VXMPalettePanel* panel = manager->existingPanel("Layers");
    auto* chrome = panel ? qobject_cast<vxm::palettes::VXMPaletteChromeView*>(panel->body()) : nullptr;
    return chrome ? qobject_cast<VXMLayersPaletteRoot*>(chrome->body()) : nullptr;
  }
  VXMLayersPaletteView* view() const { return root() ? root()->view() : nullptr; }
  // The layers of this fixture's own document, whichever document the palette is showing. It
  // dereferences w.doc, so a test must have asserted that first.
  VXMLayersVM& vm() const { return w.doc->doc_gui->panelState().svg_layers_vm; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const VXMLayer& l : vm().layers()) out.push_back(l.name);
    return out;
  }
  // Goes through the save command and reads the file back, so comparisons are made on the bytes on
  // disk and cover the writing too.
  std::string saved() {
    w.trigger("saveDocument:");
    return docwin::slurp(w.file);
  }
  void undo() {
    w.trigger("undo:");
    layers_window_settle();
  }
  VXMSkiaModel& model() const { return *w.doc->doc_gui->current_skia_engine()->skia_model(); }
  // Selects on the canvas, not in the palette, so the palette has to pick the change up by its
  // refresh. An id the model doesn't know makes at(0) throw if the lookup comes back empty.
  void select(const char* id) {
    w.canvas()->applySelectionNids({model().masterNidsForElementIds({id}).at(0)});
    layers_window_settle();
  }
  // Triggering a disabled QAction does nothing and reports nothing, so the enabled state is
  // asserted first. A failed ASSERT leaves just this helper; the calling test goes on.
  void trigger(const QString& title) {
    QAction* item = view()->menuAction(title);
    ASSERT_NE(item, nullptr) << title.toStdString();
    ASSERT_TRUE(item->isEnabled()) << title.toStdString();
    item->trigger();
    layers_window_settle();
  }
  // Layer Options opened by a double click on the layer's row, `act` run on
  // the dialog inside its modal loop.
  void withLayerOptions(const std::string& layer, const std::function<void(vxm::layers::VXMLayerOptionsView&)>& act) {
    vxm::layers::VXMLayerRowView* row = view()->list()->layerRowView(layer);
    ASSERT_NE(row, nullptr) << layer;
    bool ran = false;
    // Armed before the double click, because that call does not return while the dialog's modal
    // loop runs. The zero timer fires inside that loop, finds the dialog and runs act, which must
    // close it with OK or Escape or the click would never come back. With no dialog up, ran stays
    // false and the last check fails.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<vxm::layers::VXMLayerOptionsView*>(QApplication::activeModalWidget());
      if (!dialog) return;
      ran = true;
      ctltest::drain();  // the focus step queued for the modal loop
      act(*dialog);
    });
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(150, row->height() / 2));
    layers_window_settle();
    EXPECT_TRUE(ran) << "the dialog was up";
  }
};

}  // namespace

TEST(LayersWindow, WindowLayersShowsTheLayersAndAnEyeClickHidesOneStep) {
  LayersWindow t;
  ASSERT_TRUE(t.w.doc);
  // Taken before the palette is opened. The comparison at the end of the test thus also shows that
  // opening the palette, selecting and saving leave no trace in the text.
  const std::string original = docwin::slurp(t.w.file);
  t.show();
  ASSERT_NE(t.view(), nullptr);
  EXPECT_TRUE(t.view()->isEnabled());
  EXPECT_TRUE(t.manager->isPaletteVisible("Layers"));
  // The reverse of document order, with the &amp; of the third title decoded.
  EXPECT_EQ(t.names(), (std::vector<std::string>{"A & B", "Layer 2", "Layer 1"})) << "top first";
  const VXMLayer& layer2 = t.vm().layers()[1];
  // Besides its title, Layer 2 holds three elements, grp, f1 and t1. The text t1 counts with its
  // frame, which leaves two.
  EXPECT_EQ(layer2.objects.size(), 2u) << "the group and the area-text frame";
  EXPECT_FALSE(layer2.thumb.empty());

  // A selection change edits nothing: the drawing's content revision stands
  // still and the refresh that follows takes no new text to parse.
  const int64_t revision = t.w.doc->doc_gui->current_skia_engine()->contentRevision();
  // Both counters are read before the selection changes, so the equalities below compare against
  // the state just after opening.
  EXPECT_NE(revision, 0);
  const int64_t parses = t.vm().parses();
  t.select("a");
  EXPECT_EQ(t.w.doc->doc_gui->current_skia_engine()->contentRevision(), revision);
  EXPECT_EQ(t.vm().parses(), parses);
  // The selected rectangle lies inside grp in a closed layer, so it has no row of its own; the
  // mark on the layer's row is what shows it.
  EXPECT_EQ(t.vm().selected_ids(), std::set<std::string>{"a"});
  EXPECT_TRUE(t.view()->list()->layerRowView("Layer 2")->marks()->selectedMark()) << "its layer's selection square";

  // The eyes are found by their identifiers; Layer 2's goes from visible to hidden.
  const QList<QToolButton*> eyes = t.root()->findChildren<QToolButton*>("vxm.layers.layer.eye");
  ASSERT_EQ(eyes.size(), 3);
  vxm::layers::VXMLayerRowView* row = t.view()->list()->layerRowView("Layer 2");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->eye()->accessibleDescription(), "visible");
  EXPECT_EQ(row->eye()->toolTip(), "Hide Layer");
  EXPECT_FALSE(row->eye()->icon().isNull()) << "the eye has its picture";
  for (const char* symbol : {"plus", "trash", "arrow.up", "arrow.down"})
    EXPECT_FALSE(t.view()->footerButton(symbol)->icon().isNull()) << symbol;
  QTest::mouseClick(row->eye(), Qt::LeftButton);
  layers_window_settle();
  // Looked up again after the refresh, in case the rows were rebuilt and the earlier pointer no
  // longer stands for the one on screen.
  row = t.view()->list()->layerRowView("Layer 2");
  EXPECT_EQ(row->eye()->accessibleDescription(), "hidden");
  EXPECT_EQ(row->eye()->toolTip(), "Show Layer");
  EXPECT_DOUBLE_EQ(row->contentOpacity(), vxm::layers::kHiddenRowOpacity);
  EXPECT_NE(layers_window_tag(t.saved(), "l2").find("display=\"none\""), std::string::npos);
  EXPECT_TRUE(layers_window_xmllint(t.w.file));
  // The counterpart of the selection check above: the same counter that stood still for a
  // selection has to differ after an edit.
  EXPECT_NE(t.w.doc->doc_gui->current_skia_engine()->contentRevision(), revision) << "an edit moves it";

  // A single undo has to be enough. Had the click recorded two steps, or the selection one of its
  // own after it, some change would still be in the text.
  t.undo();
  EXPECT_EQ(t.saved(), original) << "Edit > Undo gives the original bytes";
  EXPECT_EQ(t.view()->list()->layerRowView("Layer 2")->eye()->accessibleDescription(), "visible");
}

TEST(LayersWindow, ObjectRowsRestackByDroppingAmongSiblingsOnly) {
  LayersWindow t;
  ASSERT_TRUE(t.w.doc);
  const std::string original = docwin::slurp(t.w.file);
  t.show();
  // The expansion is set in the view model and not by clicks. The group inner stays closed on
  // purpose, so that h has no row.
  t.vm().toggleExpanded("Layer 2");
  t.vm().toggleExpandedObject("grp");
  t.vm().toggleExpanded("A & B");
  settle();
  vxm::layers::VXMLayersListView* list = t.view()->list();
  for (const char* id : {"grp", "inner", "a", "b", "c", "f1", "z"}) EXPECT_NE(list->objectRowView(id), nullptr) << id;
  EXPECT_EQ(list->objectRowView("h"), nullptr) << "inside the closed group";
  EXPECT_EQ(list->objectRowView("t1"), nullptr) << "listed through its frame";

  // The rows' states: the frame is "Area Text", a child of a group sits one level in.
  vxm::layers::VXMObjectRowView* frame = list->objectRowView("f1");
  // Without a name of its own an object is listed by its tag, as <rect>, and the tooltip uses the
  // same label. The text frame is a rect too, but its link to t1 gives it a label of its own.
  EXPECT_EQ(frame->nameLabel()->text(), "Area Text");
  EXPECT_EQ(list->objectRowView("a")->nameLabel()->text(), "<rect>");
  EXPECT_EQ(list->objectRowView("a")->eye()->toolTip(), "Hide <rect>");
  EXPECT_EQ(list->objectRowView("a")->indent()->width(), 14);

  // c dragged onto a: the mark above a, then c in front of a and selected.
  auto dragTo = [&](const char* dragged, const char* onto) {
    vxm::layers::VXMObjectRowView* target = t.view()->list()->objectRowView(onto);
    ASSERT_NE(target, nullptr) << onto;
    t.vm().drag_object_id = dragged;
    QMimeData data;
    data.setText(QString::fromUtf8(dragged));
    const QPoint at(100, target->height() / 2);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_FALSE(t.vm().drop_target_id());
    layers_window_settle();
  };
  {
    // Enter without drop, to see the mark alone. The list runs front to back, so c stands below a
    // and is being dragged upwards. dropMark() is an optional: true puts the mark at the top edge,
    // and an empty value means no mark, which is what leaving must restore.
    vxm::layers::VXMObjectRowView* a = list->objectRowView("a");
    t.vm().drag_object_id = "c";
    QMimeData data;
    data.setText("c");
    QDragEnterEvent enter(QPoint(100, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(a, &enter);
    EXPECT_EQ(a->dropMark(), true) << "along a's top edge";
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(a, &leave);
    EXPECT_EQ(a->dropMark(), std::nullopt);
  }
  dragTo("c", "a");
  std::string text = t.saved();
  // Later in the text means further in front. The group starts as c, b, a, so c's position is
  // first the smaller one and has to become the larger.
  EXPECT_LT(text.find("id=\"a\""), text.find("id=\"c\"")) << "c now after a in the text";
  EXPECT_EQ(t.vm().selected_ids(), std::set<std::string>{"c"});
  t.undo();
  EXPECT_EQ(t.saved(), original);

  // A row of another layer, a foreign text, the row itself: nothing changes.
  const int64_t cursor = t.model().undoCursor();
  dragTo("z", "a");
  dragTo("hello, world", "a");
  dragTo("a", "a");
  EXPECT_EQ(t.model().undoCursor(), cursor);
  EXPECT_EQ(t.saved(), original);
}

TEST(LayersWindow, LayerOptionsRenamesAndRecoloursAndEscapeSendsNothing) {
  LayersWindow t;
  ASSERT_TRUE(t.w.doc);
  t.show();
  // The open layers are remembered by name, so the layer is opened before the rename to check that
  // the new name takes over the entry.
  t.vm().toggleExpanded("Layer 2");
  settle();
  const int64_t cursor = t.model().undoCursor();
  t.withLayerOptions("Layer 2", [](vxm::layers::VXMLayerOptionsView& d) {
    EXPECT_EQ(d.windowTitle(), "Layer Options");
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(d.focusWidget(), d.nameField());
    // The whole name is selected, so the typing below replaces it and does not add to it. The
    // colour must not be gray at the start, or choosing Gray would prove nothing.
    EXPECT_EQ(d.nameField()->selectedText(), "Layer 2");
    EXPECT_EQ(d.colorButton()->text().toStdString(), vxm::toolbox::VXMLayerColorOption::nameForHex(d.colorHex()));
    EXPECT_NE(d.colorHex(), "#777777");
    EXPECT_TRUE(d.check("Preview")->isChecked());
    EXPECT_TRUE(d.check("Print")->isChecked());
    EXPECT_FALSE(d.check("Dim placed EPS")->isChecked());
    QTest::keyClicks(d.nameField(), "A & <B>");
    // The menu's action is triggered directly, without popping the menu up inside the dialog's
    // modal loop.
    for (QAction* a : d.colorButton()->menu()->actions())
      if (a->text() == "Gray") a->trigger();
    EXPECT_EQ(d.colorButton()->text(), "Gray");
    // Accepting closes the dialog, which ends the modal loop and lets the double click in
    // withLayerOptions return.
    QTest::mouseClick(d.okButton(), Qt::LeftButton);
  });
  const std::string text = t.saved();
  EXPECT_TRUE(layers_window_xmllint(t.w.file));
  // The new name holds '&', '<' and '>', which must be escaped in the file and come back decoded
  // in the list: A & <B> is stored as A &amp; &lt;B&gt;.
  EXPECT_NE(text.find("A &amp; &lt;B&gt;"), std::string::npos);
  EXPECT_NE(text.find("#777777"), std::string::npos);
  // Name and colour both changed, yet the cursor moves by one, so a single undo takes both back.
  EXPECT_EQ(t.model().undoCursor(), cursor + 1) << "one undo step";
  EXPECT_EQ(t.names()[1], "A & <B>");
  EXPECT_TRUE(t.vm().expanded().count("A & <B>")) << "the opened layer stays opened under its new name";
  EXPECT_FALSE(t.vm().expanded().count("Layer 2"));

  // The row is found under the new name. Text is typed before Escape so that there is a change to
  // discard.
  t.withLayerOptions("A & <B>", [](vxm::layers::VXMLayerOptionsView& d) {
    QTest::keyClicks(d.nameField(), "Other");
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_EQ(t.model().undoCursor(), cursor + 1) << "Escape sends nothing";
  EXPECT_EQ(t.names()[1], "A & <B>");
}

TEST(LayersWindow, TheMenuLocatesHidesLocksAndSetsThePalettesOptions) {
  LayersWindow t;
  ASSERT_TRUE(t.w.doc);
  t.show();
  VXMLayersPaletteView* view = t.view();
  vxm::palettes::VXMPaletteChromeView* chrome = vxm::palettes::VXMPaletteChromeView::of(view);
  ASSERT_NE(chrome, nullptr);
  QStringList titles;
  for (QAction* a : chrome->optionsMenu()->actions())
    if (!a->isSeparator()) titles << a->text();
  EXPECT_TRUE(titles.contains("Locate Object")) << "the palette's items in the chrome's menu";
  EXPECT_FALSE(view->menuAction("Locate Object")->isEnabled()) << "nothing selected";
  EXPECT_FALSE(view->menuAction("New Sublayer\u2026")->isEnabled());

  // An object inside a closed group of a closed layer: its layer and groups open, its row comes into view.
  t.view()->window()->resize(240, 220);
  settle();
  t.select("k");
  t.trigger("Locate Object");
  EXPECT_TRUE(t.vm().expanded().count("Layer 2"));
  EXPECT_TRUE(t.vm().expanded_objects().count("grp"));
  EXPECT_TRUE(t.vm().expanded_objects().count("inner"));
  vxm::layers::VXMObjectRowView* k = view->list()->objectRowView("k");
  ASSERT_NE(k, nullptr) << "on screen";
  QScrollBar* bar = view->list()->verticalScrollBar();
  const int middle = view->list()->viewport()->height() / 2, at = k->geometry().center().y();
  // The row's centre should meet the middle of the viewport, give or take one pixel for integer
  // halving: a height of 101 gives 50. Near either end the list cannot scroll far enough to centre
  // a row, so a bar at its minimum or maximum passes as well.
  EXPECT_TRUE(std::abs(at - middle) <= 1 || bar->value() == bar->maximum() || bar->value() == 0)
      << at << " against " << middle;
  EXPECT_EQ(std::string(k->lock()->symbol()), "lock.fill") << "locked by its own attribute";
  // The lock is set on k itself and not on a group or layer around it, so its own button can
  // release it.
  EXPECT_TRUE(k->lock()->isEnabled());
  EXPECT_EQ(k->lock()->toolTip(), "Unlock <rect>");
  EXPECT_TRUE(k->state().selected);

  // Hide All, then Show All.
  t.trigger("Hide All Layers");
  // Checked twice, in the palette's list and in the file, where each layer's own start tag must
  // carry the attribute.
  for (const VXMLayer& l : t.vm().layers()) EXPECT_FALSE(l.visible) << l.name;
  std::string text = t.saved();
  for (const char* id : {"l1", "l2", "l3"}) EXPECT_NE(layers_window_tag(text, id).find("display=\"none\""), std::string::npos) << id;
  t.trigger("Show All Layers");
  for (const VXMLayer& l : t.vm().layers()) EXPECT_TRUE(l.visible) << l.name;
  EXPECT_TRUE(view->menuAction("Lock All Layers")->isEnabled());
  // Off although k is locked: the command goes by the layers' locks, not by those of objects
  // inside them. Once the layers are locked, the two commands swap their states.
  EXPECT_FALSE(view->menuAction("Unlock All Layers")->isEnabled());
  t.trigger("Lock All Layers");
  EXPECT_FALSE(view->menuAction("Lock All Layers")->isEnabled());
  EXPECT_TRUE(view->menuAction("Unlock All Layers")->isEnabled());

  // Palette Options: Large is stored and the thumbnails grow.
  t.trigger("Palette Options\u2026");
  // This dialog does not block: trigger() has returned while it is still up, so it can be driven
  // directly, without the timer Layer Options needs.
  QDialog* options = view->paletteOptions();
  ASSERT_NE(options, nullptr);
  auto* large = options->findChild<QRadioButton*>("vxm.layers.rowsize.large");
  ASSERT_NE(large, nullptr);
  // Medium is the default, in force because the fixture removed the stored key.
  EXPECT_TRUE(options->findChild<QRadioButton*>("vxm.layers.rowsize.medium")->isChecked());
  QTest::mouseClick(large, Qt::LeftButton);
  EXPECT_EQ(platform::UserDefaults::standard().string(vxm::layers::kRowSizeKey), "large");
  // Locate Object may have left the list scrolled down, so it goes back to the top before the
  // first row is measured.
  view->list()->verticalScrollBar()->setValue(0);
  vxm::layers::VXMLayerRowView* top = view->list()->layerRowView("A & B");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->thumbnail()->size(), QSize(36, 27));
  // The row is the thumbnail's 27 pixels plus 5 above and 5 below, 37 in all.
  EXPECT_EQ(top->height(), 27 + 2 * 5);
  QTest::mouseClick(options->findChild<QPushButton*>(), Qt::LeftButton);
  settle();
  EXPECT_EQ(view->paletteOptions(), nullptr) << "OK closed it";

  // Show Previews off: the rows come without objects or thumbnails.
  EXPECT_TRUE(view->menuAction("Show Previews")->isChecked());
  // Turning previews off must rebuild the rows without parsing the drawing again, so the count is
  // taken just before.
  const int64_t parses = t.vm().parses();
  t.trigger("Show Previews");
  EXPECT_EQ(platform::UserDefaults::standard().boolean(VXMLayersVM::kShowPreviewsKey), false);
  for (const VXMLayer& l : t.vm().layers()) {
    EXPECT_TRUE(l.objects.empty()) << l.name;
    EXPECT_TRUE(l.thumb.empty()) << l.name;
  }
  EXPECT_EQ(t.vm().parses(), parses);
  EXPECT_FALSE(view->menuAction("Show Previews")->isChecked());
}

TEST(LayersWindow, AnotherWindowBringsItsOwnLayersAndAPdfNone) {
  LayersWindow t;
  ASSERT_TRUE(t.w.doc);
  t.show();
  // Declared after the fixture and so destroyed before it, while the palette manager still exists.
  OpenWindow other("one.svg", kLayersWindowOneLayer);
  ASSERT_TRUE(other.doc);
  other.activate();
  layers_window_settle();
  // Nothing here tells the manager about the new document; activating the window has to be enough.
  ASSERT_TRUE(t.manager->isActiveDoc(other.doc->doc_gui.get()));
  ASSERT_NE(t.view(), nullptr);
  // Compares addresses: the one palette now looks at the other document's view model, not at a
  // copy of its layers.
  EXPECT_EQ(t.view()->vm(), &other.doc->doc_gui->panelState().svg_layers_vm);
  ASSERT_EQ(other.doc->doc_gui->panelState().svg_layers_vm.layers().size(), 1u);
  EXPECT_EQ(other.doc->doc_gui->panelState().svg_layers_vm.layers()[0].name, "Only");
  EXPECT_NE(t.view()->list()->layerRowView("Only"), nullptr);
  // One layer: what needs two is disabled.
  for (const char* title : {"Delete \"Only\"", "Flatten Artwork", "Reverse Order", "Merge Selected"})
    EXPECT_FALSE(t.view()->menuAction(title)->isEnabled()) << title;
  // Duplicating needs no second layer. The title carries the layer's name, so a lookup by title
  // has to include it.
  EXPECT_TRUE(t.view()->menuAction("Duplicate \"Only\"")->isEnabled());

  OpenWindow pdf("page.pdf", docwin::one_page_pdf());
  ASSERT_TRUE(pdf.doc);
  pdf.activate();
  layers_window_settle();
  // A PDF is still a document, so the palette stays enabled with an empty list. That differs from
  // having no document at all, at the end of this test, where the palette itself is disabled.
  EXPECT_TRUE(t.view()->isEnabled());
  EXPECT_TRUE(t.view()->vm()->layers().empty()) << "a PDF lists no layers";

  t.w.activate();
  layers_window_settle();
  EXPECT_EQ(t.names(), (std::vector<std::string>{"A & B", "Layer 2", "Layer 1"}));
  // Back in the first window the palette must point at that document's own view model again.
  EXPECT_EQ(t.view()->vm(), &t.vm());

  t.manager->setActiveDoc(nullptr);
  settle();
  EXPECT_FALSE(t.view()->isEnabled()) << "no document: a disabled palette";
}
