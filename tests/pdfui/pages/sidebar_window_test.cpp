// The pages sidebar of a real document window on a five-page PDF: the
// thumbnails at each size, selection by click, Shift-click and Ctrl-click, a
// page dragged before another as one undo step (the saved file in the new
// order for qpdf and pdftotext), a drop from another document's sidebar
// ignored, Rotate Clockwise on a selection of two, and the thumbnails made
// stale by the page-content commands.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "app/controller/pdf_model_calls.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/commands/command_ui.h"
#include "pages_test_util.h"

namespace {

using docwin::OpenWindow;
using pagestest::listedIds;
using pagestest::sidebarList;
using pagestest::waitUntil;

struct SidebarWindow {
  OpenWindow w;
  VXMPagesPaletteView* list = nullptr;
  explicit SidebarWindow(const std::string& name = "five.pdf", int pages = 5)
      : w((pagestest::installPageTools(), name), pagestest::numbered_pdf(pages)) {
    VXMPagesSidebarState::shared().setVisible(true);
    waitUntil([this] {
      list = sidebarList(w);
      return list && list->vm().totalPageCount() > 0;
    });
  }
  VXMPdfModel* model() const {
    auto* calls = dynamic_cast<VXMPdfModelCalls*>(w.doc->doc_gui->pdf_model.get());
    return calls ? calls->model().get() : nullptr;
  }
  int64_t enginePage() const {
    const auto* nav = dynamic_cast<const VXMPdfPageNavigation*>(w.doc->doc_gui->current_pdf_engine.get());
    return nav ? nav->current_page_index() : -1;
  }
  void click(int64_t page, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const std::optional<QRectF> icon = list->iconRect(page);
    ASSERT_TRUE(icon) << page;
    QTest::mouseClick(list->listCanvas(), Qt::LeftButton, mods, icon->center().toPoint());
    waitUntil([] { return false; }, 0.2);
  }
  // A drag of `data` over the list's point, dropped there.
  void drop(QMimeData* data, const QPointF& at) {
    QWidget* canvas = list->listCanvas();
    QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QDropEvent dropped(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &dropped);
    delete data;
  }
};

TEST(SidebarWindow, ShowsEveryPageAtEachThumbnailSize) {
  SidebarWindow s;
  ASSERT_NE(s.list, nullptr) << "a PDF window's sidebar lists its pages";
  EXPECT_EQ(s.list->footerLabel()->text(), "5 Pages");
  QMenu* sizes = nullptr;
  for (QAction* a : s.list->optionsItems())
    if (a->objectName() == "pages.size") sizes = a->menu();
  ASSERT_NE(sizes, nullptr);
  struct Case {
    const char* title;
    int longSide;
    double iconHeight;
  } const cases[] = {{"Small", 96, 32}, {"Medium", 144, 48}, {"Large", 216, 72}, {"Extra Large", 324, 108}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    for (QAction* a : sizes->actions())
      if (a->text() == c.title) a->trigger();
    ASSERT_TRUE(waitUntil([&] {
      for (const VXMPageItem& p : s.list->vm().allPages())
        if (!p.thumbnail || std::max(p.thumbnail->width(), p.thumbnail->height()) != c.longSide) return false;
      return true;
    })) << "every page gets a picture " << c.longSide << " pixels on its long side";
    EXPECT_NEAR(s.list->iconRect(0)->height(), c.iconHeight, 1e-9);
    EXPECT_NEAR(s.list->iconRect(0)->width(), c.iconHeight * 612 / 792, 1e-9);
    for (QAction* a : sizes->actions()) EXPECT_EQ(a->isChecked(), a->text() == c.title);
  }
}

TEST(SidebarWindow, ClicksSelectAndGoToPages) {
  SidebarWindow s;
  ASSERT_NE(s.list, nullptr);
  VXMPagesVM& vm = s.list->vm();
  s.click(1);
  EXPECT_EQ(vm.selectedPageIndexes(), (std::vector<int64_t>{1}));
  EXPECT_TRUE(waitUntil([&] { return s.enginePage() == 1; })) << "a plain click goes to the page";
  s.click(3, Qt::ShiftModifier);
  EXPECT_EQ(vm.selectedPageIndexes(), (std::vector<int64_t>{1, 2, 3})) << "a range from the anchor";
  EXPECT_EQ(s.enginePage(), 1) << "Shift-click keeps the current page";
  s.click(2, Qt::ControlModifier);
  EXPECT_EQ(vm.selectedPageIndexes(), (std::vector<int64_t>{1, 3}));
  s.click(4, Qt::ShiftModifier);
  EXPECT_EQ(vm.selectedPageIndexes(), (std::vector<int64_t>{2, 3, 4})) << "the Ctrl-clicked page is the new anchor";
  // The label answers as the icon does.
  const std::optional<QRectF> label = s.list->labelRect(0);
  ASSERT_TRUE(label);
  QTest::mouseClick(s.list->listCanvas(), Qt::LeftButton, Qt::NoModifier, label->center().toPoint());
  EXPECT_TRUE(waitUntil([&] { return s.enginePage() == 0; }));
  EXPECT_EQ(vm.selectedPageIndexes(), (std::vector<int64_t>{0}));
}

TEST(SidebarWindow, DraggingPageFiveBeforePageTwoIsOneUndoStep) {
  SidebarWindow s;
  ASSERT_NE(s.list, nullptr);
  const std::vector<std::string> before = listedIds(*s.list);
  ASSERT_EQ(before.size(), 5u);
  const std::optional<QRectF> gap = s.list->gapRect(1);
  ASSERT_TRUE(gap) << "the gap before page 2's spread";
  s.drop(s.list->makeDragData(4), gap->center());
  const std::vector<std::string> moved = {before[0], before[4], before[1], before[2], before[3]};
  ASSERT_TRUE(waitUntil([&] { return listedIds(*s.list) == moved; })) << "the list shows 1, 5, 2, 3, 4";
  EXPECT_TRUE(pagestest::queueGoesQuiet()) << "the window settles on one page";
  ASSERT_TRUE(s.model()->canUndo());
  s.w.trigger("undo:");
  EXPECT_TRUE(waitUntil([&] { return listedIds(*s.list) == before; })) << "one undo gives the order back";
  EXPECT_FALSE(s.model()->canUndo()) << "the move was one step";

  // Onto an icon's lower half of a single-page spread: after that page.
  s.drop(s.list->makeDragData(0), s.list->iconRect(2)->center() + QPointF(0, 10));
  EXPECT_TRUE(waitUntil([&] { return listedIds(*s.list) == std::vector<std::string>{before[1], before[2], before[0],
                                                                                     before[3], before[4]}; }));
  if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  s.w.trigger("saveDocument:");
  const std::string saved = docwin::slurp(s.w.file);
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  EXPECT_EQ(pagestest::page_texts(saved),
            (std::vector<std::string>{"Page 2", "Page 3", "Page 1", "Page 4", "Page 5"}))
      << "the saved file has the sidebar's order";
}

TEST(SidebarWindow, ADropFromAnotherDocumentsSidebarChangesNothing) {
  SidebarWindow other("other.pdf", 5);
  SidebarWindow s;
  ASSERT_NE(other.list, nullptr);
  ASSERT_NE(s.list, nullptr);
  const std::vector<std::string> before = listedIds(*s.list);
  // The other window's page 5 names that document's page: nothing moves here.
  s.drop(other.list->makeDragData(4), s.list->gapRect(1)->center());
  // Nor does plain text that looks like a payload.
  auto* text = new QMimeData;
  text->setText("page:4");
  s.drop(text, s.list->gapRect(1)->center());
  waitUntil([] { return false; }, 1);
  EXPECT_EQ(listedIds(*s.list), before);
  EXPECT_FALSE(s.model()->canUndo());
  EXPECT_FALSE(s.list->dropGapIndex()) << "the gap line went out";
}

TEST(SidebarWindow, RotateClockwiseTurnsTheTwoSelectedPages) {
  SidebarWindow s;
  ASSERT_NE(s.list, nullptr);
  s.click(1);
  s.click(3, Qt::ControlModifier);
  QMenu* menu = s.list->makeContextMenu(3, s.list);
  QAction* rotate = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Rotate Clockwise") rotate = a;
  ASSERT_NE(rotate, nullptr);
  rotate->trigger();
  delete menu;
  waitUntil([] { return false; }, 0.3);
  for (int64_t page = 0; page < 5; ++page) {
    std::optional<VXMPdfCropInfo> info = s.model()->cropInfoForPageIndex(page);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rotate, page == 1 || page == 3 ? 90 : 0) << "page " << page + 1;
  }
  s.w.trigger("undo:");
  EXPECT_EQ(s.model()->cropInfoForPageIndex(1)->rotate, 0) << "both turned in one step";
  EXPECT_EQ(s.model()->cropInfoForPageIndex(3)->rotate, 0);
}

// Deleting pages: the context menu's "Delete 2 Pages", the Delete key on the
// list, Layout ▸ Delete Pages; each one undo step; deleting every page is
// refused with the model's reason and changes nothing; the saved file has
// exactly the pages left.
TEST(SidebarWindow, DeletePagesByMenuKeyAndLayoutMenuNeverTheLastOne) {
  SidebarWindow s;
  ASSERT_NE(s.list, nullptr);
  std::vector<std::string> alerts;
  const auto alerter = VXMDocManager::pageAlertPresenter();
  VXMDocManager::pageAlertPresenter() = [&](VXMDocManager&, bool, const std::string& text, const std::string& info) {
    alerts.push_back(text + " " + info);
  };
  const std::vector<std::string> before = listedIds(*s.list);
  ASSERT_EQ(before.size(), 5u);
  s.click(1);
  s.click(3, Qt::ControlModifier);
  QMenu* menu = s.list->makeContextMenu(3, s.list);
  QAction* remove = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Delete 2 Pages") remove = a;
  ASSERT_NE(remove, nullptr);
  remove->trigger();
  delete menu;
  const std::vector<std::string> odd = {before[0], before[2], before[4]};
  ASSERT_TRUE(waitUntil([&] { return listedIds(*s.list) == odd; })) << "pages 2 and 4 went";
  s.w.trigger("undo:");
  ASSERT_TRUE(waitUntil([&] { return listedIds(*s.list) == before; })) << "one undo brings both back";
  EXPECT_FALSE(s.model()->canUndo());
  s.w.trigger("redo:");
  ASSERT_TRUE(waitUntil([&] { return listedIds(*s.list) == odd; }));

  // The Delete key on the list deletes the page clicked.
  s.click(0);
  QTest::keyClick(s.list->listCanvas(), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return listedIds(*s.list) == std::vector<std::string>{before[2], before[4]}; }));

  // Every page selected: refused in the model's words; nothing changes.
  s.click(0);
  s.click(1, Qt::ShiftModifier);
  QTest::keyClick(s.list->listCanvas(), Qt::Key_Backspace);
  waitUntil([] { return false; }, 0.3);
  EXPECT_EQ(alerts, std::vector<std::string>{"The pages cannot be deleted. A document keeps at least one page."})
      << "the model's reason, without the engine's internal prefix";
  EXPECT_EQ(listedIds(*s.list).size(), 2u);
  // Layout ▸ Delete Pages takes the sidebar's selection, the same refusal.
  s.w.choose({"Layout", "Delete Pages"});
  EXPECT_EQ(alerts.size(), 2u);
  s.click(1);
  s.w.choose({"Layout", "Delete Pages"});
  ASSERT_TRUE(waitUntil([&] { return listedIds(*s.list) == std::vector<std::string>{before[2]}; }));
  // The options menu's Delete Pages: the last page is refused too.
  QAction* options = nullptr;
  for (QAction* a : s.list->optionsItems())
    if (a->objectName() == "pages.delete") options = a;
  ASSERT_NE(options, nullptr);
  s.list->refreshOptions();
  ASSERT_TRUE(options->isVisible() && options->isEnabled());
  options->trigger();
  EXPECT_EQ(alerts.size(), 3u);
  EXPECT_EQ(listedIds(*s.list).size(), 1u);
  VXMDocManager::pageAlertPresenter() = alerter;

  if (!pdftest::have_tool("qpdf") || !pdftest::have_tool("pdftotext")) GTEST_SKIP() << "qpdf or pdftotext missing";
  s.w.trigger("saveDocument:");
  const std::string saved = docwin::slurp(s.w.file);
  EXPECT_EQ(pdftest::qpdf_check(saved), 0);
  EXPECT_EQ(pagestest::page_texts(saved), std::vector<std::string>{"Page 3"}) << "exactly the page left";
}

// The page-content commands (stamping, headers and footers) report through
// the shared hook; the open sidebar must then ask for every picture again.
TEST(SidebarWindow, APageContentCommandMakesEveryThumbnailStale) {
  SidebarWindow s;
  ASSERT_NE(s.list, nullptr);
  ASSERT_TRUE(vxm::pdfui::pageThumbnailsStale());
  const std::string before = s.list->vm().allPages()[2].thumbKey;
  vxm::pdfui::pageThumbnailsStale()(*s.w.doc->doc_gui);
  waitUntil([&] { return s.list->vm().allPages()[2].thumbKey != before; });
  EXPECT_NE(s.list->vm().allPages()[2].thumbKey, before);
}

// Whether the list painted a picture in the icon's middle: a thumbnail of a
// numbered page has its dark type there, the placeholder none.
bool sidebar_icon_shows_type(VXMPagesPaletteView& list, int64_t page) {
  const std::optional<QRectF> icon = list.iconRect(page);
  if (!icon) return false;
  const QImage shot = list.listCanvas()->grab(icon->toAlignedRect()).toImage();
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (qGray(shot.pixel(x, y)) < 100) return true;
  return false;
}

// A long document: the list lays out the rows near its view, not all 300,
// and after a scroll to the end the last pages show their pictures, answer
// a click and draw the selection's frame.
TEST(SidebarWindow, ALongDocumentLaysOutOnlyTheRowsNearTheView) {
  SidebarWindow s("long.pdf", 300);
  ASSERT_NE(s.list, nullptr);
  EXPECT_EQ(s.list->footerLabel()->text(), "300 Pages");
  QScrollBar* bar = s.list->scrollArea()->verticalScrollBar();
  waitUntil([&] { return sidebar_icon_shows_type(*s.list, 0); });
  const double rowHeight = s.list->iconRect(1)->top() - s.list->iconRect(0)->top();
  ASSERT_GT(rowHeight, 0);
  // The view's report covers a viewport above and below it.
  const auto nearView = [&] { return size_t(std::ceil(3 * s.list->scrollArea()->viewport()->height() / rowHeight)) + 2; };
  EXPECT_GT(s.list->laidOutRowCount(), 0u);
  EXPECT_LE(s.list->laidOutRowCount(), nearView()) << "the rows of the opening view only";
  EXPECT_GE(s.list->listCanvas()->height(), int(300 * rowHeight)) << "the list is as tall as all its rows";

  bar->setValue(bar->maximum());
  ASSERT_TRUE(waitUntil([&] { return sidebar_icon_shows_type(*s.list, 299); }))
      << "the last page's picture is drawn after the scroll";
  EXPECT_FALSE(s.list->vm().allPages()[150].thumbnail) << "a page never near the view is not rendered";
  EXPECT_LE(s.list->laidOutRowCount(), 2 * nearView()) << "the opening rows and those at the end";
  const std::optional<QRectF> last = s.list->iconRect(299);
  ASSERT_TRUE(last);
  EXPECT_NEAR(last->top() - s.list->iconRect(298)->top(), rowHeight, 1e-9);
  s.click(299);
  EXPECT_EQ(s.list->vm().selectedPageIndexes(), (std::vector<int64_t>{299}));
  EXPECT_TRUE(waitUntil([&] { return s.enginePage() == 299; }));
  // The selected page's frame, in the accent colour, inside the icon's edge.
  const QImage shot = s.list->listCanvas()->grab(last->toAlignedRect()).toImage();
  const QColor accent = s.list->listCanvas()->palette().color(QPalette::Highlight);
  const QColor edge = shot.pixelColor(shot.width() / 2, 1);
  EXPECT_LT(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green()) +
                std::abs(edge.blue() - accent.blue()),
            60)
      << edge.name().toStdString() << " against " << accent.name().toStdString();
}

TEST(SidebarWindow, ADrawingSaysItHasNoPageModel) {
  pagestest::installPageTools();
  OpenWindow w("drawing.svg", docwin::kDrawing);
  SVGMainSUI* layout = w.doc->viewController()->mainLayout();
  auto* root = layout->sidebarPane()->findChild<VXMPagesPaletteRoot*>();
  ASSERT_NE(root, nullptr);
  waitUntil([&] { return root->emptyState() != nullptr; });
  ASSERT_NE(root->emptyState(), nullptr);
  EXPECT_EQ(root->emptyState()->message(), "This document has no page model.");
}

TEST(SidebarWindow, WidthReportsAreTakenOnALaterTurn) {
  VXMPagesSidebarState& state = VXMPagesSidebarState::shared();
  ctltest::drain();
  const double start = state.width();
  struct Case {
    double reported;
    bool taken;
  } const cases[] = {{0, false}, {-5, false}, {start + 0.5, false}, {start + 0.6, true}, {300, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reported);
    const double before = state.width();
    state.reportWidth(c.reported);
    EXPECT_EQ(state.width(), before) << "never during the layout that measured it";
    ctltest::drain();
    EXPECT_EQ(state.width(), c.taken ? c.reported : before);
  }
  state.reportWidth(start);
  ctltest::drain();
}

}  // namespace
