// The feedback chat's model: the composer (text, attachments waiting to go,
// videos being compressed, one notice line), the history of sent messages
// with their delivery states (kept in the user defaults, the last 50), and
// for each message of this run not yet delivered what is needed to send it
// again. Messages go through the outbox (VXMFeedbackQueue); its outcomes
// come back through the outbox's observers. One shared instance for the
// application; tests make their own over their own outbox and defaults.
// Main thread only; changed() follows every change of what the palette shows.
#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/feedback/feedback_queue.h"
#include "app/feedback/feedback_report.h"
#include "services/feedback/chat/attachment_preparation.h"
#include "services/feedback/chat/video_compression.h"

class QMimeData;

namespace platform {
class UserDefaults;
}

inline constexpr const char* kFeedbackChatHistoryKey = "VXMFeedbackChatHistory";
inline constexpr const char* kFeedbackVideoNote =
    "The server did not accept the video \u2014 the message was sent without it.";
inline constexpr const char* kFeedbackWaitForVideo =
    "The video is still being compressed \u2014 send it when the bar is full, or cancel it.";
// The largest body taken from a dropped web link: nothing larger can go.
inline constexpr int64_t kFeedbackWebDropLimit = 20971520;

// The pasteboard's SVG: "public.svg-image", else "image/svg+xml" (non-empty).
std::optional<std::string> pasteboardSVGData(const QMimeData& data);
// The last path component of a dropped name, "dropped-file" when that is
// empty, "." or "..".
std::string feedbackSafeDropName(const std::string& name);
// The history as stored under kFeedbackChatHistoryKey: a JSON array of
// entries; empty when it does not parse or one element is not an entry.
std::vector<VXMFeedbackEntry> feedbackHistoryFromText(std::string_view stored);
// Whether a failure's reason lets a message go again without its videos:
// "HTTP " followed by exactly three digits reading 400, 413 or 415.
bool feedbackReasonDropsVideos(const std::string& reason);

class VXMFeedbackChatVM : public QObject {
  Q_OBJECT
 public:
  static VXMFeedbackChatVM& shared();
  VXMFeedbackChatVM(VXMFeedbackQueue& queue, platform::UserDefaults& defaults, QObject* parent = nullptr);
  ~VXMFeedbackChatVM() override;

  // ---- what the palette shows ----
  const std::vector<VXMFeedbackEntry>& history() const { return history_; }
  const std::vector<VXMChatAttachment>& pending() const { return pending_; }
  const std::string& draft() const { return draft_; }
  void setDraft(const std::string& text);
  const std::optional<std::string>& attachNotice() const { return notice_; }
  void setAttachNotice(std::optional<std::string> notice);
  const std::vector<VXMVideoJob>& videoJobs() const { return jobs_; }
  VXMFeedbackQueue& queue() const { return queue_; }

  // ---- sending ----
  void send();
  bool canResend(double ts) const { return outbox_.count(ts) != 0; }
  bool hasAttachments(double ts) const;
  bool isInFlight(double ts) const { return in_flight_.count(ts) != 0; }
  void resend(double ts);
  void resendTextOnly(double ts);
  void editAgain(double ts);
  // "Clear Conversation": the history emptied and saved; records stay.
  void clearConversation();

  // ---- attachments ----
  void addFiles(const std::vector<std::filesystem::path>& files);
  void addPastedImages(const std::vector<QImage>& images);
  bool addArtwork(const std::string& svg, const std::string& name);
  // The clipboard's (or the given data's) SVG, else its pictures.
  bool pasteFromPasteboard(const QMimeData* data = nullptr);
  // SVG data, file links, a picture, then http and https links.
  bool handleDrop(const QMimeData& data);
  void addDroppedData(const std::string& name, const std::string& mime, const std::string& bytes);
  // Downloads the link (http and https only, at most kFeedbackWebDropLimit
  // bytes) off the main thread, then hands it to the shared chat's
  // addDroppedData (or to `into` when given).
  static void addFromWebURL(const QUrl& url, VXMFeedbackChatVM* into = nullptr);
  void startVideoJob(const std::filesystem::path& source);
  void updateVideoProgress(const std::string& id, double progress);
  void finishVideoJob(const std::string& id, const std::filesystem::path& source, VXMVideoCompressor::Result result);
  void cancelVideo(const std::string& id);
  void removePending(std::size_t index);

  // ---- tests ----
  void setClock(std::function<double()> nowMilliseconds) { now_ = std::move(nowMilliseconds); }
  double lastTimestamp() const { return last_ts_; }
  void addPendingForTesting(VXMChatAttachment attachment) { pending_.push_back(std::move(attachment)); }

 Q_SIGNALS:
  void changed();

 private:
  struct Record {
    std::string message;
    std::vector<VXMChatAttachment> images;
  };
  void loadHistory();
  void saveHistory();
  double nextTimestamp();
  void deliver(double ts);
  void applyDeliveryUpdate(const VXMFeedbackQueueUpdate& update);
  bool dropVideosAndResend(double ts, const std::string& reason);
  VXMFeedbackEntry* line(double ts);

  VXMFeedbackQueue& queue_;
  platform::UserDefaults& defaults_;
  std::vector<VXMFeedbackEntry> history_;
  std::vector<VXMChatAttachment> pending_;
  std::string draft_;
  std::optional<std::string> notice_;
  std::vector<VXMVideoJob> jobs_;
  std::set<double> in_flight_;
  double last_ts_ = 0;
  std::map<double, Record> outbox_;
  std::map<std::string, std::shared_ptr<VXMVideoCompressor>> compressors_;
  std::function<double()> now_;
  int observer_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
