/*
 * Checks when the app asks for a review: not at all, through the configured block, or by opening
 * the write-review page. Each test seeds or leaves out a first-launch date in a temporary defaults
 * file, passes in its own clock, and calls the decision directly. A block runs only when the
 * shared main queue is drained, so the tests drain it before they count.
 */
#include <gtest/gtest.h>

#include "app/review/review.h"
#include "platform/core/main_queue.h"
#include "platform/platform_test_util.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"

namespace vxm {
namespace {

using platform::TimePoint;
using std::chrono::hours;

// Steps are fixed spans of 24 hours, so day(7) is 168 hours after day(0) whatever the local clock
// does.
TimePoint day(int n) { return platform::Clock::from_time_t(1'700'000'000) + hours(24 * n); }

TEST(Review, DecisionTable) {
  enum class Asked { nothing, block, page, fails };
  struct Case {
    const char* name;
    // With none, the call stores today's date and counts from it: zero days have passed, too few
    // for a limit of 7 but enough for a limit of 0.
    std::optional<int> first_launch;  // stored "FirstLaunchDate", in days
    int today;
    long days;
    bool storekit, web, block;
    std::optional<std::string> id;
    Asked want;
  } cases[] = {
      {"first decision ever", std::nullopt, 0, 7, false, false, true, {}, Asked::nothing},
      {"seven days later", 0, 7, 7, false, false, true, {}, Asked::block},
      {"six days later", 0, 6, 7, false, false, true, {}, Asked::nothing},
      {"store date unknown: first launch decides", 0, 7, 7, true, false, true, {}, Asked::block},
      {"zero days", std::nullopt, 0, 0, true, false, true, {}, Asked::block},
      {"no block: nothing to ask with", 0, 30, 7, true, false, false, {}, Asked::nothing},
      {"write-review page", 0, 7, 7, true, true, false, "1234567890", Asked::page},
      {"write-review page not yet due", 0, 3, 7, true, true, true, "1234567890", Asked::nothing},
      {"write-review page without id", 0, 7, 7, false, true, true, {}, Asked::fails},
      {"id that forms no URL", 0, 7, 7, false, true, false, "12 34", Asked::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder tmp;
    platform::UserDefaults defaults((tmp.path() / "defaults.ini").string());
    if (c.first_launch) defaults.set_date("FirstLaunchDate", day(*c.first_launch));
    std::vector<std::string> opened;
    const TLReviewServices services{defaults, [&] { return day(c.today); },
                                    [&](const std::string& url) { opened.push_back(url); }};
    TLReviewConfig config(c.days, c.storekit, c.web, c.id);
    int asked = 0;
    // The block holds a reference to this row's counter, so it has to run before the row ends.
    if (c.block) config.swuiftui_ask_block = [&] { ++asked; };
    platform::MainQueue::shared().drain();

    Asked got = Asked::nothing;
    // A missing id throws, while an id that forms no URL returns quietly, so the two rows expect
    // different outcomes.
    try {
      TLReview::askForReviewIfNeeded(config, services);
    } catch (const tolvendi::TLGenericError& e) {
      EXPECT_EQ(e.errorDescription(), "missing app_store_id in config");
      got = Asked::fails;
    }
    EXPECT_EQ(asked, 0) << "the block runs in a later main-queue turn";
    platform::MainQueue::shared().drain();
    if (asked) got = Asked::block;
    if (!opened.empty()) {
      got = Asked::page;
      EXPECT_EQ(opened, (std::vector<std::string>{"itms-apps://apps.apple.com/app/id1234567890?action=write-review"}));
    }
    EXPECT_EQ(int(got), int(c.want));
    // A seeded date must survive: stored on day 0 and asked on day 7, it is still day 0.
    EXPECT_EQ(defaults.date("FirstLaunchDate"), day(c.first_launch.value_or(c.today))) << "written once";
  }
}

TEST(Review, AFirstLaunchEntryThatIsNotADateMeansNever) {
  test::TempFolder tmp;
  platform::UserDefaults defaults((tmp.path() / "defaults.ini").string());
  defaults.set_string("FirstLaunchDate", "yesterday");
  int asked = 0;
  const TLReviewServices services{defaults, [] { return day(400); }, {}};
  // With a limit of zero days a usable date would be due at once, so silence here comes from the
  // unreadable entry.
  TLReviewConfig config(0, false);
  config.swuiftui_ask_block = [&] { ++asked; };
  TLReview::askForReviewIfNeeded(config, services);
  platform::MainQueue::shared().drain();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(defaults.string("FirstLaunchDate"), "yesterday") << "never replaced";
}

TEST(Review, DaysAreCalendarDaysInLocalTime) {
  // Across the start of summer time a calendar day is 23 hours long.
  test::ScopedEnv tz("TZ", "Europe/Berlin");
  ::tzset();
  test::TempFolder tmp;
  platform::UserDefaults defaults((tmp.path() / "defaults.ini").string());
  const TimePoint first = platform::Clock::from_time_t(1'711'620'000);  // 2024-03-28 11:00 CET
  defaults.set_date("FirstLaunchDate", first);
  // This is 166:59:59 after the first launch, 10:59:59 local time on the seventh day and one
  // second short. Counting 24-hour days would refuse the second call too, at 167 hours; counting
  // midnights would accept both.
  TimePoint now = first + hours(24 * 7) - hours(1) - std::chrono::seconds(1);
  int asked = 0;
  const TLReviewServices services{defaults, [&] { return now; }, {}};
  TLReviewConfig config(7, false);
  config.swuiftui_ask_block = [&] { ++asked; };
  TLReview::askForReviewIfNeeded(config, services);
  now += std::chrono::seconds(1);  // 2024-04-04 11:00 CEST
  TLReview::askForReviewIfNeeded(config, services);
  // One drain serves both calls, so a block queued by the early call would make the count 2.
  platform::MainQueue::shared().drain();
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace vxm
