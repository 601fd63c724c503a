#include "app/feedback/feedback_queue.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "app/feedback/feedback_backend.h"
#include "app/feedback/feedback_report.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/main_queue.h"

namespace {

std::optional<std::filesystem::path> feedbackQueueFolderMade(const std::optional<std::filesystem::path>& folder) {
  if (!folder) return std::nullopt;
  std::error_code ec;
  platform::create_folders(*folder);
  // Reports hold messages, attachments and log tails: the folder is private.
  std::filesystem::permissions(*folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  return folder;
}

std::string feedbackQueueFileStem(long long enqueuedAt, double id) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%015lld", enqueuedAt);
  const std::string random = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8).toStdString();
  char ident[64];
  std::snprintf(ident, sizeof ident, "%.0f", std::isfinite(id) ? id : 0.0);
  return std::string(stamp) + "-" + ident + "-" + random;
}

}  // namespace

VXMFeedbackQueue& VXMFeedbackQueue::shared() {
  static VXMFeedbackQueue* queue = new VXMFeedbackQueue(defaultFolder());  // lives to the end of the process
  return *queue;
}

VXMFeedbackQueue::VXMFeedbackQueue(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}

VXMFeedbackQueue::~VXMFeedbackQueue() {
  if (retry_) retry_->cancel();
  alive_.reset();
  io_.wait_idle();
}

std::optional<std::filesystem::path> VXMFeedbackQueue::defaultFolder() {
  const platform::AppFolders folders = platform::app_folders();
  if (!folders.app_support) return std::nullopt;
  return *folders.app_support / "feedback-outbox";
}

std::optional<std::filesystem::path> VXMFeedbackQueue::folder() const { return feedbackQueueFolderMade(folder_); }

std::vector<std::filesystem::path> VXMFeedbackQueue::reportFiles(const std::optional<std::filesystem::path>& folder) {
  std::vector<std::filesystem::path> files;
  const std::optional<std::filesystem::path> made = feedbackQueueFolderMade(folder);
  if (!made) return files;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(*made, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path());
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  return files;
}

void VXMFeedbackQueue::start() {
  if (started_) return;
  startMonitorNow();
  startLeavingMonitor();
}

void VXMFeedbackQueue::startLeavingMonitor() {
  if (started_) return;
  started_ = true;
  refreshCount();
  flush();
}

void VXMFeedbackQueue::startMonitorNow() {
  if (monitor_started_) return;
  monitor_started_ = true;
  startMonitor();
}

void VXMFeedbackQueue::startMonitor() {
  // Without an application object or a reachability backend the machine
  // counts as online, so a report is tried rather than held.
  if (!QCoreApplication::instance()) return;
  if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) return;
  const auto reachable = [](QNetworkInformation::Reachability r) {
    return r != QNetworkInformation::Reachability::Disconnected;
  };
  std::weak_ptr<Alive> weak = alive_;
  QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                   [this, weak, reachable](QNetworkInformation::Reachability r) {
                     if (weak.lock()) pathChanged(reachable(r));
                   });
  pathChanged(reachable(info->reachability()));
}

void VXMFeedbackQueue::pathChanged(bool reachable) {
  std::weak_ptr<Alive> weak = alive_;
  platform::MainQueue::shared().post([this, weak, reachable] {
    if (!weak.lock()) return;
    const bool was = online_;
    online_ = reachable;
    if (reachable && !was) {
      backoff_step_ = 0;
      flush();
    }
  });
}

void VXMFeedbackQueue::enqueue(nlohmann::json payload, std::function<void(const VXMFeedbackDelivery&)> onFirstOutcome,
                               double id) {
  if (onFirstOutcome) first_outcome_[id] = std::move(onFirstOutcome);
  if (started_) startMonitorNow();  // a report before the launch's monitor started
  if (feedbackEndpoint().empty()) {
    publish(id, VXMFeedbackDelivery::failedPermanent(kFeedbackNotConfigured));
    return;
  }
  const long long enqueuedAt = feedbackNowMilliseconds();
  const bool wasOnline = online_;
  const nlohmann::json stored = {{"id", id}, {"enqueuedAt", enqueuedAt}, {"attempts", 0}, {"payload", std::move(payload)}};
  auto text = std::make_shared<std::string>(stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  std::weak_ptr<Alive> weak = alive_;
  io_.async([this, weak, folder = folder_, text, enqueuedAt, id, wasOnline] {
    bool saved = false;
    if (const std::optional<std::filesystem::path> made = feedbackQueueFolderMade(folder)) {
      std::error_code ec;
      saved = platform::write_fresh_file(*made, feedbackQueueFileStem(enqueuedAt, id), ".json", *text, ec).has_value();
    }
    text->clear();
    platform::MainQueue::shared().post([this, weak, saved, id, wasOnline] {
      if (!weak.lock()) return;
      refreshCount();
      if (!saved) publish(id, VXMFeedbackDelivery::queued(kFeedbackNotSaved));
      backoff_step_ = 0;
      if (wasOnline)
        flush();
      else
        publish(id, VXMFeedbackDelivery::queued(kFeedbackOffline));
    });
  });
}

void VXMFeedbackQueue::flush() {
  if (!online_) return;
  if (flushing_) {
    needs_another_pass_ = true;
    return;
  }
  flushing_ = true;
  if (retry_) {
    retry_->cancel();
    retry_.reset();
  }
  std::weak_ptr<Alive> weak = alive_;
  io_.async([this, weak, folder = folder_] {
    auto files = std::make_shared<std::vector<std::filesystem::path>>(reportFiles(folder));
    platform::MainQueue::shared().post([this, weak, files] {
      if (weak.lock()) sendFile(files, 0);
    });
  });
}

void VXMFeedbackQueue::endPass() {
  flushing_ = false;
  if (needs_another_pass_) {
    needs_another_pass_ = false;
    flush();
  }
}

void VXMFeedbackQueue::sendFile(std::shared_ptr<std::vector<std::filesystem::path>> files, std::size_t index) {
  if (index >= files->size() || !online_) {
    endPass();
    return;
  }
  std::weak_ptr<Alive> weak = alive_;
  const std::filesystem::path file = (*files)[index];
  io_.async([this, weak, files, index, file] {
    std::optional<VXMFeedbackRequest> request = outboxRequestBody(file);
    if (!request) {
      // Not a report this outbox can send: dropped without an outcome.
      std::error_code ec;
      std::filesystem::remove(file, ec);
      platform::MainQueue::shared().post([this, weak, files, index] {
        if (!weak.lock()) return;
        refreshCount();
        sendFile(files, index + 1);
      });
      return;
    }
    auto shared = std::make_shared<VXMFeedbackRequest>(std::move(*request));
    platform::MainQueue::shared().post([this, weak, files, index, shared] {
      if (!weak.lock()) return;
      const double id = shared->id;
      postReport(std::move(shared->body), std::move(shared->contentType),
                 [this, weak, files, index, id](VXMFeedbackDelivery outcome) {
                   if (weak.lock()) handleOutcome(files, index, id, outcome);
                 });
    });
  });
}

void VXMFeedbackQueue::handleOutcome(std::shared_ptr<std::vector<std::filesystem::path>> files, std::size_t index,
                                     double id, const VXMFeedbackDelivery& outcome) {
  std::weak_ptr<Alive> weak = alive_;
  if (outcome.kind == VXMFeedbackDelivery::Kind::queued) {
    publish(id, outcome);
    flushing_ = false;
    if (needs_another_pass_) {
      needs_another_pass_ = false;
      flush();
    }
    scheduleRetry();
    return;
  }
  const std::filesystem::path file = (*files)[index];
  io_.async([this, weak, files, index, id, outcome, file] {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    platform::MainQueue::shared().post([this, weak, files, index, id, outcome] {
      if (!weak.lock()) return;
      refreshCount();
      if (outcome.kind == VXMFeedbackDelivery::Kind::delivered) backoff_step_ = 0;
      publish(id, outcome);
      sendFile(files, index + 1);
    });
  });
}

void VXMFeedbackQueue::scheduleRetry() {
  if (pending_count_ < 1) return;
  const int step = std::min(backoff_step_, 4);
  const double delay = backoffSchedule[step];
  backoff_step_ = std::min(backoff_step_ + 1, 4);
  if (retry_) retry_->cancel();
  std::weak_ptr<Alive> weak = alive_;
  retry_ = platform::MainQueue::shared().post_after(delay, [this, weak](bool cancelled) {
    if (cancelled || !weak.lock()) return;
    retry_.reset();
    flush();
  });
}

void VXMFeedbackQueue::refreshCount(std::function<void()> then) {
  std::weak_ptr<Alive> weak = alive_;
  io_.async([this, weak, folder = folder_, then = std::move(then)] {
    const int count = static_cast<int>(reportFiles(folder).size());
    platform::MainQueue::shared().post([this, weak, count, then] {
      if (!weak.lock()) return;
      const bool changed = count != pending_count_;
      pending_count_ = count;
      if (changed) {
        const auto observers = count_observers_;
        for (const auto& [token, observer] : observers)
          if (observer) observer(count);
      }
      if (then) then();
    });
  });
}

void VXMFeedbackQueue::publish(double id, const VXMFeedbackDelivery& outcome) {
  if (auto it = first_outcome_.find(id); it != first_outcome_.end()) {
    auto handler = std::move(it->second);
    first_outcome_.erase(it);
    if (handler) handler(outcome);
  }
  VXMFeedbackQueueUpdate update;
  update.id = id;
  switch (outcome.kind) {
    case VXMFeedbackDelivery::Kind::queued:
      update.state = "queued";
      update.reason = outcome.reason;
      break;
    case VXMFeedbackDelivery::Kind::failedPermanent:
      update.state = "failed";
      update.reason = outcome.reason;
      break;
    case VXMFeedbackDelivery::Kind::delivered: update.state = "delivered"; break;
  }
  const auto observers = observers_;
  for (const auto& [token, observer] : observers)
    if (observer) observer(update);
}

int VXMFeedbackQueue::observe(std::function<void(const VXMFeedbackQueueUpdate&)> observer) {
  observers_.emplace_back(++next_token_, std::move(observer));
  return next_token_;
}

int VXMFeedbackQueue::observeCount(std::function<void(int)> observer) {
  count_observers_.emplace_back(++next_token_, std::move(observer));
  return next_token_;
}

void VXMFeedbackQueue::unobserve(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
  std::erase_if(count_observers_, [token](const auto& o) { return o.first == token; });
}
