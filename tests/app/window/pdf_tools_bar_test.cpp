// The PDF tools bar: tab tools, remembered tools, the one-time clean-up,
// labels, and the buttons' states.
#include "app/window/pdf_tools_bar_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <map>
#include <set>

#include "app/window/pdf_tools_bar.h"
#include "canvas/view/view_test_support.h"

namespace {

// A document, an engine and user defaults in memory.
struct World {
  bool document = true;
  std::string engine = "VXMPdfEngine";
  std::function<bool(const std::string&)> available = [](const std::string&) { return true; };
  std::string current = "select";
  bool fillSign = false;
  std::vector<std::function<void()>> posted;
  std::map<std::string, std::string> strings;
  std::map<std::string, bool> bools;

  VXMToolsBarContext context() {
    VXMToolsBarContext c;
    c.hasDocument = [this] { return document; };
    c.engineTypeName = [this] { return document ? engine : std::string(); };
    c.documentIdentity = [] { return std::string("140000"); };
    c.isToolAvailable = [this](const std::string& t) { return available(t); };
    c.currentTool = [this] { return current; };
    c.ensureToolAvailable = [this](const std::string& t) { current = t; };
    c.setFillSignMode = [this](bool on) { fillSign = on; };
    c.post = [this](std::function<void()> f) { posted.push_back(std::move(f)); };
    c.readString = [this](const std::string& k) -> std::optional<std::string> {
      auto it = strings.find(k);
      return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    c.readBool = [this](const std::string& k) -> std::optional<bool> {
      auto it = bools.find(k);
      return it == bools.end() ? std::nullopt : std::optional<bool>(it->second);
    };
    c.writeString = [this](const std::string& k, const std::string& v) { strings[k] = v; };
    c.writeBool = [this](const std::string& k, bool v) { bools[k] = v; };
    c.removeKey = [this](const std::string& k) { strings.erase(k); };
    return c;
  }
  void runPosted() {
    auto now = std::move(posted);
    posted.clear();
    for (auto& f : now) f();
  }
};

TEST(PdfToolsBar, TabsListTheirTools) {
  EXPECT_EQ(vxmToolsForTab(VXMActionBarTab::annotate).size(), 10u);
  EXPECT_EQ(vxmToolsForTab(VXMActionBarTab::edit), (std::vector<std::string>{"pdfobject", "text", "pdflink"}));
  EXPECT_EQ(vxmToolsForTab(VXMActionBarTab::fillSign), (std::vector<std::string>{"pdffillselect", "pdfnote"}));
  EXPECT_EQ(vxmToolsForTab(VXMActionBarTab::exportTab), (std::vector<std::string>{"pdfreadselect"}));
  EXPECT_EQ(vxmToolsForTab(VXMActionBarTab::zoom), (std::vector<std::string>{"xhand", "zoom"}));
  EXPECT_EQ(vxmRawValue(VXMActionBarTab::fillSign), "Fill & Sign");
  EXPECT_EQ(vxmItemsForTab(VXMActionBarTab::exportTab).back().action, "x_print");
}

TEST(PdfToolsBar, ShortLabels) {
  struct Case {
    const char* title;
    const char* label;
  } const cases[] = {{"Pencil (Draw Ink)", "Pencil"},
                     {"Fill (click a form field to fill it)", "Fill"},
                     {"Edit Text", "Edit Text"},
                     {"Highlight Text", "Highlight"},
                     {"Text Box", "Text Box"},
                     {"Add Link", "Add Link"},
                     {"Rectangle Markup", "Rectangle"},
                     {"Eraser (Delete Annotation)", "Eraser"},
                     {"Select and Move Objects", "Select and Move Objects"},
                     {"A Text", "A Text"},
                     {"Ab Text", "Ab Text"},
                     {"Abc Text", "Abc"}};
  for (const Case& c : cases) EXPECT_EQ(vxmShortLabel(c.title), c.label) << c.title;
  VXMActionBarItem export_{VXMActionBarItem::Kind::command, "", "archivebox", "Export with Compression…", "x", ""};
  EXPECT_EQ(VXMPdfToolsBarModel::commandLabel(export_), "Export with Compression");
  EXPECT_TRUE(vxmToolShowsSymbolOnly("pdfunderline"));
  EXPECT_FALSE(vxmToolShowsSymbolOnly("pdfhighlight"));
}

TEST(PdfToolsBar, ApplyTabToolChoosesRemembersAndSwitchesFillSign) {
  VXMPdfToolsBarModel::resetProcessOnceForTests();
  World w;
  VXMPdfToolsBarModel m(w.context());
  // First launch, Annotate: nothing stored, the first tool is chosen.
  m.applyTabTool(VXMActionBarTab::annotate);
  w.runPosted();
  EXPECT_EQ(w.current, "pdfannotselect");
  EXPECT_FALSE(w.fillSign);
  m.currentToolChanged(VXMActionBarTab::annotate, w.current);
  EXPECT_EQ(w.strings["VXMActionBarTool.Annotate"], "pdfannotselect");

  // Fill & Sign switches the mode on, Export off again.
  m.applyTabTool(VXMActionBarTab::fillSign);
  w.runPosted();
  EXPECT_TRUE(w.fillSign);
  EXPECT_EQ(w.current, "pdffillselect");
  m.applyTabTool(VXMActionBarTab::exportTab);
  w.runPosted();
  EXPECT_FALSE(w.fillSign);
  EXPECT_EQ(w.current, "pdfreadselect");

  // A tool of another tab (picked in the toolbox) stays current: the bar is
  // sent to that tab, which remembers it; a tool no tab lists stays as well.
  w.strings["VXMActionBarTool.Zoom"] = "zoom";
  w.current = "pdfnote";
  EXPECT_EQ(m.currentToolChanged(VXMActionBarTab::zoom, "pdfnote"), VXMActionBarTab::fillSign);
  w.runPosted();
  EXPECT_EQ(w.current, "pdfnote");
  EXPECT_EQ(w.strings["VXMActionBarTool.Fill & Sign"], "pdfnote");
  EXPECT_EQ(w.strings["VXMActionBarTool.Zoom"], "zoom");
  w.current = "pdfpen";
  EXPECT_EQ(m.currentToolChanged(VXMActionBarTab::zoom, "pdfpen"), std::nullopt);
  w.runPosted();
  EXPECT_EQ(w.current, "pdfpen");
  w.current = "zoom";

  // A stored tool the engine refuses, or foreign to the tab, is ignored (not removed).
  w.available = [](const std::string& t) { return t != "zoom"; };
  m.applyTabTool(VXMActionBarTab::zoom);
  w.runPosted();
  EXPECT_EQ(w.current, "xhand");
  EXPECT_EQ(w.strings["VXMActionBarTool.Zoom"], "zoom");
  // No tool of the tab offered: the current tool stays.
  w.available = [](const std::string&) { return false; };
  m.applyTabTool(VXMActionBarTab::edit);
  w.runPosted();
  EXPECT_EQ(w.current, "xhand");
}

// On a drawing the tab never takes the tool back: the drawing's engine offers
// the Edit tab's text tool and the Zoom tab's pan and zoom, yet the tool the
// user picked (with its letter) stays.
TEST(PdfToolsBar, ADrawingKeepsTheToolItsUserPicked) {
  VXMPdfToolsBarModel::resetProcessOnceForTests();
  for (VXMActionBarTab tab : {VXMActionBarTab::edit, VXMActionBarTab::zoom}) {
    SCOPED_TRACE(std::string(vxmRawValue(tab)));
    World w;
    w.engine = "VXMSkiaEngine";
    w.available = [](const std::string& t) { return t == "text" || t == "xhand" || t == "zoom" || t == "rect"; };
    w.current = "rect";
    VXMPdfToolsBarModel m(w.context());
    m.applyTabTool(tab);
    m.currentToolChanged(tab, "rect");
    w.runPosted();
    EXPECT_EQ(w.current, "rect");
    // A tool the user clicks in the row is still made current.
    const std::string clicked = tab == VXMActionBarTab::edit ? "text" : "zoom";
    m.toolClicked(tab, clicked);
    EXPECT_EQ(w.current, clicked);
  }
}

TEST(PdfToolsBar, FillSignCleanUpRunsOncePerProcess) {
  {
    VXMPdfToolsBarModel::resetProcessOnceForTests();
    World w;
    w.strings["VXMActionBarTool.Fill & Sign"] = "pdfnote";
    VXMPdfToolsBarModel m(w.context());
    m.applyTabTool(VXMActionBarTab::fillSign);
    w.runPosted();
    EXPECT_EQ(w.strings.count("VXMActionBarTool.Fill & Sign"), 0u);
    EXPECT_TRUE(w.bools[VXMPdfToolsBarModel::kFillSignMarker]);
    EXPECT_EQ(w.current, "pdffillselect");
  }
  {
    // Once the marker is set, a later "pdfnote" stays and is chosen.
    VXMPdfToolsBarModel::resetProcessOnceForTests();
    World w;
    w.bools[VXMPdfToolsBarModel::kFillSignMarker] = true;
    w.strings["VXMActionBarTool.Fill & Sign"] = "pdfnote";
    VXMPdfToolsBarModel m(w.context());
    m.applyTabTool(VXMActionBarTab::fillSign);
    w.runPosted();
    EXPECT_EQ(w.current, "pdfnote");
  }
}

TEST(PdfToolsBar, ButtonsWithoutADocumentAndTheTaskKey) {
  World w;
  w.document = false;
  VXMPdfToolsBarModel m(w.context());
  const VXMActionBarItem& underline = vxmItemsForTab(VXMActionBarTab::annotate)[3];
  const VXMToolButtonState s = m.toolButton(underline);
  EXPECT_FALSE(s.available);
  EXPECT_DOUBLE_EQ(s.opacity, 0.35);
  EXPECT_EQ(s.tooltip, "Underline Text — not available for this document");
  EXPECT_EQ(s.label, "");
  EXPECT_EQ(m.tabTaskKey(VXMActionBarTab::zoom), "Zoomnodocnoengine0");
  m.applyTabTool(VXMActionBarTab::zoom);
  EXPECT_TRUE(w.posted.empty());

  World d;
  d.current = "zoom";
  VXMPdfToolsBarModel withDoc(d.context());
  EXPECT_EQ(withDoc.tabTaskKey(VXMActionBarTab::zoom), "Zoom140000VXMPdfEngine1");
  const VXMToolButtonState z = withDoc.toolButton(vxmItemsForTab(VXMActionBarTab::zoom)[1]);
  EXPECT_TRUE(z.available && z.selected);
  EXPECT_EQ(z.tooltip, "Zoom");
}

// The Export row of a drawing keeps what a drawing can export (PDF, PNG,
// Print) and leaves out what only a PDF's pages answer; a PDF shows them all.
TEST(PdfToolsBarView, TheExportRowHidesThePdfOnlyCommandsOnADrawing) {
  vxmTestApp();
  VXMPdfToolsBarModel::resetProcessOnceForTests();
  World w;
  w.engine = "VXMSkiaEngine";
  VXMPdfToolsOverlaySUI bar(w.context());
  bar.setTab(VXMActionBarTab::exportTab);
  w.runPosted();
  bar.refresh();
  // A row made again hides its old buttons until their deletion runs.
  const auto shown = [&](const char* action) {
    for (QToolButton* b : bar.findChildren<QToolButton*>(QString("command:") + action))
      if (!b->isHidden()) return true;
    return false;
  };
  struct Case {
    const char* action;
    bool onDrawing;
  };
  const Case cases[] = {{"x_export_pdf", true},   {"x_export_png", true},  {"x_print", true},
                        {"x_export_jpeg", false}, {"x_export_docx", false}, {"x_export_compressed", false}};
  for (const Case& c : cases) EXPECT_EQ(shown(c.action), c.onDrawing) << "drawing: " << c.action;
  w.engine = "VXMPdfEngine";
  bar.refresh();
  for (const Case& c : cases) EXPECT_TRUE(shown(c.action)) << "PDF: " << c.action;
}

TEST(PdfToolsBarView, ButtonsFollowTheModel) {
  vxmTestApp();
  VXMPdfToolsBarModel::resetProcessOnceForTests();
  World w;
  w.available = [](const std::string& t) { return t != "pdfnote"; };
  VXMPdfToolsOverlaySUI bar(w.context());
  std::vector<std::string> sent;
  bar.sendAction = [&](const std::string& a) { sent.push_back(a); };
  bar.setTab(VXMActionBarTab::fillSign);
  w.runPosted();
  bar.refresh();
  auto* note = bar.findChild<QToolButton*>("tool:pdfnote");
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->isEnabled());
  EXPECT_EQ(note->toolTip(), "Add Note — not available for this document");
  auto* stamps = bar.findChild<QToolButton*>("stamps");
  ASSERT_TRUE(stamps && stamps->menu());
  stamps->menu()->actions().at(1)->trigger();
  EXPECT_EQ(sent, (std::vector<std::string>{"x_add_stamp_draft"}));

  bar.setTab(VXMActionBarTab::zoom);
  w.runPosted();
  bar.refresh();
  auto* zoomIn = bar.findChild<QToolButton*>("command:x_zoom_in");
  ASSERT_TRUE(zoomIn);
  zoomIn->click();
  EXPECT_EQ(sent.back(), "x_zoom_in");
  auto* hand = bar.findChild<QToolButton*>("tool:xhand");
  ASSERT_TRUE(hand);
  hand->click();
  EXPECT_EQ(w.current, "xhand");
  EXPECT_EQ(w.strings["VXMActionBarTool.Zoom"], "xhand");
}

// The row is made again only when what it shows changed: the launch's
// repeated refreshes keep its buttons, another current tool replaces them.
TEST(PdfToolsBarView, ARefreshWithNothingChangedKeepsTheButtons) {
  vxmTestApp();
  VXMPdfToolsBarModel::resetProcessOnceForTests();
  World w;
  VXMPdfToolsOverlaySUI bar(w.context());
  // The row's button of that name (a rebuild hides the old ones until they go).
  const auto shown = [&bar](const char* name) -> QToolButton* {
    for (QToolButton* b : bar.findChildren<QToolButton*>(name))
      if (bar.layout()->indexOf(b) >= 0) return b;
    return nullptr;
  };
  bar.setTab(VXMActionBarTab::zoom);
  w.runPosted();
  bar.refresh();
  QPointer<QToolButton> hand = shown("tool:xhand");
  ASSERT_TRUE(hand);
  bar.refresh();
  bar.docReadyGenerationDidChange();
  EXPECT_EQ(shown("tool:xhand"), hand.data()) << "the same button";
  const QString before = hand->styleSheet();
  w.current = w.current == "xhand" ? "zoom" : "xhand";  // the hand made or no longer current
  bar.currentToolDidChange();
  QToolButton* now = shown("tool:xhand");
  ASSERT_TRUE(now);
  EXPECT_NE(now, hand.data()) << "the row was made again";
  EXPECT_NE(now->styleSheet(), before) << "drawn for its new state";
}

// A launch: the row is made without a document, then the boot brings the
// document with its arrow current, which the tab's tool replaces a turn
// later. The row is made once for that tool, and again only if the change is
// refused; either way it ends as the current tool shows it, and a tool picked
// next is made current and shown.
TEST(PdfToolsBarView, TheBootsToolIsShownAsTheRowIsMade) {
  vxmTestApp();
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    VXMPdfToolsBarModel::resetProcessOnceForTests();
    World w;
    w.document = false;
    VXMToolsBarContext c = w.context();
    if (refused) c.ensureToolAvailable = [](const std::string&) {};
    std::vector<std::string> ensured;
    const auto ensure = c.ensureToolAvailable;
    c.ensureToolAvailable = [&ensured, ensure](const std::string& t) {
      ensured.push_back(t);
      ensure(t);
    };
    VXMPdfToolsOverlaySUI bar(c);
    const auto shown = [&bar](const std::string& tool) -> QToolButton* {
      for (QToolButton* b : bar.findChildren<QToolButton*>(QString::fromStdString("tool:" + tool)))
        if (bar.layout()->indexOf(b) >= 0) return b;
      return nullptr;
    };
    const auto selected = [](const QToolButton* b) { return b->styleSheet().contains("background: white"); };
    bar.refresh();
    ASSERT_TRUE(shown("pdfannotselect"));
    EXPECT_FALSE(shown("pdfannotselect")->isEnabled());

    w.document = true;
    bar.currentToolDidChange();
    QPointer<QToolButton> arrow = shown("pdfannotselect");
    ASSERT_TRUE(arrow);
    EXPECT_TRUE(arrow->isEnabled());
    EXPECT_TRUE(selected(arrow)) << "made for the posted tool";
    w.runPosted();
    EXPECT_EQ(std::set<std::string>(ensured.begin(), ensured.end()), std::set<std::string>{"pdfannotselect"});
    EXPECT_EQ(w.current, refused ? "select" : "pdfannotselect");
    ASSERT_TRUE(shown("pdfannotselect"));
    EXPECT_EQ(shown("pdfannotselect") == arrow.data(), !refused) << "made again only when refused";
    EXPECT_EQ(selected(shown("pdfannotselect")), !refused);
    for (const std::string& tool : vxmToolsForTab(VXMActionBarTab::annotate))
      if (tool != "pdfannotselect") {
        EXPECT_FALSE(selected(shown(tool))) << tool;
      }

    shown("pdfhighlight")->click();
    EXPECT_EQ(ensured.back(), "pdfhighlight");
    if (refused) continue;
    EXPECT_EQ(w.current, "pdfhighlight");
    EXPECT_TRUE(selected(shown("pdfhighlight")));
    EXPECT_FALSE(selected(shown("pdfannotselect")));
  }
}

// A held row is not made: a band made hidden makes it as it is first shown,
// the last of nested holds makes it once as things then stand, and a modal
// dialog blocking its window (whose loop paints the window) makes it at once.
TEST(PdfToolsBarView, AHeldRowIsMadeOnceWhenReleasedOrWhenItsWindowIsBlocked) {
  vxmTestApp();
  VXMPdfToolsBarModel::resetProcessOnceForTests();
  World w;
  w.current = "zoom";
  VXMPdfToolsOverlaySUI bar(w.context());
  const auto made = [&bar](const char* name) -> QToolButton* {
    for (QToolButton* b : bar.findChildren<QToolButton*>(name))
      if (bar.layout()->indexOf(b) >= 0) return b;
    return nullptr;
  };
  bar.holdRowUntilShown();
  bar.setTab(VXMActionBarTab::zoom);
  bar.refresh();
  EXPECT_EQ(bar.layout()->count(), 0) << "made before anything showed it";
  bar.resize(900, 44);
  bar.show();
  w.runPosted();
  QPointer<QToolButton> hand = made("tool:xhand");
  ASSERT_TRUE(hand) << "made as it was shown";
  const bool handSelected = hand->styleSheet().contains("background: white");

  bar.holdRow();
  bar.holdRow();
  w.current = handSelected ? "zoom" : "xhand";
  bar.currentToolDidChange();
  EXPECT_EQ(made("tool:xhand"), hand.data()) << "held";
  bar.releaseRow();
  EXPECT_EQ(made("tool:xhand"), hand.data()) << "still held once";
  bar.releaseRow();
  QToolButton* now = made("tool:xhand");
  ASSERT_TRUE(now);
  EXPECT_NE(now, hand.data()) << "made at the last release";
  EXPECT_NE(now->styleSheet().contains("background: white"), handSelected) << "for the tool current then";
  bar.releaseRow();  // one release too many holds nothing
  QPointer<QToolButton> released = now;

  bar.holdRow();
  w.current = handSelected ? "xhand" : "zoom";
  bar.currentToolDidChange();
  EXPECT_EQ(made("tool:xhand"), released.data());
  QEvent blocked(QEvent::WindowBlocked);
  QCoreApplication::sendEvent(&bar, &blocked);
  ASSERT_TRUE(made("tool:xhand"));
  EXPECT_NE(made("tool:xhand"), released.data()) << "made as its window was blocked";
  QPointer<QToolButton> shownBehind = made("tool:xhand");
  bar.releaseRow();
  EXPECT_EQ(made("tool:xhand"), shownBehind.data()) << "nothing changed since";
}

// A rebuild's old buttons never show: a shown bar rebuilt twice, then events
// handled as a modal dialog's loop handles them (the deferred deletions still
// waiting), shows only the buttons its row lays out.
TEST(PdfToolsBarView, OldButtonsStayHiddenUntilDeleted) {
  vxmTestApp();
  VXMPdfToolsBarModel::resetProcessOnceForTests();
  World w;
  VXMPdfToolsOverlaySUI bar(w.context());
  bar.resize(900, 44);
  bar.show();
  QCoreApplication::processEvents();
  bar.refresh();
  bar.refresh();
  QCoreApplication::processEvents();
  auto* row = bar.layout();
  ASSERT_TRUE(row);
  int shown = 0;
  for (QWidget* child : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isVisible()) continue;
    ++shown;
    EXPECT_GE(row->indexOf(child), 0) << child->objectName().toStdString() << " shows outside the row";
  }
  EXPECT_GT(shown, 0);
}

}  // namespace
