// The review prompt's decision: when a review of the application is due and
// how to ask for it. There is no app store here, so the purchase date is
// always unknown and the first-launch date (user-defaults key
// "FirstLaunchDate", written once) decides. An in-app request runs the
// config's block on the main queue when one is set, and otherwise does
// nothing; the write-review page is opened through the opener passed in.
// Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/local_time.h"

namespace platform {
class UserDefaults;
}

namespace vxm {

struct TLReviewConfig {
  explicit TLReviewConfig(long days_to_ask = 7, bool use_storekit_for_launch_date = true,
                          bool use_write_review_web = false, std::optional<std::string> app_store_id = std::nullopt)
      : days_to_ask(days_to_ask),
        use_storekit_for_launch_date(use_storekit_for_launch_date),
        use_write_review_web(use_write_review_web),
        app_store_id(std::move(app_store_id)) {}

  long days_to_ask;                   // calendar days after the first launch
  bool use_storekit_for_launch_date;  // prefer the purchase date (never known here)
  bool use_write_review_web;          // open the write-review page instead of asking in the app
  std::optional<std::string> app_store_id;
  std::function<void()> swuiftui_ask_block;  // the in-app request, when set
};

// What the decision works with.
struct TLReviewServices {
  platform::UserDefaults& defaults;
  std::function<platform::TimePoint()> now;
  std::function<void(const std::string& url)> open_url;  // the write-review opener
};

struct TLReview {
  // Decides and, when a review is due, asks. Throws TLGenericError "missing
  // app_store_id in config" when the write-review page is due without one.
  static void askForReviewIfNeeded(TLReviewConfig& config, const TLReviewServices& services);
  // Due days_to_ask calendar days after "FirstLaunchDate", which is set to
  // moment when absent. A stored value that is not a date means never.
  static void askForReviewClassic(platform::TimePoint moment, TLReviewConfig& config,
                                  const TLReviewServices& services);
  // The date of the first purchase: unknown without an app store.
  static std::optional<platform::TimePoint> getAppInstallDate();
  // Asks when due is not in the future.
  static void askForReviewBasedOnInstallDate(platform::TimePoint due, TLReviewConfig& config,
                                             const TLReviewServices& services);
  // Opens "itms-apps://apps.apple.com/app/id<id>?action=write-review" when
  // that forms a URL (id made of URL-safe characters); otherwise nothing.
  static void openAppStoreForReview(const std::string& app_store_id, const TLReviewServices& services);
};

}  // namespace vxm
