/*
 * Keeps the list of open documents and brings files, URIs and menu actions to it. A path is first
 * matched against the open documents, then may be offered to the import routes, and otherwise is
 * read into a new document, which is listed, noted as recent and given its window. Importing,
 * combining images, cloud links, the error alert and the file panel are functions in static slots
 * that other code can replace. Quitting walks the same list and asks the edited documents one
 * after another. connectMenus gives the menus functions that read the list afresh.
 */
#include "app/shell/new_document_controller.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/controller/palette_manager.h"
#include "app/menus/chord_router.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_targets.h"
#include "app/menus/responder.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "app/shell/document_types.h"
#include "app/shell/open_urls.h"
#include "app/shell/splash_window.h"
#include "app/shell/standins.h"
#include "app/window/undo_gated_canvas_view.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/logger.h"

namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;

constexpr const char* kRecentKey = "VXMRecentDocuments";

// The order matters: isDocumentClassType takes the first five entries, SVG to PostScript, as its
// answer, so a new import type must go after them.
const std::vector<std::string>& panel_types() {
  static const std::vector<std::string> types = {
      "public.svg-image", "com.adobe.pdf", "com.adobe.illustrator.ai-image", "com.adobe.encapsulated-postscript",
      "com.adobe.postscript", "com.adobe.photoshop-image", "public.tiff", "public.png", "public.jpeg",
      "com.compuserve.gif", "public.heic", "public.heif", "com.microsoft.bmp",
      "org.openxmlformats.wordprocessingml.document", "public.rtf", "com.apple.rtfd"};
  return types;
}

std::string lower(std::string s) {
  // The cast is needed because tolower is undefined for a negative char, which a byte of a
  // non-ASCII name can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Resolves links and ".." as far as the path exists, so two spellings of one file compare equal.
// When that fails the path comes back unchanged; nothing is thrown.
std::string canonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

std::exception_ptr read_error(const VXMReadError& e) {
  tolvendi::TLGenericError error = tolvendi::TLGenericError::errorWithMessageAndCode(e.description, e.code);
  // The suggestion is attached only when there is one, since open_error_text adds a second
  // paragraph for any that is not empty.
  return std::make_exception_ptr(e.recoverySuggestion.empty() ? error : error.withRecoverySuggestion(e.recoverySuggestion));
}

// An open's error as its alert shows it: the description, then after an
// empty line what the user can do about it (when the error says).
std::string open_error_text(const std::exception_ptr& error) {
  std::string text = tolvendi::describe(error);
  try {
    // Rethrowing is the only way to get at the object in an exception_ptr. An error of another
    // type has no suggestion to read, and its description stands alone.
    std::rethrow_exception(error);
  } catch (const tolvendi::TLGenericError& e) {
    if (!e.recoverySuggestion().empty() && e.recoverySuggestion() != text) text += "\n\n" + e.recoverySuggestion();
  } catch (...) {
  }
  return text;
}

// Gives "docx" for "Report.DOCX" and an empty text for a name without an extension: lower case and
// no dot, as vxmIsRasterImportKind expects.
std::string extension_of(const std::string& path) {
  std::string ext = lower(std::filesystem::path(path).extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

// An empty slot counts as a route that declines, so without an importer the file goes on to be
// opened directly.
bool route_takes(const std::function<bool(const std::string&)>& route, const std::string& path) {
  return route && route(path);
}

// A file already open (a drawing opened bound to its file, say, chosen
// again from Open Recent) shows its window instead of being opened again;
// true when it was open.
bool new_document_show_open(const VXMNewDocumentController& controller, const std::string& path, bool display,
                            const VXMNewDocumentController::OpenCompletion& completion) {
  std::shared_ptr<Document> open = controller.documentForURL(path);
  if (!open) return false;
  if (display) open->showWindows();
  // The second argument tells the caller that the document was open already; a fresh open passes
  // false.
  if (completion) completion(open, true, nullptr);
  return true;
}

}  // namespace

// Compares exactly, so the caller must pass the extension in lower case and without its dot.
bool vxmIsRasterImportKind(const std::string& ext) {
  static const std::vector<std::string> kinds = {"psd", "psb", "tif", "tiff", "png", "jpg",
                                                 "jpeg", "gif", "heic", "heif", "bmp"};
  return std::find(kinds.begin(), kinds.end(), ext) != kinds.end();
}

// Judges by the file's MIME type rather than its extension alone, and leaves SVG out because it is
// a drawing although its type begins with "image/".
bool vxmIsRasterImageFile(const std::string& path) {
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
  return mime.name().startsWith(QLatin1String("image/")) && !mime.inherits(QStringLiteral("image/svg+xml"));
}

// Returns the slot itself, so assigning to the result installs the route. It stays empty until
// then; the other route functions work the same way.
std::function<bool(const std::string&)>& VXMNewDocumentController::officeImportRoute() {
  static std::function<bool(const std::string&)> route;
  return route;
}

std::function<bool(const std::string&)>& VXMNewDocumentController::imageImportRoute() {
  static std::function<bool(const std::string&)> route;
  return route;
}

std::function<bool(const std::vector<std::string>&)>& VXMNewDocumentController::imageBatchRoute() {
  static std::function<bool(const std::vector<std::string>&)> route;
  return route;
}

// Never deleted, so the callbacks that capture this controller stay valid until the process ends.
VXMNewDocumentController& VXMNewDocumentController::shared() {
  static VXMNewDocumentController* controller = new VXMNewDocumentController();
  return *controller;
}

VXMNewDocumentController::VXMNewDocumentController() = default;

// The built-in types come first in their fixed order, then the caller's, each added only if it is
// not in the list yet.
std::vector<std::string> VXMNewDocumentController::openPanelTypes(const std::vector<std::string>& callerTypes) {
  std::vector<std::string> list = panel_types();
  for (const std::string& t : callerTypes)
    if (std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
  return list;
}

bool VXMNewDocumentController::isDocumentClassType(std::string_view type) {
  for (size_t i = 0; i < 5; ++i)
    if (panel_types()[i] == type) return true;
  return false;
}

// The extension decides first and spares the MIME lookup. A file without a known one can still
// pass by its type: a PNG image named just "scan" is found to be image/png and accepted.
bool VXMNewDocumentController::isImportCandidate(const std::string& path) {
  static const std::vector<std::string> extensions = {"svg", "pdf", "ai",  "eps", "psd", "psb",  "tif", "tiff", "png",
                                                      "jpg", "jpeg", "gif", "heic", "heif", "bmp", "docx", "rtf", "rtfd"};
  std::string ext = lower(std::filesystem::path(path).extension().string());
  if (!ext.empty()) ext.erase(0, 1);
  if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) return true;
  // The content type: image, PDF, EPS or PostScript (inheritance is "conforms to").
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path));
  for (const char* base : {"application/pdf", "application/postscript", "image/x-eps"})
    if (mime.inherits(base)) return true;
  return mime.name().startsWith("image/");
}

// Both sides are resolved before comparing, so a file reached through a link is still found. An
// untitled document has no file and is passed over.
std::shared_ptr<Document> VXMNewDocumentController::documentForURL(const std::string& path) const {
  const std::string want = canonical(path);
  for (const auto& d : documents_)
    if (d->fileURL() && canonical(*d->fileURL()) == want) return d;
  return nullptr;
}

// Tries the responder chain's main window first and Qt's active window second, so a dialog or
// panel in front does not hide the document behind it. Null when neither is a document window with
// a document.
std::shared_ptr<Document> VXMNewDocumentController::currentDocument() const {
  QWidget* windows[] = {VXMResponderChain::mainWindow(), QApplication::activeWindow()};
  for (QWidget* w : windows)
    if (auto* window = qobject_cast<VXMDocWindowController*>(w))
      if (std::shared_ptr<Document> d = window->document()) return d;
  return nullptr;
}

void VXMNewDocumentController::addDocument(const std::shared_ptr<Document>& document) {
  // Null and documents already listed are ignored. The list shares ownership, so a listed document
  // stays alive until removeDocument.
  if (document && std::find(documents_.begin(), documents_.end(), document) == documents_.end())
    documents_.push_back(document);
}

// Drops the list's share, which may be the last one; a caller with only the raw pointer must not
// use it afterwards.
void VXMNewDocumentController::removeDocument(Document* document) {
  documents_.erase(std::remove_if(documents_.begin(), documents_.end(),
                                  [document](const std::shared_ptr<Document>& d) { return d.get() == document; }),
                   documents_.end());
}

bool VXMNewDocumentController::documentWindowShown() const {
  // A minimized window counts as shown, while a document without a window does not.
  for (const auto& d : documents_)
    if (d->windowController() && (d->windowController()->isVisible() || d->windowController()->isMinimized()))
      return true;
  return false;
}

// ---- opening -------------------------------------------------------------------------------

void VXMNewDocumentController::openDocumentWithContentsOfURL(const std::string& path, bool display,
                                                             OpenCompletion completion) {
  // An open file is not imported a second time.
  if (new_document_show_open(*this, path, display, completion)) return;
  // Only an import candidate is offered, to the office route first and the image route second. A
  // route that returns true has taken the file over, so the completion gets neither a document nor
  // an error, and callers must accept both being null.
  if (isImportCandidate(path) && (route_takes(officeImportRoute(), path) || route_takes(imageImportRoute(), path))) {
    if (completion) completion(nullptr, false, nullptr);
    return;
  }
  openDocumentBoundToFile(path, display, std::move(completion));
}

void VXMNewDocumentController::openDocumentBoundToFile(const std::string& path, bool display,
                                                       OpenCompletion completion) {
  // Checked here as well because openFiles comes straight to this function for files that skip the
  // import routes.
  if (new_document_show_open(*this, path, display, completion)) return;
  const std::string type = vxmTypeForPath(path);
  std::shared_ptr<Document> doc = Document::create();
  // Nothing is registered until the read succeeds, so a failed file leaves no document in the list
  // and no entry in Open Recent.
  if (std::optional<VXMReadError> error = doc->readFromURL(canonical(path), type)) {
    ALog.generic_log("open: " + path + " — " + error->description, tlog_level::error);
    if (completion) completion(nullptr, false, read_error(*error));
    return;
  }
  addDocument(doc);
  // Relies on a successful readFromURL having set the file; the resolved path is what was read.
  noteNewRecentDocumentURL(*doc->fileURL());
  doc->makeWindowControllers();
  if (display) doc->showWindows();
  VXMSplashWindow::shared().documentDidOpen();
  if (completion) completion(doc, false, nullptr);
}

bool VXMNewDocumentController::openUntitledDocumentAndDisplay(bool display) {
  std::shared_ptr<Document> doc = Document::create();
  addDocument(doc);
  doc->makeWindowControllers();
  // A document that got no window could not be reached or closed by the user, so it is taken off
  // the list again and the call reports failure.
  if (!doc->windowController()) {
    removeDocument(doc.get());
    return false;
  }
  if (display) doc->showWindows();
  VXMSplashWindow::shared().documentDidOpen();
  return true;
}

std::function<void(const std::string&)>& VXMNewDocumentController::errorPresenter() {
  static std::function<void(const std::string&)> presenter = [](const std::string& text) {
    // The first paragraph is the alert's text, the rest its informative text.
    const QString all = QString::fromStdString(text);
    // Splits at the first empty line, as open_error_text writes it: for "Cannot open\n\nTry again"
    // gap is 11, the first 11 characters are the main text and the rest starts at 13.
    const qsizetype gap = all.indexOf(QStringLiteral("\n\n"));
    QMessageBox box(QMessageBox::Warning, QString(), gap < 0 ? all : all.left(gap), QMessageBox::Ok,
                    VXMResponderChain::dialogParent());
    if (gap >= 0) box.setInformativeText(all.mid(gap + 2));
    box.exec();
  };
  return presenter;
}

void VXMNewDocumentController::openFiles(const std::vector<std::string>& pathsAndURIs, const std::string& baseFolder) {
  // Speaks up only for an error. An import that was taken over and a document that was already
  // open both pass in silence.
  auto show = [](std::shared_ptr<Document>, bool, std::exception_ptr error) {
    if (error && errorPresenter()) errorPresenter()(open_error_text(error));
  };
  // URIs (the desktop's hand-over) go through the URL roads; a name that only
  // looks like one but names a file stays a path.
  std::vector<std::string> uris, paths;
  for (const std::string& item : pathsAndURIs) {
    std::filesystem::path p(item);
    // A relative name is resolved against baseFolder, not this process's working folder: "a.svg"
    // with "/home/u" becomes "/home/u/a.svg". With no base folder it is left as it stands.
    if (p.is_relative() && !baseFolder.empty()) p = std::filesystem::path(baseFolder) / p;
    std::error_code ec;
    if (vxmLooksLikeURI(item) && !std::filesystem::exists(p, ec))
      uris.push_back(item);
    else
      paths.push_back(item);
  }
  // URIs go as one batch, which lets openURLs combine several images; they are therefore opened
  // before the plain paths whatever the order given.
  if (!uris.empty()) openURLs(uris);
  for (const std::string& item : paths) {
    std::filesystem::path p(item);
    if (p.is_relative() && !baseFolder.empty()) p = std::filesystem::path(baseFolder) / p;
    // Word, RTF, RTFD and raster files take the import routes; the rest (an
    // SVG drawing among them) open bound to their files.
    const std::string ext = extension_of(p.string());
    // A PDF or SVG skips the import routes here, whereas openDocument, openURLs and Open Recent
    // offer them every candidate.
    if (ext == "docx" || ext == "rtf" || ext == "rtfd" || vxmIsRasterImportKind(ext))
      openDocumentWithContentsOfURL(p.string(), true, show);
    else
      openDocumentBoundToFile(p.string(), true, show);
  }
}

void VXMNewDocumentController::openURLs(const std::vector<std::string>& uris) {
  // The slots are read on each call, so a route installed later counts from the next call on.
  VXMOpenURLRoads roads;
  roads.scheme = vxmOpenSchemeHandler();
  roads.cloudLink = cloudLinkRoute();
  roads.rasterByContent = vxmIsRasterImageFile;
  roads.combineImages = imageBatchRoute();
  roads.open = [this](const std::string& path) {
    openDocumentWithContentsOfURL(path, true, [](std::shared_ptr<Document>, bool, std::exception_ptr error) {
      if (error && errorPresenter()) errorPresenter()(open_error_text(error));
    });
  };
  vxmOpenURLs(uris, roads);
}

std::function<bool(const std::string&)>& VXMNewDocumentController::cloudLinkRoute() {
  static std::function<bool(const std::string&)> route;
  return route;
}

std::function<std::vector<std::string>(const std::vector<std::string>&)>& VXMNewDocumentController::openPanelRunner() {
  static std::function<std::vector<std::string>(const std::vector<std::string>&)> runner =
      [](const std::vector<std::string>& types) {
        QFileDialog panel(VXMResponderChain::dialogParent(), "Open");
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setFileMode(QFileDialog::ExistingFiles);
        QStringList patterns;
        // Identifiers become name patterns through the document type table, and an unknown one
        // adds none. Types may share an extension, so repeats are removed before the filter is
        // built.
        for (const std::string& t : types)
          if (const VXMDocumentType* type = vxmDocumentTypeForIdentifier(t))
            for (std::string_view e : type->extensions) patterns << QString::fromLatin1("*.") + QString::fromUtf8(e.data(), qsizetype(e.size()));
        patterns.removeDuplicates();
        panel.setNameFilters({"Documents (" + patterns.join(' ') + ")", "All files (*)"});
        std::vector<std::string> chosen;
        // Cancelling leaves the list empty, and openDocument then opens nothing.
        if (panel.exec() == QDialog::Accepted)
          for (const QString& f : panel.selectedFiles()) chosen.push_back(f.toStdString());
        return chosen;
      };
  return runner;
}

void VXMNewDocumentController::openDocument() {
  VXMPaletteManager::shared().beginOpenHide();
  // The panel runs until the user has answered, so the two calls around it bracket the whole time
  // it is up, whether files were chosen or not.
  const std::vector<std::string> chosen = openPanelRunner()(openPanelTypes());
  VXMPaletteManager::shared().endOpenHide(VXMResponderChain::mainWindow());
  auto show = [](std::shared_ptr<Document>, bool, std::exception_ptr error) {
    if (error && errorPresenter()) errorPresenter()(open_error_text(error));
  };
  for (const std::string& path : chosen) openDocumentWithContentsOfURL(path, true, show);
}

// ---- Open Recent ---------------------------------------------------------------------------

std::vector<std::string> VXMNewDocumentController::recentDocumentURLs() const {
  std::vector<std::string> out;
  const std::optional<std::string> stored = platform::UserDefaults::standard().string(kRecentKey);
  if (!stored) return out;
  // With exceptions switched off, text that is not JSON gives a value that is no array, so a
  // damaged setting reads as an empty list instead of failing.
  const nlohmann::json list = nlohmann::json::parse(*stored, nullptr, false);
  if (!list.is_array()) return out;
  // Entries that are not texts are skipped without using up a place; reading stops adding at
  // kMaxRecentDocuments.
  for (const nlohmann::json& item : list)
    if (item.is_string() && out.size() < kMaxRecentDocuments) out.push_back(item.get<std::string>());
  return out;
}

void VXMNewDocumentController::noteNewRecentDocumentURL(const std::string& path) {
  std::vector<std::string> list = recentDocumentURLs();
  // Taking the path out before putting it in front moves it rather than doubling it: noting c in
  // a, b, c gives c, a, b. The comparison is by exact text, so callers should pass the resolved
  // path. The oldest entry falls off when the list is too long.
  list.erase(std::remove(list.begin(), list.end(), path), list.end());
  list.insert(list.begin(), path);
  if (list.size() > kMaxRecentDocuments) list.resize(kMaxRecentDocuments);
  platform::UserDefaults::standard().set_string(kRecentKey, nlohmann::json(list).dump());
  refreshRecentMenu();
}

void VXMNewDocumentController::clearRecentDocuments() {
  platform::UserDefaults::standard().remove(kRecentKey);
  refreshRecentMenu();
}

void VXMNewDocumentController::refreshRecentMenu() {
  VXMMainMenu* menu = VXMMainMenu::shared();
  // Without a menu there is nothing to update; the stored list is already written and is read when
  // this runs again.
  if (!menu) return;
  menu->setRecentDocuments(recentDocumentURLs());
  // Set along with the entries on each refresh, so a listed entry always has its handler. It opens
  // through the import routes, like a file from the panel.
  menu->onOpenRecent = [](const std::string& path) {
    VXMNewDocumentController::shared().openDocumentWithContentsOfURL(
        path, true, [](std::shared_ptr<Document>, bool, std::exception_ptr error) {
          if (error && errorPresenter()) errorPresenter()(open_error_text(error));
        });
  };
}

// ---- quitting ------------------------------------------------------------------------------

void VXMNewDocumentController::reviewUnsavedDocuments(std::function<void(bool)> answer) {
  // Works on a copy of the list, so documents that leave documents_ as they close do not shift the
  // indexes of the review.
  reviewFrom(0, documents_, std::move(answer));
}

// Skips closed and unedited documents, asks the next edited one and goes on from its callback.
// With A clean and B and C edited, B is asked, closed on yes, then C; a no at C answers false with
// A and C still open. answer(true) comes when none is left, at once if none was edited.
void VXMNewDocumentController::reviewFrom(size_t index, std::vector<std::shared_ptr<Document>> docs,
                                          std::function<void(bool)> answer) {
  while (index < docs.size() && (docs[index]->isClosed() || !docs[index]->isDocumentEdited())) ++index;
  if (index >= docs.size()) return answer(true);
  std::shared_ptr<Document> doc = docs[index];
  // The callback holds its own copy of the documents, which keeps them alive while the user
  // decides.
  doc->canCloseDocument([this, index, docs, answer](bool ok) {
    if (!ok) return answer(false);
    // A document answered (saved, or its changes dropped) closes at once, so a
    // later Cancel that stops the quit leaves only the undecided ones open.
    docs[index]->close();
    reviewFrom(index + 1, docs, answer);
  });
}

void VXMNewDocumentController::closeAllDocuments() {
  // Iterates over a copy, so the loop holds even when a close takes the document out of
  // documents_, and each document outlives its own close.
  const std::vector<std::shared_ptr<Document>> docs = documents_;
  for (const auto& d : docs) d->close();
}

// ---- responder ------------------------------------------------------------------------------

bool VXMNewDocumentController::respondsToAction(std::string_view action) const {
  // These names must match the ones performAction handles; a name missing there would be claimed
  // here and do nothing.
  return action == "newDocument:" || action == "openDocument:" || action == "clearRecentDocuments:";
}

void VXMNewDocumentController::performAction(std::string_view action, QObject*) {
  if (action == "newDocument:") return newDocument();
  if (action == "openDocument:") return openDocument();
  if (action == "clearRecentDocuments:") return clearRecentDocuments();
}

bool VXMNewDocumentController::validateMenuItem(QAction* item) {
  // Clear Recent is offered only when there is something to clear; the other items handled here
  // are always available.
  if (item->objectName() == QLatin1String("clearRecentDocuments:")) return !recentDocumentURLs().empty();
  return true;
}

// Installs functions, not data: the list, the current document and the window order are worked out
// anew each time a menu asks. They capture this controller, so it must outlive the menus.
void VXMNewDocumentController::connectMenus() {
  auto entry = [](const std::shared_ptr<Document>& doc) {
    return VXMMenuDocument{doc ? doc->doc_gui : nullptr, doc ? doc->controllerResponder() : nullptr};
  };
  VXMMenuDocumentSource& menuDocuments = VXMMenuDocumentSource::shared();
  menuDocuments.all = [this, entry] {
    std::vector<VXMMenuDocument> out;
    for (const std::shared_ptr<Document>& doc : documents()) out.push_back(entry(doc));
    return out;
  };
  menuDocuments.current = [this, entry]() -> std::optional<VXMMenuDocument> {
    std::shared_ptr<Document> doc = currentDocument();
    if (!doc) return std::nullopt;
    return entry(doc);
  };
  // Front to back: the active window's document, then the other windows' in opening order.
  menuDocuments.inWindowOrder = [this, entry] {
    std::vector<VXMMenuDocument> out;
    QWidget* active = QApplication::activeWindow();
    // Two passes give the order: with A, B and C open and C active the result is C, A, B. The
    // active window goes in without a visibility test, while the others must be visible.
    for (const std::shared_ptr<Document>& doc : documents())
      if (doc->windowController() && static_cast<QWidget*>(doc->windowController()) == active) out.push_back(entry(doc));
    for (const std::shared_ptr<Document>& doc : documents())
      if (doc->windowController() && static_cast<QWidget*>(doc->windowController()) != active &&
          doc->windowController()->isVisible())
        out.push_back(entry(doc));
    return out;
  };
  // Lets the canvas offer a key press to the menus; true means a menu chord matched.
  VXMUndoGatedCanvasView::chordRouter() = [](const QKeyEvent& e) {
    return VXMMenuChordRouter::routeKeyEquivalent(e).has_value();
  };
}
