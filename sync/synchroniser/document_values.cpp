/*
 * Builds the tagged values that report document sync changes, and the error text for failed
 * operations. Each change factory starts from a default-constructed change, sets the kind, then
 * fills the fields that kind uses, so readers must check the kind before trusting a field.
 * Strings, paths and lists are taken by value and moved in, leaving the result independent of the
 * caller's variables. Errors work the same way, except that their message is composed once in the
 * constructor, so what() merely returns a pointer to stored text.
 */
#include "sync/synchroniser/document_values.h"

#include <utility>

namespace vsync {

QuendrixDocumentChange QuendrixDocumentChange::makeActivity(SyncActivity a) {
  QuendrixDocumentChange c;
  c.kind = Kind::activity;
  c.activity = std::move(a);
  return c;
}

QuendrixDocumentChange QuendrixDocumentChange::movedToTrash(const UUID& id, std::filesystem::path trashedURL,
                                                            std::optional<std::filesystem::path> from, bool elsewhere) {
  QuendrixDocumentChange c;
  c.kind = Kind::movedToTrash;
  c.docID = id;
  c.url = std::move(trashedURL);
  c.from = std::move(from);
  c.elsewhere = elsewhere;
  return c;
}

QuendrixDocumentChange QuendrixDocumentChange::uploadWaiting(const UUID& id, std::string message) {
  QuendrixDocumentChange c;
  c.kind = Kind::uploadWaiting;
  c.docID = id;
  c.message = std::move(message);
  return c;
}

// A move from a/x.txt to b/x.txt gives from = a/x.txt and url = b/x.txt; from stays empty when the
// caller has no earlier place to give.
QuendrixDocumentChange QuendrixDocumentChange::documentMoved(const UUID& id, std::optional<std::filesystem::path> from,
                                                             std::filesystem::path to) {
  QuendrixDocumentChange c;
  c.kind = Kind::documentMoved;
  c.docID = id;
  c.from = std::move(from);
  c.url = std::move(to);
  return c;
}

// One notice carries the whole list, so docID keeps its default value and receivers must read ids
// instead.
QuendrixDocumentChange QuendrixDocumentChange::remoteDeletionsHeld(std::vector<UUID> ids) {
  QuendrixDocumentChange c;
  c.kind = Kind::remoteDeletionsHeld;
  c.ids = std::move(ids);
  return c;
}

QuendrixDocumentChange QuendrixDocumentChange::uploadFailed(const UUID& id, std::string message) {
  QuendrixDocumentChange c;
  c.kind = Kind::uploadFailed;
  c.docID = id;
  c.message = std::move(message);
  return c;
}

// Relies on the default member initialiser of kind being listChanged; changing that default would
// silently change what this returns.
QuendrixDocumentChange QuendrixDocumentChange::listChanged() { return {}; }

QuendrixDocumentChange QuendrixDocumentChange::remoteVersionInstalled(const UUID& id, std::filesystem::path url) {
  QuendrixDocumentChange c;
  c.kind = Kind::remoteVersionInstalled;
  c.docID = id;
  c.url = std::move(url);
  return c;
}

QuendrixDocumentChange QuendrixDocumentChange::remoteChangeWaiting(const UUID& id) {
  QuendrixDocumentChange c;
  c.kind = Kind::remoteChangeWaiting;
  c.docID = id;
  return c;
}

QuendrixDocumentChange QuendrixDocumentChange::conflictCopyCreated(const UUID& id, std::filesystem::path winnerURL,
                                                                   std::filesystem::path copyURL,
                                                                   std::optional<UUID> copyDocID) {
  QuendrixDocumentChange c;
  c.kind = Kind::conflictCopyCreated;
  c.docID = id;
  c.url = std::move(winnerURL);
  c.copyURL = std::move(copyURL);
  c.copyDocID = copyDocID;
  return c;
}

// The fraction is stored as given, with no clamping or range check.
QuendrixDocumentChange QuendrixDocumentChange::downloadProgress(const UUID& id, double fraction) {
  QuendrixDocumentChange c;
  c.kind = Kind::downloadProgress;
  c.docID = id;
  c.fraction = fraction;
  return c;
}

QuendrixDocumentChange QuendrixDocumentChange::downloadFailed(const UUID& id, std::string message) {
  QuendrixDocumentChange c;
  c.kind = Kind::downloadFailed;
  c.docID = id;
  c.message = std::move(message);
  return c;
}

bool QuendrixDocumentEvent::isProgress() const {
  // An upload event holds its fraction itself, while a download's sits inside the wrapped change,
  // hence the second test looks one level down.
  return kind == Kind::uploadProgress ||
         (kind == Kind::change && change.kind == QuendrixDocumentChange::Kind::downloadProgress);
}

QuendrixDocumentSyncError::QuendrixDocumentSyncError(Kind kind, UUID id, std::filesystem::path url)
    : kind_(kind), id_(id), url_(std::move(url)) {
  // Read the members here, not the parameters: url has already been moved from. With no default
  // case, a new Kind without its own case would leave the description empty.
  switch (kind_) {
    case Kind::unknownDocument: description_ = "unknown document " + id_.uuidString(); break;
    case Kind::contentNotOfItsKind:
      // Only the last path component is quoted, so docs/report.pdf appears as report.pdf.
      description_ = "the received content of \u00AB" + url_.filename().string() +
                     "\u00BB is not of the kind its name says; it was not installed";
      break;
    case Kind::outsideDocumentsDirectory: description_ = url_.string() + " is outside the documents directory"; break;
    case Kind::notARegularFile: description_ = url_.string() + " is not a regular file"; break;
    case Kind::bytesNotFound: description_ = "no bytes in the cloud for " + id_.uuidString(); break;
    // This wording survives only when the hashMismatch factory gets an empty reason; otherwise
    // that reason replaces it.
    case Kind::hashMismatch:
      description_ = "downloaded bytes of " + id_.uuidString() + " do not match their hash";
      break;
    case Kind::syncUnavailable: description_ = "cloud sync is not available"; break;
    case Kind::sizeRefused: description_ = "the bytes of " + id_.uuidString() + " are not of the size declared"; break;
  }
}

}  // namespace vsync
