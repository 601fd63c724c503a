// VXMPdfModel: the model of one open PDF document. It owns the document, the
// projected scene the canvas shows and edits in place of the pages (page
// groups of live paths and texts, baked pictures), the lazy projection that
// writes that scene's text page by page, the page layout with its read
// caches, the page and object raster caches and the locks that let other
// threads read the document.
//
// Threads: the main thread drives the model (every method below unless said
// otherwise) and receives its callbacks. The document lock guards the
// document, its history, the layout, the lazy projection, the raster caches
// and the page revisions; the raster providers (registered in the link
// registries), vxm_withDocLocked and the background parse enter from other
// threads. Queued work holds the model weakly, so the model must be owned by
// a std::shared_ptr (the factories hand out one).
//
// Page ids are rows of the document's page table (stable when pages move);
// page indexes are positions among the laid-out pages.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "models/pages/page_band_index.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "models/pdf/pdf_engine_calls.h"
#include "models/pdf/pdf_model_error.h"
#include "models/pdf/pdf_page_ops.h"
#include "pdf/project/layout.h"
#include "pdf/save/saved_bytes.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/signing_spots.h"

namespace pdfm {
class Doc;
struct PageOpResult;
struct SaveOptions;
struct NoteRow;
struct AnnotEditResult;
struct RedactBox;
struct RedactReport;
struct BatchRange;
struct BatchResult;
}  // namespace pdfm
namespace pdfo {
struct EditResult;
}  // namespace pdfo
namespace pdfa {
struct EditResult;
}  // namespace pdfa
namespace pdfl {
struct LinkRow;
}
namespace pdfform {
struct Form;
struct Field;
struct FillResult;
}
namespace gfx {
class Picture;
using PictureRef = std::shared_ptr<const Picture>;
}  // namespace gfx
namespace pdfw {
struct ObjectToolResult;
}
namespace colr {
struct ColorSpec;
struct PlateRenders;
}
namespace pdfp {
class LazyProjection;
class ProxyWriteBack;
}
namespace platform {
class SerialQueue;
}

class VXMPasteboard;
struct VXMPdfDocHold;
struct VXMPdfRasterCache;
struct VXMPdfObjCache;
struct VXMPdfPageProjection;

// A document opened while the file is read, before any window exists; a
// model takes its document (leaving none).
class VXMPdfPreparedDocument {
 public:
  VXMPdfPreparedDocument();
  ~VXMPdfPreparedDocument();
  VXMPdfPreparedDocument(const VXMPdfPreparedDocument&) = delete;
  VXMPdfPreparedDocument& operator=(const VXMPdfPreparedDocument&) = delete;

  std::unique_ptr<pdfm::Doc> _document;
};

// What the opener reads from the settings for the model.
struct VXMPdfOpenSettings {
  // "VXMPdfLiveText": page text projected as live text; absent means on. It
  // is applied process-wide, to every model from then on.
  std::optional<bool> liveText;
};

// What the character palette shows of the text selection or caret.
// The face the text tool types in beside a glyph.
struct VXMPdfEditingFace {
  // "pdf:" token "/#" font key, for an embedded readable face.
  std::optional<std::string> registryKey;
  std::string baseFont;
  int weight = 400;
  bool italic = false;
  double sizeWorld = 0;
};

// The undo state main-thread readers see without the document lock.
struct VXMPdfHistorySnapshot {
  bool isDirty = false;
  bool canUndo = false;
  bool canRedo = false;
  std::string undoLabel;
  std::string redoLabel;
};

// The paint of the object the object tool holds: its fill and stroke
// attributes (absent when empty or "none") and its opacity.
struct VXMObjectPaint {
  std::optional<std::string> fill;
  std::optional<std::string> stroke;
  std::optional<double> opacity;
};

// What one page offers the pointer, in the page's list order.
struct VXMPdfPointerPage {
  std::vector<VXMPdfPointerAnnotation> annotations;
  std::vector<VXMPdfPointerLink> links;
};

// What a redaction did: the engine's counters, its summary and its notes
// (texts that are not UTF-8 become "").
struct VXMPdfRedactionReport {
  int32_t boxes = 0;
  int32_t glyphs = 0;
  int32_t showsRewritten = 0;
  int32_t showsRemoved = 0;
  int32_t paths = 0;
  int32_t images = 0;
  int32_t inlineImages = 0;
  int32_t forms = 0;
  int32_t annotations = 0;
  int32_t pathsKept = 0;
  int32_t annotationsKept = 0;
  int32_t shadingsKept = 0;
  std::string summary;
  std::vector<std::string> notes;
};

// Redaction marks made: the count, and for a single rectangle the new mark's
// object number and the page index it was asked for.
struct VXMPdfRedactionMarks {
  int64_t marks = 0;
  std::optional<int64_t> objNum;
  std::optional<int64_t> page;
};

// The report of a redaction as the model answers it.
VXMPdfRedactionReport vxm_redaction_report(const pdfm::RedactReport& report);
// Adds a page's report to the running one: the ok flag, the page's label,
// the counters, and the page's notes the running list does not hold yet.
void vxm_merge_redaction_report(pdfm::RedactReport& running, const pdfm::RedactReport& page);

// What a batch stamping did: "ok", the pages changed, the engine's error and
// first and last Bates numbers (when not empty), the 1-based pages skipped
// with the warning that names them.
struct VXMPdfBatchResult {
  bool ok = false;
  int64_t pages = 0;
  std::optional<std::string> error;
  std::optional<std::string> first;
  std::optional<std::string> last;
  std::vector<int32_t> skipped;
  std::optional<std::string> warning;
};

// A widget's world rectangle by its two corners (x0 <= x1, y0 <= y1).
struct VXMPdfWidgetRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class VXMPdfModel final : public VXMPdfCanvasCalls,
                          public VXMPdfEngineCalls,
                          public std::enable_shared_from_this<VXMPdfModel> {
 public:
  using ModelChanged = std::function<void(const std::string& label, bool refused)>;
  using SelectionRestored = std::function<void(const std::vector<std::string>& oids)>;

  static constexpr int64_t kResidentBudget = 24;
  static constexpr int64_t kResidentBudgetGrid = 64;
  // The parsed page content kept between pages by default (an estimate in bytes).
  static constexpr uint64_t kParsedPagesBudget = 100663296;  // 96 MiB
  // Sets that budget before the model is used (the six pages used last always
  // stay). A reader that visits each page once, as the rendering test's
  // sweep does, keeps little: content kept up to the default budget only
  // raises its peak memory.
  void setParsedPagesBudget(uint64_t bytes) { _parsedPagesBudget = bytes; }

  // ---- Opening (errors: 1 no data, 2 password, 3 unreadable, 6 blank) ----

  // The bytes are taken (pass them with std::move to open without a copy).

  // Opens the bytes without a password; errors 1, 2 ("Enter the password to
  // open it.") and 3. On error 2 the bytes are handed back in lockedBytes
  // (when given), for the open with the password.
  static std::unique_ptr<VXMPdfPreparedDocument> preparePDFData(std::string data, VXMPdfModelError* error,
                                                                std::string* lockedBytes = nullptr);
  static bool validatePDFData(std::string data, VXMPdfModelError* error);
  // A new file of `pageCount` blank pages (1 .. 9999) of that size; "" with
  // error 6 for a size that is not positive and finite.
  static std::string blankDocumentDataWithPageWidth(double width, double height, int64_t pageCount,
                                                    VXMPdfModelError* error);

  static std::shared_ptr<VXMPdfModel> initWithData(std::string data, VXMPdfModelError* error,
                                                   const VXMPdfOpenSettings& settings = {});
  static std::shared_ptr<VXMPdfModel> initWithData(std::string data, const std::string& password,
                                                   VXMPdfModelError* error, const VXMPdfOpenSettings& settings = {});
  static std::shared_ptr<VXMPdfModel> initWithPreparedDocument(VXMPdfPreparedDocument& prepared,
                                                               VXMPdfModelError* error,
                                                               const VXMPdfOpenSettings& settings = {});
  // The designated factory: a prepared document wins over the data (its
  // password unused). Null with the error filled in on failure, leaving
  // nothing registered.
  static std::shared_ptr<VXMPdfModel> initWithData(std::string data, const std::string& password,
                                                   VXMPdfPreparedDocument* prepared, VXMPdfModelError* error,
                                                   const VXMPdfOpenSettings& settings = {});

  // Releases the model: queued work publishes nothing, providers and
  // typefaces are unregistered, the document goes once no other thread uses it.
  ~VXMPdfModel() override;

  // ---- The scene (VXMSkiaMasterProviding) ----
  std::shared_ptr<svgscene::Scene> masterScene() const override { return _scene; }
  void* masterSceneOpaquePtr() const override { return _scene.get(); }
  // Key text ("data-vxm-nid") -> node id of the scene before the last
  // replacement.
  const void* masterPreviousSceneKeysOpaquePtr() const override { return &_prevSceneKeys; }
  const std::unordered_map<std::string, uint64_t>& previousSceneKeys() const { return _prevSceneKeys; }

  // ---- Counters, callbacks and document access ----
  int64_t contentRevision() const override { return _contentRevision; }
  int64_t contentRevisionForPageId(int pageId) const override;
  int64_t materializeEpoch() const override { return _materializeEpoch; }
  // The write-back's statistics line; "" while none is attached.
  std::string writeBackStats() const;

  // ---- Reports after opening ----
  // {"encrypted","recovered","warnings","notes"} of the opening; "{}" without
  // a document.
  std::string openReportJSON() const;
  // The open left the file's other objects unread (a file whose structure
  // read cleanly): the open report, or the first edit, reads them.
  bool openReadingDeferred() const;
  // "cmyk", "rgb", or nullopt when the pages tell neither (or no document).
  std::optional<std::string> detectedColorMode() override;
  // {"count","fonts":[{"requested", "type3"|"unreadable"|"resolved", "pages"}]}
  // of the fonts shown with a stand-in of another name.
  std::string substitutedFontsJSON();
  // The signature fields and what their dictionaries claim; "{}" without a
  // document or signature fields.
  std::string documentSignaturesJSON();
  // The signatures a planned write breaks (pdfd::broken_signatures_json):
  // a save in `mode` (0 default, 1 incremental, 2 rewrite; the options as
  // assembleDataFullWithOptions reads them, null for none), a new file made
  // of the document's pages, and a redaction of the marks of a page index
  // (-1 every page), whose rows add "widgetRedacted": true for a signature
  // whose widget the redaction takes away. "[]" without a document or for
  // none; options that do not read give "[]" too (the save refuses them).
  std::string signaturesBrokenBySaveJSON(int32_t mode, const nlohmann::json& options);
  std::string signaturesBrokenByNewFileJSON();
  std::string signaturesBrokenByRedactionJSON(int64_t pageIndex);
  // Versions, counts, catalog features, encryption, /Info, page sizes and the
  // inventory of fonts, colour spaces, images and transparency; "{}" without
  // a document.
  std::string documentInfoJSON();
  // The observer that writes scene commits back into the PDF (null without a scene).
  pdfp::ProxyWriteBack* writeBack() const { return _wb.get(); }
  int64_t outlineRevision() const { return _outlineRevision; }
  int64_t structTreeRevision() const { return _structTreeRevision; }

  // ---- Bookmarks (one step each; the outline revision moves) ----
  // {"present","truncated","count","notes"?,"roots"}; "{}" without a document.
  std::string outlineTreeJSON();
  // Pages (ascending, once each) that at least one bookmark leads to.
  std::vector<int64_t> bookmarkDestinationPages();
  // Node ids are the outline's; -1 as parent is the top level, as predecessor
  // the first place. x and y count when finite, zoom when finite and above 0,
  // none of them without a page (a negative index). The new id, or -1.
  int64_t bookmarkAddWithTitle(const std::string& title, int64_t parentNode, int64_t afterNode, int64_t pageIndex,
                               double x, double y, double zoom);
  bool bookmarkDeleteNodes(const std::vector<int64_t>& nodes);
  bool bookmarkRenameNode(int64_t node, const std::string& toTitle);
  bool bookmarkMoveNode(int64_t node, int64_t parentNode, int64_t afterNode);
  bool vxm_finishBookmarkOp(const pdfo::EditResult& result);

  // ---- Tagged structure (one step each; the structure revision moves) ----
  // The tag tree snapshot; "{}" without a document.
  std::string structTreeJSON();
  // The text of the last refused structure edit while it is the last one.
  std::optional<std::string> lastStructTreeError() const;
  // Element ids are the snapshot's "id"; an empty text removes the entry.
  bool setAltText(const std::string& text, const std::string& forStructElem);
  bool setActualText(const std::string& text, const std::string& forStructElem);
  // An empty tag removes the language.
  bool setDocumentLanguage(const std::string& tag);
  bool setDisplayDocTitle(bool show);
  bool vxm_finishStructOp(const pdfa::EditResult& result);
  ModelChanged onModelChanged;
  SelectionRestored onSelectionRestored;

  // Runs the block holding the document lock (any thread); nothing without a document.
  void vxm_withDocLocked(const std::function<void()>& block) override;
  // The same with the document.
  void vxm_withDoc(const std::function<void(pdfm::Doc&)>& block);
  int vxm_pageIdForPageIndex(int index) const override;
  bool vxm_tryCopyPageIdsInto(std::vector<int32_t>* ids) override;
  bool thumbnailHoldingDocLock() const override { return _thumbHoldingDocLock.load(std::memory_order_acquire); }

  // ---- Step completion ----
  // A refusal logs "PDF P3: <error> — the document was left unchanged." and
  // answers false; success rebuilds the proxy invalidating the pages (empty:
  // the whole document), refreshes the history snapshot and reports the label.
  bool vxm_finishStepOK(bool ok, const std::string& error, const std::string& label,
                        const std::vector<int32_t>& invalidating);
  // The same with a page operation's result.
  bool vxm_finishPageOp(const pdfm::PageOpResult& result, const std::vector<int32_t>& invalidating);
  // A note step: one more content revision, the history snapshot, the label.
  void vxm_finishNoteStep(const std::string& label);

  // ---- Selection, duplication and clipboard of page objects ----
  // Each edit is one scene transaction; the write-back turns it into one PDF
  // step or refuses it (reported through onModelChanged). Answers whether a
  // transaction was committed.
  //
  // The "pdf:" ids of every selectable path object; the selection is unchanged.
  std::vector<std::string> masterSelectAllNids() const;
  // The selected object elements (a selected group stands for its unlocked
  // objects), each once, in selection order.
  std::vector<uint64_t> vxm_editableSelection() const;
  int64_t sceneSelectionCount() const { return int64_t(vxm_editableSelection().size()); }
  bool deleteSelection();                                  // "Delete Elements"
  bool duplicateSelectionByDx(double dx, double dy) override;  // "Duplicate"
  bool vxm_cloneNodes(const std::vector<uint64_t>& nids, double dx, double dy, const std::string& label);
  // Writes "com.quirnelpro.pdf-objects" = "pdfobjs:<model>:<ms>:<count>" on
  // the pasteboard; the objects themselves stay in this document.
  bool copySelectionToPasteboard();
  // The elements a paste would copy: those carrying the copied ids now, when
  // this model copied last and the pasteboard still holds its payload.
  std::vector<uint64_t> vxm_clipboardNodes() const;
  bool canPasteObjectsFromPasteboard() const { return !vxm_clipboardNodes().empty(); }
  bool pasteObjectsFromPasteboardWithDx(double dx, double dy);  // "Paste"
  bool nudgeSelectionByDx(double dx, double dy) override;       // "position"
  // "front", "forward", "backward" or "back".
  bool reorderSelectionInDirection(const std::string& direction) override;
  // The system pasteboard, installed by the model's owner.
  std::shared_ptr<VXMPasteboard> pasteboard;

  // ---- Object tool: one content object edited directly ----
  // Out values may be null; given ones are reset first. Missing document,
  // empty id, page index outside the slots, a no-op move or resize or an
  // unknown direction answer false silently; the content editor's refusals
  // set `refusal` and log "PDF CO-1046: move refused — <reason>" (resize
  // CO-1088, delete, duplicate and reorder CO-1089).
  std::optional<VXMPdfObjectInfo> objectAtWorldX(double x, double y) override;
  bool moveObjectWithOid(const std::string& oid, int64_t ordinal, int64_t pageIndex, double dx, double dy,
                         std::optional<VXMPdfObjectInfo>* moved, std::string* refusal) override;
  // The anchor is in world coordinates.
  bool resizeObjectWithOid(const std::string& oid, int64_t ordinal, int64_t pageIndex, double scaleX, double scaleY,
                           double anchorX, double anchorY, std::optional<VXMPdfObjectInfo>* resized,
                           std::string* refusal) override;
  bool deleteObjectWithOid(const std::string& oid, int64_t pageIndex, std::string* refusal) override;
  bool duplicateObjectWithOid(const std::string& oid, int64_t ordinal, int64_t pageIndex, double dx, double dy,
                              std::optional<VXMPdfObjectInfo>* duplicate, std::string* refusal) override;
  // direction: "front", "forward", "backward" or "back".
  bool reorderObjectWithOid(const std::string& oid, int64_t pageIndex, const std::string& direction,
                            std::optional<VXMPdfObjectInfo>* reordered, std::string* refusal) override;
  // Page slot under the world point (edges included) and the page-local
  // point; -1 (outputs untouched) when none. The document lock is held.
  int vxm_pageLocalLocked(double wx, double wy, double* lx, double* ly) const;
  // The object id the object tool holds.
  std::string objectToolOid;
  void setObjectToolOid(const std::string& oid) override { objectToolOid = oid; }

  // ---- Paint, opacity and document inks ----
  // The document's inks as a JSON array ("[]" without a document).
  std::string documentInksJSON() override;
  // Fill, stroke and opacity of the object tool's object; nullopt when
  // there is none or it has none of them.
  std::optional<VXMObjectPaint> objectToolPaint() const;
  // A colour and/or opacity request (JSON) applied to the selected text or
  // caret word, the selected page objects, the object tool's object or the
  // selected annotation. The text road explains a NO in `refusalReason`.
  bool applyPaintToSelectionJSON(const std::string& request, std::string* refusalReason) override;
  bool applyPaintToSelectionJSON(const std::string& request) { return applyPaintToSelectionJSON(request, nullptr); }
  // After a model command's content step: reconcile, invalidate, report.
  void vxm_completeObjectStep(const std::string& label);

  // ---- Page operations (one step each, completed by vxm_finishPageOp) ----
  // Page id at a position of the document's page order, -1 when none.
  int32_t vxm_pageIdAtIndex(int64_t index) const;
  // A blank page after `index` (-1: first); a size that is not positive
  // takes the displayed size of the page at the index (clamped).
  bool pageAddAfterIndex(int64_t index, double width, double height);
  // A refusal gives the document core's reason ("pdf: page_delete: ...").
  bool pageDeleteAtIndexes(const std::vector<int32_t>& indexes, std::string* refusal = nullptr);
  bool pageDuplicateAtIndex(int64_t index) override;
  bool pageDuplicateAtIndexes(const std::vector<int32_t>& indexes) override;
  bool pageMoveFromIndex(int64_t from, int64_t to) override;
  bool pageMoveAtIndexes(const std::vector<int32_t>& indexes, int64_t gap) override;

  // ---- Crop and rotation ----
  std::optional<VXMPdfCropInfo> cropInfoForPageIndex(int64_t index);
  // The size the given margins would leave (negative when they cross).
  std::optional<std::pair<double, double>> croppedSizeForPageIndex(int64_t index, double top, double left,
                                                                   double bottom, double right);
  bool pageCropAtIndexes(const std::vector<int32_t>& indexes, double top, double left, double bottom, double right);
  // 0-based indexes of the 1-based page numbers from .. to; parity 1 odd, 2
  // even pages, any other value all.
  std::vector<int32_t> cropPageRangeFrom(int64_t from, int64_t to, int64_t parity);
  int32_t pageRotationForPageIndex(int64_t index);
  bool pageRotateAtIndexes(const std::vector<int32_t>& indexes, int64_t degrees);

  // ---- Page import and extraction (errors 2: password, 10: anything else) ----
  static std::optional<VXMPdfImportInspection> inspectImportSource(const std::string& data,
                                                                   const std::string& password,
                                                                   VXMPdfModelError* error);
  // Source page numbers are 1-based (empty: every page); the index is a
  // position among this document's pages (0 .. page count). One step.
  bool insertPagesFromData(const std::string& data, const std::string& password, const std::vector<int32_t>& pages,
                           int64_t index, VXMPdfInsertReport* report, VXMPdfModelError* error);
  // A new file of those pages (0-based indexes); the document is unchanged.
  std::optional<std::string> extractPagesAtIndexes(const std::vector<int32_t>& indexes, VXMPdfModelError* error);

  // Why a family cannot be used for a text box (no "pdf: " prefix); none
  // when it can (a built-in face, or an installed font that can be
  // embedded). Installs the system font lookup first; reads no document.
  std::optional<std::string> textBoxFontRefusalForFamily(const std::string& family) override;

  // ---- Word export (pdf/docx/) ----
  // Exports pages location .. location + length - 1 (1-based; length 0: to
  // the last page) as a .docx at `url`, on a utility-quality queue, one page
  // at a time under the document lock. Returns at once; progress (pages done,
  // pages in range) and the completion ({"ok", "pages", "paragraphs", "words",
  // "headings", "glyphsWithoutText", "imagesSkipped", "pagesWithoutText",
  // "bytes", and "error" when not ok}) are posted to the main queue. Without
  // a document or a page, or with an empty path, the completion runs at once
  // with {"ok": false, "error"}. Nothing happens without a completion.
  void exportDocxToURL(const std::string& url, int64_t location, int64_t length, bool detectHeadings,
                       std::function<void(int64_t done, int64_t total)> progress,
                       std::function<void(const nlohmann::json& result)> completion);

  // Recognises the text of pages first .. last (1-based; last < 1: the last
  // page) that have none yet and gives each an invisible text layer, on a
  // utility-quality queue: a page is checked and recorded under the document
  // lock, read without it, and its layer written under it again. Progress
  // (pages done, pages in range, lines so far) and the completion ({"pages",
  // "lines", "words", "skipped", "pagesWithText", "firstTextWords", "ok",
  // optional "firstSkip" and "error"}) are posted to the main queue; the
  // pages' steps become one "Recognize Text" step while they are still the
  // newest steps. Without a document or a page in range the completion runs
  // at once. Nothing happens without a completion.
  void recognizeTextOnPagesFrom(int64_t first, int64_t last,
                                std::function<void(int64_t done, int64_t total, int64_t lines)> progress,
                                std::function<void(const nlohmann::json& result)> completion);

  // ---- Security ----
  // {"encrypted", "authored", "R", "V", "method", "requiresOpenPassword",
  // "allowPrint", "allowCopy", "allowAssemble", "allowAnnotate",
  // "allowForms"}; "{}" without a document. Passwords never appear.
  std::string securityInfoJSON();
  // {"encrypt", "userPassword", "ownerPassword", "allow...",
  // "currentOwnerPassword": optional}: one step "Encrypt Document", "Change
  // Permissions" or "Remove Encryption", written by the next (full) save.
  // The security of a file encrypted when opened changes only for its owner
  // (pdfm::set_security): opened with the owner password, or the request
  // naming it ("currentOwnerPassword", or an "ownerPassword" that is the
  // file's own). A refusal logs "PDF CO-763: security set refused —
  // <reason>" and keeps the reason for lastSecurityError.
  bool applySecurityJSON(const std::string& request);
  // The reason of the last refused security change while the last change
  // was refused, as a sentence (as lastStructTreeError words it); none when
  // the last one went through, none was tried, or it was refused before it
  // reached the document (no document, a request that is not an object).
  std::optional<std::string> lastSecurityError() const { return _lastSecurityError; }

  // ---- Undo and redo of the PDF history (the document's only history) ----
  // A content step reconciles and invalidates its pages, an outline-only or
  // structure-only step moves its revision, any other step rebuilds the
  // projected scene. False when nothing moved.
  bool undo() override { return vxm_stepHistory(1); }
  bool redo() override { return vxm_stepHistory(0); }
  // Direction 1 undoes, 0 redoes.
  bool vxm_stepHistory(int direction);
  // Classifications of the step the direction would move (document lock held).
  bool vxm_nextStepIsContentOnly(int direction);
  bool vxm_nextStepIsOutlineOnly(int direction);
  bool vxm_nextStepIsStructTreeOnly(int direction);
  std::vector<int32_t> vxm_annotPagesOfNextStep(int direction);

  // ---- After a content step ----
  // The installed scene brought up to date through the write-back.
  void vxm_reconcileCurrentContentPages();
  // Invalidates the pages of the last applied step.
  void vxm_invalidateAfterContentStep();
  // Drops what depends on those pages (empty: every page) and rebuilds the
  // lazy projection, adopting the pages that did not change.
  // `fontsKept`: the step only replaced page content, so the document's
  // font cache (decoders, programs, records) stays.
  void vxm_invalidateAfterContentStepOnPages(const std::vector<int32_t>& pages, bool fontsKept = false);

  // ---- History read snapshot ----
  // Page ids of the step's content and resource changes (ascending, once);
  // empty when it holds any other change or the index is outside the history.
  std::vector<int32_t> vxm_contentPagesOfStep(int64_t index);
  // Builds and swaps in the snapshot (document lock held).
  void vxm_publishHistoryReadLocked();
  void vxm_refreshHistoryReadSnapshot();
  // The last published snapshot (never waits).
  VXMPdfHistorySnapshot historyReadSnapshot() const;
  // The snapshot to answer from: off the main thread published afresh under
  // the document lock; on the main thread too when the lock is free at the
  // first try, otherwise the last published one (documentBusy then says so).
  VXMPdfHistorySnapshot vxm_historyReadSnapshot();
  bool canUndo() override { return vxm_historyReadSnapshot().canUndo; }
  bool canRedo() override { return vxm_historyReadSnapshot().canRedo; }
  bool isDirty() { return vxm_historyReadSnapshot().isDirty; }
  std::string undoLabel() override { return vxm_historyReadSnapshot().undoLabel; }
  std::string redoLabel() override { return vxm_historyReadSnapshot().redoLabel; }
  // No document, no history or nothing applied (the lock taken).
  bool atOriginalState();
  // Whether the latest main-thread read found the document lock taken.
  bool documentBusy() const { return _mainReadBusy.load(); }
  // Joins the newest `count` applied steps into one step with the label;
  // false (nothing changed) for a count below 1, fewer applied steps, or a
  // redo step beyond the cursor. Neither the snapshot nor the scene changes.
  bool mergeTopSteps(int64_t count, const std::string& label);

  // ---- Saving: the bytes to write (the caller writes them) ----
  // Errors: 4 no document, 5 the core failed (its message), 6 a malformed
  // option; nothing changes on failure. Save: the file as opened, or it
  // plus one appended revision, or a rebuild (mode 1, default options).
  // The file as opened is handed on shared, never copied (SavedBytes).
  std::optional<pdfm::SavedBytes> assembleDataWithError(VXMPdfModelError* error);
  // A full rebuild (mode 2); an untouched document with default options
  // keeps its bytes. The options dictionary may be null (every default).
  std::optional<pdfm::SavedBytes> assembleDataFullWithError(VXMPdfModelError* error);
  std::optional<pdfm::SavedBytes> assembleDataFullWithOptions(const nlohmann::json& options,
                                                              VXMPdfModelError* error);
  std::optional<pdfm::SavedBytes> vxm_assembleWithMode(int32_t mode, const pdfm::SaveOptions& options,
                                                       VXMPdfModelError* error);
  // The report of the last successful assembly ("" before any).
  std::string lastSaveReport() const;
  // The saved mark moves to the current step (after the caller wrote the
  // bytes of the last assembly); the size of those bytes is the file's.
  void markCleanAfterSave();
  int64_t savedFileSize() const { return _savedFileSize.load(std::memory_order_acquire); }
  // A new file of those pages (positions in the page order, in that order,
  // repeats kept), annotations kept or removed; error 10 on failure.
  std::optional<std::string> printReadyPDFForPagesAtIndexes(const std::vector<int32_t>& indexes,
                                                            bool includeAnnotations, VXMPdfModelError* error);

  // The canvas's form of Save: the bytes, or "" with the error's description.
  std::string assembleDataWithError(std::string* error) override;

  // ---- Projection scheduling ----
  void requestPagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) override;
  bool ensurePagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) override;
  bool ensurePagesProjectedInWorldX(double x, double y, double w, double h) {
    return ensurePagesProjectedInWorldX(x, y, w, h, true);
  }
  bool applyPendingPageProjection() override;
  bool pageProjected(int pageId) const override { return _publishedPages.count(pageId) != 0; }
  const std::set<int32_t>& publishedPages() const { return _publishedPages; }
  int addPageProjectionReadyListener(ProjectionReadyListener listener) override;
  void removePageProjectionReadyListener(int token) override;

  std::vector<int32_t> vxm_pageIdsForWorldX(double x, double y, double w, double h, bool includeNeighbors) const;
  bool vxm_materializePages(const std::vector<int32_t>& pageIds);
  bool vxm_cancelPageProjection();
  int64_t vxm_residentBudget() const { return _gridColumns > 0 ? kResidentBudgetGrid : kResidentBudget; }
  // Resident pages of the lazy projection (the document lock taken).
  std::vector<int32_t> residentPages();
  bool projectionJobRunning() const { return _projectionJob != nullptr; }
  bool projectionPending() const { return _pendingProjection != nullptr; }
  bool projectionScheduled() const { return _projectionScheduled; }

  // ---- Layout, chrome and snapshot ----
  int pageCount() const override { return static_cast<int>(_bands.size()); }
  int64_t glyphCountForPageIndex(int pageIndex) const override;
  bool facingPageLayout() const override { return _pageLayout == 1 || _pageLayout == 2; }
  bool coverPageLayout() const override { return _pageLayout == 2; }
  int64_t organizeGridColumns() const override { return _gridColumns; }
  bool applyFacingPageLayout(bool facing, bool coverPage);
  bool applyOrganizeGridColumns(int64_t columns);
  pdfp::LayoutRect organizeGridCellSize();
  int64_t organizeColumnsForViewportWidth(double width) const;
  int organizeGapAtWorldX(double x, double y) const override;
  int pageIndexAtWorldX(double x, double y) const override;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeList() override;
  std::optional<std::string> pageSelfAtIndex(int64_t index) override;
  int64_t pageIndexForSpread(int64_t spread, int64_t currentPage);
  std::string layoutSnapshotJSONWithCurrentPage(int64_t currentPage) override;
  std::shared_ptr<const VXMPdfLayoutRows> layoutSnapshotRowsWithCurrentPage(int64_t& currentPage,
                                                                            bool& facingPages) override;
  const std::vector<pdfp::PageBand>& bands() const { return _bands; }
  int32_t vxm_effectiveLayout() const { return _gridColumns > 0 ? pdfp::kLayoutGrid : _pageLayout; }
  int64_t vxm_effectiveGridColumns() const { return _gridColumns > 0 ? _gridColumns : 6; }

  // ---- Proxy rebuild ----
  void vxm_rebuildProxyInvalidating(const std::vector<int32_t>& pages, bool layoutOnly = false);
  // For a model that no view shows (the MCP server's own): no page is kept
  // projected, so an edit does not project its page again, however much the
  // page holds (the scene keeps the page placements only). Turning it on
  // drops the projected pages at once; a view that asks for pages later
  // still gets them.
  void setShowsNoPage(bool on);
  bool showsNoPage() const { return _showsNoPage; }

  // ---- Page geometry (document lock held) ----
  // The page under a world point (first band in layout order, edges
  // included) and the point in its user space; false off every band or when
  // the page's display matrix cannot be inverted. A band showing no page
  // (id -1) maps through the identity.
  bool vxm_worldToPageLocked(double x, double y, int32_t* pageId, double* px, double* py) const;
  // A user-space rectangle (two corners) of a page as a world rectangle and
  // as a display ("page-local") rectangle, with the index of the first band
  // showing the page; false (nothing written) when no band shows it. Outputs
  // may be null.
  bool vxm_pageRectToWorldLocked(int32_t pageId, const std::array<double, 4>& rect, pdfp::LayoutRect* world,
                                 pdfp::LayoutRect* local, int64_t* bandIndex) const;

  // ---- Pointer and hover (pdf_model_pointer.cpp) ----
  // The page snapshot of the band (built once per content revision, layout
  // and grid); null for a band out of range, or when `wait` is false and the
  // document lock was taken (documentBusy then says so).
  std::shared_ptr<const VXMPdfPointerPage> vxm_pointerPageAtIndex(int64_t index, bool wait);
  // What lies under the world point (edges included; text markups only when
  // asked); empty off the pages or for a point that is not finite; none when
  // the page snapshot could not be had without waiting.
  std::optional<VXMPdfPointerSnapshot> vxm_pointerSnapshotAtWorldX(double x, double y, bool wait,
                                                                   bool includeTextMarkups);
  // The main thread's hover: never waits, text markups left out.
  std::optional<VXMPdfPointerSnapshot> hoverSnapshotAtWorldX(double x, double y) override;
  // The link a click at the point follows (waits for the document).
  std::optional<VXMPdfPointerLink> linkAtWorldX(double x, double y) override;

  // ---- Annotation steps, notes, sounds and stamps (pdf_model_annots.cpp) ----
  // Page indexes here are positions in the document's page order; points
  // are page-local (points, y down from the displayed page's top-left) and
  // become the annotation's top-left corner, pulled inside the page.
  // Refusals of the annotation engine are logged ("PDF CO-...") and answer
  // 0 or false; the document is then unchanged.
  //
  // An annotation step: the pages projected again, the snapshot, the label.
  void vxm_finishNoteStep(const std::string& label, const std::vector<int32_t>& pageIds);
  void vxm_finishNoteStep(const std::string& label, int32_t pageId) {
    vxm_finishNoteStep(label, std::vector<int32_t>{pageId});
  }
  // The colour of new notes ("VXMPdfNoteColor", "#RRGGBB"), set by the controller.
  std::optional<std::string> noteColorSetting;
  // New notes, sounds and stamps carry the login's full name as author.
  // A 20 x 20 note; its object number, 0 when nothing was added.
  int64_t addNoteAtPageIndex(int64_t pageIndex, double x, double y, const std::optional<std::string>& contents);
  bool setNoteContentsForPageIndex(int64_t pageIndex, int64_t noteObjNum, const std::optional<std::string>& contents,
                                   bool open);
  bool setNoteColorForPageIndex(int64_t pageIndex, int64_t noteObjNum, double red, double green,
                                double blue) override;
  bool deleteNoteForPageIndex(int64_t pageIndex, int64_t noteObjNum);
  // [{"objNum", "author", "contents", "date", "open", "minted", "rect": {x, y, w, h}}]
  // with page-local rectangles; "[]" for a page that is not there.
  std::string notesJSONForPageIndex(int64_t pageIndex);
  // The last note in the page's list under the world point.
  std::optional<VXMPdfNoteHit> noteAtWorldX(double x, double y) override;
  // A 20 x 20 sound of PCM samples ("/Signed" or "/Raw"); 0 without samples.
  int64_t addSoundAtPageIndex(int64_t pageIndex, double x, double y, const std::string& samples, double rate,
                              int64_t channels, int64_t bits, bool signedPCM);
  // A 150 x 38 stamp (name: a standard stamp's name or empty); 0 without text.
  int64_t addStampAtPageIndex(int64_t pageIndex, double x, double y, const std::optional<std::string>& name,
                              const std::optional<std::string>& text, double red, double green, double blue);
  // The note with that number on the page (the document lock held).
  bool vxm_findNote(int64_t objNum, int32_t pageId, pdfm::NoteRow* into);

  // ---- Annotation list, picking, moving and resizing (pdf_model_annot_list.cpp) ----
  // Every annotation by page position: [{"pageIndex", "objNum", "cls",
  // "subtype", "author", "contents", "date", "minted", "rect": {x, y, w, h}
  // (page-local), "color": [r, g, b] when it has one}]; "[]" without a document.
  std::string annotationsJSON();
  // One "Delete Annotation" step (page position); a refusal logs CO-759.
  bool deleteAnnotationForPageIndex(int64_t pageIndex, int64_t objNum) override;
  // The annotation under a world point (waits for the document); text
  // markups only for the eraser.
  std::optional<VXMPdfPointerAnnotation> annotationAtWorldX(double x, double y) override {
    return vxm_annotationAtWorldX(x, y, false);
  }
  std::optional<VXMPdfPointerAnnotation> erasableAnnotationAtWorldX(double x, double y) {
    return vxm_annotationAtWorldX(x, y, true);
  }
  std::optional<VXMPdfPointerAnnotation> vxm_annotationAtWorldX(double x, double y, bool includeTextMarkups);
  // Moves by a world offset (page position); a refusal logs CO-1223.
  bool moveAnnotationOnPageIndex(int64_t pageIndex, int64_t objNum, double worldDX, double worldDY) override;
  // Gives the annotation the world rectangle (band index); a refusal logs CO-1251.
  bool resizeAnnotationOnPageIndex(int64_t bandIndex, int64_t objNum, const pdfp::LayoutRect& worldRect) override;
  // "#RRGGBB" of components clamped to 0..1.
  static std::string hex_rgb(double red, double green, double blue);
  // The text box under a world point, with its style; none over anything else.
  std::optional<VXMPdfTextBoxInfo> textBoxAtWorldX(double x, double y) override;
  // The style of the text box with that number on the page; none when it is not one.
  std::optional<VXMPdfTextBoxStyle> vxm_freeTextStyleForObj(int64_t objNum, int64_t pageIndex);
  // The annotation the annotation tool holds (a number below 1: none).
  int64_t pdfSelectedAnnotPage = 0;
  int64_t pdfSelectedAnnotObj = 0;
  void setPdfSelectedAnnotPage(int64_t page) override { pdfSelectedAnnotPage = page; }
  void setPdfSelectedAnnotObj(int64_t objNum) override { pdfSelectedAnnotObj = objNum; }
  bool pdfSelectedAnnotIsTextBox() override;
  // The selected text box with its text and style (its rectangle is zero).
  std::optional<VXMPdfTextBoxInfo> selectedTextBoxInfo();
  // The same as the engine's text commands read it.
  std::optional<VXMPdfSelectedTextBox> selectedTextBoxForEngine() override;
  // The link with that number on the page (the document lock held).
  bool vxm_findLink(int64_t objNum, int32_t pageId, pdfl::LinkRow* into);

  // ---- Eraser (pdf_model_markups.cpp) ----
  // The annotation whose drawn shape passes within `tolerance` (world
  // units, negative as 0) of the world point, beyond half its stroke; the
  // last in the page's list wins. Text markups included.
  std::optional<VXMPdfErasableHit> erasableAnnotationAtWorldX(double x, double y, double tolerance) override;
  // The world polylines (x0, y0, x1, y1, ...) of an annotation's shape on
  // the band: ink strokes, a line, a text markup's quads; empty for shapes
  // drawn without polylines (squares, circles, notes, ...).
  std::vector<std::vector<double>> erasableAnnotationOutlineForPageIndex(int64_t bandIndex, int64_t objNum) override;

  // ---- Drawing markups, restyling and recolouring (pdf_model_markups.cpp) ----
  // Authoring takes band indexes and world points; the object number of the
  // new markup or 0 (a refusal logs CO-704). A square or circle covers the
  // two corners' rectangle; a line keeps its direction.
  int64_t addSquareOnPage(int64_t bandIndex, double x0, double y0, double x1, double y1, double red, double green,
                          double blue, double width) override;
  int64_t addCircleOnPage(int64_t bandIndex, double x0, double y0, double x1, double y1, double red, double green,
                          double blue, double width) override;
  int64_t addLineOnPage(int64_t bandIndex, double x0, double y0, double x1, double y1, double red, double green,
                        double blue, double width) override;
  // One freehand stroke of at least two world points.
  int64_t addInkOnPage(int64_t bandIndex, const std::vector<std::array<double, 2>>& worldPoints, double red,
                       double green, double blue, double width) override;
  int64_t vxm_addTwoCornerMarkupOnPage(
      int64_t bandIndex, double x0, double y0, double x1, double y1,
      const std::function<pdfm::AnnotEditResult(int32_t pageId, double ux0, double uy0, double ux1, double uy1)>& fn);
  // The drawing markups of a page (page position): [{"pageIndex", "objNum",
  // "cls": "markup", "kind", "subtype", "minted", "rect" (page-local),
  // "color", "width", "opacity", "dash", "interior" when filled}].
  std::string markupsJSONForPageIndex(int64_t pageIndex);
  // Restyles one drawing markup (page position): each part only when given;
  // an empty interior removes the fill. The refusal (when asked for) names
  // what was wrong; the document is then unchanged.
  bool restyleMarkupOnPageIndex(int64_t pageIndex, int64_t objNum, const std::optional<std::vector<double>>& color,
                                const std::optional<std::vector<double>>& interior, std::optional<double> width,
                                std::optional<double> opacity, const std::optional<std::vector<double>>& dash,
                                std::string* refusal);
  bool restyleTextMarkupOnPageIndex(int64_t pageIndex, int64_t objNum, double red, double green, double blue,
                                    std::string* refusal);
  // A swatch on the selected annotation (page position): a note's colour, a
  // drawing markup's stroke (or a square's or circle's fill when `fill`), a
  // text markup's colour; other classes refuse with a reason.
  bool recolorSelectedAnnotationOnPageIndex(int64_t pageIndex, int64_t objNum, double red, double green,
                                            double blue, bool fill, std::string* refusal);

  // ---- Text markups (pdf_model_markups.cpp) ----
  // Kinds: 0 highlight, 1 strike-out, 2 underline (others as 0). Page
  // indexes are band indexes. Marking text a markup of the kind already
  // covers removes it instead (one step "Remove Highlight", ...).
  // The ...Locked methods are called with the document lock held.
  std::vector<double> vxm_markupQuadsLocked(int64_t bandIndex, VXMGlyphRange glyphRange);
  std::vector<int32_t> vxm_textMarkupsCoveringLocked(int64_t kind, int32_t pageId, const std::vector<double>& quads);
  uint64_t vxm_deleteTextMarkupsLocked(const std::vector<int32_t>& objNums, int32_t pageId);
  pdfm::AnnotEditResult vxm_authorTextMarkupLocked(int64_t kind, int64_t bandIndex, VXMGlyphRange glyphRange,
                                                   double red, double green, double blue, int32_t* touched);
  // The new markup's number, minus the number removed, or 0.
  int64_t addTextMarkupOfKind(int64_t kind, int64_t bandIndex, VXMGlyphRange glyphRange, double red, double green,
                              double blue);
  // Over the text selection: the number of markups added, minus the number
  // removed, or 0 with the reason (when asked for).
  int64_t addTextMarkupOverSelectionOfKind(int64_t kind, double red, double green, double blue,
                                           std::string* refusalReason = nullptr) override;

  // ---- Redaction (pdf_model_redact.cpp) ----
  // Page indexes are band indexes; rectangles are world rectangles; colours
  // DeviceRGB in 0..1. Failures answer none with the redaction error (code
  // 12) and leave the document and its history as they were (a selection
  // over several pages redacts all of them or none). Engine refusals are
  // logged ("PDF CO-961: ...", marks "PDF CO-1203: ...").
  bool canRedactPageIndex(int64_t pageIndex) const;
  // A redaction was applied since the document was opened.
  bool hasRedaction() const;
  std::optional<VXMPdfRedactionReport> redactRect(const pdfp::LayoutRect& worldRect, int64_t pageIndex, double red,
                                                  double green, double blue, VXMPdfModelError* error);
  // One "Redact" step over every page of the text selection.
  std::optional<VXMPdfRedactionReport> redactTextSelectionWithRed(double red, double green, double blue,
                                                                  VXMPdfModelError* error);
  // The world rectangle as a box in the band's page user space (the
  // document lock held); false when a corner does not map.
  bool vxm_redactBoxLocked(const pdfp::LayoutRect& worldRect, int64_t pageIndex, pdfm::RedactBox* box) const;
  // The redaction error (domain "VXMPdfModelErrorDomain", code 12).
  static VXMPdfModelError vxm_redactError(const std::string& reason);
  // Marks: one "Mark for Redaction" step each call; apply and remove take a
  // band index or, negative, every page.
  std::optional<VXMPdfRedactionMarks> markRedactionRect(const pdfp::LayoutRect& worldRect, int64_t pageIndex,
                                                        VXMPdfModelError* error);
  std::optional<VXMPdfRedactionMarks> markRedactionTextSelectionWithError(VXMPdfModelError* error);
  // Marks on the pages that have a band.
  int64_t redactionMarkCount() const;
  // One "Apply Redactions" step.
  std::optional<VXMPdfRedactionReport> applyRedactionsOnPageIndex(int64_t pageIndex, VXMPdfModelError* error);
  // The number of marks removed (one step "Remove Redaction Marks").
  int64_t removeRedactionMarksOnPageIndex(int64_t pageIndex);

  // ---- Batch stamping (pdf_model_stamp.cpp) ----
  // Ranges are 1-based page numbers: a from below 2 starts at the first
  // page, a to of 0 or less ends at the last; parity 1 odd, 2 even pages,
  // anything else every page. Anchors outside 0..6 are 5 (bottom right),
  // fonts outside 0..7 are 0 (Helvetica), media outside 0..1 are 2 (a
  // removable annotation). Each batch is one step with its label or a
  // refusal ("ok" false, the engine's text) that changes nothing.
  // The 0-based page indexes the range selects.
  std::vector<int32_t> batchPageRangeFrom(int64_t from, int64_t to, int64_t parity);
  // The rectangle (lower-left corner and size, the page's user space) the
  // text would take; none for no page or a text the engine refuses.
  std::optional<pdfp::LayoutRect> batchElementRectForPageIndex(int64_t pageIndex, const std::string& text,
                                                               int64_t font, double size, double rotation,
                                                               int64_t anchor, double marginH, double marginV);
  VXMPdfBatchResult applyBatesFrom(int64_t from, int64_t to, int64_t parity, const std::string& prefix,
                                   const std::string& suffix, int64_t start, int64_t digits, int64_t anchor,
                                   double marginH, double marginV, int64_t font, double size, double red,
                                   double green, double blue);
  VXMPdfBatchResult applyHeaderFooterFrom(int64_t from, int64_t to, int64_t parity, const std::string& topLeft,
                                          const std::string& topCenter, const std::string& topRight,
                                          const std::string& bottomLeft, const std::string& bottomCenter,
                                          const std::string& bottomRight, const std::string& dateText,
                                          double marginH, double marginV, int64_t font, double size, double red,
                                          double green, double blue);
  VXMPdfBatchResult applyWatermarkFrom(int64_t from, int64_t to, int64_t parity, const std::string& text,
                                       int64_t medium, double rotation, double opacity, int64_t anchor,
                                       double marginH, double marginV, int64_t font, double size, double red,
                                       double green, double blue);
  VXMPdfBatchResult removeWatermarksFrom(int64_t from, int64_t to, int64_t parity);
  // Removable watermarks in the whole document (counted once per content revision).
  int64_t removableWatermarkCount();
  // Page ids of the range's pages (the document lock held).
  std::vector<int32_t> vxm_batchTouched(const pdfm::BatchRange& range);
  VXMPdfBatchResult vxm_finishBatch(const pdfm::BatchResult& result, const std::vector<int32_t>& invalidating);

  // ---- Placing pictures and PDF pages (pdf_model_place.cpp) ----
  // Page positions in the page order; rectangles page-local (y down from
  // the displayed page's top-left). One step ("Place Image", "Place
  // Graphic") when the write-back accepted the placement; false (page
  // unchanged) otherwise. Bytes starting FF D8 are a JPEG, others a PNG.
  bool placeImageData(const std::string& data, int64_t pageIndex, const pdfp::LayoutRect& rect);
  // The first page of the PDF in `data`, as vector content.
  bool placeVectorPDFData(const std::string& data, int64_t pageIndex, const pdfp::LayoutRect& rect);
  bool vxm_placeNodeWithMime(const std::string& mime, const std::string& bytes, int64_t pageIndex,
                             const pdfp::LayoutRect& rect, const std::string& label);

  // ---- Text boxes and links (pdf_model_links.cpp) ----
  // Page indexes are positions in the page order; rectangles are page-local
  // (y down from the displayed page's top-left), clipped to the page.
  // A text box's number, or 0 (empty text, no page, or a refusal: logged
  // as CO-1561, the reason in `refusal`).
  int64_t addTextBoxAtPageIndex(int64_t pageIndex, const pdfp::LayoutRect& pageLocalRect, const std::string& text,
                                double sizePt, double red, double green, double blue, bool strokeSet,
                                double strokeRed, double strokeGreen, double strokeBlue,
                                const std::optional<std::string>& fontFamily, int64_t align, std::string* refusal);
  // New text and style for a text box; it keeps its rectangle.
  bool setTextBoxAtPageIndex(int64_t pageIndex, int64_t objNum, const std::string& text, double sizePt, double red,
                             double green, double blue, bool strokeSet, double strokeRed, double strokeGreen,
                             double strokeBlue, const std::optional<std::string>& fontFamily, int64_t align,
                             std::string* refusal) override;
  // Links from a JSON link description (vxm_pdflinks::parse_link_spec; null:
  // nothing done); refusals log CO-706. An empty rectangle on an edit keeps
  // the link where it is.
  int64_t addLinkAtPageIndex(int64_t pageIndex, const pdfp::LayoutRect& pageLocalRect, const nlohmann::json* spec);
  bool setLinkForPageIndex(int64_t pageIndex, int64_t linkObjNum, const pdfp::LayoutRect& pageLocalRect,
                           const nlohmann::json* spec);
  bool deleteLinkForPageIndex(int64_t pageIndex, int64_t linkObjNum);
  // The page's links (vxm_pdflinks::link_entry); "[]" for no page.
  std::string linksJSONForPageIndex(int64_t pageIndex);

  // ---- Form fields (pdf_model_forms.cpp) ----
  // The form as read for the current content revision (the document lock
  // held by the caller); null without a document.
  std::shared_ptr<const pdfform::Form> vxm_formsLocked();
  // The world rectangles of every visible widget, for the current content
  // revision and layout (takes the locks itself; never both at once).
  std::shared_ptr<const std::vector<VXMPdfWidgetRect>> vxm_widgetRectsSnapshot();
  // The world rectangle of the widget under the point (the last one listed
  // wins), or the zero rectangle; from the snapshot, so the hover frame
  // touches the document once per revision and layout.
  pdfp::LayoutRect formFieldRectInWorldAtWorldX(double x, double y);
  VXMPdfFormField vxm_formFieldDict(const pdfform::Field& field, const pdfp::LayoutRect& rectWorld,
                                    int64_t widgetIndex);
  // The field of the widget under the point (the last candidate wins).
  std::optional<VXMPdfFormField> formFieldAtWorldX(double x, double y);
  // The field of that exact full name, with its first usable widget's rectangle.
  std::optional<VXMPdfFormField> formFieldNamed(const std::string& name);
  // The form as compact JSON; none without a document.
  std::optional<std::string> formFieldsJSON();
  // The page ids of the field's widgets that are on a page (lock held).
  std::vector<int32_t> vxm_formFieldPagesLocked(const std::string& name);
  // The page's fields (all but the read-only ones) in tab order.
  std::vector<std::string> formTabOrderForPageIndex(int64_t pageIndex);

  // ---- Form filling (pdf_model_forms.cpp): one step each; a refusal sets
  //      the error (domain "VXMPdf", code 958, the engine's reason) ----
  bool setFormTextValue(const std::optional<std::string>& value, const std::string& name, VXMPdfModelError* error);
  bool toggleFormCheckboxForField(const std::string& name, VXMPdfModelError* error);
  // Already on: true without a step.
  bool chooseFormRadioForField(const std::string& name, int64_t widgetIndex, VXMPdfModelError* error);
  // The option under the world point (between options: true, nothing done);
  // `extend` adds or removes it on a list that allows several.
  bool selectFormListOptionForField(const std::string& name, double x, double y, bool extend,
                                    VXMPdfModelError* error);
  // Runs the button's reset-form action.
  bool pushFormButtonForField(const std::string& name, VXMPdfModelError* error);
  // The combo box's value (already so: true without a step).
  bool chooseFormComboValueForField(const std::string& name, const std::string& value,
                                    VXMPdfModelError* error) override;
  // The list box's selection, exactly (already so: true without a step).
  bool selectFormListOptionsForField(const std::string& name, const std::vector<int64_t>& options,
                                     VXMPdfModelError* error) override;
  bool vxm_finishFormFill(const pdfform::FillResult& result, const std::vector<int32_t>& pages,
                          VXMPdfModelError* error);
  // The frame of a fill: the field's pages collected and the fill run under
  // the document lock, then the finish (a result already as asked is done
  // without a step when `unchangedIsDone`).
  bool vxm_fillForm(const std::string& name, VXMPdfModelError* error, bool unchangedIsDone,
                    const std::function<pdfform::FillResult(pdfm::Doc&)>& fill);

  // ---- Signature spots (pdf_model_sig_spots.cpp) ----
  // The page's spots, detected once per content revision (lock held).
  const vxm_pdfsig::PageSpots& vxm_sigSpotsLocked(int32_t pageId);
  VXMPdfSignatureSpot vxm_sigSpotDict(const vxm_pdfsig::Spot& spot, const pdfp::LayoutRect& world,
                                      const pdfp::LayoutRect& pageLocal, int64_t pageIndex);
  // The spots of every band the rectangle meets (touching counts), in layout
  // order; the spots themselves are not filtered against the rectangle.
  std::vector<VXMPdfSignatureSpot> signatureSpotsInWorldRect(const pdfp::LayoutRect& rect);
  // The first spot of the band under the point that contains it (left and
  // top edges in, right and bottom out).
  std::optional<VXMPdfSignatureSpot> signatureSpotAtWorldX(double x, double y);

  // ---- Text layer (pdf_model_text.cpp) ----
  // Page indexes below are band indexes of the layout; tables are kept per
  // page id (the band's page). Queries take the document lock themselves;
  // the ...Locked methods are called with it held.
  static constexpr size_t kGlyphTablesKept = 32;

  // The band's page's table, built on demand (least recently used beyond 32
  // dropped); null for no document or a band out of range. Valid while the
  // lock is held and no other table is built.
  const vxm_pdftext::GlyphTable* vxm_glyphTableLocked(int64_t pageIndex) const;
  void vxm_glyphTableTouch(int32_t pageId) const;
  void vxm_glyphTablesTrimLocked(int32_t keep) const;
  // Tables cached now (the lock taken).
  size_t glyphTableCount() const;
  bool vxm_worldToUserLocked(int64_t pageIndex, double worldX, double worldY, double* ux, double* uy) const;
  pdfp::LayoutRect bandRectInWorldForPageIndex(int64_t pageIndex) const override;

  // Hit tests: false leaves the outputs untouched.
  bool textGlyphAtWorldX(double x, double y, int64_t* pageIndex, int64_t* glyphIndex, bool nearest) const override;
  bool textGlyphNearWorldX(double x, double y, int64_t* pageIndex, int64_t* glyphIndex) const override;
  bool textCaretAtWorldX(double x, double y, int64_t* pageIndex, int64_t* caretIndex) const override;
  bool textCaretNearWorldX(double x, double y, int64_t* pageIndex, int64_t* glyphIndex, int64_t* caretIndex) const override;
  bool hasTextNearWorldX(double x, double y, double marginX, double marginY) const override;

  VXMGlyphRange wordRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const override;
  VXMGlyphRange lineRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const override;
  VXMGlyphRange paragraphRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const override;
  VXMGlyphRange blockRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const override;
  VXMGlyphRange textFrameGlyphRangeForPageIndex(int64_t pageIndex, int64_t glyphIndex) const;
  int64_t wordCaretOnPageIndex(int64_t pageIndex, int64_t from, int64_t direction) const override;
  VXMGlyphRange vxm_wordRangeAtCaret() const;

  std::vector<pdfp::LayoutRect> highlightRectsForPageIndex(int64_t pageIndex, VXMGlyphRange glyphRange) const override;
  pdfp::LayoutRect textFrameRectInWorldForPageIndex(int64_t pageIndex, int64_t glyphIndex) const override;
  pdfp::LayoutRect textCaretRectInWorld() const override;

  // Caret and selection (plain accessors, no lock).
  void setTextCaretPageIndex(int64_t pageIndex, int64_t caretIndex) override;
  int64_t textCaretPageIndex() const override { return _textCaretPage; }
  int textCaretIndex() const override { return static_cast<int>(_textCaretIndex); }
  void setTextSelectionFromPage(int64_t page, int64_t glyph, int64_t toPage, int64_t toGlyph) override;
  void setTextSelectionPageIndex(int64_t pageIndex, VXMGlyphRange glyphRange) override;
  bool hasTextSelection() const override { return _selAPage >= 0; }
  int64_t textSelectionFirstPage() const override { return _selAPage; }
  int64_t textSelectionLastPage() const override { return _selAPage < 0 ? -1 : _selBPage; }
  int64_t textSelectionPageIndex() const override { return _selAPage < 0 ? 0 : _selAPage; }
  VXMGlyphRange textSelectionGlyphRange() const override { return textSelectionGlyphRangeForPageIndex(_selAPage); }
  VXMGlyphRange textSelectionGlyphRangeForPageIndex(int64_t pageIndex) const override;

  // Text as strings (the undecoded counts, when asked for, are set).
  std::optional<std::string> vxm_textForPages(const std::vector<int32_t>* pageIds, const std::set<std::string>* oids,
                                              int64_t* undecodedGlyphs);
  std::optional<std::string> textForPageIndex(int64_t pageIndex, int64_t* undecodedGlyphs);
  std::optional<std::string> textForPageIndexGlyphRange(int64_t pageIndex, VXMGlyphRange glyphRange,
                                                        int64_t* undecodedGlyphs);
  std::vector<std::string> perGlyphTextForPageIndex(int64_t pageIndex);
  // Each glyph's text alone, as a range of that one glyph answers it: no
  // separator is put before it ("" for a glyph without text). With
  // separators, also what the page's text puts before each glyph (' ' at a
  // word gap the page shows by position, '\n' at a line end, 0 for nothing).
  std::vector<std::string> glyphTextsForPageIndex(int64_t pageIndex, std::vector<char>* separators = nullptr);
  std::optional<std::string> textForObjectIds(const std::vector<std::string>& objectIds, int64_t* undecodedGlyphs);
  std::optional<std::string> selectedTextWithUndecodedGlyphs(int64_t* undecodedGlyphs) override;
  std::optional<std::string> textSelectionTextWithUndecodedGlyphs(int64_t* undecodedGlyphs);
  std::optional<std::string> textSelectionTextForPasteboardWithUndecodedGlyphs(int64_t* undecodedGlyphs) override;

  // The selection's (or the caret's) text attributes; the face beside a glyph.
  std::optional<VXMPdfTextAttributes> textSelectionAttributes() override;
  std::optional<VXMPdfEditingFace> editingFaceForPageIndex(int64_t pageIndex, int64_t glyphIndex);

  // After a content step: drops the tables of the pages (all when empty)
  // and clears the selection and the caret (the lock held).
  void vxm_dropTextStateLocked(const std::vector<int32_t>& pageIds);

  // ---- Thumbnails and PNG export (pdf_model_thumbs.cpp) ----
  // Band indexes. The page is recorded under the document lock (with
  // annotations; thumbnailHoldingDocLock() says so meanwhile) and drawn on
  // white after it is released.
  static constexpr int kMaxExportSide = 20000;
  static constexpr int kExportBandRows = 256;
  // A thumbnail whose longer side is `longSide` pixels, within 16..512.
  gfx::ImageRef vxm_pageThumbnailRaster(int64_t pageIndex, int64_t longSide);
  gfx::ImageRef copyPageThumbnailImage(int64_t pageIndex, int64_t longSide) override {
    return vxm_pageThumbnailRaster(pageIndex, longSide);
  }
  std::optional<std::string> pageThumbnailPNG(int64_t pageIndex, int64_t longSide) override;
  // The page at `dpi` as PNG bytes; none past 20,000 pixels a side. Drawn
  // and encoded in bands of rows: the bytes do not depend on the band height.
  // The export writes every row filter at zlib level 6; a caller that only
  // reads the pixels back (a comparison) may ask for cheaper encoding: the
  // same pixels either way. With `tooLarge`, it is set to the images (and
  // mesh shadings) the page holds that are too large to draw and were left
  // out of the picture (pdf/render/interp.h: kMaxImagePixels, the image
  // bytes one render may decode).
  std::optional<std::string> pageExportPNG(int64_t pageIndex, double dpi, uint64_t* tooLarge = nullptr);
  std::optional<std::string> vxm_pageExportPNG(int64_t pageIndex, double dpi, int bandRows, int zlibLevel = 6,
                                               bool filterRows = true, uint64_t* tooLarge = nullptr);
  // The page at `dpi` as pixels, the same pixels pageExportPNG encodes (drawn
  // on white, so opaque; premultiplied ARGB): what the JPEG and TIFF exports
  // encode straight from the renderer. Null where pageExportPNG gives none.
  gfx::ImageRef pageExportRaster(int64_t pageIndex, double dpi, uint64_t* tooLarge = nullptr);
  // The pixel size pageExportPNG and pageExportRaster give the page at `dpi`,
  // without drawing it; false where they give nothing for the size.
  bool pageExportPixelSize(int64_t pageIndex, double dpi, int* width, int* height);
  // The band's page recorded at `scale` (or so that its longer side is
  // `longSide` pixels, when above 0), its pixel size in the outputs; null
  // for no page or a size outside 1..maxSide (the lock held). `tooLarge`
  // as pageExportPNG's.
  gfx::PictureRef vxm_recordPageLocked(int64_t bandIndex, double scale, double longSide, int maxSide, int* width,
                                       int* height, uint64_t* tooLarge = nullptr);

  // ---- Text edits (pdf_model_text_edit.cpp) ----
  // Results: 0 nothing done, 1 applied (one history step), 2 refused with a
  // reason word (and, where the refusal names one, the character the page
  // cannot write). Out strings are cleared first. Called without the lock.
  bool textEditAnchorsBack = false;
  bool textEditCoalescesWithPreviousStep = false;
  // Label of the merged step; empty: the edit's own label.
  std::string textEditCoalescedLabel;
  void setTextEditCoalescesWithPreviousStep(bool merge) override { textEditCoalescesWithPreviousStep = merge; }
  void setTextEditCoalescedLabel(const std::string& label) override { textEditCoalescedLabel = label; }
  void setTextEditAnchorsBack(bool keep) override { textEditAnchorsBack = keep; }
  bool textEditAnchorsBackSet() const override { return textEditAnchorsBack; }
  // Runs between the hold that reads the glyph table and the hold that
  // edits (tests stand in a background writer there).
  std::function<void()> vxm_textEditBetweenHolds;
  // Types `replacementText` over the band's glyph range (or at the caret
  // when the range is empty).
  int64_t commitTextEditOnPageIndex(int64_t pageIndex, VXMGlyphRange glyphRange, const std::string& replacementText,
                                    std::string* refusalReason, std::string* refusalCharacter,
                                    std::string* refusalDetail = nullptr) override;
  // New black text with its baseline origin at the world point.
  int64_t insertTextOnPageIndex(int64_t pageIndex, double worldX, double worldY, const std::string& text,
                                double sizeInPt, std::string* refusalReason, std::string* refusalCharacter) override;
  // The selected text, or the word at the caret, restyled.
  int64_t restyleTextSelectionSetSize(bool setSize, double sizePt, bool setColor, double red, double green,
                                      double blue, std::string* refusalReason) override;
  int64_t restyleTextSelectionSetFace(const std::string& face, std::string* refusalReason) override;
  int64_t vxm_restyleTextSelectionSetSize(bool setSize, double sizePt, const colr::ColorSpec* fill,
                                          const std::string* face, std::string* refusalReason);

  // ---- What the canvas asks that later layers answer ----
  // ---- Separations (pdf_model_separations.cpp) ----
  static constexpr size_t kSeparationPreviewsKept = 16;
  static constexpr size_t kSeparationCoverageBytes = size_t(128) << 20;
  // [{"index","name","spot","rgb":[r,g,b]}] per plate (process, then spot
  // inks) without white space; "[]" without a document.
  std::string separationPlateListJSON();
  // A single plate (0 or more) alone, else the composite of the listed
  // plates, else (neither) the preview off. Empties the preview cache.
  void setSeparationPreviewVisible(const std::optional<std::vector<int32_t>>& visible, int32_t singlePlate);
  bool separationPreviewActive() const override { return _sepActive; }
  // The band's preview at the scale's power-of-two step (cached).
  gfx::ImageRef separationPreviewImageForPageIndex(int pageIndex, double scale) override;
  // RGBA bytes at exactly `scale` (0 < scale <= 8); none past 20,000
  // pixels a side.
  std::optional<std::vector<uint8_t>> separationPreviewRGBAForPageIndex(int64_t pageIndex, double scale, int* width,
                                                                       int* height);
  void vxm_dropSeparationCacheLocked();
  size_t separationPreviewCount() const { return _sepCacheOrder.size(); }

  // ---- Tokens and caches ----
  int pageToken() const { return _token; }
  int objectToken() const { return _objToken; }
  // Entries of the page and object raster caches (the document lock taken).
  size_t pageRasterCount();
  size_t objectRasterCount();

  // JSON string value, escaped as the scene's JSON texts are (a byte that is not
  // valid UTF-8 becomes U+FFFD, so the text always decodes).
  static void append_json_string(const std::string& text, std::string& out);

 private:
  VXMPdfModel();
  bool open(std::string data, const std::string& password, VXMPdfPreparedDocument* prepared,
            VXMPdfModelError* error, const VXMPdfOpenSettings& settings);
  void releaseRegistrations();
  void vxm_attachWriteBack();
  // Redaction, the document lock taken: `call` run with the band's page id
  // and the world rectangle as a user box (the page id answered), or -1 with
  // the error; `page` run for each page of the text selection as one step
  // labelled `label` or none, its boxes the selection's line boxes (the
  // touched page ids, or none with the reason).
  int32_t vxm_redactOnRect(const pdfp::LayoutRect& worldRect, int64_t pageIndex, VXMPdfModelError* error,
                           const std::function<void(int32_t pageId, const pdfm::RedactBox& box)>& call);
  std::vector<int32_t> vxm_redactSelectionPages(
      const std::string& label, const char* outcome,
      const std::function<std::string(int32_t pageId, const std::vector<pdfm::RedactBox>& boxes)>& page,
      std::string* reason);
  // A batch stamping: the touched pages and the engine's call under the
  // lock, then the step's completion.
  VXMPdfBatchResult vxm_runBatch(const pdfm::BatchRange& range,
                                 const std::function<pdfm::BatchResult(pdfm::Doc& doc)>& call);
  // The object tool's edits: checks, the call under the lock with the slot's
  // page id and page rectangle, then completion or the refusal line.
  bool vxm_toolEdit(const char* refusalLine, const std::string& oid, int64_t pageIndex,
                    std::optional<VXMPdfObjectInfo>* out, std::string* refusal,
                    const std::function<pdfw::ObjectToolResult(int32_t row, const pdfp::LayoutRect& page)>& call);
  std::shared_ptr<svgscene::Scene> parseProjectedScene(const std::string& text) const;
  void vxm_installProjectedScene(std::shared_ptr<svgscene::Scene> scene, const std::vector<int32_t>& pages);
  void vxm_captureSceneKeys();
  void vxm_captureSceneKeysExcludingPages(const std::vector<int32_t>& pages);
  void vxm_schedulePageProjection();
  void vxm_startPageProjection();
  void vxm_publishProjection(const std::shared_ptr<VXMPdfPageProjection>& job);
  void vxm_trimParsedPagesLocked();
  void vxm_prewarmGlyphTables(const std::vector<int32_t>& pages);
  void rebuildBandsLocked();
  std::shared_ptr<svgscene::Scene> placeholderScene();
  void dropPageRastersLocked(int32_t pageId);
  void prepareLayoutReadCacheLocked();
  // The layout rows of the snapshot, built once per layout (under the layout read cache's lock).
  void prepareLayoutRowsLocked();
  int64_t clampedLayoutCurrentPage(int64_t currentPage) const;

  // ---- State ----
  std::unique_ptr<pdfm::Doc> _doc;
  std::shared_ptr<svgscene::Scene> _scene;
  std::unique_ptr<pdfp::LazyProjection> _lazy;
  std::unique_ptr<platform::SerialQueue> _projectionParseQueue;
  std::set<int32_t> _publishedPages;
  std::vector<int32_t> _projectionWanted;
  std::shared_ptr<VXMPdfPageProjection> _projectionJob;
  std::shared_ptr<VXMPdfPageProjection> _pendingProjection;
  uint64_t _projectionEpoch = 1;
  uint64_t _projectionFailedEpoch = 0;
  bool _projectionScheduled = false;
  bool _projectionLazyAhead = false;
  bool _showsNoPage = false;
  VXMPageBandIndex _bandIndex;
  std::vector<pdfp::PageBand> _bands;
  int32_t _pageLayout = 0;
  int64_t _gridColumns = 0;
  int _token = 0;
  int _objToken = 0;
  int64_t _contentRevision = 1;
  int64_t _thumbnailDefaultRevision = 1;
  std::unordered_map<int32_t, int64_t> _thumbnailRevisions;
  mutable std::mutex _layoutReadCacheMutex;
  int64_t _layoutReadCacheRevision = -1;
  int32_t _layoutReadCacheMode = -1;
  int64_t _layoutReadCacheGrid = -1;
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> _layoutReadChrome;
  std::vector<int64_t> _layoutReadFirstPages;
  std::shared_ptr<const VXMPdfLayoutRows> _layoutReadRows;
  std::string _layoutReadJSONPrefix;
  std::optional<std::string> _layoutReadJSON;
  int64_t _layoutReadCurrentPage = -1;
  int64_t _materializeEpoch = 0;
  std::unordered_map<std::string, uint64_t> _prevSceneKeys;
  uint64_t _parsedPagesBudget = kParsedPagesBudget;
  uint64_t _trimSeenParsedPages = 0;
  int64_t _trimSeenRevision = 0;
  std::atomic<bool> _mainReadBusy{false};
  std::shared_ptr<const VXMPdfHistorySnapshot> _historyReadSnapshot;
  mutable std::mutex _historyReadMutex;
  std::string _lastSaveReport;
  std::atomic<int64_t> _lastAssembledSize{-1};
  std::atomic<int64_t> _savedFileSize{-1};
  mutable std::mutex _saveReportMutex;
  // The document lock, shared with the raster providers with a released flag.
  std::shared_ptr<VXMPdfDocHold> _hold;
  std::atomic<bool> _thumbHoldingDocLock{false};
  std::shared_ptr<VXMPdfRasterCache> _cache;
  std::shared_ptr<VXMPdfObjCache> _objCache;
  std::map<int, ProjectionReadyListener> _readyListeners;
  int _nextReadyListener = 1;

  // ---- Text layer ----
  // The band under a world point (first containing band), or -1.
  int64_t vxm_bandAtWorldLocked(double x, double y) const;
  // The non-empty table of the band under a world point and the point in
  // its user space; null when there is none.
  const vxm_pdftext::GlyphTable* vxm_tableAtWorldLocked(double x, double y, int64_t* band, double* ux,
                                                        double* uy) const;
  pdfp::LayoutRect vxm_userRectToWorldLocked(int64_t pageIndex, const std::array<double, 4>& box) const;
  mutable std::map<int32_t, vxm_pdftext::GlyphTable> _glyphTables;
  // The highlight boxes last asked of each kept table (by page id), dropped
  // with the table: a drag asks for a range one end of which moved.
  mutable std::map<int32_t, vxm_pdftext::HighlightBoxes> _highlightBoxesKept;
  mutable std::deque<int32_t> _glyphTablesOrder;
  int64_t _selAPage = -1, _selAGlyph = 0, _selBPage = -1, _selBGlyph = 0;
  int64_t _textCaretPage = -1, _textCaretIndex = -1;

  // Pointer page snapshots by page id, for one content revision, layout and grid.
  std::mutex _pointerSnapMutex;
  std::map<int32_t, std::shared_ptr<const VXMPdfPointerPage>> _pointerPageSnapshots;
  int64_t _pointerSnapRevision = -1;
  int32_t _pointerSnapLayout = -1;
  int64_t _pointerSnapGrid = -1;

  // The form as last read and its content revision; the widget rectangles
  // with their revision and layout key (layout x 100000 + grid columns).
  std::shared_ptr<const pdfform::Form> _formsCache;
  int64_t _formsCacheRevision = -1;
  std::mutex _widgetSnapMutex;
  std::shared_ptr<const std::vector<VXMPdfWidgetRect>> _widgetSnap;
  int64_t _widgetSnapRevision = -1;
  int32_t _widgetSnapLayout = -1;
  // Detected signature spots by page id, for one content revision.
  std::map<int32_t, vxm_pdfsig::PageSpots> _sigSpotCache;
  int64_t _sigSpotCacheRevision = -1;

  // Separation preview: settings and images by (page id, scale step).
  bool _sepActive = false;
  int32_t _sepSingle = -1;
  std::vector<int32_t> _sepVisible;
  std::map<std::pair<int32_t, int32_t>, gfx::ImageRef> _sepCache;
  std::deque<std::pair<int32_t, int32_t>> _sepCacheOrder;
  // Every plate's coverage by (page id, scale step), kept across preview
  // settings (a toggled plate only composes again), the oldest dropped past
  // kSeparationCoverageBytes; dropped with the images after a content change.
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const colr::PlateRenders>> _sepCoverage;
  std::deque<std::pair<int32_t, int32_t>> _sepCoverageOrder;
  size_t _sepCoverageBytes = 0;

  int64_t _outlineRevision = 1;
  int64_t _structTreeRevision = 1;
  // The last count of removable watermarks and the content revision it was taken at.
  int64_t _watermarkCount = 0;
  int64_t _watermarkCountRevision = 0;
  std::string _lastStructTreeError;
  bool _hasStructTreeError = false;
  std::optional<std::string> _lastSecurityError;
  // Declared last: it observes `_scene` and goes before it.
  std::unique_ptr<pdfp::ProxyWriteBack> _wb;
};
