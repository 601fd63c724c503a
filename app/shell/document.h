// Document: one open file or untitled document, a PDF document or a drawing.
// It reads its file (document_reading.h), owns its document controller
// (VXMDocManager, whose VXMDocumentHost it is), makes its window, saves, keeps
// the edited state (with the boot dirty window) and closes.
//
// Reading: readFromURL classifies the bytes; a failed read leaves the fields
// as they were and answers the reason. Window: makeWindowControllers builds a
// VXMDocWindowController (cascaded on the screen), the ViewController's
// editor, splices the document controller after the view controller in the
// responder chain and boots the content (a drawing into the native model; a
// PDF document into the read-only PDF model shown on the canvas).
//
// Saving: the drawing's text (or the PDF's bytes) is taken on the main thread
// and written on the save queue; the completion comes back on the main
// thread exactly once. Save and Save As adopt the file and leave the document
// clean as of the moment the content was taken; Save To changes nothing. A
// failure leaves the file and the document as they were. Types routed to the
// export writers (Photoshop, Illustrator, layered TIFF) fail with a clear
// error until the export subsystem brings the writers. Save on a file that
// another program changed since it was read or saved here asks first, and so
// does Save over a drawing whose file is not well-formed XML (its window
// opened with a warning naming the first error and what it shows).
//
// Change tracking (from any thread; off the main thread it is queued and
// dropped when the document is gone): markEdited during the boot window only
// records the edit, applied when the window closes; markEditedAfterBoot
// during the window does nothing; closeBootDirtyWindow closes it once, with
// a change-done update when an edit was recorded, else a change-cleared one.
// markUneditedDeferred (the drawing undone or redone back to the state opened
// or saved) clears the edited mark, and during the window forgets a recorded
// edit.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/menus/responder.h"
#include "app/shell/document_reading.h"
#include "export/layered/layer_pieces.h"
#include "scene/core/xml_check.h"

class QFileDialog;
class QMessageBox;
class QWidget;
class ViewController;
class VXMDocWindowController;
class VXMDocManagerResponder;
class Document;

// What document sync learns of documents, filled at launch by the sync code
// (each empty until then): a finished Save, Save As or Save To (never an
// autosave), a changed edited state, a close, and the hold a save of a file
// takes for the time it writes (so that a version from elsewhere is not
// installed over it mid-save; none for files sync does not keep).
struct VXMDocumentSyncHooks {
  std::function<void(Document& document, const std::string& path, VXMSaveOperation operation)> saved;
  std::function<void(Document& document)> editedStateChanged;
  std::function<void(Document& document)> closed;
  std::function<std::shared_ptr<void>(const std::string& path)> holdForSave;
  // Asked before a Save writes the document's own file; false cancels the
  // save (sync asks before a file another computer removed is written again).
  std::function<bool(Document& document, const std::string& path)> confirmSave;
  // Once the launch's folders exist: document sync's opening starts on a
  // worker, for the launch step that starts it to take.
  std::function<void()> prepareSync;
  // The launch step that starts document sync.
  std::function<void()> startSync;
  static VXMDocumentSyncHooks& shared();
};

namespace vsync {
class VXMHandoff;
}

// What Handoff learns of documents, filled at launch (each empty until then):
// the window controllers were made, the change count moved, the document closes.
struct VXMDocumentHandoffHooks {
  std::function<void(Document& document)> windowsMade;
  std::function<void(Document& document)> changed;
  std::function<void(Document& document)> closed;
  static VXMDocumentHandoffHooks& shared();
};

class Document : public QObject,
                 public VXMDocumentHost,
                 public VXMResponder,
                 public std::enable_shared_from_this<Document> {
  Q_OBJECT

 public:
  // A new document with its controller (held by a std::shared_ptr).
  static std::shared_ptr<Document> create();
  ~Document() override;

  // ---- fields --------------------------------------------------------------------
  std::shared_ptr<VXMDocManager> doc_gui;
  // A PDF document's Handoff object while its windows exist.
  std::shared_ptr<vsync::VXMHandoff> handoff;
  std::optional<std::string> pdf_data;
  std::shared_ptr<VXMPdfPreparedDocument> prepared_pdf_document;
  bool boot_dirty_window = true;
  bool boot_dirty_requested = false;
  std::optional<std::string> reading_url;
  std::optional<VXMSaveOperation> vxm_pending_save_panel_operation;

  // ---- reading --------------------------------------------------------------------
  // Reads the file; on failure answers the reason and changes nothing.
  std::optional<VXMReadError> readFromURL(const std::string& path, const std::string& typeName);
  // Reads bytes (the read of a file, without the file).
  std::optional<VXMReadError> readFromData(std::string bytes, const std::string& typeName);
  // The launch's files, read on workers before the launch opens them: a file
  // whose bytes read as a drawing has its text read into its scene there, and
  // one whose bytes read as a PDF is validated and prepared there (anything
  // else is left to its open). A document read for its window whose text is
  // one of those takes that read instead of beginning its own; a PDF's open
  // takes the prepared document when it read the same bytes as the same type.
  static void readLaunchDrawingsAhead(const std::vector<std::string>& paths);
  // Ends the launch's reads that no document took (their scenes are dropped).
  static void dropLaunchDrawingReads();
  // How many of the launch's reads are still there to be taken.
  static size_t launchDrawingReadsLeft();
  // Reads the file again and reloads the window's content.
  std::optional<VXMReadError> revertToContentsOfURL(const std::string& path, const std::string& typeName);
  // A new untitled PDF document from bytes (imports, hand-offs).
  void setPdfData(std::string bytes, const std::string& displayName);
  std::string scriptPath() const { return fileURL().value_or(std::string()); }

  // ---- file and names ---------------------------------------------------------------
  void setFileURL(std::optional<std::string> path);
  const std::string& fileType() const { return fileType_; }
  void setFileType(std::string type) { fileType_ = std::move(type); }
  // The file's name, the name set for an untitled document, or "Untitled".
  std::string displayName() const override;
  void setDisplayName(std::string name);

  // ---- window -----------------------------------------------------------------------
  void makeWindowControllers();
  void showWindows();
  VXMDocWindowController* windowController() const;
  ViewController* viewController() const { return vc_.get(); }
  // The document controller's responder (spliced after the view controller).
  VXMResponder* controllerResponder() const;
  // The title of the window for the display name (zoom, outline).
  std::string windowTitle(const std::string& displayName) const;

  // ---- saving -----------------------------------------------------------------------
  using Completion = std::function<void(std::exception_ptr error)>;
  // The types a save may write, in order; the extension of a type.
  std::vector<std::string> writableTypesForSaveOperation(VXMSaveOperation operation) const;
  static std::string fileNameExtensionForType(const std::string& type);
  // The save entry: routes by type and completes on the main thread.
  void saveToURL(const std::string& path, const std::string& type, VXMSaveOperation operation, Completion completion);
  // File ▸ Save…: the file itself, or the Save As panel for an untitled document.
  void saveDocument(Completion completion = {});
  // The Save panel (non-native) for Save As or Save To, then the save.
  void runModalSavePanelForSaveOperation(VXMSaveOperation operation, Completion completion = {});
  // What the panel shows: the accessory (only a PDF's Save As and Save To) and the chosen file.
  bool savePanelShowsPdfOptions(VXMSaveOperation operation) const;
  // Chooses the file of a save panel (tests replace it); none: cancelled.
  using SavePanelRunner = std::function<std::optional<std::string>(Document& doc, VXMSaveOperation operation,
                                                                     const std::vector<std::string>& types)>;
  static SavePanelRunner& savePanelRunner();
  // How a Photoshop save writes the layers: the index of the item chosen in
  // the alert's pop-up ("Flatten", "One layer per object", "One layer per
  // layer"; the second preselected), or -1 for Cancel. Tests replace it.
  static std::function<int(Document& doc)>& psdLayersAsker();
  // How Save As of a TIFF writes the layers, asked the same way ("Flatten"
  // makes the TIFF the document's file; a layered choice writes the file and
  // the document keeps its own). Tests replace it.
  static std::function<int(Document& doc)>& tiffLayersAsker();
  // The flat TIFF of a drawing whose active engine is not the native drawing
  // engine: the stripped text rasterised at the resolution, handed to `done`
  // with the TIFF bytes or the reason; installed by the window's export
  // commands (unset, such a TIFF save fails).
  using WebTiffDone = std::function<void(std::optional<std::vector<uint8_t>> tiff, const std::string& error)>;
  static std::function<void(const std::string& svg, double dpi, WebTiffDone done)>& webTiffRenderer();
  // The layered TIFF's pictures of such a drawing (the whole and each piece):
  // the web rasteriser's, asked from the save's background thread, which
  // waits for it; installed with webTiffRenderer (unset, such a save fails).
  static LayerRasteriser& webLayerRasteriser();
  // The application's Save panel for an operation (non-native; the PDF save
  // options under its controls when savePanelShowsPdfOptions).
  std::unique_ptr<QFileDialog> makeSavePanel(VXMSaveOperation operation);

  // Moves the document's file to path and makes it the document's file; never
  // replaces a file there. Across file systems the file is copied, synced to
  // storage, then the original removed. Completes on the main thread.
  void moveToURL(const std::string& path, Completion completion);

  // ---- closing ----------------------------------------------------------------------
  // The unsaved-changes question when edited ("Save…", "Don't Save", "Cancel");
  // the answer is true when the document may close (after a successful save).
  void canCloseDocument(std::function<void(bool shouldClose)> answer);
  // The question's answer (tests replace it): 0 Save…, 1 Don't Save, 2 Cancel.
  static std::function<int(Document& doc, const std::string& text)>& unsavedChangesAsker();
  static std::string unsavedChangesQuestion(const std::string& displayName);
  // The question's box as the default asker runs it: Save… (default, AcceptRole),
  // Don't Save (Alt+D, DestructiveRole), Cancel (Escape, RejectRole).
  static std::unique_ptr<QMessageBox> makeUnsavedChangesBox(QWidget* parent, const std::string& text);
  // Save on a file that another program changed since it was read or saved
  // asks first (tests replace the asker): true writes over it, false leaves
  // the file alone and the save is cancelled.
  static std::function<bool(Document& doc, const std::string& text)>& changedOnDiskAsker();
  static std::string changedOnDiskQuestion(const std::string& displayName);
  // A drawing whose file is not well-formed XML opens as far as it reads,
  // with a warning naming the first error and what the window shows; Save
  // over such a file asks first (tests replace the asker): true writes,
  // false leaves the file alone and the save is cancelled.
  const std::optional<svgscene::XmlError>& xmlError() const { return xmlError_.get(); }
  static std::function<bool(Document& doc, const std::string& text)>& damagedFileAsker();
  static std::string damagedFileQuestion(const std::string& displayName, const svgscene::XmlError& error);
  // The open's warning: "“name” is not well-formed XML." over where it
  // breaks and how many objects could be read.
  static std::string xmlErrorWarning(const std::string& displayName);
  static std::string xmlErrorDetail(const svgscene::XmlError& error, int64_t objectsShown);
  void close();
  bool isClosed() const { return closed_; }

  // ---- printing ---------------------------------------------------------------------
  // Hands the print to the controller's print command; answers an error when
  // no such command is installed.
  std::exception_ptr printDocument();

  // ---- VXMDocumentHost ----------------------------------------------------------------
  std::string svg_string() const override { return svg_string_; }
  void set_svg_string(const std::string& text) override { svg_string_ = text; }
  std::optional<std::string> fileURL() const override { return fileURL_; }
  bool is_pdf_document() const override { return is_pdf_document_; }
  std::shared_ptr<VXMPdfPreparedDocument> takePreparedPdfDocument() override {
    return std::move(prepared_pdf_document);
  }
  std::optional<std::string> pdfBytes() const override { return pdf_data; }
  void clearPdfContent() override {
    prepared_pdf_document.reset();
    pdf_data.reset();
  }
  std::shared_ptr<VXMDrawingReadAhead> takeDrawingReadAhead() override { return std::move(drawingReadAhead_); }
  void closeDocument() override;
  void markEditedDeferred() override { markEdited(); }
  void markUneditedDeferred() override;
  void markEdited() override;
  void markEditedAfterBoot();
  void closeBootDirtyWindow() override;
  int64_t changeCount() const override { return changeCount_; }
  void updateChangeCount(VXMChangeKind kind) override;
  bool isDocumentEdited() const override { return edited_; }

  // ---- VXMResponder: File menu actions ----------------------------------------------------
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;

 Q_SIGNALS:
  void editedChanged(bool edited);

 private:
  Document();
  void applyContent(VXMDocumentContent content);
  // The PDF boot again after a revert (the first runs in the controller's native boot).
  void bootPdf();
  // The content is on the canvas: its first painted frame is recorded, and
  // the controller's first-frame work (the fonts' axes census, a PDF's
  // colour mode and substituted fonts) runs after it.
  void contentShown();
  // contentShown once the controller's native boot ran, unless it ran already.
  void finishBootShown();
  // The rest of a PDF's boot ran as its window was shown: page 1's frame is
  // drawn for the first paint.
  void bootBeforeFirstPaint();
  void runFirstFrameReportsSoon();
  // A drawing written as TIFF, Illustrator or Photoshop: the engine's text
  // rendered by the export writers off the main thread, written atomically.
  // The finish learns whether the document takes the written file.
  using ArtworkFinish = std::function<void(std::exception_ptr error, bool adopt)>;
  void saveArtworkFile(const std::string& path, const std::string& type, LayerExportMode tiffLayers,
                       const ArtworkFinish& finish);
  // Save As of a TIFF: the layers alert, then the flat or the layered file.
  void saveTiffAs(const std::string& path, const ArtworkFinish& finish);
  void finishSave(const std::string& path, const std::string& type, VXMSaveOperation operation, int64_t countAtStart,
                  std::exception_ptr error, const Completion& completion);
  void presentSaveError(const std::exception_ptr& error);
  // The warning over the window of a drawing that is not well-formed XML.
  void presentXmlErrorWarning();
  // Runs now on the main thread, else queued (dropped once the document is gone).
  void onMain(std::function<void(Document&)> work);

  std::string svg_string_;
  bool is_pdf_document_ = false;
  std::optional<std::string> fileURL_;
  // The file's size and last write time when it was read or last saved here.
  std::optional<std::pair<uintmax_t, int64_t>> fileStamp_;
  // Where the drawing's file (as read or last saved) is not well-formed XML.
  VXMXmlCheck xmlError_;
  // The drawing's text read into its scene on a worker from the file's read
  // until the window's boot takes it; dropped (cancelled) with the content
  // it was read from and when the document closes.
  std::shared_ptr<VXMDrawingReadAhead> drawingReadAhead_;
  void dropDrawingReadAhead();
  std::string fileType_;
  std::string displayName_;
  int64_t changeCount_ = 0;
  bool edited_ = false;
  bool closed_ = false;
  bool saving_ = false;
  QPointer<VXMDocWindowController> window_;
  std::shared_ptr<ViewController> vc_;
  std::unique_ptr<VXMDocManagerResponder> controllerResponder_;
  uint64_t createdAt_ = 0;
  bool firstFrameRecorded_ = false;
  // The boot's contentShown is queued and has not run yet.
  bool bootShownPending_ = false;
  // The recent list's picture of the file waits while this is held (0: none).
  int recentPicturesHold_ = 0;
  void releaseRecentPictures();
  // The palettes the boot shows wait for the first frame (one level of the
  // open's palette hiding, held from the window's show).
  bool palettesHeld_ = false;
  void releasePalettesSoon();
  void releasePalettes();
};

// The document's file type for a path (type identifier of the readable types
// by extension; "public.svg-image" when none matches).
std::string vxmTypeForPath(const std::string& path);
