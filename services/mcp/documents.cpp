// The documents the server holds open for its clients. Each client works on
// its own document; clients that open the same file in the same state share
// one (their calls take turns on it). A client whose session ends leaves a
// document with unsaved changes for the next client that opens that file,
// so that a client that went away loses nothing; a document nobody holds
// and nothing needs is released.
#include <algorithm>
#include <cstdint>
#include <string>

#include "models/pdf/pdf_model.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;
namespace fs = std::filesystem;

std::shared_ptr<VXMPdfModel> VXMMCPServer::model() const {
  const auto& document = const_cast<VXMMCPServer*>(this)->activeClient().document;
  return document ? document->model : nullptr;
}

std::optional<std::string> VXMMCPServer::currentPath() const {
  const auto& document = const_cast<VXMMCPServer*>(this)->activeClient().document;
  if (!document || document->path.empty()) return std::nullopt;
  return document->path;
}

const std::string& VXMMCPServer::currentData() const {
  static const std::string none;
  const auto& document = const_cast<VXMMCPServer*>(this)->activeClient().document;
  return document ? document->data : none;
}

VXMPdfModel& VXMMCPServer::requireModel() {
  const auto& document = activeClient().document;
  if (!document || !document->model) throw ToolError("No PDF is open. Call open_pdf first.");
  return *document->model;
}

std::size_t VXMMCPServer::openDocumentCount() const {
  std::lock_guard lock(documentsLock_);
  return documents_.size();
}

namespace {

std::string unsavedWords(VXMPdfModel& model) {
  const std::string label = model.undoLabel();
  return label.empty() ? std::string("unsaved changes") : "unsaved changes (the last: \"" + label + "\")";
}

}  // namespace

void VXMMCPServer::releaseLocked(const std::shared_ptr<OpenDocument>& document) {
  const auto it = std::find_if(documents_.begin(), documents_.end(),
                               [&](const HeldDocument& h) { return h.document == document; });
  if (it == documents_.end()) return;
  if (it->clients > 0) --it->clients;
  if (it->clients > 0) return;
  // Kept for the next client while it has changes nobody saved.
  if (it->document->model && it->document->model->isDirty()) {
    it->released = std::chrono::steady_clock::now();
    return;
  }
  documents_.erase(it);
}

std::string VXMMCPServer::openDocument(const std::string& path, const fs::path& file, std::string bytes) {
  ClientContext& client = activeClient();
  std::shared_ptr<OpenDocument> chosen;
  std::string note;
  const auto sameFile = [&](const HeldDocument& h) {
    return h.document->file == file && h.document->data.size() == bytes.size() && h.document->data == bytes;
  };
  {
    // The same file in the same state, held by another client or left with
    // changes by one that ended: this client works on it too.
    std::lock_guard lock(documentsLock_);
    for (HeldDocument& h : documents_) {
      if (!sameFile(h) || h.document == client.document) continue;
      chosen = h.document;
      ++h.clients;
      if (chosen->model->isDirty())
        note = h.clients == 1 ? " It carries " + unsavedWords(*chosen->model) +
                                    " that a client whose session ended left unsaved: save keeps them, undo takes "
                                    "them back."
                              : " Another client has it open with " + unsavedWords(*chosen->model) +
                                    "; the two work on the same document.";
      break;
    }
  }
  if (!chosen) {
    VXMPdfModelError error;
    auto model = VXMPdfModel::initWithData(bytes, &error);
    if (!model) {
      if (error.domain == "VXMPdfModelErrorDomain" && error.code == kVXMPdfErrorNeedsPassword)
        throw ToolError("This PDF is encrypted and needs a password.");
      throw ToolError("Could not open the PDF: " + error.description);
    }
    // Nobody sees the server's documents: their pages are not kept projected.
    model->setShowsNoPage(true);
    chosen = std::make_shared<OpenDocument>();
    chosen->model = std::move(model);
    chosen->path = path;
    chosen->file = file;
    chosen->data = std::move(bytes);
    std::lock_guard lock(documentsLock_);
    // Room for one more: the document kept longest for a next client goes
    // first (its changes dropped, and the log says so).
    while (documents_.size() >= maxDocuments_) {
      auto oldest = documents_.end();
      for (auto it = documents_.begin(); it != documents_.end(); ++it)
        if (it->clients == 0 && (oldest == documents_.end() || it->released < oldest->released)) oldest = it;
      if (oldest == documents_.end())
        throw ToolError("The server holds " + std::to_string(maxDocuments_) +
                        " documents open for its clients already; end a session (or open the same file another "
                        "client has open) first. Nothing was opened.");
      if (logLine)
        logLine("MCP: " + oldest->document->path + " was released with " + unsavedWords(*oldest->document->model) +
                " that a client whose session ended left unsaved, to make room for another document.");
      documents_.erase(oldest);
    }
    documents_.push_back({chosen, 1, {}});
  }
  // The document this client had: let go, and said when its changes go too.
  if (const std::shared_ptr<OpenDocument> previous = std::exchange(client.document, chosen)) {
    std::lock_guard lock(documentsLock_);
    const auto it = std::find_if(documents_.begin(), documents_.end(),
                                 [&](const HeldDocument& h) { return h.document == previous; });
    const bool alone = it != documents_.end() && it->clients == 1;
    if (alone && previous->model->isDirty()) {
      note += " The document open before (" + previous->path + ") was closed with its " +
              unsavedWords(*previous->model) + " discarded, as opening another file does.";
      documents_.erase(it);
    } else {
      releaseLocked(previous);
    }
  }
  const fs::path folder = file.parent_path();
  if (std::find(client.openedFolders.begin(), client.openedFolders.end(), folder) == client.openedFolders.end())
    client.openedFolders.push_back(folder);
  return note;
}

void VXMMCPServer::endClient(ClientContext& client) {
  std::shared_ptr<OpenDocument> document = std::move(client.document);
  client.openedFolders.clear();
  if (!document) return;
  std::lock_guard lock(documentsLock_);
  releaseLocked(document);
}

// ---------------------------------------------------------------------------

void Cancellation::started(const json& id) {
  std::lock_guard lock(m_);
  running_ = id;
  stop_ = false;
}

void Cancellation::finished() {
  std::lock_guard lock(m_);
  running_.reset();
  stopped_ = stop_;
  stop_ = false;
}

bool Cancellation::takeStopped() {
  std::lock_guard lock(m_);
  return std::exchange(stopped_, false);
}

void Cancellation::cancel(const json& id) {
  std::lock_guard lock(m_);
  if (running_ && *running_ == id) {
    stop_ = true;
    return;
  }
  constexpr std::size_t kRemembered = 32;
  if (early_.size() >= kRemembered) early_.erase(early_.begin());
  early_.push_back(id);
}

bool Cancellation::requested() {
  if (poll) poll();
  std::lock_guard lock(m_);
  return stop_;
}

bool Cancellation::cancelledBeforeStart(const json& id) {
  std::lock_guard lock(m_);
  const auto it = std::find(early_.begin(), early_.end(), id);
  if (it == early_.end()) return false;
  early_.erase(it);
  return true;
}

}  // namespace mcp
