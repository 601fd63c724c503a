// Palettes and dialogs as a user meets them: real document windows on an X
// server with a window manager (x_harness.sh with VXM_X_WM, at 1366 x 768,
// 1920 x 1080 and 3840 x 2160, the last at one and two device pixels a
// point; the cases skip elsewhere). At first show no palette lies over a
// window's title bar, menu bar or tool band, nor over another open palette;
// palettes dock along the screen's edge; the Text palette brought up while
// text is edited opens beside that text; every dialog fits on the screen
// with its buttons on it; the organise grid's bar is never under a palette;
// a place the user dragged a palette to is kept.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <cstdlib>
#include <sstream>

#include "app/dialogs/screen_fit.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/tools_palette.h"
#include "canvas/view/skia_view.h"
#include "engines/core/text_edit_state.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "palettes/palettes.h"
#include "pdfui/docinfo/permissions_sheet.h"
#include "pdfui/pdfui.h"
#include "pdfui/signatures/signature_create.h"
#include "pdfui/signatures/signature_store.h"
#include "tests/pdfui/signature_library_scope.h"
#include "tests/pdfui/pdfui_test_util.h"

namespace {

namespace vp = vxm::palettes;
using docwin::OpenWindow;
using pdfuitest::waitFor;

const char* const kPlacementDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\" viewBox=\"0 0 400 300\">\n"
    "  <rect id=\"r\" x=\"40\" y=\"40\" width=\"120\" height=\"80\" fill=\"#d02020\"/>\n"
    "  <text id=\"t\" x=\"60\" y=\"220\" font-family=\"DejaVu Sans\" font-size=\"36\">Hello</text>\n"
    "</svg>\n";

bool underWindowManager() {
  return QGuiApplication::platformName() == QStringLiteral("xcb") && std::getenv("VXM_X_WM");
}

std::string placementRect(const QRect& r) {
  std::ostringstream s;
  s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return s.str();
}

// The visible palette windows by name.
std::vector<std::pair<std::string, QWidget*>> visiblePalettes() {
  std::vector<std::pair<std::string, QWidget*>> out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<vp::VXMPalettePanel*>(w) && w->isVisible()) out.emplace_back(w->windowTitle().toStdString(), w);
  std::sort(out.begin(), out.end());
  return out;
}

// What no palette may cover, read from the windows themselves: each document
// window's title bar, menu bar and tool band.
std::vector<std::pair<std::string, QRect>> documentBars() {
  std::vector<std::pair<std::string, QRect>> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<QMainWindow*>(w);
    if (!window || !window->isVisible()) continue;
    int bottom = window->geometry().top();
    if (QMenuBar* bar = window->menuBar(); bar && bar->isVisible())
      bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height())).y());
    if (QWidget* band = window->findChild<QWidget*>(QStringLiteral("VXMPdfActionBarSUI")); band && band->isVisible())
      bottom = std::max(bottom, band->mapToGlobal(QPoint(0, band->height())).y());
    const QRect frame = window->frameGeometry();
    out.emplace_back(window->windowTitle().toStdString(),
                     QRect(frame.left(), frame.top(), frame.width(), bottom - frame.top()));
  }
  return out;
}

QRect availableScreen() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Until the palettes' frames stop changing (the fits of later turns, the
// window manager's answers): five looks in a row alike.
void waitForStillPalettes() {
  std::vector<QRect> last;
  int alike = 0;
  waitFor(
      [&] {
        std::vector<QRect> now;
        for (const auto& [name, w] : visiblePalettes()) now.push_back(w->geometry());
        alike = now == last ? alike + 1 : 0;
        last = now;
        return alike >= 5;
      },
      30);
}

// The rule: every visible palette on the screen, over no bar and no other palette.
std::string placementScene() {
  std::ostringstream s;
  for (const auto& [name, w] : visiblePalettes()) s << "\n  palette " << name << " " << placementRect(w->frameGeometry());
  for (const auto& [title, bar] : documentBars()) s << "\n  bars of " << title << " " << placementRect(bar);
  return s.str();
}

void expectClearPalettes(const std::string& when) {
  SCOPED_TRACE(when + ":" + placementScene());
  const auto palettes = visiblePalettes();
  const auto bars = documentBars();
  const QRect screen = availableScreen();
  for (size_t i = 0; i < palettes.size(); ++i) {
    const auto& [name, w] = palettes[i];
    const QRect f = w->frameGeometry();
    EXPECT_TRUE(screen.contains(f)) << name << " at " << placementRect(f) << " leaves the screen "
                                    << placementRect(screen);
    for (const auto& [title, bar] : bars)
      EXPECT_FALSE(f.intersects(bar)) << name << " at " << placementRect(f) << " covers the bars of " << title
                                      << " (" << placementRect(bar) << ")";
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(f.intersects(palettes[j].second->frameGeometry()))
          << name << " at " << placementRect(f) << " covers " << palettes[j].first << " at "
          << placementRect(palettes[j].second->frameGeometry());
  }
}

// A window opened as the application opens it: over the screen, 28 points
// below the window opened before it.
struct CascadedWindow : OpenWindow {
  CascadedWindow(const std::string& name, const std::string& bytes) : OpenWindow(name, bytes) {
    if (!doc) return;
    doc->windowController()->cascadeOnScreen();
    activate();
    docwin::settle();
  }
};

// A real palette manager over defaults of its own, the palettes' and the PDF
// side's bodies registered, the dialogs' screen rule installed.
struct PlacementPalettes {
  platform::UserDefaults defaults{""};
  std::shared_ptr<vp::PaletteWindowManager> manager;
  PlacementPalettes() {
    vxm::toolbox::registerToolboxPalette();
    vp::registerPaletteBodies();
    vxm::pdfui::registerPdfUi();
    VXMScreenFit::install();
    install();
  }
  ~PlacementPalettes() { VXMPaletteManager::setShared(nullptr); }
  // A new manager over the same defaults, as the next launch makes it.
  void install() {
    VXMPaletteManager::setShared(nullptr);
    manager.reset();
    manager = std::make_shared<vp::PaletteWindowManager>(defaults);
    VXMPaletteManager::setShared(manager);
  }
};

class PlacementWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!underWindowManager()) GTEST_SKIP() << "runs on an X server with a window manager (VXM_X_WM, x_harness.sh)";
  }
};

TEST_F(PlacementWindow, PalettesOpenClearOfTheBarsAndOfEachOtherAlongTheScreensEdge) {
  PlacementPalettes palettes;
  CascadedWindow pdf("pages.pdf", docwin::pages_pdf(3, 612, 792, 0xFF3060C0u));
  ASSERT_TRUE(pdf.doc);
  CascadedWindow drawing("drawing.svg", kPlacementDrawing);
  ASSERT_TRUE(drawing.doc);
  waitForStillPalettes();
  std::vector<std::string> names;
  for (const auto& [name, w] : visiblePalettes()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Layers", "Swatches", "Tools"})) << "the standard workspace";
  expectClearPalettes("the standard workspace");
  // The toolbox on the left edge, Swatches on the right.
  const QRect screen = availableScreen();
  const QRect tools = palettes.manager->existingPanel("Tools")->frameGeometry();
  const QRect swatches = palettes.manager->existingPanel("Swatches")->frameGeometry();
  EXPECT_LE(tools.left() - screen.left(), 16) << placementRect(tools);
  EXPECT_LE(screen.right() - swatches.right(), 16) << placementRect(swatches) << placementScene();

  // The palettes that used to stack on one another, one after the other (on
  // a screen of less than 1300 x 700 points the workspace fills the room).
  const bool roomy = screen.width() >= 1300 && screen.height() >= 700;
  std::vector<const char*> more;
  if (roomy) more = {"Stroke", "Beta Tools", "Brushes", "Symbols"};
  for (const char* name : more) {
    drawing.activate();
    drawing.choose({"Window", name});
    waitForStillPalettes();
    ASSERT_TRUE(palettes.manager->isPaletteVisible(name)) << name;
    expectClearPalettes(std::string("after Window ▸ ") + name);
  }
  // Beta Tools, taller than a small screen, scrolls inside it.
  QWidget* beta = palettes.manager->existingPanel("Beta Tools");
  ASSERT_TRUE(beta);
  if (beta->height() < beta->sizeHint().height()) {
    EXPECT_TRUE(beta->findChild<QScrollArea*>(QStringLiteral("vxm.palette.scroll")));
  }

  // A third window, cascaded below the others: the palettes placed by
  // default step below its bars.
  CascadedWindow third("third.svg", kPlacementDrawing);
  ASSERT_TRUE(third.doc);
  waitForStillPalettes();
  expectClearPalettes("after a third window opened");
}

TEST_F(PlacementWindow, TheTextPaletteOpensBesideTheTextBeingEdited) {
  PlacementPalettes palettes;
  CascadedWindow w("text.svg", kPlacementDrawing);
  ASSERT_TRUE(w.doc);
  waitForStillPalettes();
  VXMSkiaView* canvas = w.canvas();
  ASSERT_TRUE(canvas);
  // The word edited in place, as a double click on it with the selection tool begins.
  ASSERT_TRUE(canvas->scene());
  const svgscene::Node* word = svgscene::find_by_id(canvas->scene()->root(), "t");
  ASSERT_TRUE(word);
  canvas->enterTextEditNode(word->nid, {0, 0}, false);
  ASSERT_TRUE(waitFor([] { return VXMTextEditState::shared().is_text_editing(); }, 20)) << "no text editing began";
  const svgscene::Rect world = canvas->worldBBoxOf({word->nid});
  ASSERT_FALSE(world.empty());
  const gfx::Rect box = canvas->screenRectFromWorldRect(gfx::Rect::LTRB(world.xmin, world.ymin, world.xmax, world.ymax));
  const QRect text(int(box.left), int(box.top), int(box.width()), int(box.height()));

  w.choose({"Window", "Text"});
  waitForStillPalettes();
  QWidget* panel = palettes.manager->existingPanel("Text");
  ASSERT_TRUE(panel && panel->isVisible());
  const QRect f = panel->frameGeometry();
  EXPECT_FALSE(f.intersects(text)) << "the palette at " << placementRect(f) << " covers the text at "
                                   << placementRect(text);
  EXPECT_TRUE(f.intersects(text.adjusted(-40, -40, 40, 40)))
      << "the palette at " << placementRect(f) << " is not beside the text at " << placementRect(text);
  expectClearPalettes("with the Text palette");
  canvas->endTextEditSession();
}

TEST_F(PlacementWindow, APlaceTheUserDraggedAPaletteToIsKept) {
  PlacementPalettes palettes;
  QRect chosen;
  {
    CascadedWindow w("drag.svg", kPlacementDrawing);
    ASSERT_TRUE(w.doc);
    waitForStillPalettes();
    QWidget* swatches = palettes.manager->existingPanel("Swatches");
    ASSERT_TRUE(swatches);
    auto* strip = swatches->findChild<vp::PaletteDragArea*>(QStringLiteral("vxm.palette.drag"));
    ASSERT_TRUE(strip);
    // Dragged by its strip 300 points to the left and 120 down, as a user
    // drags it: the press, six moves and the release at screen positions.
    const QPoint grab(strip->width() / 2, strip->height() / 2);
    const QPoint start = swatches->pos(), at = strip->mapToGlobal(grab);
    auto send = [strip](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(strip->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(strip, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    for (int step = 1; step <= 6; ++step) send(QEvent::MouseMove, at + QPoint(-50 * step, 20 * step), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(-300, 120), Qt::NoButton);
    waitForStillPalettes();
    ASSERT_NE(swatches->pos(), start) << "the drag did not move the palette";
    chosen = swatches->geometry();

    // Hidden and shown again, and a second window opened: where the user put it.
    palettes.manager->hidePalette("Swatches");
    w.choose({"Window", "Swatches"});
    waitForStillPalettes();
    EXPECT_EQ(swatches->geometry(), chosen);
    CascadedWindow second("second.svg", kPlacementDrawing);
    ASSERT_TRUE(second.doc);
    waitForStillPalettes();
    EXPECT_EQ(swatches->geometry(), chosen) << "a new window does not move a place the user chose";
  }
  // The next launch: there again.
  palettes.install();
  CascadedWindow again("again.svg", kPlacementDrawing);
  ASSERT_TRUE(again.doc);
  waitForStillPalettes();
  QWidget* swatches = palettes.manager->existingPanel("Swatches");
  ASSERT_TRUE(swatches && swatches->isVisible());
  EXPECT_EQ(swatches->geometry(), chosen);
}

// The window's frame as the window manager draws it (its _NET_FRAME_EXTENTS
// around the window), in points; Qt's own frame geometry lags behind it at
// times. None before the window manager framed it.
std::optional<QRect> managerFrame(QWidget* w) {
  if (!w->isVisible() || !w->windowHandle()) return std::nullopt;
  const std::string out = pdfuitest::peer(
      {"xprop", "-id", std::to_string(static_cast<unsigned long>(w->winId())), "_NET_FRAME_EXTENTS"});
  const size_t eq = out.find('=');
  if (eq == std::string::npos) return std::nullopt;
  std::istringstream in(out.substr(eq + 1));
  double e[4] = {0, 0, 0, 0};
  char comma = 0;
  if (!(in >> e[0] >> comma >> e[1] >> comma >> e[2] >> comma >> e[3])) return std::nullopt;
  const double dpr = w->devicePixelRatioF();
  return w->geometry().adjusted(-int(e[0] / dpr), -int(e[2] / dpr), int(e[1] / dpr), int(e[3] / dpr));
}

// The dialog's frame on the screen and every button that closes it there.
void expectDialogFits(QWidget* dialog, const std::string& what) {
  SCOPED_TRACE(what);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Framed by the window manager (a title bar above it), then placed.
  ASSERT_TRUE(waitFor([dialog] { return managerFrame(dialog).has_value(); }, 30)) << "never framed";
  waitFor([&] { return screen.contains(managerFrame(dialog).value_or(QRect())); }, 20);
  const QRect f = managerFrame(dialog).value_or(dialog->frameGeometry());
  EXPECT_TRUE(screen.contains(f)) << "the frame " << placementRect(f) << " leaves the screen " << placementRect(screen);
  int buttons = 0;
  for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(dialog) || b->text().isEmpty()) continue;
    // A button inside the scrolled content is reached by scrolling.
    bool scrolled = false;
    for (QWidget* p = b->parentWidget(); p && p != dialog; p = p->parentWidget())
      if (qobject_cast<QScrollArea*>(p)) scrolled = true;
    if (scrolled) continue;
    const QRect on_screen(b->mapToGlobal(QPoint(0, 0)), b->size());
    EXPECT_TRUE(screen.contains(on_screen)) << "\"" << b->text().toStdString() << "\" at " << placementRect(on_screen);
    ++buttons;
  }
  EXPECT_GT(buttons, 0) << "no button of the dialog is on the screen";
}

TEST_F(PlacementWindow, DialogsFitTheScreenWithTheirButtonsOnIt) {
  PlacementPalettes palettes;
  OpenWindow pdf("dialogs.pdf", docwin::pages_pdf(2, 612, 792, 0xFF3060C0u));
  ASSERT_TRUE(pdf.doc);
  QWidget* window = pdf.doc->windowController();
  {
    vxm::pdfui::VXMPdfPermissionsSheet sheet(
        std::nullopt, [](const vxm::pdfui::VXMDocInfoSecurityRequest&) { return false; },
        []() -> std::optional<std::string> { return std::nullopt; }, window);
    sheet.open();
    expectDialogFits(&sheet, "Permissions");
    sheet.reject();
    waitFor([&] { return !sheet.isVisible(); }, 10);
  }
  for (bool initials : {false, true}) {
    VXMSignatureTypeDialog typed(window, initials, "");
    typed.open();
    expectDialogFits(&typed, initials ? "Type Initials" : "Type Signature");
    typed.reject();
    waitFor([&] { return !typed.isVisible(); }, 10);
  }
}

TEST_F(PlacementWindow, TheOrganiseGridsBarIsNeverUnderAPaletteAndItsDoneButtonReads) {
  PlacementPalettes palettes;
  CascadedWindow pdf("organise.pdf", docwin::pages_pdf(6, 612, 792, 0xFF3060C0u));
  ASSERT_TRUE(pdf.doc);
  waitForStillPalettes();
  pdf.choose({"Layout", "Organize Pages"});
  QWidget* bar = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        bar = pdf.doc->windowController()->findChild<QWidget*>(QStringLiteral("VXMOrganizePagesView"));
        return bar && bar->isVisible();
      },
      20));
  waitForStillPalettes();
  const QRect on_screen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
  for (const auto& [name, w] : visiblePalettes())
    EXPECT_FALSE(w->frameGeometry().intersects(on_screen))
        << name << " at " << placementRect(w->frameGeometry()) << " covers the organise bar at "
        << placementRect(on_screen);
  auto* done = bar->findChild<QPushButton*>(QStringLiteral("VXMOrganizeDone"));
  ASSERT_TRUE(done);
  // The button's title reads against its own face: dark pixels on a light
  // face or light ones on a dark face, as the button draws itself.
  const QImage face = done->grab().toImage();
  int light = 0, dark = 0;
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x) {
      const int l = qGray(face.pixel(x, y));
      if (l > 200) ++light;
      if (l < 110) ++dark;
    }
  EXPECT_GT(light, 0);
  EXPECT_GT(dark, face.width()) << "the title does not stand out from the button's face";
}

}  // namespace

namespace {

// The widgets a user reads and works in a palette, by their place in the
// palette's body, leaving out those inside a list that scrolls on its own.
std::vector<QWidget*> paletteControls(QWidget* body) {
  std::vector<QWidget*> out;
  for (QWidget* w : body->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(body)) continue;
    const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractButton*>(w);
    if (!control || qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
    bool listed = false;
    for (QWidget* p = w->parentWidget(); p && p != body; p = p->parentWidget())
      if (p->objectName() == QStringLiteral("signatureList")) listed = true;
    if (!listed) out.push_back(w);
  }
  return out;
}

TEST_F(PlacementWindow, TheSignaturesOptionsRowsNeverLieOverOneAnother) {
  PlacementPalettes palettes;
  docwin::TempDir library;
  const std::string id = "0A6C3F1E-2B4D-4C8E-9F10-112233445566";
  QImage ink(240, 80, QImage::Format_ARGB32);
  ink.fill(Qt::transparent);
  {
    QPainter p(&ink);
    p.setPen(QPen(Qt::darkBlue, 8));
    p.drawLine(10, 60, 230, 20);
  }
  ASSERT_TRUE(ink.save(QString::fromStdString((library.path / (id + ".png")).string())));
  VXMSignatureItem mine;
  mine.id = id;
  mine.name = "My Signature";
  mine.file = id + ".png";
  mine.lastFittedWidth = 144;
  pdfuitest::SignatureLibraryScope scope(library.path, {mine});
  CascadedWindow pdf("signatures.pdf", docwin::pages_pdf(1, 612, 792, 0xFF3060C0u));
  ASSERT_TRUE(pdf.doc);
  pdf.choose({"Window", "Signatures"});
  waitForStillPalettes();
  QWidget* panel = palettes.manager->existingPanel("Signatures");
  ASSERT_TRUE(panel && panel->isVisible());
  QWidget* tile = nullptr;
  ASSERT_TRUE(waitFor([&] { return (tile = panel->findChild<QWidget*>(QStringLiteral("tile:My Signature"))); }, 20));
  QTest::mouseClick(tile, Qt::LeftButton);
  QWidget* settings = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        settings = panel->findChild<QWidget*>(QStringLiteral("itemSettings"));
        return settings && settings->isVisible();
      },
      20))
      << "the item's options did not show";
  waitForStillPalettes();
  auto* chrome = qobject_cast<vp::VXMPaletteChromeView*>(static_cast<vp::VXMPalettePanel*>(panel)->body());
  ASSERT_TRUE(chrome);
  QWidget* body = chrome->body();
  const std::vector<QWidget*> controls = paletteControls(body);
  ASSERT_GE(controls.size(), 6u);
  for (size_t i = 0; i < controls.size(); ++i) {
    const QRect a(controls[i]->mapTo(body, QPoint(0, 0)), controls[i]->size());
    EXPECT_GE(controls[i]->height(), std::min(controls[i]->minimumSizeHint().height(), controls[i]->maximumHeight()))
        << controls[i]->metaObject()->className() << " " << controls[i]->objectName().toStdString() << " pressed to "
        << controls[i]->height();
    for (size_t j = 0; j < i; ++j) {
      if (controls[j]->isAncestorOf(controls[i]) || controls[i]->isAncestorOf(controls[j])) continue;
      const QRect b(controls[j]->mapTo(body, QPoint(0, 0)), controls[j]->size());
      EXPECT_FALSE(a.intersects(b)) << controls[i]->objectName().toStdString() << " " << placementRect(a) << " lies over "
                                    << controls[j]->objectName().toStdString() << " " << placementRect(b);
    }
  }
  expectClearPalettes("with the Signatures palette");
}

}  // namespace
