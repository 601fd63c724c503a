// The font recents' rules and the hover preview's sessions on the main
// queue's test clock: the 60 ms debounce, restoring on a way out, the
// deferred clean-up a commit defeats, the failures logged once a menu cycle,
// an engine gone mid-session, and the sampler firing inside a real menu's
// own loop.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/controller/palette_manager.h"
#include "palettes/text/font_family_entries.h"
#include "palettes/text/font_preview.h"
#include "palettes/text/font_preview_menus.h"
#include "palettes/text/font_recents.h"
#include "platform/qt/qt_main_queue.h"
#include "tests/app/controller/controller_test_util.h"
#include "text_palette_test_util.h"

namespace {

using vxm::palettes::VXMFontPreview;
using vxm::palettes::VXMFontRecents;

struct FontPreviewRecentsStore {
  std::optional<std::vector<std::string>> stored;
  int saves = 0;
  VXMFontRecents::Store store() {
    return {[this] { return stored; }, [this](const std::vector<std::string>& f) {
              stored = f;
              ++saves;
            }};
  }
};

TEST(FontRecents, KeepsTenTrimmedNamesNewestFirst) {
  FontPreviewRecentsStore s;
  s.stored = std::vector<std::string>{"Old One"};
  VXMFontRecents recents(s.store());
  EXPECT_EQ(recents.families(), std::vector<std::string>{"Old One"}) << "read unchanged at start";
  int told = 0;
  recents.subscribe([&] { ++told; });
  recents.note("  DejaVu Serif \n");
  EXPECT_EQ(recents.families(), (std::vector<std::string>{"DejaVu Serif", "Old One"}));
  recents.note("dejavu serif");
  EXPECT_EQ(recents.families(), (std::vector<std::string>{"dejavu serif", "Old One"})) << "the new case, first";
  EXPECT_EQ(s.saves, 2);
  EXPECT_EQ(told, 2);
  // Nothing is stored for a name that changes nothing or is no family.
  for (const std::string& none : {std::string("dejavu serif"), std::string(""), std::string("   "),
                                  std::string(vxm::palettes::kFamilyMixedMarker), std::string("\x1drecent-header"),
                                  std::string("\x1d" "anything")})
    recents.note(none);
  EXPECT_EQ(s.saves, 2);
  EXPECT_EQ(told, 2);
  for (int i = 0; i < 11; ++i) recents.note("Family " + std::to_string(i));
  ASSERT_EQ(recents.families().size(), 10u);
  EXPECT_EQ(recents.families().front(), "Family 10");
  EXPECT_EQ(recents.families().back(), "Family 1") << "the oldest went";
  EXPECT_EQ(s.stored, recents.families());
}

// A preview over a recording engine, found by the test's own lookup.
struct FontPreviewRig {
  std::shared_ptr<texttest::RecordingTextEngine> engine = std::make_shared<texttest::RecordingTextEngine>();
  std::shared_ptr<VXMEditorEngine> found = engine;
  std::vector<std::string> log;
  VXMFontPreview preview{{[this] { return found; }, [this](const std::string& line) { log.push_back(line); }}};
  std::vector<std::string>& calls() { return engine->calls; }
};

TEST(FontPreview, AtMostOnePreviewEverySixtyMillisecondsTheLastOneWins) {
  texttest::turns();
  FontPreviewRig rig;
  ASSERT_TRUE(rig.preview.arm(rig.engine));
  rig.preview.hover("Alpha");  // the first flushes at once
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"preview_begin", "preview_apply Alpha"}));
  texttest::advance(0.01);
  rig.preview.hover("Beta");
  texttest::advance(0.02);
  rig.preview.hover("Gamma");
  texttest::advance(0.02);
  rig.preview.hover("Delta");  // three fonts within 50 ms
  texttest::advance(0.059);
  EXPECT_EQ(rig.calls().size(), 2u) << "nothing before 60 ms after the last";
  texttest::advance(0.002);
  EXPECT_EQ(rig.calls(), (std::vector<std::string>{"preview_begin", "preview_apply Alpha", "preview_apply Delta"}));
  // The family already shown is not sent again; the markers count as nothing.
  texttest::advance(0.1);
  rig.preview.hover("Delta");
  rig.preview.hover(std::string(vxm::palettes::kRecentHeaderMarker));
  texttest::advance(0.1);
  EXPECT_EQ(rig.calls().back(), "preview_end (none)") << "a marker restores the text";
  EXPECT_EQ(rig.preview.previewing(), std::nullopt);
  EXPECT_TRUE(rig.preview.session());
  EXPECT_FALSE(rig.preview.commit(std::string(vxm::palettes::kFamilyMixedMarker)));
  EXPECT_TRUE(rig.preview.commit("Delta"));
  EXPECT_EQ(rig.calls().back(), "preview_end Delta") << "the engine keeps the family";
  EXPECT_FALSE(rig.preview.session());
  EXPECT_FALSE(rig.preview.commit("Delta")) << "no session: the caller applies it";
}

TEST(FontPreview, TheLastMenuClosingRestoresUnlessAChoiceCameFirst) {
  texttest::turns();
  FontPreviewRig rig;
  int menu = 0;
  std::optional<std::string> under = "Beta";
  rig.preview.menuWillOpen(&menu, [&] { return VXMFontPreview::Sample{false, under}; });
  EXPECT_TRUE(rig.preview.session());
  texttest::advance(0.031);
  EXPECT_EQ(rig.calls().back(), "preview_apply Beta") << "the sampler reads the highlighted item";
  under.reset();  // a separator or a disabled item
  texttest::advance(0.1);
  EXPECT_EQ(rig.calls().back(), "preview_end (none)");
  EXPECT_TRUE(rig.preview.session()) << "the menu is still open";
  under = "Beta";
  texttest::advance(0.1);
  EXPECT_EQ(rig.calls().back(), "preview_apply Beta");

  rig.preview.menuDidClose(&menu);
  EXPECT_FALSE(rig.preview.sampling());
  EXPECT_TRUE(rig.preview.session()) << "cleaned up on the next turn";
  texttest::turns();
  EXPECT_FALSE(rig.preview.session());
  EXPECT_EQ(rig.calls().back(), "preview_end (none)");

  // A choice before that turn keeps the family; no restore follows.
  rig.preview.menuWillOpen(&menu, [&] { return VXMFontPreview::Sample{false, under}; });
  rig.preview.hover("Gamma");
  texttest::advance(0.1);
  rig.preview.menuDidClose(&menu);
  EXPECT_TRUE(rig.preview.commit("Gamma"));
  texttest::turns();
  EXPECT_EQ(rig.calls().back(), "preview_end Gamma");
}

TEST(FontPreview, FailuresAreLoggedOnceAMenuCycleAndAGoneEngineIsReplaced) {
  texttest::turns();
  FontPreviewRig rig;
  rig.engine->ready = false;  // a PDF document's engine
  int menu = 0;
  rig.preview.menuWillOpen(&menu, [] { return VXMFontPreview::Sample{false, "Beta"}; });
  rig.preview.hover("Beta");
  texttest::advance(0.1);
  EXPECT_EQ(rig.log, std::vector<std::string>{"session NOT armed \u2014 bridge not ready (page still booting)"});
  EXPECT_TRUE(rig.calls().empty()) << "nothing is sent";
  rig.preview.menuDidClose(&menu);
  rig.preview.menuWillOpen(&menu, [] { return VXMFontPreview::Sample{false, std::nullopt}; });
  EXPECT_EQ(rig.log.size(), 2u) << "once more in the next cycle";
  rig.preview.menuDidClose(&menu);
  rig.found = nullptr;
  rig.preview.cancel();
  EXPECT_FALSE(rig.preview.arm(nullptr));
  EXPECT_EQ(rig.log.back(), "session NOT armed \u2014 no bridge resolved");

  // The engine released mid-session: the next flush arms on the one found now.
  rig.engine->ready = true;
  rig.found = rig.engine;
  ASSERT_TRUE(rig.preview.arm(rig.engine));
  auto second = std::make_shared<texttest::RecordingTextEngine>();
  rig.engine.reset();
  rig.found = second;
  rig.preview.hover("Delta");
  EXPECT_EQ(rig.log.back(), "engine gone mid-session \u2192 re-arming");
  EXPECT_EQ(second->calls, (std::vector<std::string>{"preview_begin", "preview_apply Delta"}));
}

TEST(FontPreview, TheSamplerFiresInsideAMenusOwnLoop) {
  ctltest::app();
  texttest::turns();
  auto engine = std::make_shared<texttest::RecordingTextEngine>();
  VXMFontPreview preview{{[engine] { return engine; }, {}}};
  // The application's driver: the main queue's delayed posts are QTimers.
  platform::QtMainQueueDriver driver;
  QMenu menu;
  menu.addAction(QStringLiteral("Serif Family"))->setData(QStringLiteral("Serif Family"));
  menu.addSeparator();
  menu.addAction(QStringLiteral("Sans Family"))->setData(QStringLiteral("Sans Family"));
  vxm::palettes::followFontMenu(&menu, preview);
  std::vector<std::string> seenWhileOpen;
  // Inside exec(): an item highlighted (previewed), then the preview taken
  // down behind the menu's back; only the sampler, firing inside the menu's
  // loop, can bring the highlighted family back before the menu closes.
  QTimer::singleShot(50, &menu, [&] { menu.setActiveAction(menu.actions().at(0)); });
  QTimer::singleShot(200, &menu, [&] { preview.hover(std::nullopt); });
  QTimer::singleShot(450, &menu, [&] {
    seenWhileOpen = engine->calls;
    menu.close();
  });
  menu.exec(QPoint(10, 10));
  EXPECT_EQ(seenWhileOpen, (std::vector<std::string>{"preview_begin", "preview_apply Serif Family",
                                                     "preview_end (none)", "preview_apply Serif Family"}));
  QTest::qWait(50);
  EXPECT_EQ(engine->calls.back(), "preview_end (none)") << "closed without a choice: restored";
  EXPECT_FALSE(preview.session());
}

}  // namespace
