// Move to Cloud, Remove from Cloud, the File menu's cloud items, cloud
// document links, the synced folder in the file manager, and the launch
// wiring of the application's seams.
#include <QMessageBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>
#include <filesystem>

#include "app/shell/appkit_utils.h"
#include "app/controller/doc_manager.h"
#include "app/controller/save_cancellation.h"
#include "app/menus/menu_service_targets.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/url_utility.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/pdf/pdf_model.h"
#include "platform/core/global_queue.h"
#include "services/mcp/server.h"
#include "sync/app/cloud_documents_window.h"
#include "sync/app/quendrix_sync.h"
#include "sync/app/quendrix_sync_log.h"
#include "sync/app/welcome_sync.h"
#include "sync/documents/file_ops.h"

namespace {

using tolvendi::tlog_level;

// Gives a short code for the logs. std::filesystem::filesystem_error derives from
// std::system_error, so file errors land in the first handler: a code with value 18 becomes "POSIX
// 18". Only the number is used, not the error category. Everything else, even something thrown
// that is no std::exception, becomes "vxm 1". The pointer must not be null, since rethrowing a
// null one is undefined; the caller tests it first.
std::string syncCommandsDomainCode(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::system_error& e) {
    return "POSIX " + std::to_string(e.code().value());
  } catch (...) {
  }
  return "vxm 1";
}

// Null for a missing or hidden window. The default message box runner then makes the box
// application modal instead of attaching it to a window the user can't see.
QWidget* syncCommandsSheetWindow(Document& doc) {
  QWidget* w = doc.windowController();
  return w && w->isVisible() ? w : nullptr;
}

std::string syncCommandsTypeOf(const Document& doc) {
  return doc.fileType().empty() ? std::string("com.adobe.pdf") : doc.fileType();
}

}  // namespace

// ---- seams --------------------------------------------------------------------------------

std::function<void()>& VXMQuendrixSync::cloudDocumentsWindowShower() {
  // The function-local static is handed out by reference, so assigning to the result replaces the
  // behaviour for the whole process. The menu code tests for an empty function before calling it.
  static std::function<void()> shower = [] { VXMCloudDocumentsWindow::shared().show(); };
  return shower;
}

std::function<int(QMessageBox&, QWidget*)>& VXMQuendrixSync::messageBoxRunner() {
  static std::function<int(QMessageBox&, QWidget*)> runner = [](QMessageBox& box, QWidget* window) {
    // Modality has to be set before exec() shows the box. With a window only that window is
    // blocked, without one the whole application is.
    box.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return box.exec();
  };
  return runner;
}

std::function<void(const std::filesystem::path&)>& VXMQuendrixSync::folderRevealer() {
  static std::function<void(const std::filesystem::path&)> reveal = [](const std::filesystem::path& folder) {
    // Without a file manager to select it, a file's folder opens (never the file itself).
    std::error_code ec;
    // The error_code overload doesn't throw, and a path that doesn't exist counts as no directory.
    // So /a/b.pdf shows /a, while an existing folder /a shows itself.
    const std::filesystem::path shown =
        std::filesystem::is_directory(folder, ec) ? folder : folder.parent_path();
    vxmRevealInFileManager(folder.string(), shown.string());
  };
  return reveal;
}

// ---- Move to Cloud --------------------------------------------------------------------------

std::optional<vsync::UUID> VXMQuendrixSync::enrolledDocumentID(const Document& document) const {
  // An id by itself isn't enough: the file must have a path inside the synced folder, be known to
  // the synchroniser and still be enrolled. Both menu items rest on this one answer, so they can't
  // both be enabled for the same document.
  if (!sync_ || !document.fileURL() || !isInSyncFolder(*document.fileURL())) return std::nullopt;
  std::optional<UUID> id = sync_->documentID(*document.fileURL());
  if (!id || !sync_->isEnrolled(*id)) return std::nullopt;
  return id;
}

bool VXMQuendrixSync::canMoveToCloud(const Document* document) const {
  if (!sync_ || !document || !document->is_pdf_document()) return false;
  // A document that was never saved has no path and passes here; moveToCloud gives it a name
  // ending in .pdf. A file already in the folder but not enrolled also qualifies, and is then
  // enrolled where it is.
  if (document->fileURL() && !isPDFName(*document->fileURL())) return false;
  return !enrolledDocumentID(*document);
}

void VXMQuendrixSync::showMoveToCloudFailure(const std::exception_ptr& error, Document& document) {
  // A cancelled save or move is the user's own choice, so it is neither logged nor shown.
  if (vxm_is_save_cancellation(error)) return;
  const std::string text = vxmSyncDescribe(error);
  vxmSyncSystemLog("Move to Cloud of «" + document.displayName() + "» failed — " + text);
  vxmSyncAppLog("Move to Cloud failed — " + text, tlog_level::error);
  QWidget* window = syncCommandsSheetWindow(document);
  QMessageBox box(QMessageBox::Warning, QString(), QStringLiteral("The document could not be moved to the Cloud"),
                  QMessageBox::Ok, window);
  box.setInformativeText(QString::fromStdString(text));
  messageBoxRunner()(box, window);
}

void VXMQuendrixSync::moveToCloud(Document& document) {
  // The conditions are checked again here, so a call that doesn't come through the enabled menu
  // item does nothing for an unsuitable document.
  const std::optional<Path> folder = syncFolderURL();
  if (!folder || !canMoveToCloud(&document)) return;
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  // The saves and moves below finish through callbacks, and the document may be closed or the
  // instance gone by then. Weak pointers let those callbacks drop out quietly instead of keeping
  // either alive.
  std::weak_ptr<Document> weak = document.weak_from_this();
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  // Runs fn on the main thread with the document and the instance, while both live.
  auto later = [weak, alive](std::function<void(VXMQuendrixSync&, Document&)> fn) {
    // Builds a completion callback out of fn. An error goes to showMoveToCloudFailure and fn is
    // skipped, so fn runs only after success and needs no error handling of its own.
    return [weak, alive, fn](std::exception_ptr error) {
      vxmSyncOnMain(alive, [weak, fn, error](VXMQuendrixSync& self) {
        if (std::shared_ptr<Document> doc = weak.lock()) {
          if (error) return self.showMoveToCloudFailure(error, *doc);
          fn(self, *doc);
        }
      });
    };
  };

  if (!document.fileURL()) {
    std::string base = document.displayName().empty() ? std::string("Untitled") : document.displayName();
    // A slash in the title would be taken as a folder separator when the path is built: "Q1/Q2"
    // becomes "Q1-Q2.pdf".
    std::replace(base.begin(), base.end(), '/', '-');
    const Path dest = HexFSUtility::resolveURL(*folder / (base + ".pdf"));
    vxmSyncSystemLog("Move to Cloud: «" + base + "» was never saved — saving it into the folder as «" +
                     dest.filename().string() + "»");
    document.saveToURL(dest.string(), "com.adobe.pdf", VXMSaveOperation::saveAs,
                       later([dest](VXMQuendrixSync& self, Document& doc) {
                         self.enrolAfterMove(doc, dest, "saved into the folder", std::nullopt);
                       }));
    return;
  }

  // The path and name are copied now because a save or move can change the document's own URL
  // before the callbacks run. They go on to mean the place the document started from.
  const Path file = *document.fileURL();
  const std::string name = file.filename().string();
  // The second half of the move, run at once for an unedited document or after its save.
  // Everything is captured by value because it can run after moveToCloud has returned; the
  // instance and the document come in as arguments, already checked to be alive.
  auto placed = [file, name, folder = *folder, later](VXMQuendrixSync& self, Document& doc) {
    if (self.isInSyncFolder(file)) {
      // A mismatch is only logged. Enrolment goes ahead with the path the command started with.
      if (doc.fileURL() && Path(*doc.fileURL()).lexically_normal() != file.lexically_normal())
        vxmSyncSystemLog("Move to Cloud: «" + name + "» already in the folder, but the document points at " +
                         doc.fileURL().value_or("nothing"));
      return self.enrolAfterMove(doc, file, "already in the folder", std::nullopt);
    }
    const Path dest = HexFSUtility::resolveURL(folder / name);
    vxmSyncSystemLog("Move to Cloud: moving «" + name + "» from " + file.parent_path().string() + " to «" +
                     dest.filename().string() + "» in the folder");
    std::weak_ptr<Document> weakDoc = doc.weak_from_this();
    std::weak_ptr<VXMQuendrixSync*> alive = self.alive_;
    // Three outcomes: success enrols the new path, a cancellation ends with a log line, and any
    // other error falls back to saving a copy into the folder.
    doc.moveToURL(dest.string(), [weakDoc, alive, file, name, dest, later](std::exception_ptr error) {
      vxmSyncOnMain(alive, [weakDoc, file, name, dest, error, later](VXMQuendrixSync& me) {
        std::shared_ptr<Document> d = weakDoc.lock();
        if (!d) return;
        if (!error) return me.enrolAfterMove(*d, dest, "moved", file);
        if (vxm_is_save_cancellation(error)) return vxmSyncSystemLog("Move to Cloud: «" + name + "» — cancelled");
        const std::string dc = syncCommandsDomainCode(error);
        vxmSyncSystemLog("Move to Cloud: «" + name + "» could not be moved (" + dc +
                         ") — saving it into the folder instead; the original stays");
        vxmSyncAppLog(name + " could not be moved (" + dc + ") — saved into the folder instead", tlog_level::warning);
        // The copy keeps the document's own type. Passing the old path on as the earlier location
        // lets enrolAfterMove tell the user that the original is still there.
        d->saveToURL(dest.string(), syncCommandsTypeOf(*d), VXMSaveOperation::saveAs,
                     later([dest, file](VXMQuendrixSync& s, Document& doc2) {
                       s.enrolAfterMove(doc2, dest, "saved into the folder (copy)", file);
                     }));
      });
    });
  };
  // Edits held only in memory are written to the file first, so that the file which gets moved and
  // enrolled contains them.
  if (document.isDocumentEdited()) {
    vxmSyncSystemLog("Move to Cloud: «" + name + "» has unsaved changes — saving it first");
    // The document's own Save: it asks first when another program changed the
    // file since it was read, and shows its own error (so none is shown twice).
    std::weak_ptr<VXMQuendrixSync*> alive = alive_;
    std::weak_ptr<Document> weakDoc = document.weak_from_this();
    document.saveDocument([alive, weakDoc, placed, name](std::exception_ptr error) {
      vxmSyncOnMain(alive, [weakDoc, placed, name, error](VXMQuendrixSync& self) {
        std::shared_ptr<Document> doc = weakDoc.lock();
        if (!doc) return;
        if (error) {
          if (!vxm_is_save_cancellation(error))
            vxmSyncSystemLog("Move to Cloud of «" + doc->displayName() + "» failed — " + vxmSyncDescribe(error));
          return;
        }
        placed(self, *doc);
      });
    });
    return;
  }
  placed(*this, document);
}

// The common last step of every path through moveToCloud. It starts on the main thread, enrols on
// a background queue and comes back to the main thread for the log, the recent documents, the
// thumbnail and the messages. The earlier path is set only when the document came from somewhere
// else.
void VXMQuendrixSync::enrolAfterMove(Document& document, const Path& dest, const std::string& action,
                                     const std::optional<Path>& earlier) {
  const std::string destName = dest.filename().string();
  if (!document.fileURL() || Path(*document.fileURL()).lexically_normal() != dest.lexically_normal())
    vxmSyncSystemLog("Move to Cloud: «" + destName + "» " + action + ", but the document points at " +
                     document.fileURL().value_or("nothing"));
  // The worker holds its own reference, so the synchroniser outlives the enrolment even if sync_
  // is replaced or cleared meanwhile.
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = sync_;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  std::weak_ptr<Document> weak = document.weak_from_this();
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async(
      [sync, alive, weak, dest, destName, action, earlier] {
        std::optional<UUID> id;
        std::exception_ptr error;
        // The exception is kept and carried to the main thread, where it can be shown; it must not
        // escape from the queue's task.
        try {
          id = sync->enrol(dest);
        } catch (...) {
          error = std::current_exception();
        }
        vxmSyncOnMain(alive, [sync, weak, dest, destName, action, earlier, id, error](VXMQuendrixSync& self) {
          // The document may have been closed during enrolment. That only drops the error box and
          // the thumbnail: the file is enrolled all the same, so the recent documents and the list
          // are still updated.
          std::shared_ptr<Document> doc = weak.lock();
          if (error) {
            vxmSyncSystemLog("Move to Cloud: «" + destName + "» " + action + ", but enrolling it failed — " +
                             vxmSyncDescribe(error));
            if (doc) self.showMoveToCloudFailure(error, *doc);
            return;
          }
          const std::optional<vsync::QuendrixDocument> d = sync->document(*id);
          const bool pending = d && d->hasPendingUpload;
          std::string line = "Move to Cloud: «" + destName + "» " + action + " — enrolled " + vxmSyncShortID(*id) +
                             ", " + (pending ? "queued for upload" : "the cloud already has these bytes");
          if (!sync->engine().hasPrivateEngine()) line += " (the cloud server is not reachable yet — it goes up when it is)";
          vxmSyncSystemLog(line);
          VXMNewDocumentController::shared().noteNewRecentDocumentURL(dest.string());
          if (doc)
            if (std::shared_ptr<VXMPdfModel> model =
                    doc->doc_gui ? std::dynamic_pointer_cast<VXMPdfModel>(doc->doc_gui->pdf_model) : nullptr) {
              self.thumbnailsTried_.insert(*id);
              const UUID docID = *id;
              makeThumbnailInBackground(VXMThumbnailSource{model, std::nullopt}, destName, docID, sync);
            }
          std::error_code ec;
          // After a real move the old path no longer exists and nothing is said. After the
          // fallback copy, say from /docs/a.pdf into the folder, it does exist and the user is
          // told. The path comparison keeps the message away when both are the same file.
          if (earlier && std::filesystem::exists(*earlier, ec) &&
              earlier->lexically_normal() != dest.lexically_normal())
            self.setGeneralError("“" + earlier->filename().string() +
                                 "” was copied to the Cloud folder; the original is still in its folder.");
          self.refresh();
        });
      });
}

// ---- Remove from Cloud ------------------------------------------------------------------------

bool VXMQuendrixSync::canRemoveFromCloud(const Document* document) const {
  return sync_ && document && enrolledDocumentID(*document);
}

void VXMQuendrixSync::askToRemoveFromCloud(Document& document) {
  const std::optional<UUID> id = enrolledDocumentID(document);
  if (!id) return;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  // The id is kept rather than the document, so a confirmed removal concerns exactly the document
  // that was asked about, even if its window has closed since.
  const UUID docID = *id;
  confirmRemoval(document.displayName(), syncCommandsSheetWindow(document), [alive, docID] {
    if (std::shared_ptr<VXMQuendrixSync*> self = alive.lock()) (*self)->removeFromCloud(docID);
  });
}

// Blocks until the box is answered, then calls onConfirm at most once. hasLocalCopy changes only
// the explanation, not what is done.
void VXMQuendrixSync::confirmRemoval(const std::string& name, QWidget* window, std::function<void()> onConfirm,
                                     bool hasLocalCopy) {
  QWidget* shown = window && window->isVisible() ? window : nullptr;
  QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString("Remove “" + name + "” from the Cloud?"),
                  QMessageBox::NoButton, shown);
  // Said only of a document this computer has a copy of.
  box.setInformativeText(
      hasLocalCopy
          ? QStringLiteral("The document stays on this computer. On your other computers it is moved to the Trash.")
          : QStringLiteral("This computer has no copy of the document: it is deleted from the Cloud, and on your "
                           "other computers it is moved to the Trash."));
  QPushButton* remove = box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  // Return and Escape both mean Cancel, so removing takes a deliberate click.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  messageBoxRunner()(box, shown);
  // The decision comes from the clicked button, not from the runner's return value. A replacement
  // runner that clicks nothing therefore confirms nothing.
  if (box.clickedButton() == remove && onConfirm) onConfirm();
}

void VXMQuendrixSync::removeFromCloud(const UUID& id) {
  // removing_ holds the ids whose removal is under way. A second request for the same id is
  // ignored until the first one has finished.
  if (!sync_ || removing_.count(id)) return;
  // The set is changed as a copy and handed over whole, so each change passes through setRemoving.
  auto marked = removing_;
  marked.insert(id);
  setRemoving(std::move(marked));
  std::shared_ptr<vsync::QuendrixDocumentSync> sync = sync_;
  std::weak_ptr<VXMQuendrixSync*> alive = alive_;
  // The removal waits for the synchroniser's queue: never on the main thread.
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated).async([sync, alive, id] {
    std::exception_ptr error;
    try {
      sync->takeOutOfSync(id, true);
    } catch (...) {
      error = std::current_exception();
    }
    vxmSyncOnMain(alive, [sync, id, error](VXMQuendrixSync& self) {
      // A fresh copy is taken because other removals may have begun meanwhile: with A and B under
      // way, finishing A must leave B. The mark is cleared before the error is looked at, so a
      // failed removal can be tried again.
      auto left = self.removing_;
      left.erase(id);
      self.setRemoving(std::move(left));
      if (error) {
        const std::string text = vxmSyncDescribe(error);
        vxmSyncAppLog("Remove from Cloud failed — " + text, tlog_level::error);
        self.setGeneralError("The document could not be removed from the Cloud: " + text);
        return;
      }
      // (Another synchroniser since, after a restart: its own list.)
      if (self.sync_ == sync) self.eraseError(id);
      self.refresh();
    });
  });
}

// ---- links and the folder ------------------------------------------------------------------------

std::optional<vsync::UUID> VXMQuendrixSync::cloudDocumentLinkID(const std::string& text, bool* isLink) {
  // isLink tells apart the two ways of returning nothing: text that is no cloud document link
  // leaves it false, a link without a usable id sets it to true. Callers that don't care may pass
  // null.
  if (isLink) *isLink = false;
  const QUrl url(QString::fromStdString(text));
  if (url.scheme().isEmpty() || url.scheme().toLower() != QLatin1String("quirnelapp")) return std::nullopt;
  if (url.host().isEmpty() || url.host().toLower() != QLatin1String("quendrix-doc")) return std::nullopt;
  if (isLink) *isLink = true;
  const QUrlQuery query(url);
  // The first "id" item decides, and later ones are not looked at. The key must match in case,
  // unlike the scheme and host above.
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
    if (key == QLatin1String("id")) return UUID::parse(value.toStdString());
  return std::nullopt;
}

bool VXMQuendrixSync::handleCloudDocumentLink(const std::string& text) {
  bool isLink = false;
  const std::optional<UUID> id = cloudDocumentLinkID(text, &isLink);
  // False means the text is not a cloud document link. A link lacking an id still returns true
  // below: it was recognised, and is logged instead of opened.
  if (!isLink) return false;
  if (!id) {
    const QUrl url(QString::fromStdString(text));
    vxmSyncAppLog(url.toString(QUrl::FullyEncoded).toStdString() + " carries no document id", tlog_level::warning);
    return true;
  }
  openCloudDocument(*id);
  return true;
}

void VXMQuendrixSync::revealSyncedFolder() {
  const std::optional<Path> folder = syncFolderURL();
  if (!folder) return;
  std::error_code ec;
  // The folder has to exist before it is revealed; the default revealer would otherwise not see a
  // directory and would show its parent.
  std::filesystem::create_directories(*folder, ec);
  if (folderRevealer()) folderRevealer()(*folder);
}

// ---- launch wiring -------------------------------------------------------------------------------

void vxmInstallQuendrixSync() {
  // The welcome window's "Synced Documents" and the opening of its cards.
  vxm::welcome::installSyncedDocuments();
  // The synchroniser's threads (its push listener among them) end before the
  // process does: one left running can be connecting to the cloud while the
  // libraries it uses are torn down at exit.
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
      // Thumbnail work comes first because those jobs hold the synchroniser, which is stopped on
      // the next line. The limit of five seconds is passed along for this step.
      VXMQuendrixSync::finishThumbnailsForQuit(std::chrono::seconds(5));
      if (std::shared_ptr<vsync::QuendrixDocumentSync> sync = VXMQuendrixSync::currentSync()) sync->stop();
    });
  VXMQuendrixSyncMenu& menu = VXMQuendrixSyncMenu::shared();
  // Looked up anew at each call, so the menu follows whichever document is current at that moment
  // and keeps none alive in between.
  auto current = [] { return VXMNewDocumentController::shared().currentDocument(); };
  menu.perform = [current](std::string_view action) {
    VXMQuendrixSync& sync = VXMQuendrixSync::shared();
    // Opening the cloud documents window needs no document, so it is handled before the check for
    // one.
    if (action == "x_open_from_cloud:") {
      if (VXMQuendrixSync::cloudDocumentsWindowShower()) VXMQuendrixSync::cloudDocumentsWindowShower()();
      return;
    }
    std::shared_ptr<Document> doc = current();
    if (!doc) return;
    if (action == "x_move_to_cloud:") sync.moveToCloud(*doc);
    if (action == "x_remove_from_cloud:") sync.askToRemoveFromCloud(*doc);
  };
  menu.enabled = [current](std::string_view action) {
    VXMQuendrixSync& sync = VXMQuendrixSync::shared();
    std::shared_ptr<Document> doc = current();
    // With no document open this passes null, which both checks answer with false. Other actions,
    // such as opening from the cloud, stay enabled.
    if (action == "x_move_to_cloud:") return sync.canMoveToCloud(doc.get());
    if (action == "x_remove_from_cloud:") return sync.canRemoveFromCloud(doc.get());
    return true;
  };
  VXMDocumentSyncHooks& hooks = VXMDocumentSyncHooks::shared();
  hooks.saved = [](Document& doc, const std::string& path, VXMSaveOperation operation) {
    const char* name = operation == VXMSaveOperation::save     ? "Save"
                       : operation == VXMSaveOperation::saveAs ? "Save As"
                                                               : "Export a Copy";
    // The cast gives null when the document has no PDF model. The save is still reported, just
    // without a model.
    std::shared_ptr<VXMPdfModel> model =
        doc.doc_gui ? std::dynamic_pointer_cast<VXMPdfModel>(doc.doc_gui->pdf_model) : nullptr;
    VXMQuendrixSync::noteSaved(path, model, name);
  };
  hooks.editedStateChanged = [](Document& doc) { VXMQuendrixSync::noteEditedStateChanged(doc); };
  hooks.confirmSave = [](Document& doc, const std::string& path) { return VXMQuendrixSync::confirmSave(doc, path); };
  hooks.closed = [](Document& doc) { VXMQuendrixSync::noteClosed(doc); };
  // The caller keeps the hold in place by keeping the returned pointer; the Hold is destroyed with
  // its last reference, which works through shared_ptr<void> because the deleter remembers the
  // real type. Null means there is nothing to hold: no synchroniser is running, or the path lies
  // outside its folder.
  hooks.holdForSave = [](const std::string& path) -> std::shared_ptr<void> {
    std::shared_ptr<vsync::QuendrixDocumentSync> sync = VXMQuendrixSync::currentSync();
    if (!sync) return nullptr;
    if (!vxmSyncInsideFolder(path, sync->documentsDirectory())) return nullptr;
    return std::make_shared<vsync::QuendrixFileOps::Hold>(path);
  };
  hooks.prepareSync = [] {
    // Preparation is skipped once the synchroniser has started.
    if (!VXMQuendrixSync::shared().started()) VXMQuendrixSync::shared().prepareStart();
  };
  hooks.startSync = [] { VXMQuendrixSync::shared().startIfNeeded(); };
  VXMNewDocumentController::cloudLinkRoute() = [](const std::string& item) {
    return VXMQuendrixSync::handleCloudDocumentLink(item);
  };
  // The MCP server's saves of a PDF, with its own model (not owned here).
  mcp::VXMMCPServer::shared().noteSaved = [](const std::string& path, VXMPdfModel& model,
                                                  const std::string& reason) {
    // noteSaved takes a shared pointer, so the reference is wrapped in one whose deleter does
    // nothing. Copies of it don't prolong the model's life; that stays with the server.
    VXMQuendrixSync::noteSaved(path, std::shared_ptr<VXMPdfModel>(&model, [](VXMPdfModel*) {}), reason);
  };
}
