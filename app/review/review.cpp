/*
 * Decides whether a review is due and, if so, either posts the in-app request or opens the
 * write-review page. Control starts in askForReviewIfNeeded, goes through a purchase date or the
 * stored first-launch date, and ends in askForReviewBasedOnInstallDate, which compares the due
 * time with the clock. The one state kept between runs is the first-launch date in the user
 * defaults.
 */
#include "app/review/review.h"

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"

namespace vxm {

namespace {

constexpr std::string_view kFirstLaunchKey = "FirstLaunchDate";

// t plus days calendar days in the local time zone (the same wall-clock time
// across daylight-saving changes); none when the calendar cannot say.
std::optional<platform::TimePoint> add_days(platform::TimePoint t, long days) {
  // Calendar functions work in whole seconds, so the fraction is split off here and added back at
  // the end. Flooring keeps that fraction non-negative, also before 1970.
  const auto secs = std::chrono::floor<std::chrono::seconds>(t);
  const std::time_t tt = platform::Clock::to_time_t(secs);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return std::nullopt;
  const long long mday = static_cast<long long>(tm.tm_mday) + days;
  if (mday > INT32_MAX || mday < INT32_MIN) return std::nullopt;
  // The day may run past the end of the month, because mktime normalizes it: January 28 plus 7
  // gives day 35, which becomes February 4.
  tm.tm_mday = static_cast<int>(mday);
  // Lets mktime work out whether daylight saving applies on the new date instead of reusing the
  // flag of the starting date.
  tm.tm_isdst = -1;
  errno = 0;
  const std::time_t out = std::mktime(&tm);
  // The value -1 is also a valid time, one second before the epoch, so errno has to confirm the
  // failure.
  if (out == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
  return platform::Clock::from_time_t(out) + (t - secs);
}

bool url_safe(const std::string& s) {
  if (s.empty()) return false;
  // Bytes are taken as unsigned, so the bytes of non-ASCII UTF-8 text match none of the ranges and
  // the text is refused.
  for (unsigned char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

void TLReview::askForReviewIfNeeded(TLReviewConfig& config, const TLReviewServices& services) {
  const platform::TimePoint moment = services.now();
  if (config.use_write_review_web) {
    askForReviewClassic(moment, config, services);
    return;
  }
  if (config.use_storekit_for_launch_date) {
    if (const auto installed = getAppInstallDate()) {
      askForReviewBasedOnInstallDate(*installed, config, services);
      return;
    }
  }
  askForReviewClassic(moment, config, services);
}

void TLReview::askForReviewClassic(platform::TimePoint moment, TLReviewConfig& config,
                                   const TLReviewServices& services) {
  // Written only when the key is absent, so later launches keep counting from the first one.
  if (!services.defaults.contains(kFirstLaunchKey)) services.defaults.set_date(kFirstLaunchKey, moment);
  const auto first = services.defaults.date(kFirstLaunchKey);
  if (!first) return;
  const auto due = add_days(*first, config.days_to_ask);
  if (!due) return;
  askForReviewBasedOnInstallDate(*due, config, services);
}

std::optional<platform::TimePoint> TLReview::getAppInstallDate() { return std::nullopt; }

void TLReview::askForReviewBasedOnInstallDate(platform::TimePoint due, TLReviewConfig& config,
                                              const TLReviewServices& services) {
  // The exact due moment already counts: a first launch on the 1st at 10:00 with 7 days asks from
  // the 8th at 10:00.
  if (services.now() < due) return;
  if (config.use_write_review_web) {
    // Must come before the dereference below, which needs an id to be present.
    if (!config.app_store_id) throw tolvendi::TLGenericError::errorWithMessage("missing app_store_id in config");
    openAppStoreForReview(*config.app_store_id, services);
    return;
  }
  if (config.swuiftui_ask_block) platform::MainQueue::shared().post(config.swuiftui_ask_block);
}

void TLReview::openAppStoreForReview(const std::string& app_store_id, const TLReviewServices& services) {
  if (!url_safe(app_store_id) || !services.open_url) return;
  services.open_url("itms-apps://apps.apple.com/app/id" + app_store_id + "?action=write-review");
}

}  // namespace vxm
