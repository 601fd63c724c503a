// The values the document synchroniser hands to the application: a synced
// document as listed, where its bytes are, change notices, the wider events,
// and the errors its operations throw. Plain values: copies are independent
// and nothing in them refers back to the synchroniser.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/cloud_types.h"
#include "sync/core/sync_contracts.h"
#include "sync/core/uuid.h"
#include "sync/documents/docs_schema.h"

namespace vsync {

struct QuendrixDocumentBytesState {
  enum class Kind { downloading, local, cloudOnly, remoteChangeWaiting };
  Kind kind = Kind::local;
  double fraction = 0;  // downloading only

  static QuendrixDocumentBytesState downloading(double f) { return {Kind::downloading, f}; }
  static QuendrixDocumentBytesState local() { return {Kind::local, 0}; }
  static QuendrixDocumentBytesState cloudOnly() { return {Kind::cloudOnly, 0}; }
  static QuendrixDocumentBytesState remoteChangeWaiting() { return {Kind::remoteChangeWaiting, 0}; }

  // Two downloads are equal when their fractions are; the other cases by case.
  bool operator==(const QuendrixDocumentBytesState& o) const {
    return kind == o.kind && (kind != Kind::downloading || fraction == o.fraction);
  }
};

struct QuendrixDocument {
  UUID id;
  std::string name;
  std::string relativePath;
  std::string contentType;
  cloud::Date modifiedAt;
  std::int64_t byteSize = 0;
  std::optional<std::filesystem::path> localURL;
  QuendrixDocumentBytesState bytesState;
  std::optional<std::filesystem::path> thumbnailURL;
  bool isEnrolled = false;
  bool hasPendingUpload = false;
  std::string lastModifiedOnDevice;
  std::optional<double> uploadFraction;
  std::string lastModifiedOnDeviceID;
  std::optional<QuendrixPlatform> lastModifiedOnPlatform;
  std::string originDeviceID;
  bool createdOnThisDevice = false;
  bool isReferenced = false;
  std::optional<UUID> companionOf;

  bool operator==(const QuendrixDocument&) const = default;
};

struct QuendrixDocumentChange {
  enum class Kind {
    activity,
    remoteVersionInstalled,
    remoteChangeWaiting,
    conflictCopyCreated,
    movedToTrash,
    documentMoved,
    remoteDeletionsHeld,
    downloadProgress,
    downloadFailed,
    uploadFailed,
    uploadWaiting,
    listChanged,
  };
  Kind kind = Kind::listChanged;
  SyncActivity activity;                    // activity
  UUID docID;                               // every case about one document
  std::optional<std::filesystem::path> from;  // documentMoved, movedToTrash (where the file was)
  std::filesystem::path url;                // remoteVersionInstalled, movedToTrash (trashedURL),
                                            // documentMoved (to), conflictCopyCreated (winnerURL)
  std::filesystem::path copyURL;            // conflictCopyCreated
  std::optional<UUID> copyDocID;            // conflictCopyCreated
  std::vector<UUID> ids;                    // remoteDeletionsHeld
  double fraction = 0;                      // downloadProgress
  std::string message;                      // downloadFailed, uploadFailed, uploadWaiting
  bool elsewhere = false;                   // movedToTrash: deleted on another device

  static QuendrixDocumentChange makeActivity(SyncActivity a);
  static QuendrixDocumentChange movedToTrash(const UUID& id, std::filesystem::path trashedURL,
                                             std::optional<std::filesystem::path> from = std::nullopt,
                                             bool elsewhere = false);
  static QuendrixDocumentChange documentMoved(const UUID& id, std::optional<std::filesystem::path> from,
                                              std::filesystem::path to);
  static QuendrixDocumentChange remoteDeletionsHeld(std::vector<UUID> ids);
  static QuendrixDocumentChange uploadFailed(const UUID& id, std::string message);
  // A save the server refused for now: it stays queued and goes again by itself.
  static QuendrixDocumentChange uploadWaiting(const UUID& id, std::string message);
  static QuendrixDocumentChange remoteVersionInstalled(const UUID& id, std::filesystem::path url);
  static QuendrixDocumentChange remoteChangeWaiting(const UUID& id);
  static QuendrixDocumentChange conflictCopyCreated(const UUID& id, std::filesystem::path winnerURL,
                                                    std::filesystem::path copyURL, std::optional<UUID> copyDocID);
  static QuendrixDocumentChange downloadProgress(const UUID& id, double fraction);
  static QuendrixDocumentChange downloadFailed(const UUID& id, std::string message);
  static QuendrixDocumentChange listChanged();
};

struct QuendrixDocumentEvent {
  enum class Kind { change, uploadProgress, referencedDocumentUnenrolled, quotaExceeded, sendingResumed };
  Kind kind = Kind::change;
  QuendrixDocumentChange change;  // change
  UUID docID;                     // uploadProgress, referencedDocumentUnenrolled
  double fraction = 0;            // uploadProgress
  std::filesystem::path url;      // referencedDocumentUnenrolled

  static QuendrixDocumentEvent of(QuendrixDocumentChange c) { return {Kind::change, std::move(c), {}, 0, {}}; }
  static QuendrixDocumentEvent uploadProgress(const UUID& id, double f) { return {Kind::uploadProgress, {}, id, f, {}}; }
  static QuendrixDocumentEvent quotaExceeded() { return {Kind::quotaExceeded, {}, {}, 0, {}}; }
  static QuendrixDocumentEvent sendingResumed() { return {Kind::sendingResumed, {}, {}, 0, {}}; }
  static QuendrixDocumentEvent referencedDocumentUnenrolled(const UUID& id, std::filesystem::path url) {
    return {Kind::referencedDocumentUnenrolled, {}, id, 0, std::move(url)};
  }

  // Upload progress, and a change carrying download progress.
  bool isProgress() const;
};

class QuendrixDocumentSyncError : public std::exception {
 public:
  enum class Kind { unknownDocument, outsideDocumentsDirectory, notARegularFile, bytesNotFound, hashMismatch,
                    syncUnavailable, contentNotOfItsKind, sizeRefused };
  static QuendrixDocumentSyncError unknownDocument(const UUID& id) { return {Kind::unknownDocument, id, {}}; }
  static QuendrixDocumentSyncError outsideDocumentsDirectory(std::filesystem::path url) {
    return {Kind::outsideDocumentsDirectory, {}, std::move(url)};
  }
  static QuendrixDocumentSyncError notARegularFile(std::filesystem::path url) {
    return {Kind::notARegularFile, {}, std::move(url)};
  }
  static QuendrixDocumentSyncError bytesNotFound(const UUID& id) { return {Kind::bytesNotFound, id, {}}; }
  // The bytes are not those their record (or the cloud's own account of
  // them) declares; why, when said.
  static QuendrixDocumentSyncError hashMismatch(const UUID& id, const std::string& why = {}) {
    QuendrixDocumentSyncError e{Kind::hashMismatch, id, {}};
    if (!why.empty()) e.description_ = why;
    return e;
  }
  static QuendrixDocumentSyncError syncUnavailable() { return {Kind::syncUnavailable, {}, {}}; }
  // The received bytes are not of the kind the file's name says (a ".pdf"
  // that does not begin as a PDF): not installed.
  static QuendrixDocumentSyncError contentNotOfItsKind(const UUID& id, std::filesystem::path name) {
    return {Kind::contentNotOfItsKind, id, std::move(name)};
  }

  // The bytes went past the size the document's record declares, or that
  // size was none to download (not a whole number of bytes, or over the
  // bound of what comes down unasked): why, as said.
  static QuendrixDocumentSyncError sizeRefused(const UUID& id, const std::string& why) {
    QuendrixDocumentSyncError e{Kind::sizeRefused, id, {}};
    e.description_ = why;
    return e;
  }

  Kind kind() const { return kind_; }
  const UUID& documentID() const { return id_; }
  const std::filesystem::path& url() const { return url_; }
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  QuendrixDocumentSyncError(Kind kind, UUID id, std::filesystem::path url);
  Kind kind_;
  UUID id_;
  std::filesystem::path url_;
  std::string description_;
};

}  // namespace vsync
