// The palette manager with real (offscreen) panels: first show, remembered
// visibility and frames, restoring at launch, unsound stored frames.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/controller/palette_manager.h"
#include "app/palettes/keep_clear.h"
#include "app/palettes/owned_palette_panel.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "platform/qt/user_defaults.h"

namespace vxm::palettes {
namespace {

QApplication& app() {
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_palettes_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

const QRectF kVisible(0, 25, 1440, 875);

std::unique_ptr<PaletteWindowManager> makeManager(platform::UserDefaults& defaults) {
  app();
  auto manager = std::make_unique<PaletteWindowManager>(defaults);
  manager->setScreensForTesting({kVisible});
  return manager;
}

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

TEST(PaletteWindowManager, InstalledOnceAsTheSharedManager) {
  app();
  installSharedPaletteManager();
  auto* installed = dynamic_cast<PaletteWindowManager*>(&VXMPaletteManager::shared());
  ASSERT_NE(installed, nullptr);
  installSharedPaletteManager();
  EXPECT_EQ(&VXMPaletteManager::shared(), installed);
  VXMPaletteManager::setShared(nullptr);
  EXPECT_EQ(dynamic_cast<PaletteWindowManager*>(&VXMPaletteManager::shared()), nullptr);
}

TEST(PaletteWindowManager, ShowPlacesRemembersAndHideStores) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  manager->setPaletteVisible("Swatches", nullptr, QRect());
  settle();
  manager->setPaletteVisible("Layers", nullptr, QRect());
  settle();

  VXMPalettePanel* swatches = manager->existingPanel("Swatches");
  VXMPalettePanel* layers = manager->existingPanel("Layers");
  ASSERT_TRUE(swatches && layers);
  EXPECT_TRUE(layers->isVisible());
  EXPECT_TRUE(layers->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(layers->windowType(), Qt::Tool);
  EXPECT_EQ(layers->windowTitle(), "Layers");
  // Swatches in the top-right corner, 14 points in; Layers 12 points below it.
  EXPECT_EQ(swatches->geometry().right() + 1, 1440 - 14);
  EXPECT_EQ(swatches->y(), 25 + 14);
  EXPECT_EQ(layers->x(), swatches->x());
  EXPECT_EQ(layers->y(), swatches->geometry().bottom() + 1 + 12);
  // One column: the same width.
  EXPECT_EQ(layers->width(), swatches->width());
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Layers"), true);

  const QRect shown = layers->geometry();
  manager->hidePalette("Layers");
  EXPECT_FALSE(layers->isVisible());
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Layers"), false);
  const auto stored = parseStoredFrame(defaults.string("VXMPalette.Layers").value_or(""));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->toRect(), shown);

  // Hiding a hidden palette leaves its keys alone.
  defaults.remove("VXMPalette.Layers");
  manager->hidePalette("Layers");
  EXPECT_FALSE(defaults.contains("VXMPalette.Layers"));
}

TEST(PaletteWindowManager, ANewManagerRestoresWhatWasOpen) {
  platform::UserDefaults defaults("");
  QRect layers_frame;
  {
    auto first = makeManager(defaults);
    first->setPaletteVisible("Swatches", nullptr, QRect());
    first->setPaletteVisible("Layers", nullptr, QRect());
    first->setPaletteVisible("Tools", nullptr, QRect());
    first->setPaletteVisible("AI Script Console", nullptr, QRect());
    first->setPaletteVisible("Performance", nullptr, QRect());
    settle();
    layers_frame = first->existingPanel("Layers")->geometry();
    first->hidePalette("Swatches");
  }
  {
    auto second = makeManager(defaults);
    second->restoreVisiblePalettes(nullptr);
    settle();
    EXPECT_TRUE(second->isPanelVisible("Layers"));
    EXPECT_EQ(second->existingPanel("Layers")->geometry(), layers_frame);
    EXPECT_FALSE(second->isPanelVisible("Swatches"));
    EXPECT_EQ(second->existingPanel("Tools"), nullptr);
    EXPECT_EQ(second->existingPanel("AI Script Console"), nullptr);
    EXPECT_EQ(second->existingPanel("Performance"), nullptr);
  }
  defaults.set_boolean("vxm_render_compare_tools", true);
  auto third = makeManager(defaults);
  third->restoreVisiblePalettes(nullptr);
  EXPECT_TRUE(third->isPanelVisible("Performance"));
}

TEST(PaletteWindowManager, UnsoundStoredFramesArePlacedByDefault) {
  struct Case {
    const char* stored;
    bool used;
  };
  const Case cases[] = {
      {"{{300, 200}, {11, 11}}", true},
      {"{{300, 200}, {10, 400}}", false},
      {"{{nan, 200}, {200, 200}}", false},
      {"{{300, 200}, {inf, 200}}", false},
      {"{{3e9, 200}, {200, 200}}", false},
  };
  for (const auto& c : cases) {
    platform::UserDefaults defaults("");
    defaults.set_string("VXMPalette.Info", c.stored);
    auto manager = makeManager(defaults);
    manager->setPaletteVisible("Info", nullptr, QRect());
    settle();
    const QPoint at = manager->existingPanel("Info")->pos();
    EXPECT_EQ(at == QPoint(300, 200), c.used) << c.stored;
    // Placed by default: the top-right corner, 12 points in.
    if (!c.used) {
      EXPECT_EQ(at.y(), 25 + 12) << c.stored;
    }
  }
}

TEST(PaletteWindowManager, ToggleAndTabOverRealPanels) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  manager->togglePalette("Align");
  EXPECT_TRUE(manager->isPaletteVisible("Align"));
  manager->setPaletteVisible("Tools", nullptr, QRect());
  manager->toggleAllPaletteWindows();
  EXPECT_FALSE(manager->isPaletteVisible("Align") || manager->isPaletteVisible("Tools"));
  manager->toggleAllPaletteWindows();
  EXPECT_TRUE(manager->isPaletteVisible("Align") && manager->isPaletteVisible("Tools"));
  manager->togglePalette("Align");
  EXPECT_FALSE(manager->isPaletteVisible("Align"));
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Align"), false);
}

TEST(PaletteWindowManager, AnApplicationFileDialogHidesThePalettesUntilItCloses) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  manager->setPaletteVisible("Layers", nullptr, QRect());
  manager->setPaletteVisible("Info", nullptr, QRect());
  settle();

  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 30000));
  EXPECT_FALSE(manager->isPanelVisible("Layers") || manager->isPanelVisible("Info"));
  EXPECT_TRUE(manager->hiding().dialogHideActive());
  // The palettes still count as open for the next launch.
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Layers"), true);

  dialog.reject();
  settle();
  EXPECT_TRUE(manager->isPanelVisible("Layers") && manager->isPanelVisible("Info"));
  EXPECT_EQ(manager->hiding().depth(), 0);
}

// Counts the times a widget was hidden.
struct PaletteHideCount : QObject {
  int hides = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) ++hides;
    return false;
  }
};

TEST(PaletteWindowManager, PalettesStepAsideWhileTheApplicationIsInactive) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  manager->setPaletteVisible("Layers", nullptr, QRect());
  manager->setPaletteVisible("Tools", nullptr, QRect());
  settle();
  VXMPalettePanel* layers = manager->existingPanel("Layers");
  VXMPalettePanel* tools = manager->existingPanel("Tools");
  const std::optional<std::string> frame = defaults.string("VXMPalette.Layers");
  PaletteHideCount count;
  layers->installEventFilter(&count);

  // Another of the application's windows taking over passes: nothing hides.
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  settle();
  EXPECT_EQ(count.hides, 0);

  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
  settle();
  EXPECT_FALSE(layers->isVisible() || tools->isVisible());
  EXPECT_FALSE(manager->isPaletteVisible("Layers"));
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Layers"), true) << "keys untouched";
  EXPECT_EQ(defaults.string("VXMPalette.Layers"), frame);
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  settle();
  EXPECT_TRUE(layers->isVisible() && tools->isVisible());

  // Hidden by the program while stepped aside: stored as closed, and it stays away.
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
  settle();
  manager->hidePalette("Layers");
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Layers"), false);
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
  settle();
  EXPECT_FALSE(layers->isVisible());
  EXPECT_TRUE(tools->isVisible());
  layers->removeEventFilter(&count);
}

// A modal dialog is never covered: the palettes (above every document
// window) step aside while it is up and come back when it closes, keys
// untouched; a palette's own dialog leaves that palette where it is.
TEST(PaletteWindowManager, PalettesStepAsideWhileAModalDialogIsUp) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  manager->setPaletteVisible("Layers", nullptr, QRect());
  manager->ownedPanel("Symbols")->showPanel();
  settle();
  VXMPalettePanel* layers = manager->existingPanel("Layers");
  VXMPalettePanel* symbols = manager->ownedPanel("Symbols")->panel();
  ASSERT_TRUE(layers && symbols && layers->isVisible() && symbols->isVisible());

  struct Seen {
    bool layers = true, symbols = true, back = false;
  };
  auto runModal = [&](QWidget* parent, Qt::WindowModality modality) {
    Seen seen;
    QMessageBox box(QMessageBox::Information, "Export PNG", "Name the file.", QMessageBox::Cancel, parent);
    box.setWindowModality(modality);
    QTimer::singleShot(0, &box, [&] {
      settle();
      seen = {layers->isVisible(), symbols->isVisible()};
      box.reject();
    });
    box.exec();
    seen.back = layers->isVisible() && symbols->isVisible();
    settle();
    return seen;
  };
  QWidget document;
  document.resize(400, 300);
  document.show();
  for (Qt::WindowModality modality : {Qt::ApplicationModal, Qt::WindowModal}) {
    const Seen seen = runModal(&document, modality);
    EXPECT_FALSE(seen.layers) << int(modality);
    EXPECT_FALSE(seen.symbols) << int(modality);
    EXPECT_TRUE(seen.back) << "back as soon as the dialog closed";
    EXPECT_TRUE(layers->isVisible() && symbols->isVisible());
    EXPECT_TRUE(manager->isPaletteVisible("Layers"));
    EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Layers"), true);
  }
  const Seen own = runModal(symbols, Qt::ApplicationModal);
  EXPECT_TRUE(own.symbols) << "the dialog's own palette stays";
  EXPECT_FALSE(own.layers);
  EXPECT_TRUE(layers->isVisible());

  // Closed by the program while a dialog is up: it stays closed.
  QMessageBox box(QMessageBox::Information, "Export PDF", "Save?", QMessageBox::Cancel, &document);
  QTimer::singleShot(0, &box, [&] {
    settle();
    manager->hidePalette("Layers");
    box.reject();
  });
  box.exec();
  settle();
  EXPECT_FALSE(layers->isVisible());
  EXPECT_TRUE(symbols->isVisible());
}

// A process ended by exit() from inside its event loop (Qt's display
// connection does so when the display goes away) ends with that status: the
// shared manager's palette windows are not torn down by the static
// destructors, which run after Qt's own (those a window's destruction needs).
TEST(PaletteWindowManager, AProcessEndedFromItsEventLoopEndsWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(
      {
        VXMPaletteManager::shared();  // first asked for early, as at launch
        app();
        installSharedPaletteManager();
        auto* manager = dynamic_cast<PaletteWindowManager*>(&VXMPaletteManager::shared());
        if (!manager) std::exit(2);
        manager->setScreensForTesting({kVisible});
        manager->setPaletteVisible("Layers", nullptr, QRect());
        settle();
        delete new QWidget;  // the windows made and gone while the application runs
        {
          QWidget shown;
          shown.show();
          settle();
        }
        QTimer::singleShot(0, [] { std::exit(3); });
        QCoreApplication::exec();
        std::exit(4);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(PaletteChrome, CloseButtonAndOptionsMenu) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  manager->setPaletteVisible("Layers", nullptr, QRect());
  settle();
  VXMPalettePanel* panel = manager->existingPanel("Layers");
  auto* chrome = panel->findChild<VXMPaletteChromeView*>();
  ASSERT_NE(chrome, nullptr);
  EXPECT_NE(panel->findChild<QWidget*>("vxm.palette.grip"), nullptr);

  QAction contributed("Panel Options\u2026");
  chrome->setOptionsItems({&contributed});
  QStringList titles;
  for (QAction* a : chrome->optionsMenu()->actions())
    if (!a->isSeparator()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"Panel Options\u2026", "Close Layers", "Reset Layers Palette\u2026"}));

  auto* close = panel->findChild<QToolButton*>("vxm.palette.close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->toolTip(), "Close Layers");
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(defaults.boolean("VXMPaletteVisible.Layers"), false);

  // The toolbox has no title band, so no options menu; Align has no grip.
  manager->setPaletteVisible("Tools", nullptr, QRect());
  manager->setPaletteVisible("Align", nullptr, QRect());
  EXPECT_EQ(manager->existingPanel("Tools")->findChild<QToolButton*>("vxm.palette.options"), nullptr);
  EXPECT_EQ(manager->existingPanel("Align")->findChild<QWidget*>("vxm.palette.grip"), nullptr);
}

// Answers the next modal alert: Return, or a click on the button with `text`.
void answerAlert(const QString& text) {
  QTimer::singleShot(50, [text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (text.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Return);
      return;
    }
    for (QAbstractButton* b : box->buttons())
      if (b->text() == text) b->click();
  });
}

TEST(PaletteWindowManager, ResetOneAndAll) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  manager->setPaletteVisible("Align", nullptr, QRect());
  manager->setPaletteVisible("Info", nullptr, QRect());
  settle();
  manager->existingPanel("Info")->move(500, 500);
  settle();

  // Return cancels.
  answerAlert("");
  manager->confirmResetPalette("Info", nullptr);
  EXPECT_EQ(manager->existingPanel("Info")->pos(), QPoint(500, 500));

  // Reset: a new panel at its default place; the Tab snapshot forgets it.
  manager->toggleAllPaletteWindows();
  answerAlert("Reset");
  manager->confirmResetPalette("Info", nullptr);
  settle();
  EXPECT_TRUE(manager->isPanelVisible("Info"));
  EXPECT_NE(manager->existingPanel("Info")->pos(), QPoint(500, 500));
  EXPECT_EQ(manager->hiding().tabSnapshot(), std::vector<std::string>{"Align"});

  answerAlert("Reset");
  manager->confirmResetAllPalettes(nullptr);
  settle();
  EXPECT_FALSE(manager->isPanelVisible("Align") || manager->isPanelVisible("Info"));
  EXPECT_FALSE(defaults.contains("VXMPaletteVisible.Align") || defaults.contains("VXMPalette.Info"));
  EXPECT_TRUE(manager->isPanelVisible("Tools") && manager->isPanelVisible("Swatches") &&
              manager->isPanelVisible("Layers"));
  EXPECT_TRUE(manager->hiding().tabSnapshot().empty());
  const QRect swatches = manager->existingPanel("Swatches")->geometry();
  EXPECT_EQ(manager->existingPanel("Layers")->y(), swatches.bottom() + 1 + 12);
}


// A document window as the palettes see it: the work between two dock
// strips, filling the screen.
struct DockWindowFixture {
  QWidget window;
  QWidget* left = new QWidget(&window);
  QWidget* work = new QWidget(&window);
  QWidget* right = new QWidget(&window);
  DockWindowFixture() {
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    markDockStrip(left, DockSide::left);
    markDockStrip(right, DockSide::right);
    markWorkArea(work);
    row->addWidget(left);
    row->addWidget(work, 1);
    row->addWidget(right);
    window.setGeometry(kVisible.toRect());
    window.show();
    settle();
  }
  QRect workOnScreen() const { return QRect(work->mapToGlobal(QPoint(0, 0)), work->size()); }
  // The visible palettes that lie over the work.
  std::vector<std::string> over(const PaletteWindowManager& manager, std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const char* n : names)
      if (manager.isPanelVisible(n) && manager.existingPanel(n)->geometry().intersects(workOnScreen())) out.push_back(n);
    return out;
  }
};

// The workspace a window opens with docks beside the work, its strips
// widening; a strip narrows again when its palettes close or are dragged
// away, not while Tab hides them.
TEST(PaletteWindowManager, DockStripsWidenForTheWorkspaceAndNarrowWhenItGoes) {
  platform::UserDefaults defaults("");
  auto manager = makeManager(defaults);
  DockWindowFixture w;
  const int full = w.work->width();
  manager->restoreVisiblePalettes(&w.window);
  for (int i = 0; i < 6; ++i) settle();
  ASSERT_TRUE(manager->isPanelVisible("Tools") && manager->isPanelVisible("Swatches") &&
              manager->isPanelVisible("Layers"));
  EXPECT_GT(w.left->width(), 0);
  EXPECT_GT(w.right->width(), 0);
  EXPECT_EQ(w.over(*manager, {"Tools", "Swatches", "Layers"}), std::vector<std::string>{});
  const int left = w.left->width(), right = w.right->width();

  // Tab hides them for a while: the work keeps its width.
  manager->toggleAllPaletteWindows();
  settle();
  EXPECT_EQ(std::make_pair(w.left->width(), w.right->width()), std::make_pair(left, right));
  manager->toggleAllPaletteWindows();
  settle();

  // One of the right column closes: the other still stands there.
  manager->hidePalette("Layers");
  settle();
  EXPECT_EQ(w.right->width(), right);
  // The last closes: the strip is empty again and the work takes the room.
  manager->hidePalette("Swatches");
  settle();
  EXPECT_EQ(w.right->width(), 0);
  EXPECT_EQ(w.left->width(), left);
  // The toolbox dragged out into the work: the left strip goes too.
  VXMPalettePanel* tools = manager->existingPanel("Tools");
  tools->move(w.workOnScreen().center());
  manager->markUserPlaced(tools);
  settle();
  EXPECT_EQ(w.left->width(), 0);
  EXPECT_EQ(w.work->width(), full);

}

// A window opened with no palette: one brought up later stands over the
// work, and Reset Palettes docks the standard workspace beside it, the
// strips widening, as at a first launch.
TEST(PaletteWindowManager, ResetPalettesDocksTheWorkspaceAsAtAFirstLaunch) {
  platform::UserDefaults defaults("");
  defaults.set_boolean("VXMPaletteVisible.Tools", false);
  auto manager = makeManager(defaults);
  DockWindowFixture w;
  manager->restoreVisiblePalettes(&w.window);
  manager->setPaletteVisible("Swatches", &w.window, QRect());
  for (int i = 0; i < 4; ++i) settle();
  EXPECT_EQ(std::make_pair(w.left->width(), w.right->width()), std::make_pair(0, 0));
  answerAlert("Reset");
  manager->confirmResetAllPalettes(&w.window);
  for (int i = 0; i < 6; ++i) settle();
  EXPECT_TRUE(manager->isPanelVisible("Tools") && manager->isPanelVisible("Swatches") &&
              manager->isPanelVisible("Layers"));
  EXPECT_EQ(w.over(*manager, {"Tools", "Swatches", "Layers"}), std::vector<std::string>{});
  EXPECT_GT(w.left->width(), 0);
  EXPECT_GT(w.right->width(), 0);
}

}  // namespace
}  // namespace vxm::palettes
