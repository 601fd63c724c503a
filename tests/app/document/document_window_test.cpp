// Documents in their windows, in process with the real widgets: the main
// menu's actions along the responder chain (Select All, Clear, Undo, Save),
// the unsaved-changes question, the Save panel's PDF options, the title, the
// canvas's chords, validation and zoom step, and the tables of the document
// class and the shared document controller.
#include <QAction>
#include <QApplication>
#include <QBackingStore>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QToolButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <fstream>
#include <cstring>
#include <sstream>
#include <thread>

#include "../controller/controller_test_util.h"
#include "app/menus/doc_manager_responder.h"
#include "app/menus/main_menu.h"
#include "app/menus/responder.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "pdf/core/doc.h"
#include "models/pdf/pdf_model.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/pdf_save_options_view.h"
#include "app/controller/palette_manager.h"
#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/guide_dialog.h"
#include "app/dialogs/move_dialogs.h"
#include "app/dialogs/offset_path_dialog.h"
#include "app/dialogs/shape_dialog.h"
#include "app/dialogs/transform_dialog.h"
#include "app/settings/pref_ui_obj.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/tools_palette.h"
#include "app/window/font_badge.h"
#include "app/window/pdf_badges.h"
#include "app/window/pdf_tools_bar.h"
#include "engines/core/tool.h"
#include "app/window/ruler_container.h"
#include "canvas/view/rulers.h"
#include "engines/core/pdf_page_navigation.h"
#include "app/window/undo_gated_canvas_view.h"
#include "app/window/view_controller.h"
#include "canvas/core/placed_graphics.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/readonly_pdf_model.h"
#include "models/vector/skia_model.h"
#include "pdf/pdf_test_util.h"
#include "platform/core/perf_trace.h"

#include "document_window_util.h"

namespace {

using namespace docwin;

// The trace's events so far (vxm_perf_set_enabled), oldest first.
std::vector<VXMPerfEvent> perf_events() {
  std::vector<VXMPerfEvent> events(kVXMPerfRingSize);
  events.resize(vxm_perf_copy_since(events.data(), events.size(), 0));
  return events;
}

// How many first frames the trace holds for the file of that name.
int first_frames(const char* fileName) {
  int n = 0;
  for (const VXMPerfEvent& e : perf_events())
    n += std::strcmp(e.name, "document first frame") == 0 && std::strcmp(e.detail, fileName) == 0;
  return n;
}

// ---- the edit and save road ---------------------------------------------------------------

TEST(DocumentWindow, SelectAllDeleteSaveThenUndoSaveGivesTheOriginalBytes) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  EXPECT_FALSE(w.doc->isDocumentEdited());
  // With no edit, Save writes the same bytes.
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing);
  w.trigger("x_select_all");
  EXPECT_EQ(w.canvas()->selection().size(), 2u);
  w.trigger("delete:");
  EXPECT_TRUE(w.doc->isDocumentEdited());
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  EXPECT_EQ(saved.find("<rect"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<circle"), std::string::npos) << saved;
  EXPECT_FALSE(w.doc->isDocumentEdited()) << "saved";
  if (!engineUndoes()) GTEST_SKIP() << "the drawing engine does not undo yet";
  w.trigger("undo:");
  EXPECT_TRUE(w.doc->isDocumentEdited());
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing) << "undo and save give the original bytes back";
}

TEST(DocumentWindow, TheChainRunsFromTheCanvasToTheDocumentController) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  w.canvas()->setFocus();
  QWidget* window = w.doc->windowController();
  const std::vector<VXMResponder*> chain = VXMResponderChain::chain(window, window);
  auto at = [&](VXMResponder* r) { return std::find(chain.begin(), chain.end(), r) - chain.begin(); };
  const auto canvas = at(w.canvas());
  const auto vc = at(w.doc->viewController());
  const auto ctl = at(w.doc->controllerResponder());
  const auto win = at(w.doc->windowController());
  const auto doc = at(w.doc.get());
  const auto app = at(&VXMNewDocumentController::shared());
  EXPECT_EQ(canvas, 0);
  EXPECT_LT(canvas, vc);
  EXPECT_EQ(ctl, vc + 1) << "the document controller is spliced right after the view controller";
  EXPECT_LT(ctl, win);
  EXPECT_EQ(doc, win + 1) << "the document follows its window";
  EXPECT_LT(doc, app);
  EXPECT_EQ(app, std::ptrdiff_t(chain.size()) - 1);
  // The first that answers performs: undo goes to the canvas, Save to the document.
  EXPECT_EQ(VXMResponderChain::targetForAction("undo:"), w.canvas());
  EXPECT_EQ(VXMResponderChain::targetForAction("saveDocument:"), w.doc.get());
  EXPECT_EQ(VXMResponderChain::targetForAction("selectAll:"), w.doc->controllerResponder());
  EXPECT_EQ(VXMResponderChain::targetForAction("no_such_action:"), nullptr);
  // Nobody answers Page Setup: its item is disabled.
  QAction* setup = menu().item("runPageLayout:");
  EXPECT_FALSE(VXMResponderChain::validate(setup));
  EXPECT_FALSE(setup->isEnabled());
}

TEST(DocumentWindow, ADisabledItemsChordDoesNothing) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  w.canvas()->setFocus();
  // Nothing to undo: Ctrl+Z is validated before Qt looks it up, so it does nothing.
  QTest::keyClick(w.canvas(), Qt::Key_Z, Qt::ControlModifier);
  settle();
  EXPECT_FALSE(menu().item("undo:")->isEnabled());
  w.trigger("x_select_all");
  w.trigger("delete:");
  if (!engineUndoes()) GTEST_SKIP() << "the drawing engine does not undo yet";
  QTest::keyClick(w.canvas(), Qt::Key_Z, Qt::ControlModifier);
  settle();
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing) << "Ctrl+Z reached Edit ▸ Undo";
}

// ---- closing ----------------------------------------------------------------------------------

TEST(DocumentWindow, TheUnsavedChangesQuestion) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  w.trigger("x_select_all");
  w.trigger("delete:");
  ASSERT_TRUE(w.doc->isDocumentEdited());
  std::vector<std::string> asked;
  int answer = 2;
  auto saved = Document::unsavedChangesAsker();
  Document::unsavedChangesAsker() = [&](Document&, const std::string& text) {
    asked.push_back(text);
    return answer;
  };
  // Cancel keeps the window and the document.
  w.doc->windowController()->close();
  settle();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Do you want to save the changes made to the document “drawing.svg”?");
  EXPECT_FALSE(w.doc->isClosed());
  EXPECT_TRUE(w.doc->windowController()->isVisible());
  // Don't Save closes it and leaves the file alone.
  answer = 1;
  w.doc->windowController()->close();
  settle();
  EXPECT_TRUE(w.doc->isClosed());
  EXPECT_EQ(slurp(w.file), kDrawing);
  EXPECT_EQ(VXMNewDocumentController::shared().documentForURL(w.file.string()), nullptr);
  Document::unsavedChangesAsker() = saved;
}

// Save on a file another program changed since it was opened asks first:
// Cancel leaves the other program's bytes (and the edit) alone; Save Anyway
// writes; a save after the document's own save asks nothing.
TEST(DocumentWindow, SaveAsksBeforeWritingOverAFileChangedOnDisk) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::vector<std::string> asked;
  bool anyway = false;
  auto saved = Document::changedOnDiskAsker();
  Document::changedOnDiskAsker() = [&](Document&, const std::string& text) {
    asked.push_back(text);
    return anyway;
  };
  w.trigger("saveDocument:");  // unchanged on disk: no question
  EXPECT_TRUE(asked.empty());
  w.trigger("x_select_all");
  w.trigger("delete:");
  const std::string theirs = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9\" height=\"9\"/></svg>";
  spit(w.file, theirs);
  w.trigger("saveDocument:");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "The file “drawing.svg” has been changed by another application since it was opened or saved.");
  EXPECT_EQ(slurp(w.file), theirs) << "Cancel writes nothing";
  EXPECT_TRUE(w.doc->isDocumentEdited());
  anyway = true;
  w.trigger("saveDocument:");
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(slurp(w.file).find("<circle"), std::string::npos) << "written over";
  EXPECT_NE(slurp(w.file), theirs);
  EXPECT_FALSE(w.doc->isDocumentEdited());
  w.trigger("saveDocument:");  // the file is as this document last wrote it
  EXPECT_EQ(asked.size(), 2u);
  // Closing with Save… and the file changed again: Cancel keeps the window open.
  if (!engineUndoes()) {
    Document::changedOnDiskAsker() = saved;
    GTEST_SKIP() << "the drawing engine does not undo yet";
  }
  w.trigger("undo:");
  ASSERT_TRUE(w.doc->isDocumentEdited());
  spit(w.file, theirs);
  anyway = false;
  auto savedClose = Document::unsavedChangesAsker();
  Document::unsavedChangesAsker() = [](Document&, const std::string&) { return 0; };
  w.doc->windowController()->close();
  settle();
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_FALSE(w.doc->isClosed());
  EXPECT_EQ(slurp(w.file), theirs);
  Document::unsavedChangesAsker() = savedClose;
  Document::changedOnDiskAsker() = saved;
}

TEST(DocumentWindow, QuittingClosesEachAnsweredDocumentEvenWhenALaterOneCancels) {
  OpenWindow a("a.svg", kDrawing), b("b.svg", kDrawing), c("c.svg", kDrawing);
  ASSERT_TRUE(a.doc && b.doc && c.doc);
  for (OpenWindow* w : {&a, &b, &c}) {
    w->activate();
    w->trigger("x_select_all");
    w->trigger("delete:");
    ASSERT_TRUE(w->doc->isDocumentEdited());
  }
  std::vector<std::string> asked;
  auto saved = Document::unsavedChangesAsker();
  // a: Don't Save; b: Cancel; c is never asked.
  Document::unsavedChangesAsker() = [&](Document& d, const std::string&) {
    asked.push_back(d.displayName());
    return d.displayName() == "a.svg" ? 1 : 2;
  };
  std::optional<bool> mayQuit;
  VXMNewDocumentController::shared().reviewUnsavedDocuments([&](bool ok) { mayQuit = ok; });
  settle();
  ASSERT_TRUE(mayQuit.has_value());
  EXPECT_FALSE(*mayQuit);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.svg", "b.svg"}));
  EXPECT_TRUE(a.doc->isClosed());
  EXPECT_EQ(VXMNewDocumentController::shared().documentForURL(a.file.string()), nullptr);
  EXPECT_EQ(slurp(a.file), kDrawing);
  EXPECT_FALSE(b.doc->isClosed());
  EXPECT_TRUE(b.doc->isDocumentEdited());
  EXPECT_FALSE(c.doc->isClosed());
  EXPECT_TRUE(c.doc->isDocumentEdited());
  // Asked again, only the two still open come up; Don't Save to both lets the quit go on.
  asked.clear();
  Document::unsavedChangesAsker() = [&](Document& d, const std::string&) {
    asked.push_back(d.displayName());
    return 1;
  };
  mayQuit.reset();
  VXMNewDocumentController::shared().reviewUnsavedDocuments([&](bool ok) { mayQuit = ok; });
  settle();
  ASSERT_TRUE(mayQuit.has_value());
  EXPECT_TRUE(*mayQuit);
  EXPECT_EQ(asked, (std::vector<std::string>{"b.svg", "c.svg"}));
  EXPECT_TRUE(b.doc->isClosed() && c.doc->isClosed());
  Document::unsavedChangesAsker() = saved;
}

TEST(DocumentWindow, TheUnsavedChangesBoxAnswersFromTheKeyboard) {
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    QMessageBox::ButtonRole role;
  };
  const Case cases[] = {
      {"Alt+D", Qt::Key_D, Qt::AltModifier, QMessageBox::DestructiveRole},
      {"Return", Qt::Key_Return, Qt::NoModifier, QMessageBox::AcceptRole},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, QMessageBox::RejectRole},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::unique_ptr<QMessageBox> box = Document::makeUnsavedChangesBox(nullptr, "Do you want to save?");
    box->show();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get(), 30000));
    // Through the window, as the platform delivers keys: shortcuts come first.
    QTest::keyClick(box->windowHandle(), Qt::Key(k.key), k.modifiers);
    // A mnemonic presses its button as a click does, a moment later.
    (void)QTest::qWaitFor([&] { return box->clickedButton() != nullptr; }, 30000);
    ASSERT_NE(box->clickedButton(), nullptr);
    EXPECT_EQ(box->buttonRole(box->clickedButton()), k.role);
  }
}

TEST(DocumentWindow, AnUneditedDocumentClosesWithoutAQuestion) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  int asked = 0;
  auto saved = Document::unsavedChangesAsker();
  Document::unsavedChangesAsker() = [&](Document&, const std::string&) { return ++asked, 2; };
  w.trigger("performClose:");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(w.doc->isClosed());
  Document::unsavedChangesAsker() = saved;
}

// The last reference to a closed document often goes inside the very event
// that closed it (the window's close event, a menu's key passed on to the
// window's menu bar): the window and its menu bar outlive that event and go
// on the next turn of the event loop, with the document already gone.
TEST(DocumentWindow, AClosedDocumentsWindowGoesAfterTheEventThatClosedIt) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  QPointer<VXMDocWindowController> window = w.doc->windowController();
  ASSERT_TRUE(window);
  QPointer<QMenuBar> bar = window->menuBar();
  ASSERT_TRUE(bar);
  std::weak_ptr<Document> weak = w.doc;
  w.doc.reset();  // the shared controller's is the only one left
  window->close();
  EXPECT_TRUE(weak.expired()) << "the close event held the last reference";
  EXPECT_TRUE(window) << "the window was deleted inside its own close event";
  EXPECT_TRUE(bar) << "the menu bar was deleted inside the window's close event";
  settle();
  EXPECT_FALSE(window);
  EXPECT_FALSE(bar);
}

// The edited mark follows the undo history: undone or redone back to the
// state last opened or saved, the window shows no unsaved mark and closing
// asks nothing; one more edit marks it again.
TEST(DocumentWindow, UndoneToTheSavedStateTheDrawingIsUnedited) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  auto edited = [&] {
    EXPECT_EQ(w.doc->windowController()->isWindowModified(), w.doc->isDocumentEdited());
    return w.doc->isDocumentEdited();
  };
  w.trigger("x_select_all");
  w.trigger("delete:");
  ASSERT_TRUE(edited());
  w.trigger("undo:");
  EXPECT_FALSE(edited()) << "undone to the state opened";
  w.trigger("redo:");
  EXPECT_TRUE(edited());
  w.trigger("saveDocument:");
  EXPECT_FALSE(edited());
  w.trigger("undo:");
  EXPECT_TRUE(edited()) << "the saved state is the one without the shapes";
  w.trigger("redo:");
  EXPECT_FALSE(edited()) << "redone to the state saved";
  int asked = 0;
  auto saved = Document::unsavedChangesAsker();
  Document::unsavedChangesAsker() = [&](Document&, const std::string&) { return ++asked, 2; };
  w.trigger("performClose:");
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(w.doc->isClosed());
  Document::unsavedChangesAsker() = saved;
  // An edit made after undoing past the saved state leaves no way back to it.
  OpenWindow v("other.svg", kDrawing);
  ASSERT_TRUE(v.doc);
  v.trigger("x_select_all");
  v.trigger("delete:");
  v.trigger("saveDocument:");
  v.trigger("undo:");
  v.trigger("x_select_all");
  v.trigger("x_group");
  EXPECT_TRUE(v.doc->isDocumentEdited());
  v.trigger("undo:");
  EXPECT_TRUE(v.doc->isDocumentEdited()) << "the file holds the state without the shapes";
}

// A drawing that is not well-formed XML opens as far as it reads, with a
// warning that names the first error and what the window shows; Save over
// the file asks first, and Cancel leaves its bytes alone.
TEST(DocumentWindow, ADamagedDrawingOpensWithAWarningAndSaveAsksFirst) {
  const std::string cut = std::string(kDrawing).substr(0, std::string(kDrawing).find("<circle") + 7);
  std::vector<std::string> asked;
  bool anyway = false;
  auto saved = Document::damagedFileAsker();
  Document::damagedFileAsker() = [&](Document&, const std::string& text) {
    asked.push_back(text);
    return anyway;
  };
  {
    OpenWindow w("cut.svg", cut);
    ASSERT_TRUE(w.doc);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr) << "the window opens with a warning";
    EXPECT_EQ(box->text().toStdString(), "\u201ccut.svg\u201d is not well-formed XML.");
    EXPECT_EQ(box->informativeText().toStdString(),
              "The first error is at line 3, column 3: the text ends inside a tag. The window shows what could be "
              "read of it: 1 object. Other applications may not open the file at all. Saving over it asks first.");
    EXPECT_EQ(box->window(), box) << "a sheet of the document's window";
    EXPECT_EQ(box->parentWidget(), w.doc->windowController());
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(w.doc->isDocumentEdited());
    w.trigger("x_select_all");
    w.trigger("delete:");
    w.trigger("saveDocument:");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "The file \u201ccut.svg\u201d is not well-formed XML (line 3, column 3: the text ends inside a tag).");
    EXPECT_EQ(slurp(w.file), cut) << "Cancel writes nothing";
    EXPECT_TRUE(w.doc->isDocumentEdited());
    anyway = true;
    w.trigger("saveDocument:");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(slurp(w.file).find("<rect"), std::string::npos) << "written over";
    EXPECT_FALSE(w.doc->isDocumentEdited());
  }
  {
    OpenWindow w("whole.svg", kDrawing);
    ASSERT_TRUE(w.doc);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a well-formed drawing opens without a warning";
    EXPECT_FALSE(w.doc->xmlError());
    w.trigger("x_select_all");
    w.trigger("delete:");
    w.trigger("saveDocument:");
    EXPECT_EQ(asked.size(), 2u);
  }
  Document::damagedFileAsker() = saved;
}

// ---- the Save panel ---------------------------------------------------------------------------

TEST(DocumentWindow, ThePdfOptionsShowOnlyForAPdfsSaveAsAndSaveTo) {
  HostPlacedGraphics::shared().setPdfPageBaker(&VXMReadonlyPdfModel::bakePageLink);
  OpenWindow pdf("doc.pdf", one_page_pdf());
  OpenWindow svg("drawing.svg", kDrawing);
  ASSERT_TRUE(pdf.doc && svg.doc);
  EXPECT_TRUE(pdf.doc->is_pdf_document());
  auto accessory = [](Document& d, VXMSaveOperation op) {
    std::unique_ptr<QFileDialog> panel = d.makeSavePanel(op);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    return panel->findChild<VXMPdfSaveOptionsView*>() != nullptr;
  };
  EXPECT_TRUE(accessory(*pdf.doc, VXMSaveOperation::saveAs));
  EXPECT_TRUE(accessory(*pdf.doc, VXMSaveOperation::saveTo));
  EXPECT_FALSE(accessory(*svg.doc, VXMSaveOperation::saveAs));
  EXPECT_FALSE(accessory(*svg.doc, VXMSaveOperation::saveTo));
  // A PDF's plain Save runs no panel and writes the file's own bytes.
  int panels = 0;
  auto saved = Document::savePanelRunner();
  Document::savePanelRunner() = [&](Document&, VXMSaveOperation, const std::vector<std::string>&) {
    ++panels;
    return std::optional<std::string>();
  };
  pdf.activate();
  pdf.trigger("saveDocument:");
  EXPECT_EQ(panels, 0);
  EXPECT_EQ(slurp(pdf.file), one_page_pdf());
  Document::savePanelRunner() = saved;
  HostPlacedGraphics::shared().setPdfPageBaker({});
}

TEST(DocumentWindow, SaveAsAdoptsTheNewFileAndSaveToDoesNot) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  w.trigger("x_select_all");
  w.trigger("delete:");
  const fs::path copy = w.dir.path / "copy.svg";
  const fs::path moved = w.dir.path / "moved";
  auto saved = Document::savePanelRunner();
  std::string next;
  Document::savePanelRunner() = [&](Document&, VXMSaveOperation, const std::vector<std::string>&) {
    return std::optional<std::string>(next);
  };
  next = copy.string();
  w.doc->runModalSavePanelForSaveOperation(VXMSaveOperation::saveTo);
  settle();
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_EQ(w.doc->fileURL(), fs::canonical(w.file).string()) << "Save To keeps the file";
  EXPECT_TRUE(w.doc->isDocumentEdited());
  next = (moved.string() + ".svg");
  w.doc->runModalSavePanelForSaveOperation(VXMSaveOperation::saveAs);
  settle();
  EXPECT_EQ(w.doc->fileURL(), next);
  EXPECT_FALSE(w.doc->isDocumentEdited());
  EXPECT_EQ(slurp(w.file), kDrawing) << "the old file is left alone";
  EXPECT_EQ(VXMNewDocumentController::shared().recentDocumentURLs().front(), next);
  // An Illustrator copy is written by the export writers and changes nothing of the document.
  std::exception_ptr error;
  bool done = false;
  w.doc->saveToURL((w.dir.path / "x.ai").string(), "com.adobe.illustrator.ai-image", VXMSaveOperation::saveTo,
                   [&](std::exception_ptr e) {
                     error = e;
                     done = true;
                   });
  for (int i = 0; i < 3000 && !done; ++i) {
    settle();
    QTest::qWait(10);
  }
  EXPECT_TRUE(done);
  EXPECT_FALSE(error) << ctltest::describe(error);
  EXPECT_EQ(slurp(w.dir.path / "x.ai").rfind("%PDF-", 0), 0u);
  EXPECT_EQ(*w.doc->fileURL(), next) << "Save To keeps the document's file";
  Document::savePanelRunner() = saved;
}

// ---- the title ----------------------------------------------------------------------------------

TEST(DocumentWindow, TheTitleCarriesTheZoomAndOutline) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  w.doc->setDisplayName("Report");
  w.doc->doc_gui->canvasState().current_zoom = 149.6f;
  w.doc->doc_gui->canvasState().is_wireframe = true;
  VXMDocWindowController* window = w.doc->windowController();
  EXPECT_EQ(window->windowTitleForDocumentDisplayName("Report"), "Report @ 150% (Outline)");
  window->synchronizeWindowTitleWithDocumentName();
  EXPECT_EQ(window->windowTitle().remove("[*]"), "Report @ 150% (Outline)");
  // A camera change reaches the title through the controller's zoom.
  w.doc->doc_gui->canvasState().is_wireframe = false;
  w.canvas()->setZoomPercent(200);
  settle();
  EXPECT_EQ(window->windowTitle().remove("[*]"), "Report @ 200%");
}

// The file opened in a window, shown; null when it did not open.
std::shared_ptr<Document> document_window_open(const fs::path& file) {
  std::shared_ptr<Document> doc;
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      file.string(), true, [&](std::shared_ptr<Document> d, bool, std::exception_ptr) { doc = std::move(d); });
  return doc;
}

// The file opened in a window whose canvas draws no frame until its
// failSurfaceAllocation is cleared; null when it did not open.
std::shared_ptr<Document> document_window_open_without_frames(const fs::path& file) {
  std::shared_ptr<Document> doc;
  VXMNewDocumentController::shared().openDocumentBoundToFile(
      file.string(), false, [&](std::shared_ptr<Document> d, bool, std::exception_ptr) { doc = std::move(d); });
  VXMUndoGatedCanvasView* canvas = doc ? doc->viewController()->skia_view() : nullptr;
  if (!canvas) return nullptr;
  // Before the window shows: a PDF's boot draws its first frame there.
  canvas->failSurfaceAllocation = [] { return true; };
  doc->showWindows();
  return doc;
}

// The file opened in its window with the trace cleared and recording.
std::shared_ptr<Document> open_traced(const fs::path& file) {
  vxm_perf_clear();
  vxm_perf_set_enabled(true);
  return document_window_open(file);
}

// A PDF's colour mode and its substituted fonts read every page, and the
// fonts' axes census reads every family's faces, so they wait for the
// document's first frame; what shows them (the fonts badge) updates when they
// arrive, and a reader asking sooner gets the detected mode, never the
// default.
TEST(DocumentWindow, APdfsColourModeAndFontsComeAfterItsFirstFrame) {
  menu();
  // Red in RGB and a font no system has, not embedded.
  const std::string pdf = pdftest::raw_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
       pdftest::stream_obj("", "1 0 0 rg 10 10 100 100 re f BT /F1 24 Tf 20 150 Td (Hello) Tj ET"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /VxmNoSuchFontAnywhere >>"});
  struct Case {
    const char* name;
    bool readerAsks;  // the diagnostics' question before any frame
  } const cases[] = {{"the first frame brings them", false}, {"a reader asks first", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path / "colours.pdf";
    spit(file, pdf);
    vxm_perf_clear();
    vxm_perf_set_enabled(true);
    const std::shared_ptr<Document> doc = document_window_open_without_frames(file);
    ASSERT_TRUE(doc);
    VXMUndoGatedCanvasView* canvas = doc->viewController()->skia_view();
    settle();
    VXMDocManager& ctl = *doc->doc_gui;
    ASSERT_TRUE(ctl.pdf_model) << "the PDF booted";
    const VXMPdfBadgeModels badges = vxmPdfBadgeModels(ctl);
    EXPECT_TRUE(ctl.pdfFirstFrameReportsDue()) << "no frame yet";
    EXPECT_TRUE(ctl.fontAxesCensusDue());
    EXPECT_FALSE(ctl.panelState().svg_info_panel_sui_vm.svg_font_collection().fonts.empty())
        << "the families come at once";
    EXPECT_TRUE(ctl.bootState().pdf_badges.substitutedFontsJSON.empty());
    EXPECT_TRUE(badges.fonts->substitutions.empty());
    if (c.readerAsks) {
      EXPECT_EQ(ctl.documentColorMode(), VXMColorMode::rgb) << "detected when asked";
      EXPECT_FALSE(ctl.pdfFirstFrameReportsDue());
      EXPECT_EQ(badges.fonts->substitutions.size(), 1u) << "the badge shows the fonts found with the mode";
    } else {
      EXPECT_EQ(ctl.document_color_mode, VXMColorMode::cmyk) << "not detected before the frame";
    }
    canvas->failSurfaceAllocation = nullptr;
    canvas->setNeedsRender();
    settle();
    canvas->repaint();
    settle();
    ASSERT_TRUE(canvas->showsDocumentFrame());
    EXPECT_FALSE(ctl.pdfFirstFrameReportsDue());
    EXPECT_FALSE(ctl.fontAxesCensusDue());
    EXPECT_EQ(ctl.document_color_mode, VXMColorMode::rgb);
    EXPECT_NE(ctl.bootState().pdf_badges.substitutedFontsJSON.find("VxmNoSuchFontAnywhere"), std::string::npos);
    ASSERT_EQ(badges.fonts->substitutions.size(), 1u) << "the fonts badge updates when the census arrives";
    // Read before the frame only when a reader asked first.
    uint32_t frame = 0, reports = 0, census = 0;
    for (const VXMPerfEvent& e : perf_events()) {
      if (std::strcmp(e.name, "document first frame") == 0 && std::strcmp(e.detail, "colours.pdf") == 0) frame = e.seq;
      if (std::strcmp(e.name, "pdf first-frame reports") == 0) reports = e.seq;
      if (std::strcmp(e.name, "font axes census started") == 0) census = e.seq;
    }
    ASSERT_GT(frame, 0u);
    ASSERT_GT(reports, 0u) << "the reports ran once";
    EXPECT_EQ(reports > frame, !c.readerAsks);
    EXPECT_GT(census, frame) << "the fonts' axes census waits for the frame either way";
    vxm_perf_set_enabled(false);
    doc->close();
    settle();
  }
}

// The trace event the launch benchmark reads ("document first frame") comes
// with the first frame that shows the document, not with a paint of the view
// before one was drawn (a view without its frame paints the window white).
TEST(DocumentWindow, TheFirstFrameEventWaitsForAFrameOfTheDocument) {
  menu();
  TempDir dir;
  const fs::path file = dir.path / "first-frame.svg";
  spit(file, kDrawing);
  vxm_perf_clear();
  vxm_perf_set_enabled(true);
  auto firstFrames = [] { return first_frames("first-frame.svg"); };
  // No frame can be drawn: the view shows no frame of the document however often it paints.
  const std::shared_ptr<Document> doc = document_window_open_without_frames(file);
  ASSERT_TRUE(doc);
  VXMUndoGatedCanvasView* canvas = doc->viewController()->skia_view();
  doc->windowController()->resize(910, 710);
  settle();
  canvas->repaint();
  settle();
  EXPECT_FALSE(canvas->showsDocumentFrame());
  EXPECT_EQ(firstFrames(), 0);
  canvas->failSurfaceAllocation = nullptr;
  canvas->setNeedsRender();
  settle();
  canvas->repaint();
  settle();
  EXPECT_TRUE(canvas->showsDocumentFrame());
  EXPECT_EQ(firstFrames(), 1);
  vxm_perf_set_enabled(false);
  doc->close();
  settle();
}

// A drawing's canvas draws no frame before the boot has bound the drawing
// (a frame of the blank page only delays it), and the boot runs, and the
// drawing's frame is drawn, before the window's first paint: as the open
// returns the canvas holds the drawing's frame, and the first paint records
// the first frame, once.
TEST(DocumentWindow, TheFirstFrameADrawingsCanvasDrawsShowsTheDrawing) {
  menu();
  TempDir dir;
  const fs::path file = dir.path / "only-frame.svg";
  spit(file, kDrawing);
  std::shared_ptr<Document> doc = open_traced(file);
  ASSERT_TRUE(doc);
  VXMUndoGatedCanvasView* canvas = doc->viewController()->skia_view();
  EXPECT_TRUE(canvas->showsDocumentFrame()) << "drawn before the event loop turned";
  doc->windowController()->resize(910, 710);
  settle();
  canvas->repaint();
  settle();
  ASSERT_TRUE(canvas->showsDocumentFrame());
  bool bound = false;
  int framesBeforeBinding = 0, firstFrames = 0;
  for (const VXMPerfEvent& e : perf_events()) {
    bound = bound || std::strcmp(e.name, "rebind scene (renderer+hit index)") == 0;
    if (std::strcmp(e.name, "FRAME") == 0 && !bound) ++framesBeforeBinding;
    firstFrames += std::strcmp(e.name, "document first frame") == 0 && std::strcmp(e.detail, "only-frame.svg") == 0;
  }
  EXPECT_TRUE(bound);
  EXPECT_EQ(framesBeforeBinding, 0) << "frames of the blank page";
  EXPECT_EQ(firstFrames, 1);
  vxm_perf_set_enabled(false);
  doc->close();
  settle();
}

// The pages sidebar's backdrop is a shade lighter while its window is
// active, so it is painted again when the window becomes active (a window
// first painted before that showed the inactive shade until something else
// repainted it).
TEST(DocumentWindow, ThePagesSidebarIsPaintedAgainWhenItsWindowBecomesActive) {
  OpenWindow w("sidebar.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  QWidget* sidebar = w.doc->windowController()->findChild<QWidget*>("VXMPagesSidebarView");
  ASSERT_TRUE(sidebar);
  sidebar->show();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  QList<QWidget*> painted = sidebar->findChildren<QWidget*>();
  painted.append(sidebar);
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 30000));
  settle();
  for (QWidget* p : painted) p->installEventFilter(&counter);
  w.activate();
  settle();
  EXPECT_GT(counter.paints, 0);
  for (QWidget* p : painted) p->removeEventFilter(&counter);
}

// A PDF's window is booted and its page drawn before its first paint: as
// the open returns (the window shown, no turn of the event loop yet) the
// canvas holds page 1's frame, and the zoom field and the rulers already
// show the camera that frame was drawn with; the first paint then records
// the first frame, once.
TEST(DocumentWindow, APdfsFirstPaintShowsItsFirstPage) {
  menu();
  TempDir dir;
  const fs::path file = dir.path / "first-paint.pdf";
  spit(file, pages_pdf(2, 300, 200, 0xFFFF0000u));
  std::shared_ptr<Document> doc = open_traced(file);
  ASSERT_TRUE(doc);
  VXMDocManager& ctl = *doc->doc_gui;
  VXMUndoGatedCanvasView* canvas = doc->viewController()->skia_view();
  ASSERT_TRUE(ctl.pdf_model) << "booted before the event loop turned";
  EXPECT_TRUE(canvas->showsDocumentFrame());
  const double zoom = canvas->zoomPercent();
  EXPECT_GT(zoom, 0);
  EXPECT_FLOAT_EQ(ctl.panelState().svg_bottom_panel_sui_vm.svg_zoom(), float(zoom))
      << "the zoom field shows the frame's zoom";
  VXMGPURulerContainerView* rulers = doc->viewController()->skia_container();
  ASSERT_TRUE(rulers);
  ASSERT_TRUE(rulers->hRuler()->isVisible());
  for (VXMSkiaRulerView* ruler : {rulers->hRuler(), rulers->vRuler()}) {
    EXPECT_GT(ruler->renderCount(), 0) << "a ruler waits for a later frame";
    EXPECT_FALSE(ruler->renderScheduled()) << "a ruler draws its first frame again";
  }
  EXPECT_FALSE(canvas->frameLoop().renderScheduled()) << "the canvas draws its first frame again";
  canvas->repaint();
  settle();
  EXPECT_DOUBLE_EQ(canvas->zoomPercent(), zoom) << "the camera the first paint showed stays";
  EXPECT_EQ(first_frames("first-paint.pdf"), 1);
  // Right after the first frame a page turn goes through the booted engine,
  // and the swatches' held read of the inks was let go.
  auto* pages = dynamic_cast<VXMPdfPageNavigation*>(ctl.current_pdf_engine.get());
  ASSERT_TRUE(pages);
  pages->goToPage(1, {});
  settle();
  EXPECT_EQ(pages->current_page_index(), 1);
  ctl.panelState().svg_swatches_vm.observe([] {});
  ctl.panelState().svg_swatches_vm.reload(true);
  settle();
  EXPECT_TRUE(ctl.panelState().svg_swatches_vm.load_completed) << "the swatches still wait";
  EXPECT_TRUE(ctl.panelState().svg_swatches_vm.pdf_mode());
  vxm_perf_set_enabled(false);
  doc->close();
  settle();
}

// A PDF window's tools row is made once as it opens, for the tool its boot
// leaves current: as the open returns, the row holds no buttons of an
// earlier build waiting to go, its one selected tool is enabled and is the
// current tool once the posted change ran, and its buttons act.
TEST(DocumentWindow, APdfWindowsToolsRowIsMadeOnceForTheBootsTool) {
  menu();
  TempDir dir;
  const fs::path file = dir.path / "tools-row.pdf";
  spit(file, pages_pdf(2, 300, 200, 0xFF00A000u));
  std::shared_ptr<Document> doc = document_window_open(file);
  ASSERT_TRUE(doc);
  auto* row = doc->windowController()->findChild<VXMPdfToolsOverlaySUI*>();
  ASSERT_TRUE(row);
  std::vector<QToolButton*> selected, tools;
  for (QToolButton* b : row->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_GE(row->layout()->indexOf(b), 0) << b->objectName().toStdString() << " of an earlier row";
    if (!b->objectName().startsWith("tool:")) continue;
    tools.push_back(b);
    if (b->styleSheet().contains("background: white")) selected.push_back(b);
  }
  ASSERT_FALSE(tools.empty());
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_TRUE(selected[0]->isEnabled());
  settle();
  const std::string shown = selected[0]->objectName().mid(5).toStdString();
  EXPECT_EQ(std::string(vxm_tool_raw_value(doc->doc_gui->panelState().svg_tool_sui_vm.currentTool())), shown);
  QToolButton* other = nullptr;
  for (QToolButton* b : tools)
    if (b != selected[0] && b->isEnabled()) other = b;
  ASSERT_TRUE(other);
  const std::string picked = other->objectName().mid(5).toStdString();
  other->click();
  settle();
  EXPECT_EQ(std::string(vxm_tool_raw_value(doc->doc_gui->panelState().svg_tool_sui_vm.currentTool())), picked);
  doc->close();
  settle();
}

// A PDF's window has its backing store made (and its memory faulted in on a
// worker) as it is shown, before its first paint: that paint still draws the
// whole window, so the store holds what the window draws, not a store left
// unpainted because it was already there.
TEST(DocumentWindow, APdfWindowsFirstPaintDrawsItsWholeBackingStore) {
  menu();
  TempDir dir;
  const fs::path file = dir.path / "store.pdf";
  spit(file, pages_pdf(2, 300, 200, 0xFF2040C0u));
  std::shared_ptr<Document> doc = open_traced(file);
  ASSERT_TRUE(doc);
  QWidget* window = doc->windowController();
  QBackingStore* store = window->backingStore();
  ASSERT_TRUE(store);
  EXPECT_EQ(store->size(), window->size()) << "made at the shown size before the first paint";
  VXMUndoGatedCanvasView* canvas = doc->viewController()->skia_view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
  auto framed = [] { return first_frames("store.pdf") > 0; };
  (void)QTest::qWaitFor(framed, 30000);
  vxm_perf_set_enabled(false);
  ASSERT_TRUE(framed()) << "the window painted its first frame";
  ASSERT_TRUE(canvas->showsDocumentFrame());
  settle();
  const auto* pixels = dynamic_cast<const QImage*>(store->paintDevice());
  ASSERT_TRUE(pixels);
  const QImage stored = pixels->copy(QRect(QPoint(), window->size() * window->devicePixelRatio()))
                            .convertToFormat(QImage::Format_RGB32);
  const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(stored.size(), drawn.size());
  EXPECT_EQ(stored, drawn) << "the store holds the window as it draws";
  doc->close();
  settle();
}

// A PDF's window resized in the turn that opened it (before the boot used to
// run) shows page 1 fitted to its new size, as a later fit would.
TEST(DocumentWindow, APdfWindowResizedAsItOpensFitsThePageToItsNewSize) {
  menu();
  TempDir dir;
  const fs::path file = dir.path / "resized.pdf";
  spit(file, one_page_pdf());
  std::shared_ptr<Document> doc = document_window_open(file);
  ASSERT_TRUE(doc);
  VXMUndoGatedCanvasView* canvas = doc->viewController()->skia_view();
  const double shown = canvas->zoomPercent();
  doc->windowController()->resize(doc->windowController()->width() / 2, doc->windowController()->height() / 2);
  settle();
  const double resized = canvas->zoomPercent();
  EXPECT_NE(resized, shown) << "the window was shown at another size";
  canvas->fitPage();
  settle();
  EXPECT_DOUBLE_EQ(canvas->zoomPercent(), resized);
  doc->close();
  settle();
}

// A drawing's scene is read on a worker while its window is made (or from
// the launch on, for a launch's file) and the boot takes it: the window shows
// what a read on the main thread shows (a revert reads there), and the whole
// drawing is there to edit and undo at once.
static void checkDrawingReadAheadOfItsBoot(bool fromLaunch) {
  std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">"
      "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#d02020\"/>"
      "<stop offset=\"1\" stop-color=\"#2040c0\"/></linearGradient></defs>";
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 30; ++i)
      text += "<rect x=\"" + std::to_string(10 + 12 * i) + "\" y=\"" + std::to_string(20 + 130 * row + 3 * i) +
              "\" width=\"10\" height=\"40\" fill=\"" + (i % 3 ? "url(#g)" : "#208020") + "\"/>";
  text += "</svg>";
  OpenWindow w("read-ahead.svg", text, [&](const fs::path& file) {
    if (fromLaunch) Document::readLaunchDrawingsAhead({file.string()});
  });
  ASSERT_TRUE(w.doc);
  EXPECT_EQ(Document::launchDrawingReadsLeft(), 0u) << "the open took the launch's read";
  EXPECT_FALSE(w.doc->takeDrawingReadAhead()) << "the boot took the read";
  VXMUndoGatedCanvasView* canvas = w.canvas();
  auto shown = [&] {
    canvas->repaint();
    settle();
    return canvas->grab().toImage();
  };
  const QImage first = shown();
  ASSERT_TRUE(canvas->showsDocumentFrame());
  VXMSkiaModel* model = w.doc->doc_gui->current_skia_engine()->skia_model();
  VXMSkiaModel plain;
  ASSERT_TRUE(plain.loadMasterSVG(text));
  plain.masterSeedUnmarkedNids();
  EXPECT_EQ(model->serializeMaster(), plain.serializeMaster());

  VXMResponder* commands = w.doc->controllerResponder();
  commands->performAction("selectAll:", nullptr);
  EXPECT_EQ(model->masterSelectionNids().size(), 60u);
  commands->performAction("delete:", nullptr);
  settle();
  EXPECT_NE(shown(), first);
  commands->performAction("undo:", nullptr);
  commands->performAction("x_deselect_all", nullptr);
  settle();
  EXPECT_EQ(shown(), first);
  EXPECT_EQ(model->serializeMasterForSave().value_or(""), text);

  ASSERT_FALSE(w.doc->revertToContentsOfURL(w.file.string(), w.doc->fileType()));
  settle();
  EXPECT_EQ(shown(), first);
  EXPECT_EQ(model->serializeMaster(), plain.serializeMaster());
}

TEST(DocumentWindow, ADrawingReadWhileItsWindowIsMadeShowsAndEditsAsTheFileReads) {
  for (const bool fromLaunch : {false, true}) {
    SCOPED_TRACE(fromLaunch ? "read from the launch on" : "read from the file's open on");
    checkDrawingReadAheadOfItsBoot(fromLaunch);
  }
}

// The read begun with a file's read belongs to that content: a second read of
// the file before any window replaces it, a document dropped before its boot
// ends it, and a read into an open window begins none.
TEST(DocumentWindow, ADrawingsReadAheadFollowsTheDocumentsContent) {
  menu();
  TempDir dir;
  const fs::path file = dir.path / "again.svg";
  const std::string before = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>";
  spit(file, before);
  std::shared_ptr<Document> doc = Document::create();
  ASSERT_FALSE(doc->readFromURL(file.string(), "public.svg-image"));
  spit(file, kDrawing);
  ASSERT_FALSE(doc->readFromURL(file.string(), "public.svg-image"));
  std::shared_ptr<VXMDrawingReadAhead> ahead = doc->takeDrawingReadAhead();
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->text(), kDrawing);
  EXPECT_EQ(ahead->folder(), fs::weakly_canonical(dir.path).string()) << "the folder its style sheets are read from";
  EXPECT_FALSE(doc->takeDrawingReadAhead());

  std::shared_ptr<Document> dropped = Document::create();
  ASSERT_FALSE(dropped->readFromURL(file.string(), "public.svg-image"));
  dropped.reset();  // its read ends with it, begun or not

  OpenWindow w("open.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  ASSERT_FALSE(w.doc->readFromURL(w.file.string(), "public.svg-image"));
  EXPECT_FALSE(w.doc->takeDrawingReadAhead()) << "a read into an open window is the revert's, read there";
}

// The launch's reads are taken only by the open of their own file with the
// text they read: a file changed since is read afresh; the open of a file
// that reads as anything but a drawing takes its read too (and leaves its
// drawing unread); the read of a file not opened ends with the drop.
TEST(DocumentWindow, TheLaunchsDrawingReadsGoOnlyToTheirOwnFilesText) {
  menu();
  TempDir dir;
  const std::string before = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>";
  const fs::path same = dir.path / "same.svg", changed = dir.path / "changed.svg", pdf = dir.path / "pages.svg",
                 unopened = dir.path / "unopened.svg";
  spit(same, kDrawing);
  spit(changed, before);
  spit(pdf, "%PDF-1.4\n%%EOF\n");
  spit(unopened, kDrawing);
  Document::readLaunchDrawingsAhead({same.string(), changed.string(), pdf.string(), unopened.string()});
  EXPECT_EQ(Document::launchDrawingReadsLeft(), 4u);
  // Time for the workers to read the files as they were.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  spit(changed, kDrawing);

  for (const fs::path& file : {same, changed}) {
    SCOPED_TRACE(file.filename().string());
    std::shared_ptr<Document> doc = Document::create();
    ASSERT_FALSE(doc->readFromURL(file.string(), "public.svg-image"));
    std::shared_ptr<VXMDrawingReadAhead> ahead = doc->takeDrawingReadAhead();
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->text(), kDrawing) << "the read is of the file as the open read it";
    EXPECT_EQ(ahead->folder(), fs::weakly_canonical(dir.path).string());
  }
  std::shared_ptr<Document> pages = Document::create();
  if (!pages->readFromURL(pdf.string(), "public.svg-image")) {
    EXPECT_TRUE(pages->is_pdf_document());
  }
  EXPECT_EQ(Document::launchDrawingReadsLeft(), 1u) << "the opens took their reads";
  Document::dropLaunchDrawingReads();
  EXPECT_EQ(Document::launchDrawingReadsLeft(), 0u);
}

// A launch's PDF is validated and prepared on its worker, and its open takes
// that document only when the file still holds the bytes it read: the window
// shows what a PDF prepared by the open shows, and a file changed since is
// read as it is now.
TEST(DocumentWindow, TheLaunchsPdfReadGoesOnlyToTheOpenOfTheBytesItRead) {
  const std::string bytes = pages_pdf(3, 300, 200, 0xFF2060C0u);
  // The canvas once it is still: a page's picture drawn on a worker comes a
  // few turns later on a loaded machine.
  auto firstFrame = [](OpenWindow& w) {
    VXMUndoGatedCanvasView* canvas = w.canvas();
    canvas->repaint();
    settle();
    QImage shown = canvas->grab().toImage();
    for (int tries = 0; tries < 1000; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      settle();
      QImage now = canvas->grab().toImage();
      if (now == shown) break;
      shown = std::move(now);
    }
    return shown;
  };
  QImage plain;
  {
    OpenWindow w("pages.pdf", bytes);
    ASSERT_TRUE(w.doc);
    ASSERT_TRUE(w.canvas()->showsDocumentFrame());
    plain = firstFrame(w);
  }
  {
    OpenWindow w("pages.pdf", bytes, [](const fs::path& file) { Document::readLaunchDrawingsAhead({file.string()}); });
    ASSERT_TRUE(w.doc);
    EXPECT_EQ(Document::launchDrawingReadsLeft(), 0u) << "the open took the launch's read";
    ASSERT_TRUE(w.canvas()->showsDocumentFrame());
    EXPECT_EQ(firstFrame(w), plain);
    ASSERT_TRUE(w.doc->doc_gui->pdf_model);
    EXPECT_EQ(w.doc->doc_gui->pdf_model->pageCount(), 3);
  }

  menu();
  TempDir dir;
  const fs::path file = dir.path / "changed.pdf";
  spit(file, bytes);
  Document::readLaunchDrawingsAhead({file.string()});
  // Time for the worker to read and prepare the file as it was.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  spit(file, pages_pdf(5, 300, 200, 0xFF2060C0u));
  std::shared_ptr<Document> doc = Document::create();
  ASSERT_FALSE(doc->readFromURL(fs::weakly_canonical(file).string(), "com.adobe.pdf"));
  EXPECT_EQ(Document::launchDrawingReadsLeft(), 0u);
  ASSERT_TRUE(doc->is_pdf_document());
  ASSERT_TRUE(doc->prepared_pdf_document);
  EXPECT_EQ(doc->prepared_pdf_document->_document->live_page_count(), 5) << "the file as the open read it";
}

// ---- the canvas ---------------------------------------------------------------------------------

TEST(GatedCanvas, ChordsTakenBeforeTheMenus) {
  ctltest::app();
  struct Case {
    Qt::KeyboardModifiers mods;
    int key;
    bool targetAnswers;
    const char* sent;  // "" for none
    bool handled;
  } const cases[] = {
      {Qt::ControlModifier | Qt::AltModifier, Qt::Key_P, true, "x_view_pages_sidebar", true},
      {Qt::ControlModifier | Qt::AltModifier, Qt::Key_P, false, "x_view_pages_sidebar", false},
      {Qt::ControlModifier, Qt::Key_R, true, "x_view_rulers", true},
      {Qt::ControlModifier, Qt::Key_R, false, "x_view_rulers", false},
      {Qt::ControlModifier, Qt::Key_Equal, false, "", true},  // zoom in, always handled
      {Qt::ShiftModifier, Qt::Key_PageUp, true, "x_prev_page", true},
      {Qt::ShiftModifier, Qt::Key_PageDown, true, "x_next_page", true},
      {Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_PageUp, true, "x_first_page", true},
      {Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_PageDown, true, "x_last_page", true},
      {Qt::NoModifier, Qt::Key_PageUp, true, "", false},
      {Qt::AltModifier, Qt::Key_PageUp, true, "", false},
      {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_R, true, "", false},
  };
  for (const Case& c : cases) {
    VXMUndoGatedCanvasView canvas;
    canvas.setSceneMode(true);
    canvas.resize(400, 300);
    canvas.loadSVGString(kDrawing);
    canvas.fitPage();
    std::vector<std::string> sent;
    canvas.sendViewAction = [&](const std::string& a) {
      sent.push_back(a);
      return c.targetAnswers;
    };
    const double zoom = canvas.zoomPercent();
    QKeyEvent e(QEvent::ShortcutOverride, c.key, c.mods);
    const bool handled = canvas.performKeyEquivalent(&e);
    SCOPED_TRACE(std::to_string(c.key) + " " + std::to_string(c.mods.toInt()));
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(sent.empty() ? std::string() : sent.front(), c.sent);
    if (c.key == Qt::Key_Equal) {
      EXPECT_GT(canvas.zoomPercent(), zoom);
    }
    // In DOM mode (scene mode 0) no chord acts.
    canvas.setSceneMode(false);
    sent.clear();
    QKeyEvent again(QEvent::ShortcutOverride, c.key, c.mods);
    EXPECT_FALSE(canvas.performKeyEquivalent(&again));
    EXPECT_TRUE(sent.empty());
  }
}

TEST(GatedCanvas, AHandledChordIsNotAlsoAMenuShortcutOrAKeyPress) {
  ctltest::app();
  QWidget window;
  auto* canvas = new VXMUndoGatedCanvasView(&window);
  canvas->setSceneMode(true);
  canvas->resize(400, 300);
  canvas->loadSVGString(kDrawing);
  // A menu item with the same chord in the same window.
  QAction item("Rulers", &window);
  item.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  window.addAction(&item);
  int fired = 0;
  QObject::connect(&item, &QAction::triggered, [&] { ++fired; });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  canvas->setFocus();
  bool answer = true;
  int sends = 0;
  canvas->sendViewAction = [&](const std::string&) { return ++sends, answer; };
  std::vector<std::string> editorActions;
  canvas->onEditorAction = [&](const std::string& a) { editorActions.push_back(a); };
  QTest::keyClick(canvas, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(sends, 1) << "the canvas performed the chord once";
  EXPECT_EQ(fired, 0) << "so the menu item did not fire";
  // Nobody answers: the chord reaches the menu.
  answer = false;
  QTest::keyClick(canvas, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(sends, 2);
  EXPECT_EQ(fired, 1);
  // A key that is no chord goes to the canvas's own handling.
  QTest::keyClick(canvas, Qt::Key_Delete);
  EXPECT_EQ(editorActions, std::vector<std::string>{"delete"});
}

// The Edit and View menus' actions travel the responder chain to the focused
// canvas, and its own validation decides their items.
TEST(GatedCanvas, MenuActionsReachTheFocusedCanvas) {
  ctltest::app();
  QWidget window;
  auto* canvas = new VXMUndoGatedCanvasView(&window);
  canvas->setSceneMode(true);
  canvas->resize(400, 300);
  canvas->setFocusPolicy(Qt::StrongFocus);
  canvas->loadSVGString(kDrawing);
  std::vector<std::string> editorActions;
  canvas->onEditorAction = [&](const std::string& a) { editorActions.push_back(a); };
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  canvas->setFocus();
  canvas->setZoomPercent(40);
  QAction actual("Actual Size"), copy("Copy");
  actual.setObjectName("x_actual_size");
  copy.setObjectName("copy:");
  EXPECT_TRUE(VXMResponderChain::validate(&actual));
  EXPECT_FALSE(VXMResponderChain::validate(&copy)) << "nothing selected on the canvas";
  EXPECT_TRUE(VXMResponderChain::sendAction("x_actual_size", &actual));
  EXPECT_NEAR(canvas->zoomPercent(), 100, 1e-6);
  EXPECT_TRUE(VXMResponderChain::sendAction("copy:", &copy));
  EXPECT_EQ(editorActions, std::vector<std::string>{"copy"});
  // Fitting the page is the canvas's, but the organise-pages grid the controller's.
  EXPECT_TRUE(canvas->respondsToAction("x_zoom_fit"));
  canvas->setOrganizeMode(true);
  EXPECT_FALSE(canvas->respondsToAction("x_zoom_fit"));
  canvas->setOrganizeMode(false);
}

TEST(GatedCanvas, ValidationAndTheZoomOutStep) {
  ctltest::app();
  VXMUndoGatedCanvasView canvas;
  canvas.setSceneMode(true);
  canvas.resize(400, 300);
  canvas.loadSVGString(kDrawing);
  QAction undo("Undo"), redo("Redo"), del("Delete"), copy("Copy");
  undo.setObjectName("undo:");
  redo.setObjectName("redo:");
  del.setObjectName("delete:");
  copy.setObjectName("copy:");
  bool pick = false;
  std::vector<bool> asked;
  canvas.pdfObjectPickActive = [&] { return pick; };
  EXPECT_TRUE(canvas.validateMenuItem(&undo)) << "no closure: the canvas's own answer";
  canvas.undoRedoAvailable = [&](bool r) {
    asked.push_back(r);
    return r;
  };
  EXPECT_FALSE(canvas.validateMenuItem(&undo));
  EXPECT_TRUE(canvas.validateMenuItem(&redo));
  EXPECT_EQ(asked, (std::vector<bool>{false, true}));
  pick = true;
  EXPECT_TRUE(canvas.validateMenuItem(&del));
  EXPECT_FALSE(canvas.validateMenuItem(&copy)) << "nothing selected: the canvas's own answer stands";
  // The edit actions are the canvas's only while the controller listens.
  EXPECT_FALSE(canvas.respondsToAction("delete:"));
  canvas.onEditorAction = [](const std::string&) {};
  EXPECT_TRUE(canvas.respondsToAction("delete:"));
  // Zoom out: 100 % becomes 80 %.
  canvas.setZoomPercent(100);
  ASSERT_NEAR(canvas.zoomPercent(), 100, 1e-6);
  canvas.zoomOutStep();
  EXPECT_NEAR(canvas.zoomPercent(), 80, 1e-6);
  canvas.performAction("x_zoom_out", nullptr);
  EXPECT_NEAR(canvas.zoomPercent(), 64, 1e-6);
}

// ---- tables -------------------------------------------------------------------------------------

TEST(DocumentTables, TheCascade) {
  const QRect tall(0, 0, 1440, 900);
  EXPECT_EQ(vxmCascadedWindowFrame(tall, 0), tall) << "the first window fills the visible frame";
  EXPECT_EQ(vxmCascadedWindowFrame(tall, 1), QRect(0, 28, 1440, 872));
  EXPECT_EQ(vxmCascadedWindowFrame(tall, 8), QRect(0, 224, 1440, 676)) << "the ninth";
  EXPECT_EQ(vxmCascadedWindowFrame(tall, 9), QRect(0, 28, 1440, 872)) << "the tenth starts again";
  const QRect low(0, 30, 1000, 420);
  EXPECT_EQ(vxmCascadedWindowFrame(low, 3).height(), 400) << "never below 400 points";
  EXPECT_EQ(vxmCascadedWindowFrame(low, 3).top(), 50);
  const QRect tiny(0, 0, 800, 400);
  EXPECT_EQ(vxmCascadedWindowFrame(tiny, 5), tiny);
}

TEST(DocumentTables, WritableTypesAndExtensions) {
  std::shared_ptr<Document> drawing = Document::create();
  ASSERT_FALSE(drawing->readFromData(kDrawing, "public.svg-image"));
  EXPECT_EQ(drawing->writableTypesForSaveOperation(VXMSaveOperation::saveAs),
            (std::vector<std::string>{"public.svg-image", "com.adobe.illustrator.ai-image"}));
  drawing->setFileType("public.tiff");
  EXPECT_EQ(drawing->writableTypesForSaveOperation(VXMSaveOperation::save).back(), "public.tiff");
  std::shared_ptr<Document> pdf = Document::create();
  ASSERT_FALSE(pdf->readFromData(one_page_pdf(), "com.adobe.pdf"));
  EXPECT_TRUE(pdf->is_pdf_document());
  EXPECT_TRUE(pdf->prepared_pdf_document);
  EXPECT_EQ(pdf->writableTypesForSaveOperation(VXMSaveOperation::saveTo), std::vector<std::string>{"com.adobe.pdf"});
  for (auto [type, ext] : std::vector<std::pair<std::string, std::string>>{{"com.adobe.pdf", "pdf"},
                                                                           {"public.svg-image", "svg"},
                                                                           {"com.adobe.photoshop-image", "psd"},
                                                                           {"com.adobe.illustrator.ai-image", "ai"},
                                                                           {"public.tiff", "tiff"}})
    EXPECT_EQ(Document::fileNameExtensionForType(type), ext);
  // A refused read changes nothing.
  EXPECT_TRUE(drawing->readFromData(std::string("\x00\x01garbage", 9), "public.svg-image"));
  EXPECT_EQ(drawing->svg_string(), kDrawing);
}

TEST(DocumentTables, TheBootDirtyWindow) {
  ctltest::app();
  struct Case {
    std::vector<std::string> calls;  // "edit", "afterBoot", "close"
    std::vector<bool> editedAfter;   // edited state after each call
  } const cases[] = {
      {{"close"}, {false}},
      {{"edit", "close"}, {false, true}},
      {{"afterBoot", "close"}, {false, false}},
      {{"close", "edit"}, {false, true}},
      {{"close", "afterBoot"}, {false, true}},
      {{"edit", "close", "close"}, {false, true, true}},
  };
  for (const Case& c : cases) {
    std::shared_ptr<Document> doc = Document::create();
    std::vector<int64_t> counts;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      if (c.calls[i] == "edit") doc->markEdited();
      if (c.calls[i] == "afterBoot") doc->markEditedAfterBoot();
      if (c.calls[i] == "close") doc->closeBootDirtyWindow();
      EXPECT_EQ(doc->isDocumentEdited(), c.editedAfter[i]) << i;
      counts.push_back(doc->changeCount());
    }
    if (c.calls.size() == 3 && c.calls[2] == "close") {
      EXPECT_EQ(counts[1], counts[2]) << "a second close does nothing";
    }
  }
  // From another thread the mark is queued, and dropped once the document is gone.
  std::shared_ptr<Document> doc = Document::create();
  doc->closeBootDirtyWindow();
  std::thread([d = doc.get()] { d->markEdited(); }).join();
  EXPECT_FALSE(doc->isDocumentEdited());
  drain();
  EXPECT_TRUE(doc->isDocumentEdited());
  std::thread([d = doc.get()] { d->markEdited(); }).join();
  doc.reset();
  drain();
}

TEST(DocumentTables, OpenPanelTypesAndRouting) {
  const std::vector<std::string> types = VXMNewDocumentController::openPanelTypes({"public.png", "public.zip", "public.zip"});
  ASSERT_EQ(types.size(), 17u);
  EXPECT_EQ(types.front(), "public.svg-image");
  EXPECT_EQ(types[15], "com.apple.rtfd");
  EXPECT_EQ(types.back(), "public.zip") << "the caller's other type once, after the 16";
  for (const char* t : {"public.svg-image", "com.adobe.pdf", "com.adobe.illustrator.ai-image",
                        "com.adobe.encapsulated-postscript", "com.adobe.postscript"})
    EXPECT_TRUE(VXMNewDocumentController::isDocumentClassType(t)) << t;
  EXPECT_FALSE(VXMNewDocumentController::isDocumentClassType("public.png"));
  TempDir dir;
  for (const char* name : {"a.SVG", "b.pdf", "c.Docx", "d.png", "e.heic", "f.rtfd"}) {
    spit(dir.path / name, "x");
    EXPECT_TRUE(VXMNewDocumentController::isImportCandidate((dir.path / name).string())) << name;
  }
  spit(dir.path / "notes.txt", "plain words");
  EXPECT_FALSE(VXMNewDocumentController::isImportCandidate((dir.path / "notes.txt").string()));
  // A PNG chosen to open: the importers decline for now, and Document refuses it as a drawing.
  spit(dir.path / "pixel.png", std::string("\x89PNG\r\n\x1a\n", 8));
  std::exception_ptr error;
  std::shared_ptr<Document> opened;
  VXMNewDocumentController::shared().openDocumentWithContentsOfURL(
      (dir.path / "pixel.png").string(), false, [&](std::shared_ptr<Document> d, bool, std::exception_ptr e) {
        opened = d;
        error = e;
      });
  EXPECT_FALSE(opened);
  EXPECT_TRUE(error);
  EXPECT_EQ(VXMNewDocumentController::shared().documentForURL((dir.path / "pixel.png").string()), nullptr);
}

TEST(DocumentTables, AnOpenFileComesToTheFrontAndOpenRecentKeepsTen) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  VXMNewDocumentController& c = VXMNewDocumentController::shared();
  bool already = false;
  std::shared_ptr<Document> again;
  c.openDocumentWithContentsOfURL((w.dir.path / "." / "drawing.svg").string(), true,
                                  [&](std::shared_ptr<Document> d, bool a, std::exception_ptr) {
                                    again = d;
                                    already = a;
                                  });
  EXPECT_EQ(again, w.doc);
  EXPECT_TRUE(already);
  c.clearRecentDocuments();
  for (int i = 0; i < 12; ++i) c.noteNewRecentDocumentURL("/tmp/f" + std::to_string(i) + ".svg");
  c.noteNewRecentDocumentURL("/tmp/f5.svg");
  const std::vector<std::string> recent = c.recentDocumentURLs();
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent[0], "/tmp/f5.svg");
  EXPECT_EQ(recent[1], "/tmp/f11.svg");
  EXPECT_EQ(std::count(recent.begin(), recent.end(), "/tmp/f5.svg"), 1);
  // Open Recent itself shows the application's own recent files (recent_files_window_test.cpp);
  // the controller's action still empties this list.
  ASSERT_TRUE(c.respondsToAction("clearRecentDocuments:"));
  c.performAction("clearRecentDocuments:", nullptr);
  EXPECT_TRUE(c.recentDocumentURLs().empty());
}

// A file that does not open gives one alert, its description and then what
// the user can do about it.
TEST(DocumentTables, AFileThatDoesNotOpenSaysWhyAndWhatToDo) {
  ctltest::app();
  menu();
  TempDir dir;
  spit(dir.path / "notes.pdf", "hello");
  std::vector<std::string> alerts;
  auto& presenter = VXMNewDocumentController::errorPresenter();
  const auto saved = presenter;
  presenter = [&](const std::string& text) { alerts.push_back(text); };
  VXMNewDocumentController::shared().openFiles({"notes.pdf", "missing.svg"}, dir.path.string());
  presenter = saved;
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0],
            "The document carries no readable PDF data.\n\n"
            "The file may not be a PDF, or it may be too damaged to open.");
  EXPECT_EQ(alerts[1].rfind("The file \u201Cmissing.svg\u201D could not be read", 0), 0u) << alerts[1];
}

}  // namespace

// ---- keys, rulers and guides in the window -----------------------------------------------------

namespace {

using namespace docwin;

// The x of every vertical guide of the drawing, in document order.
std::vector<double> verticalGuides(const OpenWindow& w) {
  std::vector<double> xs;
  const std::string text = drawingText(w);
  for (size_t at = text.find("data-vxm-guide=\"v\""); at != std::string::npos;
       at = text.find("data-vxm-guide=\"v\"", at + 1)) {
    const size_t open = text.rfind('<', at);
    const size_t x1 = text.find("x1=\"", open);
    if (x1 != std::string::npos) xs.push_back(std::stod(text.substr(x1 + 4)));
  }
  return xs;
}

}  // namespace

TEST(DocumentWindow, KeysOutlineRulersAndGuidesAsTheUserMeetsThem) {
  ctltest::PalettesScope palettes;
  vxm::KDPrefUIObj& prefs = vxm::KDPrefUIObj::shared();
  const vxm::KDSettings savedSettings = prefs.settings();
  vxm::KDSettings mm = savedSettings;
  mm.units = "mm";
  mm.view_rulers = true;
  prefs.setSettings(mm);

  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMUndoGatedCanvasView* canvas = w.canvas();
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  const VXMStrings all = model->masterSelectAllNids(std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  canvas->applySelectionNids({all[0]});  // the rectangle
  settle();
  canvas->setFocus();

  // The selection's capability refresh asks the engine once; held still, it asks nothing more.
  ctltest::advance(0.2);
  const int64_t queries = ctl->menuState().capability_engine_queries;
  EXPECT_GT(queries, 0);
  for (int i = 0; i < 10; ++i) ctltest::advance(0.1);
  EXPECT_EQ(ctl->menuState().capability_engine_queries, queries);

  // W: outline view on the canvas and in the title. The circle's blue fill
  // gives way to its outline.
  auto bluePixels = [canvas] {
    const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        n += std::abs(c.red() - 0x20) < 24 && std::abs(c.green() - 0x40) < 24 && std::abs(c.blue() - 0xc0) < 24;
      }
    return n;
  };
  const int filled = bluePixels();
  ASSERT_GT(filled, 2000);
  QTest::keyClick(canvas, Qt::Key_W);
  settle();
  EXPECT_TRUE(canvas->wireframe());
  EXPECT_LT(bluePixels(), filled / 10);
  EXPECT_TRUE(w.doc->windowController()->windowTitle().endsWith("% (Outline)[*]"))
      << w.doc->windowController()->windowTitle().toStdString();

  // X: fill and stroke swap as one undo step.
  const int64_t before = model->undoCursor();
  QTest::keyClick(canvas, Qt::Key_X);
  settle();
  EXPECT_EQ(model->undoCursor(), before + 1);
  w.trigger("saveDocument:");
  const std::string swapped = slurp(w.file);
  EXPECT_NE(swapped.find("stroke=\"#d02020\""), std::string::npos) << swapped;
  EXPECT_EQ(swapped.find("fill=\"#d02020\""), std::string::npos) << swapped;

  // Delete: the rectangle goes as one undo step.
  QTest::keyClick(canvas, Qt::Key_Delete);
  settle();
  EXPECT_EQ(model->undoCursor(), before + 2);
  EXPECT_EQ(drawingText(w).find("<rect"), std::string::npos);

  // Shift-R hides the rulers and stores the choice; again shows them.
  VXMGPURulerContainerView* container = w.doc->viewController()->skia_container();
  QTest::keyClick(canvas, Qt::Key_R, Qt::ShiftModifier);
  settle();
  EXPECT_FALSE(container->rulersVisible());
  EXPECT_FALSE(prefs.settings().view_rulers);
  QTest::keyClick(canvas, Qt::Key_R, Qt::ShiftModifier);
  settle();
  ASSERT_TRUE(container->rulersVisible());

  // A guide dragged out of the vertical ruler and released over the canvas.
  const QPoint onRuler(8, container->height() / 2);
  const QPoint overCanvas(container->width() / 2, container->height() / 2);
  QTest::mousePress(container, Qt::LeftButton, Qt::NoModifier, onRuler);
  QTest::mouseMove(container, onRuler + QPoint(40, 0));
  QTest::mouseMove(container, overCanvas);
  QTest::mouseRelease(container, Qt::LeftButton, Qt::NoModifier, overCanvas);
  settle();
  ASSERT_EQ(verticalGuides(w).size(), 1u);
  EXPECT_EQ(model->undoCursor(), before + 3);

  // A click on that ruler opens the Guide dialog in millimetres; 10 lands
  // 10 mm right of the ruler origin.
  ctl->setRulerOrigin(15, 0);
  settle();
  VXMPaletteManager::shared().setActiveDoc(ctl);
  QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, onRuler);
  settle();
  ASSERT_TRUE(ctl->canvasState().aux_dialog);
  auto* dialog = ctl->canvasState().aux_dialog->window->findChild<VXMGuideDialog*>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->model().axisLabel, "X");
  EXPECT_EQ(dialog->model().unit, VXMSetupUnits::millimeters);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(ctl->canvasState().aux_dialog->window, 30000));
  dialog->field()->selectAll();
  QTest::keyClicks(dialog->field(), "10");
  QTest::mouseClick(dialog->findChild<QPushButton*>("ok"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(ctl->canvasState().aux_dialog);
  const std::vector<double> guides = verticalGuides(w);
  ASSERT_EQ(guides.size(), 2u);
  EXPECT_NEAR(guides[1], 28.3464566929 + 15, 1e-6);

  prefs.setSettings(savedSettings);
}

TEST(DocumentWindow, FitWithTheOrganiseGridShowingFitsTheGridsWidth) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMUndoGatedCanvasView* canvas = w.canvas();
  ASSERT_GT(canvas->width(), 0);
  ctl->x_zoom_fit();
  const double fitted = canvas->zoomPercent();

  struct GridModel : ctltest::FakePdfModel {
    int64_t organizeGridColumns() const override { return 3; }
  };
  ctl->pdf_model = std::make_shared<GridModel>();
  ctl->pageState().organize_grid_world = gfx::Rect::XYWH(0, 0, canvas->width() * 2.0, 900);
  ctl->x_zoom_fit();
  EXPECT_NEAR(canvas->zoomPercent(), 50, 1e-6);
  // Without a grid world the page is fitted again.
  ctl->pageState().organize_grid_world.reset();
  ctl->x_zoom_fit();
  EXPECT_NEAR(canvas->zoomPercent(), fitted, 1e-6);
  ctl->pdf_model.reset();
}

// ---- document menu commands and their dialogs in the window ------------------------------------

namespace {

// The document's floating dialog's content of the type, or null.
template <class View>
View* floatingView(VXMDocManager& ctl) {
  if (!ctl.canvasState().aux_dialog || !ctl.canvasState().aux_dialog->window) return nullptr;
  return ctl.canvasState().aux_dialog->window->findChild<View*>();
}

}  // namespace

TEST(DocumentCommandsWindow, GroupIsDisabledWithoutASelectionAndItsChordDoesNothing) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMSkiaEngine> engine = w.doc->doc_gui->current_skia_engine();
  VXMSkiaModel* model = engine->skia_model();
  // Object ▸ Group as the menu builder makes it: the selector's name and Ctrl+G.
  QAction item("Group");
  item.setObjectName("x_group");
  item.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  QObject::connect(&item, &QAction::triggered, [&item] { VXMResponderChain::sendAction("x_group", &item); });
  w.doc->windowController()->addAction(&item);
  QAction* group = &item;
  EXPECT_FALSE(VXMResponderChain::validate(group));
  const int64_t before = model->undoCursor();
  w.canvas()->setFocus();
  QTest::keyClick(w.canvas(), Qt::Key_G, Qt::ControlModifier);
  settle();
  EXPECT_EQ(model->undoCursor(), before);

  w.canvas()->applySelectionNids(model->masterSelectAllNids(std::nullopt));
  settle();
  ctltest::advance(0.2);  // the selection's capabilities
  EXPECT_TRUE(VXMResponderChain::validate(group));
  QTest::keyClick(w.canvas(), Qt::Key_G, Qt::ControlModifier);
  settle();
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_NE(slurp(w.file), "") << "still the file";
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  EXPECT_LT(saved.find("<g"), saved.find("<rect")) << saved;
}

TEST(DocumentCommandsWindow, APlainClickWithTheRectangleToolOpensItsDialogAndOkCreatesAtTheClick) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  ctl->ensureToolAvailable(vxm_tool::tool_rect);
  settle();
  VXMUndoGatedCanvasView* canvas = w.canvas();
  const QPoint click(canvas->width() / 2, canvas->height() / 2);
  QTest::mouseClick(canvas, Qt::LeftButton, {}, click);
  settle();
  auto* view = floatingView<VXMShapeDialogView>(*ctl);
  ASSERT_TRUE(view) << "no shape dialog after a click without a drag";
  EXPECT_EQ(ctl->canvasState().aux_dialog->window->windowTitle(), "Rectangle");
  QLineEdit* width = view->field("width");
  width->setFocus();
  width->selectAll();
  QTest::keyClicks(width, "100");
  QTest::keyClick(width, Qt::Key_Tab);
  QLineEdit* height = view->field("height");
  height->selectAll();
  QTest::keyClicks(height, "50");
  const int64_t before = model->undoCursor();
  QTest::keyClick(height, Qt::Key_Return);
  settle();
  EXPECT_FALSE(ctl->canvasState().aux_dialog);
  EXPECT_EQ(model->undoCursor(), before + 1);
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  // The new rectangle: its top-left corner at the click, 100 × 50.
  const size_t made = saved.find("<rect", saved.find("<rect") + 1);
  ASSERT_NE(made, std::string::npos) << saved;
  auto number = [&](const char* attr) {
    const size_t at = saved.find(std::string(" ") + attr + "=\"", made);
    return at == std::string::npos ? -1.0 : std::stod(saved.substr(at + std::strlen(attr) + 3));
  };
  EXPECT_DOUBLE_EQ(number("width"), 100);
  EXPECT_DOUBLE_EQ(number("height"), 50);
  const gfx::Point doc = canvas->worldFromView({double(click.x()), double(click.y())});
  EXPECT_NEAR(number("x"), doc.x, 1);
  EXPECT_NEAR(number("y"), doc.y, 1);
}

TEST(DocumentCommandsWindow, TransformPreviewsOnTheCanvasCancelLeavesNoStepOkLeavesOne) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  std::shared_ptr<VXMSkiaEngine> engine = ctl->current_skia_engine();
  VXMSkiaModel* model = engine->skia_model();
  w.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});  // the rectangle
  settle();
  const QImage first = w.canvas()->grab().toImage();
  const int64_t before = model->undoCursor();

  // The toolbox of the active document: a double click on the rotate tool.
  platform::UserDefaults paletteDefaults{""};
  auto palettes = std::make_shared<vxm::palettes::PaletteWindowManager>(paletteDefaults);
  VXMPaletteManager::setShared(palettes);
  palettes->setActiveDoc(ctl);
  auto toolbox = std::make_unique<vxm::toolbox::VXMToolsPaletteRoot>(*palettes);
  toolbox->show();
  struct RestorePalettes {
    std::unique_ptr<vxm::toolbox::VXMToolsPaletteRoot>& root;
    ~RestorePalettes() {
      root.reset();
      VXMPaletteManager::setShared(nullptr);
    }
  } restorePalettes{toolbox};
  auto openAt30 = [&] {
    QTest::mouseDClick(toolbox->cell(vxm_tool::tool_rotate), Qt::LeftButton);
    settle();
    auto* view = floatingView<VXMTransformPreviewDialog>(*ctl);
    EXPECT_TRUE(view);
    if (!view) return view;
    QLineEdit* angle = view->field("angle");
    angle->setFocus();
    angle->selectAll();
    QTest::keyClicks(angle, "30");  // taken as typed
    settle();
    return view;
  };
  VXMTransformPreviewDialog* view = openAt30();
  ASSERT_TRUE(view);
  view->box("preview")->click();
  settle();
  EXPECT_NE(w.canvas()->grab().toImage(), first) << "the preview rotates on the canvas";
  view->findChild<QPushButton*>("cancel")->click();
  settle();
  EXPECT_EQ(w.canvas()->grab().toImage(), first);
  EXPECT_EQ(model->undoCursor(), before);

  view = openAt30();
  ASSERT_TRUE(view);
  view->findChild<QPushButton*>("ok")->click();
  settle();
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_EQ(model->undoLabel(), "Rotate");
  ASSERT_TRUE(engine->last_transform);
  EXPECT_EQ(engine->last_transform->kind, "rotate");
  EXPECT_EQ(engine->last_transform->angle, 30);
}

TEST(DocumentCommandsWindow, MoveByNumbersIsOneStepAndUndoGivesTheFileBack) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  w.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});  // the rectangle
  settle();
  ctltest::advance(0.2);  // the selection's capabilities
  // Object ▸ Transform ▸ Move… as the menus make it.
  QAction item("Move…");
  item.setObjectName("x_move");
  QObject::connect(&item, &QAction::triggered, [&item] { VXMResponderChain::sendAction("x_move", &item); });
  w.doc->windowController()->addAction(&item);
  ASSERT_TRUE(VXMResponderChain::validate(&item));
  item.trigger();
  settle();
  auto* view = floatingView<VXMMoveDialogView>(*ctl);
  ASSERT_TRUE(view);
  EXPECT_EQ(ctl->canvasState().aux_dialog->window->windowTitle(), "Move");
  QTest::qWait(300);  // the focus step, then the select-all 0.2 s later
  QLineEdit* horizontal = view->field("horizontal");
  EXPECT_EQ(horizontal->selectedText(), horizontal->text()) << "typing replaces the shown value";
  QTest::keyClicks(horizontal, "10mm");
  QTest::keyClick(horizontal, Qt::Key_Tab);
  QLineEdit* vertical = view->field("vertical");
  vertical->selectAll();
  QTest::keyClicks(vertical, "-5");
  QTest::keyClick(vertical, Qt::Key_Tab);
  const int64_t before = model->undoCursor();
  QTest::mouseClick(view->findChild<QPushButton*>("ok"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(ctl->canvasState().aux_dialog);
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_EQ(model->undoLabel(), "Move");
  ctltest::advance(0.25);  // the titles follow the undo stack after a short pause
  settle();
  if (QAction* edit = menuItem({"Edit"}); edit && edit->menu()) Q_EMIT edit->menu()->aboutToShow();
  EXPECT_EQ(vxmItemTitle(menu().item("undo:")).toStdString(), "Undo Move");
  ctl->applyUndoRedoMenuTitles("", "");  // the shared menu's plain titles back for later tests
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  auto number = [&saved](const char* attr) {
    const size_t at = saved.find(std::string(" ") + attr + "=\"", saved.find("<rect"));
    return at == std::string::npos ? -1.0 : std::stod(saved.substr(at + std::strlen(attr) + 3));
  };
  EXPECT_NEAR(number("x"), 40 + 28.3464566929, 1e-6) << saved;
  EXPECT_NEAR(number("y"), 35, 1e-9) << saved;
  if (!engineUndoes()) GTEST_SKIP() << "the drawing engine does not undo yet";
  w.trigger("undo:");
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing) << "undo and save give the file's bytes back";
}

namespace {

// Replaces a dialog field's text as the user types it and, when asked, leaves
// the field, which commits it (Return would also press the dialog's OK).
void docwin_dialog_type(QLineEdit* field, const char* text, bool commit) {
  field->selectAll();
  QTest::keyClicks(field, text);
  if (!commit) return;
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(field, &out);
}

// Edit ▸ Undo's title as the user sees it on opening the Edit menu. The
// shared menu then gets its plain titles back, as a fresh launch has them, so
// later tests find "Undo" by its title.
std::string docwin_undo_title(VXMDocManager& ctl) {
  ctltest::advance(0.25);  // the titles follow the undo stack after a short pause
  settle();
  if (QAction* edit = menuItem({"Edit"}); edit && edit->menu()) Q_EMIT edit->menu()->aboutToShow();
  QAction* undo = menu().item("undo:");
  const std::string title = undo ? vxmItemTitle(undo).toStdString() : std::string();
  ctl.applyUndoRedoMenuTitles("", "");
  return title;
}

// A number attribute of the saved file's n-th element of the tag.
double docwin_saved_number(const std::string& saved, const char* tag, int nth, const char* attr) {
  size_t at = std::string::npos;
  for (int i = 0; i <= nth; ++i) {
    at = saved.find(std::string("<") + tag, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) return -1;
  }
  const size_t value = saved.find(std::string(" ") + attr + "=\"", at);
  return value == std::string::npos ? -1 : std::stod(saved.substr(value + std::strlen(attr) + 3));
}

}  // namespace

TEST(DocumentCommandsWindow, MovePreviewsTheCloseBoxRestoresAndCopyDuplicates) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  w.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});  // the rectangle
  settle();
  const QImage first = w.canvas()->grab().toImage();
  const int64_t before = model->undoCursor();
  ctl->x_move();
  settle();
  auto* view = floatingView<VXMMoveDialogView>(*ctl);
  ASSERT_TRUE(view);
  view->findChild<QCheckBox*>("preview")->click();
  docwin_dialog_type(view->field("horizontal"), "50", true);
  settle();
  EXPECT_NE(w.canvas()->grab().toImage(), first) << "the preview moves on the canvas";
  ctl->canvasState().aux_dialog->window->close();
  settle();
  EXPECT_EQ(w.canvas()->grab().toImage(), first) << "the close box takes the preview down";
  EXPECT_EQ(model->undoCursor(), before);

  ctl->x_move();
  settle();
  view = floatingView<VXMMoveDialogView>(*ctl);
  ASSERT_TRUE(view);
  docwin_dialog_type(view->field("horizontal"), "50", true);
  view->findChild<QPushButton*>("copy")->click();
  settle();
  EXPECT_FALSE(ctl->canvasState().aux_dialog);
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_EQ(model->undoLabel(), "Duplicate");
  EXPECT_EQ(docwin_undo_title(*ctl), "Undo Duplicate");
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  EXPECT_EQ(docwin_saved_number(saved, "rect", 0, "x"), 40) << "the original stays: " << saved;
  EXPECT_EQ(docwin_saved_number(saved, "rect", 1, "x"), 90) << saved;
}

TEST(DocumentCommandsWindow, MoveInMillimetresAndAnAngleThatRefusesItsDegreeSign) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  DisplayUnitScope mm(ctl->prefs(), "mm");
  w.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});  // the rectangle
  settle();
  const int64_t before = model->undoCursor();
  ctl->x_move();
  settle();
  auto* view = floatingView<VXMMoveDialogView>(*ctl);
  ASSERT_TRUE(view);
  docwin_dialog_type(view->field("horizontal"), "10", true);
  view->findChild<QPushButton*>("ok")->click();
  settle();
  EXPECT_EQ(model->undoCursor(), before + 1);
  std::string saved = (w.trigger("saveDocument:"), slurp(w.file));
  EXPECT_NEAR(docwin_saved_number(saved, "rect", 0, "x"), 40 + 28.346456692913385, 1e-6) << saved;

  // Seeded from that move, in millimetres; the angle refuses "45°" and takes 45.
  ctl->x_move();
  settle();
  view = floatingView<VXMMoveDialogView>(*ctl);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->field("horizontal")->text(), "10");
  QLineEdit* angle = view->field("angle");
  docwin_dialog_type(angle, "45°", true);
  EXPECT_EQ(angle->text(), "0");
  EXPECT_EQ(view->model.angle, 0);
  docwin_dialog_type(angle, "45", true);
  EXPECT_EQ(view->model.angle, 45);
  EXPECT_TRUE(ctl->canvasState().aux_dialog) << "Return in a field does not press OK";
  view->findChild<QPushButton*>("ok")->click();
  settle();
  EXPECT_EQ(model->undoCursor(), before + 2);
  EXPECT_EQ(docwin_undo_title(*ctl), "Undo Move");
  saved = (w.trigger("saveDocument:"), slurp(w.file));
  const double leg = 10 * 2.834645669291339 / std::sqrt(2.0);
  EXPECT_NEAR(docwin_saved_number(saved, "rect", 0, "x"), 40 + 28.346456692913385 + leg, 1e-6) << saved;
  EXPECT_NEAR(docwin_saved_number(saved, "rect", 0, "y"), 40 - leg, 1e-6) << saved;
  w.trigger("undo:");
  w.trigger("undo:");
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing);
}

TEST(DocumentCommandsWindow, MoveActsOnTheDocumentThatOpenedItWhileAnotherIsActive) {
  OpenWindow first("first.svg", kDrawing);
  OpenWindow second("second.svg", kDrawing);
  ASSERT_TRUE(first.doc && second.doc);
  first.activate();
  std::shared_ptr<VXMDocManager> ctl = first.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  VXMSkiaModel* otherModel = second.doc->doc_gui->current_skia_engine()->skia_model();
  first.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});
  second.canvas()->applySelectionNids({otherModel->masterSelectAllNids(std::nullopt)[0]});
  settle();
  const QImage firstBefore = first.canvas()->grab().toImage();
  const QImage secondBefore = second.canvas()->grab().toImage();
  const int64_t before = model->undoCursor(), otherBefore = otherModel->undoCursor();
  ctl->x_move();
  settle();
  auto* view = floatingView<VXMMoveDialogView>(*ctl);
  ASSERT_TRUE(view);
  view->findChild<QCheckBox*>("preview")->click();
  second.activate();  // the other drawing becomes the active document
  ASSERT_EQ(VXMPaletteManager::shared().active_doc(), second.doc->doc_gui);
  docwin_dialog_type(view->field("horizontal"), "50", true);
  settle();
  EXPECT_NE(first.canvas()->grab().toImage(), firstBefore) << "the opener previews";
  EXPECT_EQ(second.canvas()->grab().toImage(), secondBefore) << "the active one is left alone";
  view->findChild<QPushButton*>("copy")->click();
  settle();
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_EQ(model->undoLabel(), "Duplicate");
  EXPECT_EQ(otherModel->undoCursor(), otherBefore);
  EXPECT_EQ(second.canvas()->grab().toImage(), secondBefore);
  second.trigger("saveDocument:");
  EXPECT_EQ(slurp(second.file), kDrawing);
}

TEST(DocumentCommandsWindow, TransformCopyScalesACopyAndScaleStrokesIsRemembered) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.remove("vxm_scale_strokes");
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  w.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});
  settle();
  const int64_t before = model->undoCursor();
  ctl->openTransformDialog("scale");
  settle();
  auto* view = floatingView<VXMTransformPreviewDialog>(*ctl);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->box("scaleStrokes")->isChecked());
  view->box("scaleStrokes")->click();
  docwin_dialog_type(view->field("sx"), "50", false);
  view->findChild<QPushButton*>("copy")->click();
  settle();
  EXPECT_FALSE(ctl->canvasState().aux_dialog);
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_EQ(docwin_undo_title(*ctl), "Undo " + model->undoLabel());
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  EXPECT_EQ(docwin_saved_number(saved, "rect", 0, "width"), 120) << "the original stays: " << saved;
  EXPECT_EQ(docwin_saved_number(saved, "rect", 1, "width"), 60) << "the copy, scaled: " << saved;
  EXPECT_EQ(docwin_saved_number(saved, "rect", 2, "width"), -1) << "one copy";
  // The box's choice survives a new dialog and a new store over the same file.
  ctl->openTransformDialog("scale");
  settle();
  view = floatingView<VXMTransformPreviewDialog>(*ctl);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->box("scaleStrokes")->isChecked());
  ctl->canvasState().aux_dialog->window->close();
  settle();
  EXPECT_TRUE(defaults.persistent()) << "the test's settings folder holds the store";
  if (defaults.persistent()) {
    platform::UserDefaults reopened(defaults.path());
    EXPECT_EQ(reopened.boolean("vxm_scale_strokes"), false);
  }
  defaults.remove("vxm_scale_strokes");
  w.trigger("undo:");
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing);
}

TEST(DocumentCommandsWindow, ScaleWithUniformOffAppliesOnReturnAsOneStep) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  std::shared_ptr<VXMSkiaEngine> engine = ctl->current_skia_engine();
  VXMSkiaModel* model = engine->skia_model();
  w.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});
  settle();
  const QImage first = w.canvas()->grab().toImage();
  const int64_t before = model->undoCursor();
  ctl->openTransformDialog("scale");
  settle();
  auto* view = floatingView<VXMTransformPreviewDialog>(*ctl);
  ASSERT_TRUE(view);
  view->box("preview")->click();
  view->box("uniform")->click();
  docwin_dialog_type(view->field("sx"), "200", false);
  settle();
  EXPECT_EQ(w.canvas()->grab().toImage(), first) << "typing alone previews nothing";
  docwin_dialog_type(view->field("sy"), "50", false);
  QTest::keyClick(view->field("sy"), Qt::Key_Return);
  settle();
  EXPECT_FALSE(ctl->canvasState().aux_dialog) << "Return in a field presses OK";
  EXPECT_NE(w.canvas()->grab().toImage(), first);
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_EQ(model->undoLabel(), "Scale");
  EXPECT_EQ(docwin_undo_title(*ctl), "Undo Scale");
  ASSERT_TRUE(engine->last_transform);
  EXPECT_EQ(engine->last_transform->sx, 200);
  EXPECT_EQ(engine->last_transform->sy, 50);

  ctl->openTransformDialog("reflect");
  settle();
  view = floatingView<VXMTransformPreviewDialog>(*ctl);
  ASSERT_TRUE(view);
  view->findChild<QPushButton*>("ok")->click();
  settle();
  EXPECT_EQ(model->undoCursor(), before + 2);
  EXPECT_EQ(model->undoLabel(), "Reflect");
  EXPECT_EQ(docwin_undo_title(*ctl), "Undo Reflect");
}

TEST(DocumentCommandsWindow, TransformEachIsOneStepAndNeitherTheInitialValuesNorAFlatScaleMakeOne) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  w.canvas()->applySelectionNids(model->masterSelectAllNids(std::nullopt));
  settle();
  const int64_t before = model->undoCursor();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> typed;
    int64_t steps;
  } const cases[] = {
      {"the initial values", {}, 0},
      {"a 0 % scale", {{"scaleH", "0"}}, 0},
      {"50 %, 50 %, 90°", {{"scaleH", "50"}, {"scaleV", "50"}, {"angle", "90"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ctl->x_transform_each();
    settle();
    auto* view = floatingView<VXMTransformEachDialogView>(*ctl);
    ASSERT_TRUE(view);
    for (const auto& [name, text] : c.typed) docwin_dialog_type(view->field(name), text, true);
    view->findChild<QPushButton*>("ok")->click();
    settle();
    EXPECT_FALSE(ctl->canvasState().aux_dialog);
    EXPECT_EQ(model->undoCursor(), before + c.steps);
  }
  EXPECT_EQ(model->undoLabel(), "Transform Each");
  EXPECT_EQ(docwin_undo_title(*ctl), "Undo Transform Each");
  if (!engineUndoes()) GTEST_SKIP() << "the drawing engine does not undo yet";
  w.trigger("undo:");
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing) << "undo and save give the file's bytes back";
}

TEST(DocumentCommandsWindow, ShapeByNumbersInMillimetresRemembersItsSize) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  DisplayUnitScope mm(ctl->prefs(), "mm");
  VXMShapeDialogModel::sizeMemory().clear();
  VXMShapeDialogModel::paramMemory().clear();
  const int64_t before = model->undoCursor();
  auto fill = [&](const char* width, const char* height) {
    ctl->openShapeDialog("rect", 200, 150);
    settle();
    auto* view = floatingView<VXMShapeDialogView>(*ctl);
    EXPECT_TRUE(view);
    if (!view) return view;
    QLineEdit* widthField = view->field("width");
    widthField->setFocus();
    docwin_dialog_type(widthField, width, false);
    QTest::keyClick(widthField, Qt::Key_Tab);
    QLineEdit* heightField = view->field("height");
    docwin_dialog_type(heightField, height, false);
    QTest::keyClick(heightField, Qt::Key_Return);  // Return commits and presses OK
    settle();
    return view;
  };
  fill("30", "20");
  EXPECT_FALSE(ctl->canvasState().aux_dialog);
  EXPECT_EQ(model->undoCursor(), before + 1);
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  EXPECT_NEAR(docwin_saved_number(saved, "rect", 1, "width"), 85.03937007874016, 1e-3) << saved;
  EXPECT_NEAR(docwin_saved_number(saved, "rect", 1, "height"), 56.69291338582677, 1e-3) << saved;

  ctl->openShapeDialog("rect", 10, 10);
  settle();
  auto* again = floatingView<VXMShapeDialogView>(*ctl);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->field("width")->text(), "30");
  EXPECT_EQ(again->field("height")->text(), "20");
  ctl->canvasState().aux_dialog->window->close();
  settle();

  const auto sizes = VXMShapeDialogModel::sizeMemory();
  const auto params = VXMShapeDialogModel::paramMemory();
  fill("0", "20");
  EXPECT_FALSE(ctl->canvasState().aux_dialog) << "a refusal closes as Cancel does";
  EXPECT_EQ(model->undoCursor(), before + 1) << "width 0 makes no shape";
  EXPECT_EQ(VXMShapeDialogModel::sizeMemory(), sizes);
  EXPECT_EQ(VXMShapeDialogModel::paramMemory(), params);
}

TEST(DocumentCommandsWindow, OffsetPathInMillimetresIsOneStepAndWaitsBehindAnOpenMove) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  std::shared_ptr<VXMDocManager> ctl = w.doc->doc_gui;
  VXMSkiaModel* model = ctl->current_skia_engine()->skia_model();
  DisplayUnitScope mm(ctl->prefs(), "mm");
  w.canvas()->applySelectionNids({model->masterSelectAllNids(std::nullopt)[0]});
  settle();
  ctl->x_move();
  settle();
  QWidget* move = ctl->canvasState().aux_dialog ? ctl->canvasState().aux_dialog->window.data() : nullptr;
  ASSERT_TRUE(move);
  ctl->x_offset_path();
  settle();
  EXPECT_EQ(ctl->canvasState().aux_dialog->window, move) << "Move comes forward; no Offset Path dialog";
  EXPECT_FALSE(floatingView<VXMOffsetPathDialogView>(*ctl));
  move->close();
  settle();

  const int64_t before = model->undoCursor();
  ctl->x_offset_path();
  settle();
  auto* view = floatingView<VXMOffsetPathDialogView>(*ctl);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->field()->text(), "10");
  QTest::keyClick(view->field(), Qt::Key_Return);  // OK, unedited: 10 mm
  settle();
  EXPECT_FALSE(ctl->canvasState().aux_dialog);
  EXPECT_EQ(model->undoCursor(), before + 1);
  EXPECT_EQ(docwin_undo_title(*ctl), "Undo " + model->undoLabel());
}

TEST(DocumentCommandsWindow, AGridToggleRetitlesItsItem) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  platform::UserDefaults& defaults = w.doc->doc_gui->userDefaults();
  defaults.remove("vxm_show_grid");
  QAction grid("Show Grid");
  grid.setObjectName("x_toggle_show_grid");
  EXPECT_TRUE(VXMResponderChain::validate(&grid));
  EXPECT_EQ(grid.text(), "Show Grid");
  ASSERT_TRUE(VXMResponderChain::sendAction("x_toggle_show_grid", &grid));
  settle();
  VXMResponderChain::validate(&grid);
  EXPECT_EQ(grid.text(), "Hide Grid");
  defaults.remove("vxm_show_grid");
}

TEST(DocumentCommandsWindow, CtrlMetaTOnOneCanvasShowsTheTransparencyGridOnBothAndStoresIt) {
  platform::UserDefaults& defaults = platform::UserDefaults::standard();
  defaults.remove("vxm_show_transparency");
  OpenWindow first("first.svg", kDrawing);
  OpenWindow second("second.svg", kDrawing);
  ASSERT_TRUE(first.doc && second.doc);
  first.activate();
  const QImage firstBefore = first.canvas()->grab().toImage();
  const QImage secondBefore = second.canvas()->grab().toImage();
  first.canvas()->setFocus();
  QTest::keyClick(first.canvas(), Qt::Key_T, Qt::ControlModifier | Qt::MetaModifier);
  settle();
  EXPECT_EQ(defaults.boolean("vxm_show_transparency"), true);
  EXPECT_TRUE(first.canvas()->transparencyVisible());
  EXPECT_TRUE(second.canvas()->transparencyVisible()) << "the window behind too";
  EXPECT_NE(first.canvas()->grab().toImage(), firstBefore) << "the grid is drawn";
  EXPECT_NE(second.canvas()->grab().toImage(), secondBefore);
  QTest::keyClick(first.canvas(), Qt::Key_T, Qt::ControlModifier | Qt::MetaModifier);
  settle();
  EXPECT_EQ(defaults.boolean("vxm_show_transparency"), false);
  EXPECT_EQ(second.canvas()->grab().toImage(), secondBefore);
  defaults.remove("vxm_show_transparency");
}

TEST(DocumentCommandsWindow, PastingAPngPlacesOneEmbeddedImageAndUndoGivesTheFileBack) {
  OpenWindow w("drawing.svg", kDrawing);
  ASSERT_TRUE(w.doc);
  VXMSkiaModel* model = w.doc->doc_gui->current_skia_engine()->skia_model();
  QImage picture(8, 6, QImage::Format_ARGB32);
  picture.fill(QColor(20, 160, 40));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  auto* data = new QMimeData;
  data->setData("image/png", png);
  QGuiApplication::clipboard()->setMimeData(data);
  const int64_t before = model->undoCursor();
  w.trigger("paste:");
  EXPECT_EQ(model->undoCursor(), before + 1);
  w.trigger("saveDocument:");
  const std::string saved = slurp(w.file);
  const size_t image = saved.find("<image");
  ASSERT_NE(image, std::string::npos) << saved.substr(0, 400);
  EXPECT_EQ(saved.find("<image", image + 1), std::string::npos) << "one image";
  EXPECT_NE(saved.find("data:image/png;base64,", image), std::string::npos);
  QGuiApplication::clipboard()->clear();
  if (!engineUndoes()) GTEST_SKIP() << "the drawing engine does not undo yet";
  w.trigger("undo:");
  w.trigger("saveDocument:");
  EXPECT_EQ(slurp(w.file), kDrawing);
}

// In the window as on the canvas alone: a click where a rectangle turned
// about the centre of its own box is drawn selects it, a click where it
// would stand turned about (0, 0) selects nothing.
TEST(DocumentCommandsWindow, AClickSelectsAnElementWhereItIsDrawnAboutItsTransformOrigin) {
  OpenWindow w("turned.svg",
               R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">)svg"
               R"svg(<rect x="10" y="10" width="40" height="20" style="transform-origin:center;transform-box:fill-box")svg"
               R"svg( transform="rotate(45)"/></svg>)svg");
  ASSERT_TRUE(w.doc);
  VXMUndoGatedCanvasView* canvas = w.canvas();
  ASSERT_EQ(canvas->activeTool, "select");
  auto clickAt = [&](double x, double y) {
    const gfx::Point d = canvas->cameraMatrix().mapPoint({x, y});
    const double bs = canvas->backingScale();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(int(std::lround(d.x / bs)), int(std::lround(d.y / bs))));
    settle();
  };
  clickAt(30, 20);  // the centre it turns about
  EXPECT_EQ(canvas->selection().size(), 1u);
  clickAt(7, 35);  // the centre turned about (0, 0)
  EXPECT_TRUE(canvas->selection().empty());
}
