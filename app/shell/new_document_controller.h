// VXMNewDocumentController: the application's one document controller. Every
// open goes through it: the Open panel, the command line and a second launch,
// Open Recent and the sample document. It keeps the open documents, brings an
// already-open file's window to the front, keeps Open Recent's last 10 files
// (user defaults "VXMRecentDocuments"), answers the quit's unsaved-changes
// questions, and shows the welcome window again when the last document closes.
//
// Routing: a file whose extension or content type makes it an import candidate
// is offered to the Office import, then to the image and SVG import (the PDF
// imports fill both routes, pdfui/imports/); a taken file ends there (no
// document), any other opens through Document, bound to its file. The
// desktop's hand-over (file: URIs at launch or from a second instance) of two
// or more raster images goes to the image batch route as one; paths of the
// command line take the routes only when they are Word, RTF, RTFD or raster
// files (an SVG path opens as a drawing).
#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/menus/responder.h"

class Document;
class QWidget;

// True when the file's content type (by its contents, else its name) is an
// image and not an SVG drawing.
bool vxmIsRasterImageFile(const std::string& path);
// The raster kinds the imports take by extension ("psd", "psb", "tif",
// "tiff", "png", "jpg", "jpeg", "gif", "heic", "heif", "bmp").
bool vxmIsRasterImportKind(const std::string& lowerExtension);

class VXMNewDocumentController : public QObject, public VXMResponder {
  Q_OBJECT

 public:
  static VXMNewDocumentController& shared();

  // The Open panel's types: the 16 types, then the caller's types not yet listed.
  static std::vector<std::string> openPanelTypes(const std::vector<std::string>& callerTypes = {});
  // The five types Document reads.
  static bool isDocumentClassType(std::string_view type);
  // Whether a file is offered to the importers first.
  static bool isImportCandidate(const std::string& path);

  // The import routes; each answers whether it took the file (then it was
  // handled, also when refused). Unset routes decline.
  static std::function<bool(const std::string& path)>& officeImportRoute();
  static std::function<bool(const std::string& path)>& imageImportRoute();
  // Several images handed over together; false when it took none.
  static std::function<bool(const std::vector<std::string>& paths)>& imageBatchRoute();
  // Offered each item of openFiles before file handling: true when it took
  // the item (a cloud document's link; document sync fills it).
  static std::function<bool(const std::string& item)>& cloudLinkRoute();

  using OpenCompletion = std::function<void(std::shared_ptr<Document> document, bool alreadyOpen,
                                            std::exception_ptr error)>;
  // The routing (Open panel, desktop, Open Recent).
  void openDocumentWithContentsOfURL(const std::string& path, bool display, OpenCompletion completion);
  // Opens through Document, bound to the file (or brings it to the front).
  void openDocumentBoundToFile(const std::string& path, bool display, OpenCompletion completion);
  // A new untitled drawing (its boot takes the pending SVG text, if any);
  // false when no window could be made.
  bool openUntitledDocumentAndDisplay(bool display);
  // Command-line paths and file:// URIs; errors are shown.
  void openFiles(const std::vector<std::string>& pathsAndURIs, const std::string& baseFolder = {});
  // The Open panel; the chosen files are opened through the routing.
  void openDocument();
  // Chooses files for the Open panel (tests replace it).
  static std::function<std::vector<std::string>(const std::vector<std::string>& types)>& openPanelRunner();
  // New makes no document.
  void newDocument() {}

  const std::vector<std::shared_ptr<Document>>& documents() const { return documents_; }
  std::shared_ptr<Document> documentForURL(const std::string& path) const;
  // The document of the main window, else of the key window; null when none.
  std::shared_ptr<Document> currentDocument() const;
  void addDocument(const std::shared_ptr<Document>& document);
  void removeDocument(Document* document);
  bool documentWindowShown() const;

  // Open Recent (newest first, at most 10).
  static constexpr size_t kMaxRecentDocuments = 10;
  std::vector<std::string> recentDocumentURLs() const;
  void noteNewRecentDocumentURL(const std::string& path);
  void clearRecentDocuments();
  // Fills Open Recent from the stored list (at launch, once the menu exists).
  void noteRecentMenu() { refreshRecentMenu(); }
  // Gives the menus this controller's documents (their targets find the
  // active, current and open documents through it) and hands the canvas's
  // unclaimed Ctrl chords to the chord router. Once, at launch.
  void connectMenus();

  // Asks about each edited document in turn and closes each one answered (saved
  // or not wanted); answers true when all may close, false when one was
  // cancelled (the documents after it stay open, still edited).
  void reviewUnsavedDocuments(std::function<void(bool mayQuit)> answer);
  // Closes every document (no questions).
  void closeAllDocuments();
  bool app_terminating = false;

  // Shows an error of an open: its description, and after an empty line what
  // the user can do about it when the error says (tests replace it).
  static std::function<void(const std::string& text)>& errorPresenter();

  // VXMResponder: newDocument:, openDocument:, clearRecentDocuments:.
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;

 private:
  VXMNewDocumentController();
  void refreshRecentMenu();
  void reviewFrom(size_t index, std::vector<std::shared_ptr<Document>> docs, std::function<void(bool)> answer);

  std::vector<std::shared_ptr<Document>> documents_;
};
