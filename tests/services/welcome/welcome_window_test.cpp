// The welcome window as a user meets it, offscreen: presenting and the
// triggers that dismiss it, the last-window rule, About and the account
// item, its content's rules, and the actions of its cards.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/icons/icon_lookup.h"
#include "app/menus/menu_item.h"
#include "app/recents/file_thumbnail.h"
#include "app/shell/splash_recent_row.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/compression/export_dialog.h"
#include "pdfui/pages/page_dialogs.h"
#include "services/welcome/welcome_model.h"
#include "tests/services/welcome/welcome_test_util.h"

namespace {

using welcometest::WelcomeRig;
using Lines = std::vector<std::string>;

// The product line combines the short version and the build number, uses whichever one is there,
// and is empty when the bundle has neither. The header takes the short version alone and falls
// back to "26.0" without one, so a bundle holding only build 7 gives "Build 7" in the line but
// "26.0" in the header.
TEST(WelcomeModel, VersionLinesAndArchitectureLabels) {
  struct Case {
    tolvendi::TLInfoDictionary info;
    std::string line, header;
  } const cases[] = {
      {{{"CFBundleShortVersionString", "0.1"}, {"CFBundleVersion", "1"}}, "Version 0.1 (1)", "0.1"},
      {{{"CFBundleShortVersionString", "2.1"}}, "Version 2.1", "2.1"},
      {{{"CFBundleVersion", "7"}}, "Build 7", "26.0"},
      {{}, "", "26.0"},
  };
  for (const Case& c : cases) {
    const tolvendi::TLBundle bundle(c.info);
    EXPECT_EQ(vxm::welcome::versionLine(bundle), c.line);
    EXPECT_EQ(vxm::welcome::headerVersion(bundle), c.header);
  }
  EXPECT_EQ(vxm::welcome::architectureLabel("aarch64"), "ARM (64-bit)");
  EXPECT_EQ(vxm::welcome::architectureLabel("arm64"), "ARM (64-bit)");
  EXPECT_EQ(vxm::welcome::architectureLabel("x86_64"), "x86 (64-bit)");
  // A machine name without a label of its own comes back unchanged, so the caption still names
  // something on an unlisted processor.
  EXPECT_EQ(vxm::welcome::architectureLabel("riscv64"), "riscv64");
  EXPECT_EQ(vxm::welcome::captionLine("x86 (64-bit)"), "Linux · x86 (64-bit)");
}

// The sections are built from a predicate that is asked about each command, so availability can be
// tested here with no window, no document and no responder chain.
TEST(WelcomeModel, ACardWhoseCommandNothingAnswersIsUnavailable) {
  // Just one command is refused. A card that is unavailable for any other cause must therefore
  // carry its own reason: "Sign PDF" below gives a different text from "Recognize Text", although
  // the predicate did not refuse it.
  const auto sections = vxm::welcome::splashSections(
      [](std::string_view action) { return action != "x_layout_recognize_text"; });
  std::vector<std::string> names;
  for (const auto& s : sections) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Organize", "Optimize", "Fill & Sign", "Protect"}));
  // Returns a copy of the tool with that title. A title that is not in any section records a
  // failure and yields a default tool, so the remaining expectations still run.
  auto find = [&](const std::string& title) {
    for (const auto& s : sections)
      for (const auto& t : s.tools)
        if (t.title == title) return t;
    ADD_FAILURE() << title;
    return vxm::welcome::SplashTool{};
  };
  EXPECT_FALSE(find("Recognize Text").available);
  EXPECT_EQ(find("Recognize Text").reason, "This command is not available in this build.");
  EXPECT_TRUE(find("Compress PDF").available);
  EXPECT_TRUE(find("Fill Form").available);  // no command: it opens a PDF
  EXPECT_EQ(find("Sign PDF").reason, "Signatures are not available in this build.");
  EXPECT_TRUE(find("Merge PDFs").merges);
}

TEST(WelcomeWindow, PresentingBuildsOnceAndNeverPilesUpMonitors) {
  WelcomeRig rig;
  rig.window.present(false);
  QWidget* content = rig.window.content();
  // The baseline after the first showing. A second present that registered its observers again
  // without taking the first ones away would raise this count, and the window would then react
  // more than once to one event.
  const std::size_t observers = rig.window.observerCount();
  rig.window.present(false);
  EXPECT_EQ(rig.window.content(), content);
  EXPECT_TRUE(rig.window.monitorInstalled());
  EXPECT_EQ(rig.window.observerCount(), observers);
  EXPECT_GE(observers, 2u);
  EXPECT_EQ(content->size(), QSize(720, 650));
  // Dismissing twice logs one line; a window not presented logs nothing.
  rig.window.dismiss("key");
  rig.window.dismiss("key");
  EXPECT_EQ(rig.welcome.lines(), Lines{"key"});
  EXPECT_FALSE(rig.window.monitorInstalled());
  EXPECT_EQ(rig.window.observerCount(), 0u);
}

// Each case gets a fresh rig and a window shown from the menu, that is with the automatic
// dismissal off. The expected log lines also decide the expected state: an empty list means that
// the window must still be up, a line means that it has gone for that reason.
TEST(WelcomeWindow, TriggersThatDismissAndThoseThatDoNot) {
  // Opened before the first rig, so each rig finds it among the documents that were there already
  // and leaves it open when it cleans up. The later cases still click on its canvas and activate
  // it.
  docwin::OpenWindow other("other.svg", docwin::kDrawing);
  ASSERT_TRUE(other.doc);
  struct Case {
    const char* name;
    std::function<void(WelcomeRig&)> act;
    Lines logged;
  } const cases[] = {
      {"typing in the card's e-mail field",
       [](WelcomeRig& r) {
         // A failed assertion in here leaves only the lambda. The loop goes on to compare the log
         // and the window's state for the case.
         auto* field = r.child<QLineEdit>("Quirnel.welcome.account_card.email");
         ASSERT_NE(field, nullptr);
         field->clear();  // the card outlives a test: an earlier one may have typed here
         field->setFocus();
         QTest::keyClicks(field, "ada@");
         EXPECT_EQ(field->text(), "ada@");
       },
       {}},
      {"a key with a button focused",
       [](WelcomeRig& r) {
         // Focus goes to the window itself, so that no text field holds it when the key arrives.
         // With the e-mail field focused, as in the first case, typing leaves the window up.
         r.window.setFocus();
         QTest::keyClick(&r.window, Qt::Key_A);
       },
       {"key"}},
      {"Escape outside a text field is a key",
       [](WelcomeRig& r) {
         r.window.setFocus();
         QTest::keyClick(&r.window, Qt::Key_Escape);
       },
       {"key"}},
      {"a click in another window",
       [&](WelcomeRig&) { QTest::mouseClick(other.canvas(), Qt::LeftButton, {}, QPoint(20, 20)); },
       {"click in another window"}},
      {"a click on its own background", [](WelcomeRig& r) { QTest::mouseClick(r.window.content(), Qt::LeftButton); },
       {}},
      {"a menu of another window opening",
       [&](WelcomeRig&) {
         other.activate();
         // Opening the menu is enough: it is hidden again without any of its items being
         // triggered, and hiding it adds no line to the log. The next case does the reverse and
         // triggers an item without opening its menu.
         QMenu* file = docwin::menu().menu("File");
         file->popup(QPoint(10, 10));
         file->hide();
       },
       {"menu opened"}},
      {"a menu command", [](WelcomeRig&) { Q_EMIT docwin::menu().menu("Edit")->triggered(docwin::menu().item("undo:")); },
       {"menu command"}},
      {"a document window opened while shown automatically",
       [](WelcomeRig& r) {
         // Showing from the menu left this flag off, so the case turns it on by hand. The last
         // case makes the same call with the flag still off and expects the window to stay, which
         // leaves the flag as the only difference between the two.
         r.window.auto_dismiss_on_document = true;
         r.window.documentDidOpen();
       },
       {"a document window opened"}},
      {"a document window opened after About", [](WelcomeRig& r) { r.window.documentDidOpen(); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WelcomeRig rig;
    rig.window.showFromMenu();
    // The cases set focus and send keys, and a widget gets real keyboard focus only once its
    // window is active. Without the wait, the outcome would depend on when the activation arrives.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window, 30000));
    c.act(rig);
    // Read straight after the trigger with no turn of the event loop between, so the dismissal and
    // its log line have to happen within the event itself.
    EXPECT_EQ(rig.welcome.lines(), c.logged);
    EXPECT_EQ(rig.window.isPresented(), c.logged.empty());
  }
}

// A web sign-in that claims to have started, opens no page and reports no result. The sign-in
// therefore counts as running until the test resets it.
struct WelcomeFakeWebSession : vxm::account::WebAuthSession {
  bool start() override { return true; }
};

TEST(WelcomeWindow, AWebSignInPageUpKeepsItThroughClicksAndKeysElsewhere) {
  docwin::OpenWindow other("other.svg", docwin::kDrawing);
  ASSERT_TRUE(other.doc);
  WelcomeRig rig;
  // The service address has to point at the fake server before the configuration is requested. The
  // request is answered later, hence the wait for the configuration before a sign-in is started.
  rig.defaults.set_string("VXMAccountServiceURL", rig.fake.base());
  rig.fake.setConfig(R"({"webMethods":{"google":true}})");
  rig.signup().requestConfig();
  ASSERT_TRUE(rig.waitFor([&] { return rig.signup().config().has_value(); }));
  // Installed before the sign-in starts, so that the session it makes is the fake one.
  rig.signup().setWebSessionFactory(
      [](const std::string&, const std::string&, auto) { return std::make_unique<WelcomeFakeWebSession>(); });
  rig.window.showFromMenu();
  rig.signup().startWebSignIn(vxm::account::Provider::google);
  ASSERT_TRUE(rig.signup().webSessionRunning());
  // Both inputs go to the other window, and each kind would dismiss the welcome window if no
  // sign-in page were up.
  QTest::mouseClick(other.canvas(), Qt::LeftButton, {}, QPoint(20, 20));
  QTest::keyClick(other.canvas(), Qt::Key_A);
  EXPECT_TRUE(rig.window.isPresented());
  EXPECT_TRUE(rig.welcome.lines().empty());
  // Ends the sign-in, then repeats the click that was ignored above. That it now dismisses the
  // window shows that the running sign-in was what held it open, and not a click that missed its
  // target.
  rig.signup().setWebSessionFactory({});
  rig.signup().resetForTesting();
  QTest::mouseClick(other.canvas(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(rig.welcome.lines(), Lines{"click in another window"});
}

TEST(WelcomeWindow, AboutAndTheAccountItemPresentWithoutAutoDismiss) {
  WelcomeRig rig;
  rig.window.present(false);
  // Turned on so that the check below means something: the rig starts with the flag off, and an
  // About item that left the flag alone would pass otherwise.
  rig.window.auto_dismiss_on_document = true;
  // Found by its place, the first item of the first menu. The check of its action on the next line
  // catches a menu whose order has changed before the wrong item is sent.
  QAction* about = docwin::menu().root()->actions().first()->menu()->actions().first();
  EXPECT_EQ(vxmItemAction(about), "showFromMenu:");
  ASSERT_TRUE(vxmSendItemAction(about));
  EXPECT_TRUE(rig.window.isPresented());
  EXPECT_FALSE(rig.window.auto_dismiss_on_document);
  EXPECT_TRUE(rig.welcome.lines().empty());

  // Help ▸ vxm Account… reveals the card, scrolled into view, also for a user who closed it.
  rig.signup().dismissCard();
  rig.window.dismiss("key");
  QAction* account = docwin::menu().item("showAccountCard:");
  ASSERT_NE(account, nullptr);
  ASSERT_TRUE(vxmSendItemAction(account));
  EXPECT_TRUE(rig.window.isPresented());
  EXPECT_TRUE(rig.signup().revealed());
  auto* card = rig.child("Quirnel.welcome.account_card");
  ASSERT_NE(card, nullptr);
  auto* right = rig.child<QScrollArea>("VXMSplashContentView.right");
  // A scroll position above 0 is the sign that the card was brought into view. The scrolling may
  // come after the window is presented, so it is waited for and not read at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return right->verticalScrollBar()->value() > 0; }, 30000));
  EXPECT_TRUE(rig.loggedPart("account card shown (Help ▸ vxm Account…)"));
  // The next ordinary showing leaves the closed card away.
  rig.window.dismiss("key");
  rig.window.present(false);
  docwin::settle();
  EXPECT_EQ(rig.child("Quirnel.welcome.account_card"), nullptr);
}

// Three ways for the window to go with no document open: a key brings it back by itself, the close
// badge counts as the user's own choice and keeps it away, and a cancelled Open panel brings it
// back. Each has its own rig, because the callback for the user's closing and the log start afresh
// with it.
TEST(WelcomeWindow, TheLastWindowBringsItBackExceptTheCloseBadge) {
  {
    WelcomeRig rig;
    rig.window.present(false);
    rig.window.dismiss("key");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.window.isPresented(); }, 30000));
    EXPECT_TRUE(rig.window.auto_dismiss_on_document);
    EXPECT_FALSE(rig.userClosed);
  }
  {
    WelcomeRig rig;
    rig.window.present(false);
    QTest::mouseClick(rig.child<QPushButton>("VXMSplashContentView.close"), Qt::LeftButton);
    EXPECT_TRUE(rig.userClosed);
    // Nothing announces that a window stays away, so events run for a while before the check. The
    // case above shows that the same starting point does bring the window back after another kind
    // of dismissal.
    QTest::qWait(600);
    EXPECT_FALSE(rig.window.isPresented());
    EXPECT_EQ(rig.welcome.lines(), Lines{"close badge"});
  }
  {
    // A cancelled Open panel: the window comes back once the panel has gone.
    WelcomeRig rig;
    // A copy of the runner, not a reference: the assignment below replaces the shared one, and a
    // reference would then hold the replacement.
    const auto saved = VXMNewDocumentController::openPanelRunner();
    bool asked = false;
    // An empty list of paths stands for a panel that the user cancelled.
    VXMNewDocumentController::openPanelRunner() = [&](const std::vector<std::string>&) {
      asked = true;
      return std::vector<std::string>{};
    };
    rig.window.present(false);
    QTest::mouseClick(rig.child<QPushButton>("VXMSplashContentView.open"), Qt::LeftButton);
    EXPECT_FALSE(rig.window.isPresented());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.window.isPresented(); }, 30000));
    EXPECT_TRUE(asked);
    EXPECT_EQ(rig.welcome.lines(), Lines{"Open…"});
    // Put back before the scope ends, since the replacement refers to a local variable of this
    // block.
    VXMNewDocumentController::openPanelRunner() = saved;
  }
}

TEST(WelcomeContent, RecentFilesAndTheDimmedCards) {
  WelcomeRig rig;
  vsync::VXMRecentFiles& store = vsync::VXMRecentFiles::shared();
  // The recent files are shared by the whole program, and earlier tests may have recorded some.
  // Without the clearing, neither the empty state nor the count of one row below would hold.
  store.clear();
  rig.window.present(false);
  // The two signs of an empty list work differently: the label exists only while there is nothing
  // to list, so looking it up answers null later, while the clear button stays in the window and
  // is merely hidden.
  EXPECT_NE(rig.child("noRecents"), nullptr);
  EXPECT_FALSE(rig.child("clearRecents")->isVisible());

  docwin::TempDir dir;
  const std::string report = (dir.path / "Report.pdf").string();
  docwin::spit(report, docwin::one_page_pdf());
  store.recordHere(report, "open");
  // The window is still up here. Presenting it again is what makes it take in the file recorded
  // since the first showing.
  rig.window.present(false);
  docwin::settle();
  EXPECT_EQ(rig.child("noRecents"), nullptr);
  EXPECT_TRUE(rig.child("clearRecents")->isVisible());
  const QList<VXMSplashRecentRow*> rows = rig.window.findChildren<VXMSplashRecentRow*>();
  ASSERT_EQ(rows.size(), 1);
  QTest::mouseClick(rows.front()->openButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return VXMNewDocumentController::shared().documentForURL(report) != nullptr; }, 30000));
  EXPECT_EQ(rig.welcome.lines(), Lines{"recent file"});
  VXMNewDocumentController::shared().documentForURL(report)->close();
  docwin::settle();

  rig.window.present(false);
  QTest::mouseClick(rig.child<QPushButton>("clearRecents"), Qt::LeftButton);
  docwin::settle();
  EXPECT_TRUE(store.items().empty());
  EXPECT_NE(rig.child("noRecents"), nullptr);

  // "Sign PDF" and "Set Password" are dimmed, say why and do nothing.
  for (const char* title : {"tool:Sign PDF", "tool:Set Password"}) {
    auto* card = rig.child<QPushButton>(title);
    ASSERT_NE(card, nullptr) << title;
    EXPECT_FALSE(card->isEnabled());
    EXPECT_TRUE(card->toolTip().endsWith("not available in this build.")) << title;
    QTest::mouseClick(card, Qt::LeftButton);
  }
  EXPECT_TRUE(rig.window.isPresented());
  // The lines under the product name.
  EXPECT_TRUE(rig.child<QLabel>("VXMSplashContentView.version")->text().startsWith("Version "));
  EXPECT_TRUE(rig.child<QLabel>("VXMSplashContentView.caption")->text().startsWith("Linux · "));
}

// The header's artwork is its file as QPixmap decodes it, whether a worker
// read it ahead of the window (a launch without files) or the build reads it
// itself, and each resource folder's own file; without one there is none.
TEST(WelcomeContent, TheHeaderArtworkIsItsFolderFileDecoded) {
  // No rig is made in this test, so the application is set up directly. It must come first,
  // because it also sets the resource folder that the next line remembers and the last line
  // restores.
  welcometest::app();
  const std::string shipped = vxm_resource_folder();
  docwin::TempDir dir;
  const std::filesystem::path asShipped = dir.path / "shipped", other = dir.path / "other", none = dir.path / "none";
  for (const auto& f : {asShipped, other, none}) std::filesystem::create_directories(f);
  std::filesystem::copy_file(std::filesystem::path(shipped) / "SplashArtwork.png", asShipped / "SplashArtwork.png");
  // Artwork of another width than the header. At 360 pixels for a header 720 wide, the expected
  // pixel ratio is 360 / 720 = 0.5. The colours differ from pixel to pixel, so a shifted or scaled
  // picture does not compare equal; the largest green value is 64 * 3 = 192, within range.
  QImage drawn(360, 65, QImage::Format_RGB32);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) drawn.setPixelColor(x, y, QColor(x % 256, y * 3, 200));
  ASSERT_TRUE(drawn.save(QString::fromStdString((other / "SplashArtwork.png").string())));

  // Neighbouring cases use different folders, so artwork kept from the folder before would fail
  // the comparison. Both folders that have a file are tried read ahead and read by the build. The
  // last folder exists but is empty, and there the view must have no artwork label at all.
  struct Case {
    std::filesystem::path folder;
    bool prefetched;
  } const cases[] = {{asShipped, true}, {other, false}, {asShipped, false}, {other, true}, {none, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.filename().string() + (c.prefetched ? ", read ahead" : ", read by the build"));
    // The folder is set before the reading ahead, which takes no argument and so can only go by
    // the folder in force.
    vxm_set_resource_folder(c.folder.string());
    if (c.prefetched) vxm::welcome::prefetchSplashArtwork();
    vxm::welcome::VXMSplashContentView view{vxm::welcome::SplashActions{}};
    auto* art = view.findChild<QLabel*>("VXMSplashContentView.artwork");
    const QPixmap file(QString::fromStdString((c.folder / "SplashArtwork.png").string()));
    if (file.isNull()) {
      EXPECT_EQ(art, nullptr);
      continue;
    }
    ASSERT_NE(art, nullptr);
    const QPixmap shown = art->pixmap();
    EXPECT_EQ(shown.toImage(), file.toImage());
    EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), qreal(file.width()) / 720);
    // The header shows the decoded pixels themselves, not a copy made to set its ratio.
    EXPECT_EQ(shown.toImage().constBits(), vxm::welcome::splashArtwork().constBits());
    // The label's background continues the artwork's left edge, taken halfway down. For the drawn
    // picture, 65 rows high, that is pixel (0, 32), with the colour (0, 96, 200).
    const QImage pixels = file.toImage();
    EXPECT_EQ(art->palette().color(QPalette::Window), pixels.pixelColor(0, pixels.height() / 2));
  }
  vxm_set_resource_folder(shipped);
}

// The cards' icons are the same whether a worker drew their symbols ahead of
// the window (a launch without files) or the build draws them, and the ratio
// the launch draws them at is the one an unshown card asks for.
TEST(WelcomeContent, CardIconsAreTheSameWhenTheirSymbolsWereDrawnAhead) {
  welcometest::app();
  // Collects the pictures of the sample and tool cards, each with its card's name. Labels without
  // a picture are passed over. Both views are built alike, so their lists can be compared index by
  // index; the names are compared too, which catches a difference in order.
  auto cardIcons = [](const vxm::welcome::VXMSplashContentView& view) {
    std::vector<std::pair<std::string, QImage>> icons;
    for (const QPushButton* card : view.findChildren<QPushButton*>()) {
      const std::string name = card->objectName().toStdString();
      if (name.rfind("sample:", 0) != 0 && name.rfind("tool:", 0) != 0) continue;
      for (const QLabel* label : card->findChildren<QLabel*>())
        if (!label->pixmap().isNull()) icons.emplace_back(name, label->pixmap().toImage());
    }
    return icons;
  };
  // Emptied so that the first view has to draw its symbols itself. It is emptied again before the
  // second half, since the second view would otherwise find what the first one drew and the
  // drawing ahead would go untested.
  vxm::icons::clearCache();
  const vxm::welcome::VXMSplashContentView built{vxm::welcome::SplashActions{}};
  const auto byTheBuild = cardIcons(built);
  // A lower bound that keeps the comparison from passing on two empty lists.
  ASSERT_GE(byTheBuild.size(), vxm::welcome::splashSections().size() + VXMDocManager::sampleCatalogue().size());

  vxm::icons::clearCache();
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // The wait ends when the worker has finished, so the symbols are drawn before the second view is
  // built.
  vxm::welcome::prefetchCardSymbols(screen->devicePixelRatio()).wait();
  const vxm::welcome::VXMSplashContentView ahead{vxm::welcome::SplashActions{}};
  const auto drawnAhead = cardIcons(ahead);
  ASSERT_EQ(drawnAhead.size(), byTheBuild.size());
  for (size_t i = 0; i < byTheBuild.size(); ++i) {
    EXPECT_EQ(drawnAhead[i].first, byTheBuild[i].first);
    EXPECT_EQ(drawnAhead[i].second, byTheBuild[i].second) << byTheBuild[i].first;
  }
  const auto* card = ahead.findChild<QPushButton*>("sample:Trail Signage");
  ASSERT_NE(card, nullptr);
  EXPECT_DOUBLE_EQ(card->devicePixelRatioF(), screen->devicePixelRatio());
}

// The tiles draw at once: a stored picture the store holds decoded is drawn
// on the first frame; one only on disk shows the symbol until it has been
// read off the main thread; a newer picture is drawn by the same tile, and
// a read it overtook never replaces it.
TEST(WelcomeContent, RecentTilesDrawAtOnceAndTakeTheirPicturesWhenReady) {
  WelcomeRig rig;
  vsync::VXMRecentFiles& store = vsync::VXMRecentFiles::shared();
  store.clear();
  docwin::TempDir dir;
  for (const char* name : {"a.pdf", "b.pdf"}) {
    docwin::spit(dir.path / name, docwin::one_page_pdf());
    store.recordHere((dir.path / name).string(), "open");
  }
  // Recording a file starts the making of its picture, which finishes later. Both pictures have to
  // be stored before the window is shown, or the tiles would not have them on their first frame.
  ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return store.picturesInFlight() == 0; }, 30000));
  ASSERT_EQ(store.items().size(), 2u);
  ASSERT_TRUE(store.items()[0].thumbURL && store.items()[1].thumbURL);
  rig.window.present(false);
  const QList<VXMSplashRecentRow*> rows = rig.window.findChildren<VXMSplashRecentRow*>();
  ASSERT_EQ(rows.size(), 2);
  for (VXMSplashRecentRow* row : rows) EXPECT_EQ(row->picture(), VXMSplashRecentRow::Picture::stored);

  // A new picture of a listed file: the same tiles, the new picture.
  const QPointer<VXMSplashRecentRow> first = rows[0];
  const std::string firstPath = store.items()[0].id;
  // A picture of 40 by 10, hence the 400 pixels. Here and below the pictures have sizes of their
  // own, so that a tile's size tells which one it drew.
  store.storeThumbnail(gfx::Image::MakeRaster(40, 10, std::vector<std::uint32_t>(400, 0xFF00A000u)), firstPath);
  ASSERT_EQ(rig.window.findChildren<VXMSplashRecentRow*>(), rows);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->storedPicture().size(), QSize(40, 10));
  // Taken after the new picture was stored, so this item refers to the 40 by 10 one.
  const VXMSplashRecentRow::Item current = store.items()[0];

  // Only on disk (the store forgets what it decoded past its cache's size).
  docwin::spit(dir.path / "other.png", *vsync::VXMFileThumbnail::encodePNG(gfx::Image::MakeRaster(
                                           50, 5, std::vector<std::uint32_t>(250, 0xFFA00000u))));
  VXMSplashRecentRow::Item newer = current;
  newer.thumbURL = dir.path / "other.png";
  // Each new date makes the same file count as another picture, and loading it fills the store's
  // cache until the current one is pushed out. The limit of 70 keeps the loop finite, and the
  // assertion after it confirms that the picture has really gone.
  for (int i = 0; i < 70 && store.cachedThumbnailImage(current); ++i) {
    newer.thumbDate = vsync::VXMRecentFiles::Date(std::chrono::seconds(1000 + i));
    ASSERT_TRUE(store.thumbnailImage(newer));
  }
  ASSERT_FALSE(store.cachedThumbnailImage(current));
  VXMSplashRecentRow row(current, 34, {});
  EXPECT_EQ(row.picture(), VXMSplashRecentRow::Picture::symbol);
  ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return row.picture() == VXMSplashRecentRow::Picture::stored; }, 30000));
  EXPECT_EQ(row.storedPicture().size(), QSize(40, 10));

  // Overtaken: the tile moved on to a newer picture while the old one was read.
  for (int i = 0; i < 70 && store.cachedThumbnailImage(current); ++i) {
    newer.thumbDate = vsync::VXMRecentFiles::Date(std::chrono::seconds(2000 + i));
    ASSERT_TRUE(store.thumbnailImage(newer));
  }
  ASSERT_FALSE(store.cachedThumbnailImage(current));
  // Built while its picture is only on disk, so a read begins. The newer item is set before any
  // event is handled, which means that the read's answer can only arrive after the tile has moved
  // on.
  VXMSplashRecentRow overtaken(current, 34, {});
  overtaken.setItem(newer);  // decoded: drawn at once
  EXPECT_EQ(overtaken.storedPicture().size(), QSize(50, 5));
  // The old picture's appearance in the cache proves that its read has ended. Only then does the
  // last size check show that the late answer was ignored and had not merely failed to arrive yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return store.cachedThumbnailImage(current) != nullptr; }, 30000));
  EXPECT_EQ(overtaken.storedPicture().size(), QSize(50, 5));
  store.clear();
}

// A tile kept in place whose stored picture is removed makes its own again
// and gives it to the store, each time the store loses it.
TEST(WelcomeContent, ATileThatLosesTheStoredPictureMakesAnother) {
  WelcomeRig rig;
  vsync::VXMRecentFiles& store = vsync::VXMRecentFiles::shared();
  store.clear();
  docwin::TempDir dir;
  const std::string pdf = (dir.path / "kept.pdf").string();
  docwin::spit(pdf, docwin::one_page_pdf());
  store.recordHere(pdf, "open");
  ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return store.picturesInFlight() == 0; }, 30000));
  // Deletes the first entry's picture file behind the store's back and has the store look again,
  // after which the item no longer offers a picture. The file recorded in the store stays listed.
  const auto dropStored = [&] {
    ASSERT_TRUE(store.entries()[0].thumb);
    std::filesystem::remove(*store.thumbnailsFolder() / *store.entries()[0].thumb);
    store.refresh();
    ASSERT_FALSE(store.items()[0].thumbURL);
  };
  dropStored();
  VXMSplashRecentRow row(store.items()[0], 34, {});
  row.show();
  // Round 1 begins with a tile that was created without a stored picture. It makes one request,
  // the store gets the picture, and the picture is then removed again. Round 2 must reach a total
  // of exactly two requests: fewer would mean that the second loss went unnoticed, more that the
  // tile asked repeatedly while it waited.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return store.entries()[0].thumb.has_value(); }, 30000))
        << "round " << round << ", " << row.requests() << " request(s)";
    EXPECT_EQ(row.requests(), round);
    row.setItem(store.items()[0]);
    EXPECT_EQ(row.picture(), VXMSplashRecentRow::Picture::stored);
    if (round == 1) {
      dropStored();
      row.setItem(store.items()[0]);
      EXPECT_EQ(row.picture(), VXMSplashRecentRow::Picture::own);  // its last picture until the new one comes
    }
  }
  store.clear();
}

TEST(WelcomeActions, ASampleCardOpensItsDocumentWindow) {
  WelcomeRig rig;
  rig.window.present(false);
  // With the flag on, the opening document would dismiss the window and log its own line. The
  // single "sample" line expected at the end shows that the card's click had already sent the
  // window away.
  rig.window.auto_dismiss_on_document = true;
  auto* card = rig.child<QPushButton>("sample:Trail Signage");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return !VXMNewDocumentController::shared().documents().empty(); }, 30000));
  docwin::settle();
  const auto& doc = VXMNewDocumentController::shared().documents().front();
  ASSERT_TRUE(doc->windowController());
  EXPECT_TRUE(doc->windowController()->isVisible());
  EXPECT_EQ(std::filesystem::path(*doc->fileURL()).filename(), "Yosemite - Trail Signage.pdf");
  EXPECT_EQ(rig.welcome.lines(), Lines{"sample"});
}

// Records the actions that reach the end of the chain.
struct WelcomeProbe : VXMResponder {
  std::vector<std::string> performed;
  // Answers for one action alone, so the other commands sent during the test do not end up in its
  // record.
  bool respondsToAction(std::string_view a) const override { return a == "x_welcome_probe"; }
  void performAction(std::string_view a, QObject*) override { performed.emplace_back(a); }
};

TEST(WelcomeActions, AToolCardWaitsForAPdfDocumentBeforeItSends) {
  docwin::TempDir dir;
  const std::string pdf = (dir.path / "one.pdf").string();
  docwin::spit(pdf, docwin::pages_pdf(2, 300, 200, 0xFF2040C0u));
  WelcomeProbe probe;
  VXMResponderChain::addApplicationResponder(&probe);
  // A reference to the shared runner, so that assigning to it replaces the panel the cards use,
  // while the next line keeps a copy to put back.
  auto& panel = vxm::welcome::pdfPanelRunner();
  const auto saved = panel;
  int asked = 0;
  // Read by the panel at each call. Empty, it is a cancelled panel; the test fills it in later to
  // have a file chosen.
  std::vector<std::string> answer;
  panel = [&](bool multiple, const QString&) {
    EXPECT_FALSE(multiple);
    ++asked;
    return answer;
  };
  {
    // A drawing in front: the panel asks for a PDF; cancelled, nothing is sent.
    WelcomeRig rig;
    docwin::OpenWindow drawing("d.svg", docwin::kDrawing);
    rig.window.present(false);
    vxm::welcome::splashActions(rig.window).onTool(std::string("x_welcome_probe"));
    docwin::settle();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(probe.performed.empty());
    // Chosen: the PDF opens and the command follows once it is active.
    answer = {pdf};
    rig.window.present(false);
    vxm::welcome::splashActions(rig.window).onTool(std::string("x_welcome_probe"));
    ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return !probe.performed.empty(); }, 30000));
    EXPECT_EQ(asked, 2);
    // With the PDF in front: no panel, the command at once.
    rig.window.present(false);
    vxm::welcome::splashActions(rig.window).onTool(std::string("x_welcome_probe"));
    docwin::settle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(probe.performed.size(), 2u);
    // Fill Form always asks and only opens.
    vxm::welcome::splashActions(rig.window).onTool(std::nullopt);
    docwin::settle();
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(probe.performed.size(), 2u);
    EXPECT_EQ(rig.welcome.lines(), (Lines{"tool card", "tool card", "tool card"}));
  }
  panel = saved;
  // The chain was given the address of a local object, so the probe has to leave it before the
  // test returns.
  VXMResponderChain::removeApplicationResponder(&probe);
}

TEST(WelcomeActions, SyncedDocumentsOnDiskAndInTheCloud) {
  WelcomeRig rig;
  vxm::welcome::SyncedDocumentsSource& source = vxm::welcome::syncedDocumentsSource();
  const vxm::welcome::SyncedDocumentsSource saved = source;
  std::vector<std::string> opened;
  std::function<void()> pending;
  std::optional<std::string> local;
  // Keeps the completion callback and does not call it, so the test decides when a download ends
  // and what is on disk by then.
  source.open = [&](const vxm::welcome::SyncedDocument& d, std::function<void()> done) {
    opened.push_back(d.id);
    pending = std::move(done);
  };
  source.hasError = [](const std::string&) { return false; };
  source.localPathFor = [&](const std::string&) { return local; };
  const vxm::welcome::SplashActions actions = vxm::welcome::splashActions(rig.window);
  rig.window.present(false);
  actions.onOpenCloud({"d1", "On disk", "/tmp/x.pdf", true});
  EXPECT_FALSE(rig.window.isPresented());  // gone before the document opens
  docwin::settle();
  EXPECT_EQ(opened, (std::vector<std::string>{"d1"}));

  rig.window.present(false);
  actions.onOpenCloud({"d2", "In the cloud", std::nullopt, false});
  EXPECT_TRUE(rig.window.isPresented());  // stays while it downloads
  ASSERT_TRUE(pending);
  pending();  // finished, but no file yet
  EXPECT_TRUE(rig.window.isPresented());
  // The same completion runs twice. The first time no local path was known and the window stayed;
  // now there is one, and the window goes with a line of its own.
  local = "/tmp/y.pdf";
  pending();
  EXPECT_FALSE(rig.window.isPresented());
  EXPECT_EQ(rig.welcome.lines(), (Lines{"synced document", "synced document opened"}));
  source = saved;
}


// Asks qpdf for the number of pages in a saved file, so the result does not rest on the
// application's own reading of it. Answers -1 when the command cannot be started or prints
// nothing. The path is put between single quotes in a shell command and must not contain one.
int welcomePageCount(const std::string& path) {
  const std::string command = "qpdf --show-npages '" + path + "' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  char buffer[32] = {};
  const bool read = fgets(buffer, sizeof buffer, out) != nullptr;
  pclose(out);
  return read ? std::atoi(buffer) : -1;
}

TEST(WelcomeActions, MergePdfsAppendsTheOthersAsOneStepEach) {
  // Decided before any shared hook is replaced, so skipping leaves nothing to restore.
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf is not installed";
  docwin::TempDir dir;
  std::vector<std::string> files;
  // The merged document must have 2 + 1 + 3 = 6 pages. Two files are appended to the first, so two
  // undos lead back to its 2 pages.
  const int pages[] = {2, 1, 3};
  for (int i = 0; i < 3; ++i) {
    files.push_back((dir.path / ("part" + std::to_string(i) + ".pdf")).string());
    docwin::spit(files.back(), docwin::pages_pdf(pages[i], 300, 200, 0xFF000000u | (0x40u << (8 * i))));
  }
  // Read before the merge, because the merged document is saved over this first file.
  const std::string original = docwin::slurp(files[0]);
  auto& panel = vxm::welcome::pdfPanelRunner();
  const auto saved = panel;
  QString message;
  panel = [&](bool multiple, const QString& m) {
    EXPECT_TRUE(multiple);
    message = m;
    return files;
  };
  WelcomeRig rig;
  rig.window.present(false);
  QTest::mouseClick(rig.child<QPushButton>("tool:Merge PDFs"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { ctltest::drain(); return !VXMNewDocumentController::shared().documents().empty(); }, 30000));
  std::shared_ptr<Document> doc = VXMNewDocumentController::shared().documents().back();
  doc->windowController()->activateWindow();
  // The document is listed before its view and model exist, so both are checked before the page
  // count is read. The count reaches 6 only after the last file has been appended.
  ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return doc->doc_gui && doc->doc_gui->pdf_model &&
                                                             doc->doc_gui->pdf_model->pageCount() == 6; }, 30000));
  EXPECT_EQ(message, vxm::welcome::kMergeMessage);
  EXPECT_EQ(rig.welcome.lines(), Lines{"Merge PDFs"});

  // Saved from its window, once it is key: the sum of the pages.
  ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return QApplication::activeWindow() == doc->windowController(); }, 30000));
  VXMResponderChain::sendAction("saveDocument:", nullptr);
  docwin::settle();
  EXPECT_EQ(welcomePageCount(files[0]), 6);
  // Two undos, then Save: the first file as it was.
  VXMResponderChain::sendAction("undo:", nullptr);
  docwin::settle();
  VXMResponderChain::sendAction("undo:", nullptr);
  docwin::settle();
  VXMResponderChain::sendAction("saveDocument:", nullptr);
  docwin::settle();
  EXPECT_EQ(welcomePageCount(files[0]), 2);
  // Compared inside a plain truth check so that a failure prints the short message and not the
  // contents of two PDF files.
  EXPECT_TRUE(docwin::slurp(files[0]) == original) << "the first file's bytes differ after two undos";
  panel = saved;
}

// One file chosen: it opens, then the command to insert pages asks which
// file, and the pages of the one chosen there join it.
TEST(WelcomeActions, MergePdfsWithOneFileAsksWhatToInsert) {
  docwin::TempDir dir;
  const std::string only = (dir.path / "only.pdf").string();
  const std::string more = (dir.path / "more.pdf").string();
  docwin::spit(only, docwin::pages_pdf(2, 300, 200, 0xFF2040C0u));
  docwin::spit(more, docwin::pages_pdf(3, 300, 200, 0xFFC04020u));
  auto& panel = vxm::welcome::pdfPanelRunner();
  const auto savedPanel = panel;
  panel = [&](bool multiple, const QString&) {
    EXPECT_TRUE(multiple);
    return std::vector<std::string>{only};
  };
  auto& chooser = VXMDocManager::pdfFileChooser();
  const auto savedChooser = chooser;
  std::vector<std::string> asked;
  chooser = [&](const std::string& message, QWidget*) {
    asked.push_back(message);
    return std::optional<std::string>(more);
  };
  // The dialog of which pages go where, confirmed as it opens.
  auto& dialogs = vxmPageDialogRunner();
  const auto savedDialogs = dialogs;
  std::vector<QString> titles;
  // Shows the dialog without a nested event loop, presses its confirm button and answers whether
  // that accepted it. If the button is missing the answer is false, no pages are inserted, and the
  // wait below fails with the counts of panels and dialogs in its message.
  dialogs = [&](QDialog& dialog) {
    titles.push_back(dialog.windowTitle());
    dialog.show();
    QCoreApplication::processEvents();
    auto* ok = dialog.findChild<QAbstractButton*>("vxm.dialog.insertpages.ok");
    if (!ok) return false;
    ok->click();
    return dialog.result() == QDialog::Accepted;
  };
  {
    WelcomeRig rig;
    rig.window.present(false);
    QTest::mouseClick(rig.child<QPushButton>("tool:Merge PDFs"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return VXMNewDocumentController::shared().documentForURL(only) != nullptr; }, 30000));
    std::shared_ptr<Document> doc = VXMNewDocumentController::shared().documentForURL(only);
    doc->windowController()->activateWindow();
    // The chosen file has 2 pages and the inserted one 3, so the document is complete at 5. The
    // wait also requires that the file chooser was asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { ctltest::drain(); return !asked.empty() && doc->doc_gui && doc->doc_gui->pdf_model &&
                                                               doc->doc_gui->pdf_model->pageCount() == 5; }, 30000))
        << asked.size() << " file panel(s), " << titles.size() << " dialog(s)";
    EXPECT_EQ(asked, std::vector<std::string>{"Choose a PDF to insert pages from"});
    EXPECT_EQ(titles, std::vector<QString>{"Insert Pages"});
    EXPECT_EQ(rig.welcome.lines(), Lines{"Merge PDFs"});
  }
  dialogs = savedDialogs;
  chooser = savedChooser;
  panel = savedPanel;
}

// With a PDF in front, the Compress PDF card runs the real export command:
// its window comes up for that document, and no file panel is asked.
TEST(WelcomeActions, CompressPdfOpensTheExportWindowOfTheFrontPdf) {
  auto& panel = vxm::welcome::pdfPanelRunner();
  const auto saved = panel;
  int asked = 0;
  panel = [&](bool, const QString&) {
    ++asked;
    return std::vector<std::string>{};
  };
  {
    WelcomeRig rig;
    docwin::OpenWindow pdf("Report.pdf", docwin::pages_pdf(2, 300, 200, 0xFF2040C0u));
    ASSERT_TRUE(pdf.doc);
    // A reference to the shared collection, so the size read after the click includes the new
    // window; the count on the next line is taken before it.
    auto& windows = vxm::pdfui::VXMPdfExportDialogController::openWindows();
    const std::size_t before = windows.size();
    rig.window.present(false);
    auto* card = rig.child<QPushButton>("tool:Compress PDF");
    ASSERT_NE(card, nullptr);
    // On failure this prints the card's tooltip, where a dimmed card says why it is unavailable.
    ASSERT_TRUE(card->isEnabled()) << card->toolTip().toStdString();
    QTest::mouseClick(card, Qt::LeftButton);
    vxm::pdfui::VXMPdfExportDialogController* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      ctltest::drain();
      for (const auto& [key, window] : windows)
        if (window && window->isVisible()) dialog = window.data();
      return dialog != nullptr;
    }, 30000));
    EXPECT_EQ(windows.size(), before + 1);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(rig.window.isPresented());
    EXPECT_EQ(rig.welcome.lines(), Lines{"tool card"});
    dialog->close();
    docwin::settle();
  }
  panel = saved;
}

}  // namespace

namespace {

// A session alone decides for the strip, even when the card was closed earlier, as in the second
// case. Without a session the card appears unless it was closed. The strip leads with the name and
// puts the address second; with no name, the address moves up and the way of signing in takes the
// second line.
TEST(WelcomeAccount, TheStripForASignedInAccountTheCardOtherwise) {
  struct Case {
    const char* name;
    bool session;                    // the record has a session
    std::optional<std::string> displayName;
    bool dismissed;                  // the user closed the card earlier
    const char* shown;               // "strip", "card" or ""
    const char* first;               // the strip's lines
    const char* second;
  } const cases[] = {
      {"signed in with only an address", true, std::nullopt, false, "strip", "ada@example.com",
       "vxm account · Signed in with email"},
      {"signed in with a name", true, "Ada Lovelace", true, "strip", "Ada Lovelace", "ada@example.com"},
      {"a record without a session", false, std::nullopt, false, "card", "", ""},
      {"signed out after closing the card", false, std::nullopt, true, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WelcomeRig rig;
    vxm::account::Account record;
    record.provider = vxm::account::Provider::email;
    record.email = "ada@example.com";
    record.displayName = c.displayName;
    // The tokens come from the fake server itself, so they belong to a session it has issued.
    if (c.session) {
      auto [access, refresh] = rig.fake.issueSession();
      rig.put(vxm::account::SessionItem::accessToken, access);
      rig.put(vxm::account::SessionItem::refreshToken, refresh);
    }
    rig.defaults.set_string("VXMTelvarinAccount", vxm::account::encodeAccount(record));
    if (c.dismissed) rig.defaults.set_boolean("VXMNewsletterCardDismissed", true);
    // The record, the tokens and the flag are all written by now. The account model reads them
    // here, before the window is presented and chooses between strip and card.
    rig.account().reload();
    rig.window.present(false);
    docwin::settle();
    QWidget* strip = rig.child("Quirnel.welcome.account");
    QWidget* card = rig.child("Quirnel.welcome.account_card");
    EXPECT_EQ(strip != nullptr, std::string(c.shown) == "strip");
    EXPECT_EQ(card != nullptr, std::string(c.shown) == "card");
    if (strip) {
      EXPECT_EQ(rig.child<QLabel>("Quirnel.welcome.account.name")->text().toStdString(), c.first);
      EXPECT_EQ(rig.child<QLabel>("Quirnel.welcome.account.second")->text().toStdString(), c.second);
      EXPECT_NE(rig.child<QPushButton>("Quirnel.welcome.account.manage"), nullptr);  // always there
    }
    if (card) {
      // The reconnect line above the sign-in controls of a record without a session.
      auto* reconnect = rig.child<QLabel>("Quirnel.welcome.account_card.reconnect");
      EXPECT_TRUE(reconnect->isVisible());
      EXPECT_EQ(reconnect->text().toStdString(), rig.account().signInAgainLabel());
      // Closing it: gone at once, remembered, the window stays.
      QTest::mouseClick(rig.child<QPushButton>("Quirnel.welcome.account_card.close"), Qt::LeftButton);
      docwin::settle();
      EXPECT_EQ(rig.child("Quirnel.welcome.account_card"), nullptr);
      EXPECT_EQ(rig.defaults.boolean("VXMNewsletterCardDismissed"), true);
      EXPECT_TRUE(rig.window.isPresented());
    }
    // Takes away what the case stored and lets the account model read the empty state. The third
    // case has also set the flag by closing the card, so the flag is removed whether or not the
    // case began with it.
    rig.defaults.remove("VXMNewsletterCardDismissed");
    rig.defaults.remove("VXMTelvarinAccount");
    vxm::account::clearSessionItems();
    rig.account().reload();
  }
}

}  // namespace
