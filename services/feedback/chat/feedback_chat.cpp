/*
 * Runs the feedback chat: composes a message from a draft and pending attachments, hands it to the
 * delivery queue and records the outcome in a stored history. Files, pastes, drops, web links and
 * finished video jobs end up in pending_, and send() moves them into an outbox_ record and adds a
 * history line. One timestamp ties these together: it keys the line, the outbox record, the
 * in-flight mark and the queue's id, so queue updates find their message. The outbox lives in
 * memory, while the history is saved. Callbacks hold a weak reference to alive_ and do nothing
 * once the chat is gone.
 */
#include "services/feedback/chat/feedback_chat.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QSysInfo>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/feedback/diagnostic_context.h"
#include "app/paste/link_download.h"
#include "platform/core/files.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "services/feedback/chat/feedback_temp.h"

namespace {

// For blank text, first stops at the end and last at the beginning, so the range would run
// backwards; the first < last test turns that into an empty string. The unsigned char parameter
// matters because std::isspace is undefined for negative values, which UTF-8 bytes can be as plain
// char.
std::string chatTrim(const std::string& s) {
  const auto first = std::find_if_not(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
  const auto last = std::find_if_not(s.rbegin(), s.rend(), [](unsigned char c) { return std::isspace(c); }).base();
  return first < last ? std::string(first, last) : std::string();
}

std::string chatQuoted(const std::string& name) { return "\u201c" + name + "\u201d"; }

std::string chatSixText() { return "Only " + std::to_string(maxAttachmentsPerMessage) + " attachments per message \u2014 "; }

std::string chatJoin(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// Copies each record down to its base part, so the preview picture stays behind and does not reach
// the payload.
std::vector<VXMFeedbackAttachment> chatReportAttachments(const std::vector<VXMChatAttachment>& images) {
  return {images.begin(), images.end()};
}

}  // namespace

// Returns the first of the two types that has bytes. A type that is announced but empty is passed
// over, so the second one still gets its turn.
std::optional<std::string> pasteboardSVGData(const QMimeData& data) {
  for (const char* type : {"public.svg-image", "image/svg+xml"}) {
    if (!data.hasFormat(type)) continue;
    const QByteArray bytes = data.data(type);
    if (!bytes.isEmpty()) return bytes.toStdString();
  }
  return std::nullopt;
}

// Reduces a foreign name to one path component, so that joining it to the temp folder cannot lead
// elsewhere. "pics\a.png" gives "a.png", while "x/.." and "x/" leave ".." and nothing, and both
// become "dropped-file". Both slash kinds count on every platform.
std::string feedbackSafeDropName(const std::string& name) {
  std::string last = name;
  const auto slash = last.find_last_of("/\\");
  if (slash != std::string::npos) last = last.substr(slash + 1);
  last.erase(std::remove(last.begin(), last.end(), '\0'), last.end());
  if (last.empty() || last == "." || last == "..") return "dropped-file";
  return last;
}

VXMFeedbackChatVM& VXMFeedbackChatVM::shared() {
  // Allocated once and never deleted, so the reference stays valid until the process ends and the
  // destructor does not run during static teardown.
  static VXMFeedbackChatVM* chat = new VXMFeedbackChatVM(VXMFeedbackQueue::shared(), platform::UserDefaults::standard());
  return *chat;
}

VXMFeedbackChatVM::VXMFeedbackChatVM(VXMFeedbackQueue& queue, platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), queue_(queue), defaults_(defaults) {
  now_ = [] {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  // The history is loaded before observing, so an update for an earlier message can find its line.
  // Lines loaded here get no outbox_ record, so resend, resendTextOnly and editAgain do nothing
  // for them.
  loadHistory();
  std::weak_ptr<bool> alive = alive_;
  observer_ = queue_.observe([this, alive](const VXMFeedbackQueueUpdate& update) {
    if (alive.lock()) applyDeliveryUpdate(update);
  });
}

VXMFeedbackChatVM::~VXMFeedbackChatVM() {
  *alive_ = false;
  queue_.unobserve(observer_);
  // Callbacks that come after destruction are stopped by alive_; cancelling here ends work whose
  // result nobody would take.
  for (auto& [id, compressor] : compressors_) compressor->cancel();
}

// ---- history ----

std::vector<VXMFeedbackEntry> feedbackHistoryFromText(std::string_view stored) {
  // With exceptions switched off, broken JSON yields a discarded value, which is not an array and
  // so gives an empty history.
  const auto json = nlohmann::json::parse(stored, nullptr, false);
  if (!json.is_array()) return {};
  std::vector<VXMFeedbackEntry> lines;
  for (const auto& element : json) {
    auto entry = VXMFeedbackEntry::fromJSON(element);
    if (!entry) return {};  // one bad element spoils the whole value
    lines.push_back(std::move(*entry));
  }
  return lines;
}

void VXMFeedbackChatVM::loadHistory() {
  history_.clear();
  if (const auto stored = defaults_.data(kFeedbackChatHistoryKey)) history_ = feedbackHistoryFromText(*stored);
}

void VXMFeedbackChatVM::saveHistory() {
  nlohmann::json array = nlohmann::json::array();
  // Just the newest 50 lines are stored, while history_ itself is not shortened. With 53 lines
  // from is 3, so indexes 3 to 52 are written.
  const std::size_t from = history_.size() > 50 ? history_.size() - 50 : 0;
  for (std::size_t i = from; i < history_.size(); ++i) array.push_back(history_[i].toJSON());
  std::string text;
  try {
    text = array.dump();
  } catch (const nlohmann::json::exception&) {
    return;  // a text that is not UTF-8: this save is skipped
  }
  defaults_.set_data(kFeedbackChatHistoryKey, text);
}

// ---- composer ----

void VXMFeedbackChatVM::setDraft(const std::string& text) {
  // Setting the same text emits nothing, so a view that writes its text back on changed() does not
  // start a loop.
  if (text == draft_) return;
  draft_ = text;
  Q_EMIT changed();
}

void VXMFeedbackChatVM::setAttachNotice(std::optional<std::string> notice) {
  notice_ = std::move(notice);
  Q_EMIT changed();
}

// Milliseconds that strictly rise, because the value serves as the message's key. If the clock
// reads 1000.0 twice, the second call returns 1000.001. A clock set back also continues from
// last_ts_.
double VXMFeedbackChatVM::nextTimestamp() {
  double now = now_();
  if (now <= last_ts_ + 0.001) now = last_ts_ + 0.001;
  last_ts_ = now;
  return now;
}

// Exact comparison of doubles works because ts is copied around and not recomputed. The pointer
// goes into history_ and is valid until lines are added or cleared, so don't keep it across such a
// change. Null when the line has been cleared.
VXMFeedbackEntry* VXMFeedbackChatVM::line(double ts) {
  const auto it = std::find_if(history_.begin(), history_.end(), [ts](const VXMFeedbackEntry& e) { return e.ts == ts; });
  return it == history_.end() ? nullptr : &*it;
}

void VXMFeedbackChatVM::send() {
  std::string text = chatTrim(draft_);
  if (text.empty() && pending_.empty()) return;
  // A running compression would deliver its video after the message had left, so sending waits.
  // Draft and attachments stay as they are for the next try.
  if (!jobs_.empty()) {
    setAttachNotice(std::string(kFeedbackWaitForVideo));
    return;
  }
  // Stands in for a missing text; editAgain compares with this exact string to turn it back into
  // an empty draft, so change both together.
  if (text.empty()) text = "(attachment only)";
  notice_.reset();
  std::vector<VXMChatAttachment> images = std::move(pending_);
  const double ts = nextTimestamp();
  VXMFeedbackEntry entry;
  entry.text = text;
  entry.imageCount = static_cast<long long>(images.size());
  entry.ts = ts;
  history_.push_back(entry);
  saveHistory();
  // The record and the history line must both exist before deliver(), which reads the record and
  // writes a rejection into the line.
  outbox_[ts] = Record{text, std::move(images)};
  draft_.clear();
  pending_.clear();
  deliver(ts);
  Q_EMIT changed();
}

bool VXMFeedbackChatVM::hasAttachments(double ts) const {
  const auto it = outbox_.find(ts);
  return it != outbox_.end() && !it->second.images.empty();
}

// Builds the payload afresh from the outbox record on each attempt, so a resend carries the
// current attachments and diagnostics. Does nothing without a record. A payload that cannot be
// made marks the line as failed at once and never reaches the queue.
void VXMFeedbackChatVM::deliver(double ts) {
  const auto it = outbox_.find(ts);
  if (it == outbox_.end()) return;
  const Record& record = it->second;
  bool accepted = std::all_of(record.images.begin(), record.images.end(), [](const VXMChatAttachment& a) {
    return isAcceptedAttachment(a.mime, a.data.size());
  });
  std::optional<nlohmann::json> payload;
  if (accepted) {
    nlohmann::json context = {{"source", "palette"}};
    const QString host = QSysInfo::machineHostName();
    context["host"] = host.isEmpty() ? std::string("unknown") : host.toStdString();
    const nlohmann::json diagnostics = diagnosticContext();
    // Diagnostic fields are copied over the context one by one, so a field named "source" or
    // "host" would replace the value set above.
    if (diagnostics.is_object())
      for (auto field = diagnostics.begin(); field != diagnostics.end(); ++field) context[field.key()] = field.value();
    payload = makeFeedbackPayload(record.message, chatReportAttachments(record.images), context);
  }
  if (!payload) {
    if (VXMFeedbackEntry* entry = line(ts)) {
      entry->ok = false;
      entry->queued = false;
      entry->err = "attachment rejected: unsupported type or over " + feedbackByteCount(maxAttachmentBytes);
    }
    saveHistory();
    Q_EMIT changed();
    return;
  }
  // One delivery per message at a time. The mark is set before enqueue, so an update arriving from
  // within that call would already find it, and it is removed when the queue reports "delivered"
  // or "failed". A "queued" update keeps it, since the queue still holds the message.
  if (in_flight_.count(ts)) return;
  in_flight_.insert(ts);
  queue_.enqueue(std::move(*payload), {}, ts);
}

void VXMFeedbackChatVM::applyDeliveryUpdate(const VXMFeedbackQueueUpdate& update) {
  const double ts = update.id;
  if (update.state == "delivered") {
    in_flight_.erase(ts);
  } else if (update.state == "failed") {
    // The mark has to go before dropVideosAndResend, because that calls deliver(), which would
    // otherwise return early without queueing the smaller message.
    in_flight_.erase(ts);
    // When the resend has taken over, the line already shows the new attempt; going on would
    // overwrite it with the old failure.
    if (dropVideosAndResend(ts, update.reason.value_or(""))) return;
  }
  VXMFeedbackEntry* entry = line(ts);
  if (!entry) {
    Q_EMIT changed();
    return;
  }
  if (update.state == "delivered") {
    entry->ok = true;
    entry->queued = false;
    // The note about dropped videos outlives a successful delivery, so the user can still see that
    // something was left out. Other texts belong to earlier attempts and are removed.
    if (entry->err != kFeedbackVideoNote) entry->err.reset();
    outbox_.erase(ts);
  } else if (update.state == "queued") {
    entry->ok.reset();
    entry->queued = true;
    entry->err = update.reason;
  } else if (update.state == "failed") {
    entry->ok = false;
    entry->queued = false;
    entry->err = update.reason;
  }
  saveHistory();
  Q_EMIT changed();
}

// Looks at the first "HTTP " in the reason and wants exactly three digits after it. In "HTTP 413
// too large" at is 0 and end stops at 8, so 8 - 5 = 3 digits give "413" and true. "HTTP 4130" has
// four digits and gives false, as does a reason without a status.
bool feedbackReasonDropsVideos(const std::string& reason) {
  const auto at = reason.find("HTTP ");
  if (at == std::string::npos) return false;
  std::size_t end = at + 5;
  while (end < reason.size() && std::isdigit(static_cast<unsigned char>(reason[end]))) ++end;
  if (end - (at + 5) != 3) return false;
  const std::string code = reason.substr(at + 5, 3);
  return code == "400" || code == "413" || code == "415";
}

// Returns true when it has started a new delivery without the videos, false when the caller should
// record the failure. It cannot repeat for the same record: after the first pass no video is left,
// so a second rejection returns false.
bool VXMFeedbackChatVM::dropVideosAndResend(double ts, const std::string& reason) {
  if (!feedbackReasonDropsVideos(reason)) return false;
  const auto it = outbox_.find(ts);
  if (it == outbox_.end()) return false;
  auto& images = it->second.images;
  if (std::none_of(images.begin(), images.end(), [](const VXMChatAttachment& a) { return a.isVideo; })) return false;
  images.erase(std::remove_if(images.begin(), images.end(), [](const VXMChatAttachment& a) { return a.isVideo; }),
               images.end());
  if (VXMFeedbackEntry* entry = line(ts)) {
    entry->imageCount = static_cast<long long>(images.size());
    entry->ok.reset();
    entry->queued.reset();
    entry->err = kFeedbackVideoNote;
  }
  saveHistory();
  deliver(ts);
  Q_EMIT changed();
  return true;
}

void VXMFeedbackChatVM::resend(double ts) {
  // Needs the outbox record, which goes away on delivery, and no delivery under way. The line is
  // cleared first because deliver() may write a rejection into it straight away.
  if (!outbox_.count(ts) || in_flight_.count(ts)) return;
  if (VXMFeedbackEntry* entry = line(ts)) {
    entry->ok.reset();
    entry->err.reset();
    entry->queued.reset();
  }
  saveHistory();
  deliver(ts);
  Q_EMIT changed();
}

void VXMFeedbackChatVM::resendTextOnly(double ts) {
  const auto it = outbox_.find(ts);
  if (it == outbox_.end() || it->second.images.empty() || in_flight_.count(ts)) return;
  // The attachments leave the record for good, so a later resend of this message is text only too.
  it->second.images.clear();
  if (VXMFeedbackEntry* entry = line(ts)) {
    entry->ok.reset();
    entry->err.reset();
    entry->queued.reset();
    entry->imageCount = 0;
  }
  saveHistory();
  deliver(ts);
  Q_EMIT changed();
}

// Copies the message back into the composer, below a draft already there. The outbox record stays,
// so the old line can still be resent as it was.
void VXMFeedbackChatVM::editAgain(double ts) {
  const auto it = outbox_.find(ts);
  if (it == outbox_.end()) return;
  const std::string message = it->second.message == "(attachment only)" ? std::string() : it->second.message;
  draft_ = draft_.empty() ? message : draft_ + "\n" + message;
  for (const auto& attachment : it->second.images)
    if (pending_.size() <= 5) pending_.push_back(attachment);
  Q_EMIT changed();
}

// Clears the visible and stored lines but not outbox_ or in_flight_: messages already with the
// queue go on, and their updates then find no line.
void VXMFeedbackChatVM::clearConversation() {
  history_.clear();
  saveHistory();
  Q_EMIT changed();
}

// ---- attachments ----

void VXMFeedbackChatVM::addFiles(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> notices;
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    // Running video jobs count as taken slots, since each may become an attachment. The loop stops
    // here, so just the first file that found no room is named.
    if (pending_.size() + jobs_.size() >= maxAttachmentsPerMessage) {
      notices.push_back(chatSixText() + chatQuoted(name) + " was not added.");
      break;
    }
    if (isVideoFileExtension(feedbackLowerExtension(file))) {
      startVideoJob(file);
      continue;
    }
    VXMPrepared prepared = prepareFile(file);
    if (auto* refusal = std::get_if<std::string>(&prepared)) {
      notices.push_back(chatQuoted(name) + ": " + *refusal + ".");
      continue;
    }
    auto& records = std::get<std::vector<VXMChatAttachment>>(prepared);
    // A file's records go in together or not at all, so a preview is never attached without its
    // archive. With one slot left, a file that yields two records is refused.
    if (pending_.size() + records.size() > maxAttachmentsPerMessage) {
      notices.push_back(chatQuoted(name) + " needs " + std::to_string(records.size()) + " attachment slots and only " +
                        std::to_string(maxAttachmentsPerMessage - pending_.size()) +
                        " are left \u2014 send it in a separate message.");
      continue;
    }
    std::vector<std::string> notes;
    for (auto& record : records) {
      if (record.note) notes.push_back(*record.note);
      pending_.push_back(std::move(record));
    }
    if (!notes.empty()) notices.push_back(chatQuoted(name) + ": " + chatJoin(notes, "; ") + ".");
  }
  // Replaces whatever notice was there, so a run with nothing to report also clears the old one.
  notice_ = notices.empty() ? std::nullopt : std::optional<std::string>(chatJoin(notices, "\n"));
  Q_EMIT changed();
}

void VXMFeedbackChatVM::addPastedImages(const std::vector<QImage>& images) {
  std::vector<std::string> notices;
  for (const QImage& image : images) {
    if (pending_.size() >= maxAttachmentsPerMessage) {
      notices.push_back(chatSixText() + "extra images were not added.");
      break;
    }
    const auto encoded = encodeForSending(image);
    if (!encoded) {
      notices.push_back("A pasted image could not be encoded.");
      continue;
    }
    VXMChatAttachment record;
    record.id = feedbackUUID();
    // The number follows the pending count: with two attachments waiting, a PNG becomes
    // "screenshot-3.png". The extension follows the encoding that was chosen, as a large picture
    // may have turned into a JPEG.
    record.name = "screenshot-" + std::to_string(pending_.size() + 1) + (encoded->mime == "image/jpeg" ? ".jpg" : ".png");
    record.mime = encoded->mime;
    record.data = encoded->data;
    record.preview = image;
    record.note = encoded->note;
    pending_.push_back(std::move(record));
  }
  notice_ = notices.empty() ? std::nullopt : std::optional<std::string>(chatJoin(notices, "\n"));
  Q_EMIT changed();
}

bool VXMFeedbackChatVM::addArtwork(const std::string& svg, const std::string& name) {
  if (svg.empty()) return false;
  if (pending_.size() >= maxAttachmentsPerMessage) {
    setAttachNotice(chatSixText() + "the dropped artwork was not added.");
    return false;
  }
  if (svg.size() > maxAttachmentBytes) {
    setAttachNotice(std::string("That piece of artwork is too large to attach (over 5 MB)."));
    return false;
  }
  VXMChatAttachment record;
  record.id = feedbackUUID();
  record.name = name;
  record.mime = "image/svg+xml";
  record.data = svg;
  // Qt decodes SVG through an image plugin; without it the picture is null, which means no
  // preview, and the artwork is attached all the same.
  record.preview = QImage::fromData(QByteArray::fromStdString(svg), "SVG");
  pending_.push_back(std::move(record));
  notice_.reset();
  Q_EMIT changed();
  return true;
}

// Returns whether anything was attached, judged by the growth of pending_. A null argument means
// the system clipboard, which exists only under a QGuiApplication, hence the check before touching
// it. Artwork that was refused falls through to the picture forms.
bool VXMFeedbackChatVM::pasteFromPasteboard(const QMimeData* data) {
  if (!data) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    data = QGuiApplication::clipboard()->mimeData();
  }
  if (!data) return false;
  const std::size_t before = pending_.size();
  if (const auto svg = pasteboardSVGData(*data)) {
    addArtwork(*svg, "selection-" + std::to_string(pending_.size() + 1) + ".svg");
    if (pending_.size() > before) return true;
  }
  std::vector<QImage> images;
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) images.push_back(image);
  }
  if (images.empty()) {
    // Tried when Qt offers no usable image itself. The first format that decodes wins, so one
    // copied picture is not attached twice.
    for (const char* type : {"image/png", "image/tiff"}) {
      if (!data->hasFormat(type)) continue;
      const QImage image = QImage::fromData(data->data(type));
      if (!image.isNull()) {
        images.push_back(image);
        break;
      }
    }
  }
  addPastedImages(images);
  return pending_.size() > before;
}

// Takes the first form that fits: artwork, local files, picture data, then web links. Files come
// before picture data so that the file itself is prepared, and links come last so that pixels
// already in the drop need no download. True means the drop was taken, even when the attachment
// was then refused with a notice.
bool VXMFeedbackChatVM::handleDrop(const QMimeData& data) {
  if (const auto svg = pasteboardSVGData(data)) {
    addArtwork(*svg, "selection-" + std::to_string(pending_.size() + 1) + ".svg");
    return true;
  }
  std::vector<QUrl> files, links;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile())
      files.push_back(url);
    else if (url.scheme() == "http" || url.scheme() == "https")
      links.push_back(url);
  }
  if (!files.empty()) {
    for (const QUrl& url : files) addFiles({std::filesystem::path(url.toLocalFile().toStdString())});
    return true;
  }
  if (data.hasImage()) {
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (!image.isNull()) {
      addPastedImages({image});
      return true;
    }
  }
  if (!links.empty()) {
    for (const QUrl& url : links) addFromWebURL(url, this);
    return true;
  }
  return false;
}

void VXMFeedbackChatVM::addDroppedData(const std::string& givenName, const std::string& mime, const std::string& bytes) {
  if (bytes.empty()) return;
  std::string name = feedbackSafeDropName(givenName);
  // addFiles picks the way of handling by extension, so a name without a dot gets one from the
  // MIME type where it is known. If extensionForMIME gives "png", "photo" becomes "photo.png".
  if (name.find('.') == std::string::npos) {
    const std::string ext = extensionForMIME(mime);
    if (!ext.empty()) name += "." + ext;
  }
  const auto folder = feedbackTempFolder();
  if (!folder) return;
  // The unique prefix keeps two drops of the same name apart. The file must outlive this call,
  // because for a video addFiles merely starts a job that reads it later.
  const std::filesystem::path file = *folder / (feedbackUUID() + "-" + name);
  // Stored whole or not at all: a cut attachment is never sent.
  if (const std::error_code ec = platform::write_file_atomic(file, bytes)) {
    setAttachNotice(chatQuoted(name) + ": it could not be stored (" + ec.message() + ").");
    return;
  }
  addFiles({file});
}

void VXMFeedbackChatVM::addFromWebURL(const QUrl& url, VXMFeedbackChatVM* into) {
  if (url.scheme() != "http" && url.scheme() != "https") return;
  // With a given chat, the weak reference tells later whether it still exists. A null into means
  // the shared chat, looked up on the main queue when the download is done.
  std::weak_ptr<bool> alive = into ? std::weak_ptr<bool>(into->alive_) : std::weak_ptr<bool>();
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  // The name as the link spells it, decoded; only its last component is kept.
  const std::string lastComponent = url.fileName(QUrl::FullyDecoded).toStdString();
  // The download runs off the main thread and works on copies of its values. A failed, oversized
  // or empty download ends silently.
  platform::GlobalQueue::shared(platform::QualityOfService::utility).async([=] {
    const VXMLinkDownload download = vxmDownloadLink(address, "*/*", 60, kFeedbackWebDropLimit);
    if (!download.transferred || download.tooLarge || download.body.empty()) return;
    std::string name = feedbackSafeDropName(lastComponent);
    // A link whose last part has no dot gets a generic name: "photo" with a type that maps to
    // "jpg" becomes "dropped-image.jpg". With an unknown type the name stays as it was.
    if (lastComponent.empty() || name.find('.') == std::string::npos) {
      const std::string ext = extensionForMIME(download.mimeType);
      if (!ext.empty()) name = "dropped-image." + ext;
    }
    platform::MainQueue::shared().post([=] {
      VXMFeedbackChatVM* chat = into;
      // Checked here and not on the worker, since the chat could go away while the result waits in
      // the main queue.
      if (into && !alive.lock()) return;
      if (!chat) chat = &VXMFeedbackChatVM::shared();
      chat->addDroppedData(name, download.mimeType, download.body);
    });
  });
}

void VXMFeedbackChatVM::startVideoJob(const std::filesystem::path& source) {
  VXMVideoJob job;
  job.id = feedbackUUID();
  job.name = source.filename().string();
  // The job and its compressor are registered before start(), so the first callback can find them.
  // Callbacks carry the id and not a pointer, because jobs_ may move or drop its elements
  // meanwhile.
  jobs_.push_back(job);
  auto compressor = std::make_shared<VXMVideoCompressor>();
  compressors_[job.id] = compressor;
  std::weak_ptr<bool> alive = alive_;
  const std::string id = job.id;
  VXMVideoCompressor::start(
      compressor, source, int64_t(maxVideoAttachmentBytes),
      [this, alive, id](double progress) {
        if (alive.lock()) updateVideoProgress(id, progress);
      },
      [this, alive, id, source](VXMVideoCompressor::Result result) {
        if (alive.lock()) finishVideoJob(id, source, std::move(result));
      });
  Q_EMIT changed();
}

void VXMFeedbackChatVM::updateVideoProgress(const std::string& id, double progress) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const VXMVideoJob& j) { return j.id == id; });
  // Progress may still arrive after cancelVideo has removed the job, and is then ignored.
  if (it == jobs_.end()) return;
  it->progress = progress;
  Q_EMIT changed();
}

void VXMFeedbackChatVM::finishVideoJob(const std::string& id, const std::filesystem::path& source,
                                       VXMVideoCompressor::Result result) {
  compressors_.erase(id);
  // The job is removed first on every path, so its slot is free again and send() is no longer held
  // back, whether the video is attached or refused.
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const VXMVideoJob& j) { return j.id == id; }), jobs_.end());
  const std::string name = source.filename().string();
  if (auto* failure = std::get_if<std::string>(&result)) {
    setAttachNotice(chatQuoted(name) + ": " + *failure + ".");
    return;
  }
  auto& output = std::get<VXMVideoCompressor::Output>(result);
  std::string bytes;
  {
    // The inner block closes the stream before the output file is removed, as some platforms
    // refuse to delete an open file.
    std::ifstream in(output.url, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ec;
  std::filesystem::remove(output.url, ec);
  if (!bytes.empty() && isAcceptedAttachment("video/mp4", bytes.size())) {
    // Checked again because pictures pasted while the job ran may have taken the last slot.
    if (pending_.size() >= maxAttachmentsPerMessage) {
      setAttachNotice(chatSixText() + chatQuoted(name) + " was not added.");
      return;
    }
    VXMChatAttachment record;
    record.id = feedbackUUID();
    record.name = compressedVideoName(source);
    record.mime = "video/mp4";
    record.preview = output.thumbnail;
    record.isVideo = true;
    record.duration = output.durationSeconds;
    record.note = "compressed to " + std::to_string(output.plan.width) + "\u00d7" + std::to_string(output.plan.height) +
                  ", " + feedbackByteCount(bytes.size()) +
                  (output.plan.audioBitsPerSecond <= 0 ? ", audio removed to fit" : "");
    // Moved after the note is built, since the note reads bytes.size().
    record.data = std::move(bytes);
    pending_.push_back(std::move(record));
    notice_.reset();
    Q_EMIT changed();
    return;
  }
  setAttachNotice(chatQuoted(name) + ": " + VXMVideoPlanner::tooLongText(int64_t(maxVideoAttachmentBytes)) + ".");
}

// Also works when the compressor is already gone: the job is still removed from the list, which
// allows sending again.
void VXMFeedbackChatVM::cancelVideo(const std::string& id) {
  const auto it = compressors_.find(id);
  if (it != compressors_.end()) {
    it->second->cancel();
    compressors_.erase(it);
  }
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const VXMVideoJob& j) { return j.id == id; }), jobs_.end());
  Q_EMIT changed();
}

void VXMFeedbackChatVM::removePending(std::size_t index) {
  // An index from a list that has since shrunk is ignored.
  if (index >= pending_.size()) return;
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
  Q_EMIT changed();
}
