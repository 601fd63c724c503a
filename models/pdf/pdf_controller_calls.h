// What the document controller asks of an open PDF document's model: the text
// of page objects, the bytes to save and the saved mark, and the fonts a text
// box may use. The PDF document model implements it. The controller calls it
// on the main thread, except the save's calls, which run on the save thread
// (the model guards its document with its own lock).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "gfx/geometry.h"
#include "models/pdf/pdf_annotation_calls.h"
#include "models/pdf/pdf_engine_calls.h"
#include "models/pdf/pdf_find.h"
#include "models/pdf/pdf_model_error.h"
#include "models/pdf/pdf_page_ops.h"
#include "pdf/save/saved_bytes.h"

class VXMSkiaMasterProviding;

// The text and style of a text box typed on a page: colours as red, green and
// blue from 0 to 1, the border only when `strokeSet`, no family for the
// default face, the paragraph alignment code as the canvas gives it.
struct VXMPdfTypedTextBox {
  std::string text;
  double sizePt = 12;
  double red = 0.1, green = 0.1, blue = 0.1;
  bool strokeSet = false;
  double strokeRed = 0, strokeGreen = 0, strokeBlue = 0;
  std::optional<std::string> fontFamily;
  int64_t align = 0;
};

// The annotation palettes' calls are VXMPdfAnnotationCalls.
class VXMPdfControllerCalls : public VXMPdfAnnotationCalls {
 public:
  virtual ~VXMPdfControllerCalls() = default;

  // The plain text of the objects (object keys), and how many glyphs it could
  // not decode.
  virtual std::string textForObjectIds(const std::vector<std::string>& keys, int64_t* undecodedGlyphs) = 0;

  // Save: the untouched file or an incremental revision (the file as
  // opened shared, not copied); none with the error.
  virtual std::optional<pdfm::SavedBytes> assembleSaveData(std::exception_ptr* error) = 0;
  // Save As and Save To: a full rebuild with the options dictionary (a null
  // value for none); none with the error.
  virtual std::optional<pdfm::SavedBytes> assembleDataFullWithOptions(const nlohmann::json& options,
                                                                      std::exception_ptr* error) = 0;
  // Marks the current state as saved (the bytes the last assembly gave are
  // the file's now).
  virtual void markCleanAfterSave() = 0;
  // The size in bytes of the file the document was last saved to; -1 until
  // a save (the file as opened is the one the reports read then).
  virtual int64_t savedFileSize() const { return -1; }
  virtual bool isDirty() const = 0;
  virtual std::string lastSaveReport() const = 0;

  // Why the family may not be used for text boxes; none when it may.
  virtual std::optional<std::string> textBoxFontRefusalForFamily(const std::string& family) = 0;

  // Editing the selected page objects: each answers whether it changed (or,
  // for the copy, put something on) anything; a change is one labelled undo
  // step ("Delete Elements", "Duplicate", "Paste"). A model that does not
  // edit page objects answers false throughout.
  virtual bool deleteSelection() { return false; }
  virtual bool duplicateSelectionByDx(double /*dx*/, double /*dy*/) { return false; }
  virtual bool nudgeSelectionByDx(double /*dx*/, double /*dy*/) { return false; }
  virtual bool copySelectionToPasteboard() { return false; }
  // Pastes only the pasteboard's page objects of this document.
  virtual bool pasteObjectsFromPasteboardWithDx(double /*dx*/, double /*dy*/) { return false; }
  // Facing spreads on or off (the first page alone as a cover when asked);
  // answers whether the layout changed. A model without spreads answers false.
  virtual bool applyFacingPageLayout(bool /*facing*/, bool /*coverPage*/) { return false; }
  // Whether text is selected on a page; clearing that selection.
  virtual bool hasTextSelection() const { return false; }
  virtual void clearTextSelection() {}
  // The page to show for a spread, given the current page; none for no page.
  virtual std::optional<int64_t> pageIndexForSpread(int64_t /*spread*/, int64_t /*currentPage*/) {
    return std::nullopt;
  }
  // The menus' questions: selected nodes of the projected scene, the text
  // caret (-1 when none), whether the selected annotation is a text box, the
  // pages' frames in world coordinates (each "x", "y", "w", "h") and the
  // organise-pages grid's columns (0 when it is not showing).
  virtual int64_t sceneSelectionCount() const { return 0; }
  virtual int textCaretIndex() const { return -1; }
  virtual bool pdfSelectedAnnotIsTextBox() const { return false; }
  virtual std::vector<std::map<std::string, double>> pageChromeList() const { return {}; }
  virtual int64_t organizeGridColumns() const { return 0; }
  // Menu validation's counts: pages, the current page (-1 when the model
  // keeps none), redaction marks, watermarks that can be removed, whether a
  // page may take a redaction area, and the document's signing spots.
  virtual int64_t pageCount() const { return 0; }
  virtual int64_t currentPageIndex() const { return -1; }
  virtual int64_t redactionMarkCount() const { return 0; }
  virtual int64_t removableWatermarkCount() const { return 0; }
  virtual bool canRedactPageIndex(int64_t /*page*/) const { return false; }
  virtual int64_t signingSpotCount() const { return 0; }
  // The rendering comparison's reveal: the glyph range (location, length) of
  // the page selected, and its highlight rectangles in page coordinates. A
  // model without page text does nothing and answers none.
  // The resync's questions: the model the canvas shows (none: the canvas is
  // left as it is), the pages as the page chrome lays them out, whether a
  // step can be undone, and the write-back's statistics line.
  virtual std::shared_ptr<VXMSkiaMasterProviding> canvasModel() { return nullptr; }
  virtual std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeEntries() { return nullptr; }
  virtual bool canUndo() const { return false; }
  virtual std::string writeBackStats() const { return {}; }
  // The signature fields and what they claim ("{}" for none), and whether
  // nothing was changed since the document was opened.
  virtual std::string documentSignaturesJSON() { return "{}"; }
  // The signatures a planned write breaks (VXMPdfModel's, "[]" for none).
  virtual std::string signaturesBrokenBySaveJSON(int32_t /*mode*/, const nlohmann::json& /*options*/) { return "[]"; }
  virtual std::string signaturesBrokenByNewFileJSON() { return "[]"; }
  virtual std::string signaturesBrokenByRedactionJSON(int64_t /*pageIndex*/) { return "[]"; }
  virtual bool atOriginalState() { return true; }
  // A new text box on the page (its rectangle in the page's own coordinates),
  // or new text and style for an existing one (it keeps its place); false
  // with the reason in `refusal` when the document refuses. A model without
  // text boxes refuses without a reason.
  virtual bool addTextBoxAtPageIndex(int64_t /*page*/, const gfx::Rect& /*pageLocalRect*/,
                                     const VXMPdfTypedTextBox& /*box*/, std::string* /*refusal*/) {
    return false;
  }
  virtual bool setTextBoxAtPageIndex(int64_t /*page*/, int64_t /*objNum*/, const VXMPdfTypedTextBox& /*box*/,
                                     std::string* /*refusal*/) {
    return false;
  }
  // Places a PNG or JPEG picture, or the first page of a PDF, in the
  // rectangle (the page's own coordinates) of a page: one undo step ("Place
  // Image", "Place Graphic"); false, with the document left as it was, when
  // the document refuses. A model that does not place refuses.
  virtual bool placeImageData(const std::string& /*bytes*/, int64_t /*page*/, const gfx::Rect& /*pageLocalRect*/) {
    return false;
  }
  virtual bool placeVectorPDFData(const std::string& /*bytes*/, int64_t /*page*/,
                                  const gfx::Rect& /*pageLocalRect*/) {
    return false;
  }
  // New black text with its baseline start at a world point, one undo step:
  // 1 written, 0 nothing done, 2 refused with the reason (and the character
  // the page cannot write, when one is to blame). A model that does not
  // write text does nothing.
  virtual int64_t insertTextOnPageIndex(int64_t /*page*/, double /*worldX*/, double /*worldY*/,
                                        const std::string& /*text*/, double /*sizeInPt*/, std::string* /*refusal*/,
                                        std::string* /*refusalCharacter*/) {
    return 0;
  }
  // The newest `count` undo steps merged into one with the label; false,
  // the history unchanged, when it holds fewer.
  virtual bool mergeTopSteps(int64_t /*count*/, const std::string& /*label*/) { return false; }
  virtual void setTextSelectionPageIndex(int64_t /*page*/, int64_t /*location*/, int64_t /*length*/) {}
  virtual std::vector<gfx::Rect> highlightRectsForPageIndex(int64_t /*page*/, int64_t /*location*/,
                                                            int64_t /*length*/) const {
    return {};
  }
  // ---- Page commands (each a change is one history step; a model that does
  // not change pages refuses, answering false or nothing) ----
  // Turns the pages (0-based, ascending) by a multiple of 90 degrees.
  virtual bool pageRotateAtIndexes(const std::vector<int32_t>& /*indexes*/, int64_t /*degrees*/) { return false; }
  // Deletes the pages (0-based; repeats and unknown indexes ignored); a
  // refusal (every page named, no valid one) leaves its reason.
  virtual bool pageDeleteAtIndexes(const std::vector<int32_t>& /*indexes*/, std::string* refusal) {
    if (refusal) *refusal = "This document cannot delete pages.";
    return false;
  }
  // A page's crop and size as the crop dialog reads them; none for no page.
  virtual std::optional<VXMPdfCropInfo> cropInfoForPageIndex(int64_t /*index*/) { return std::nullopt; }
  // The 0-based indexes of the 1-based page numbers from … to that pass the
  // parity (1 odd, 2 even, any other value every page).
  virtual std::vector<int32_t> cropPageRangeFrom(int64_t /*from*/, int64_t /*to*/, int64_t /*parity*/) { return {}; }
  // Sets the crop margins (points) of the pages.
  virtual bool pageCropAtIndexes(const std::vector<int32_t>& /*indexes*/, double /*top*/, double /*left*/,
                                 double /*bottom*/, double /*right*/) {
    return false;
  }
  // What a PDF file to import holds; none with the error (code 2: it needs a
  // password, or the one given is wrong; 10: anything else).
  virtual std::optional<VXMPdfImportInspection> inspectImportSource(const std::string& /*data*/,
                                                                    const std::string& /*password*/,
                                                                    VXMPdfModelError* error) {
    if (error) *error = vxm_pdf_model_error(kVXMPdfErrorPages, "This document cannot import pages.");
    return std::nullopt;
  }
  // Inserts the source's pages (1-based numbers) before the 0-based index.
  virtual bool insertPagesFromData(const std::string& /*data*/, const std::string& /*password*/,
                                   const std::vector<int32_t>& /*pages*/, int64_t /*index*/,
                                   VXMPdfInsertReport* /*report*/, VXMPdfModelError* error) {
    if (error) *error = vxm_pdf_model_error(kVXMPdfErrorPages, "This document cannot import pages.");
    return false;
  }
  // A new file of copies of the pages (0-based); the document is unchanged.
  virtual std::optional<std::string> extractPagesAtIndexes(const std::vector<int32_t>& /*indexes*/,
                                                           VXMPdfModelError* error) {
    if (error) *error = vxm_pdf_model_error(kVXMPdfErrorPages, "This document cannot extract pages.");
    return std::nullopt;
  }
  // The organise-pages grid: columns for a width in view points (1 … 4096),
  // switching the layout to that many columns (0: the normal layout; false
  // when unchanged), and the cell (width, height) in world units.
  virtual int64_t organizeColumnsForViewportWidth(double /*width*/) const { return 1; }
  virtual bool applyOrganizeGridColumns(int64_t /*columns*/) { return false; }
  virtual std::pair<double, double> organizeGridCellSize() { return {0, 0}; }
  // Revisions of the content and of the bookmarks, and the pages bookmarks
  // lead to (ascending; safe from any thread).
  virtual int64_t contentRevision() const { return 0; }
  virtual int64_t outlineRevision() const { return 0; }
  virtual std::vector<int64_t> bookmarkDestinationPages() { return {}; }
  // Links of a page as JSON ("[]" for none), a new link (its object number,
  // 0 when refused) and a changed one (an empty rectangle keeps its place);
  // rectangles page-local, y downward.
  virtual std::string linksJSONForPageIndex(int64_t /*page*/) { return "[]"; }
  virtual int64_t addLinkAtPageIndex(int64_t /*page*/, const gfx::Rect& /*pageLocalRect*/,
                                     const nlohmann::json& /*spec*/) {
    return 0;
  }
  virtual bool setLinkForPageIndex(int64_t /*page*/, int64_t /*objNum*/, const gfx::Rect& /*pageLocalRect*/,
                                   const nlohmann::json& /*spec*/) {
    return false;
  }
  // The hits of a text search on one page, or on every page (pdfFindHits).
  // With highlightRectsForPageIndex and pageCount, it may run on any thread:
  // the model locks itself for each call. A model without page text finds
  // nothing.
  virtual std::vector<VXMPdfFindHit> findHits(const std::string& /*query*/, int64_t /*page*/, bool /*allPages*/) {
    return {};
  }

  // ---- Document information and security (the Document Info palette) ----
  // The model's snapshots as it writes them, safe from any thread (the model
  // locks itself); a model without a document answers as below. Applying a
  // security request is one undo step; the reason of the last refusal comes
  // back as a sentence (none without one).
  virtual std::string documentInfoJSON() { return "{}"; }
  virtual std::string substitutedFontsJSON() { return R"({"count":0,"fonts":[]})"; }
  virtual std::string documentInksJSON() { return "[]"; }
  virtual std::string securityInfoJSON() { return "{}"; }
  virtual std::optional<std::string> formFieldsJSON() { return std::nullopt; }
  virtual bool applySecurityJSON(const std::string& /*request*/) { return false; }
  virtual std::optional<std::string> lastSecurityError() const { return std::nullopt; }

  // ---- The navigation palettes: outline, tagged structure, plates ----
  // The snapshots may be made on any thread (the model locks itself); the
  // revisions and edits are asked on the main thread. Each edit is one undo
  // step, or a refusal that changes nothing (pdf_model.h). The defaults
  // answer as a model without a document does. (The content and outline
  // revisions are with the pages' calls above.)
  virtual int64_t structTreeRevision() const { return 0; }
  virtual std::string outlineTreeJSON() { return "{}"; }
  virtual int64_t bookmarkAddWithTitle(const std::string& /*title*/, int64_t /*parentNode*/, int64_t /*afterNode*/,
                                       int64_t /*pageIndex*/, double /*x*/, double /*y*/, double /*zoom*/) {
    return -1;
  }
  virtual bool bookmarkDeleteNodes(const std::vector<int64_t>& /*nodes*/) { return false; }
  virtual bool bookmarkRenameNode(int64_t /*node*/, const std::string& /*title*/) { return false; }
  virtual bool bookmarkMoveNode(int64_t /*node*/, int64_t /*parentNode*/, int64_t /*afterNode*/) { return false; }
  virtual std::string structTreeJSON() { return "{}"; }
  virtual std::optional<std::string> lastStructTreeError() const { return std::nullopt; }
  virtual bool setAltText(const std::string& /*text*/, const std::string& /*structElem*/) { return false; }
  virtual bool setDocumentLanguage(const std::string& /*tag*/) { return false; }
  virtual bool setDisplayDocTitle(bool /*show*/) { return false; }
  virtual std::string separationPlateListJSON() { return "[]"; }
  virtual void setSeparationPreviewVisible(const std::optional<std::vector<int32_t>>& /*plates*/,
                                           int32_t /*singlePlate*/) {}

  // ---- The PDF commands: stamping, redaction, recognition, Word export ----
  // Each is the model's own operation (pdf_model.h), one labelled undo step
  // or a refusal that changes nothing; the defaults below answer as a model
  // without a document does.

  // Stamping over pages from .. to (1-based) of a parity (0 every page, 1
  // odd, 2 even). The answer: "ok", "pages", "first" and "last" (Bates
  // labels), "skipped" and "warning" (pages added since the document was
  // opened, which were left alone), "error" on a refusal.
  virtual nlohmann::json applyBatesFrom(int64_t from, int64_t to, int64_t parity, const std::string& prefix,
                                        const std::string& suffix, int64_t start, int64_t digits, int64_t anchor,
                                        double marginH, double marginV, int64_t font, double size, double red,
                                        double green, double blue);
  virtual nlohmann::json applyHeaderFooterFrom(int64_t from, int64_t to, int64_t parity, const std::string& topLeft,
                                               const std::string& topCenter, const std::string& topRight,
                                               const std::string& bottomLeft, const std::string& bottomCenter,
                                               const std::string& bottomRight, const std::string& dateText,
                                               double marginH, double marginV, int64_t font, double size,
                                               double red, double green, double blue);
  virtual nlohmann::json applyWatermarkFrom(int64_t from, int64_t to, int64_t parity, const std::string& text,
                                            int64_t medium, double rotation, double opacity, int64_t anchor,
                                            double marginH, double marginV, int64_t font, double size, double red,
                                            double green, double blue);
  virtual nlohmann::json removeWatermarksFrom(int64_t from, int64_t to, int64_t parity);

  // Redaction. Rectangles are world rectangles on page `page` (as the
  // canvas's redaction drag reports them); colours are fractions 0 .. 1.
  // Redacting answers the result dictionary ("boxes", "glyphs",
  // "showsRewritten", "showsRemoved", "paths", "images", "inlineImages",
  // "forms", "annotations", "pathsKept", "annotationsKept", "shadingsKept",
  // "summary", "notes"), marking {"marks"} (and "objNum", "page" for a
  // rectangle); a refusal answers null with its text in `error`. Removing
  // marks answers how many went. A negative page means every page.
  virtual nlohmann::json redactTextSelectionWithRed(double red, double green, double blue, std::string* error);
  virtual nlohmann::json redactRect(const gfx::Rect& worldRect, int64_t page, double red, double green, double blue,
                                    std::string* error);
  virtual nlohmann::json markRedactionTextSelection(std::string* error);
  virtual nlohmann::json markRedactionRect(const gfx::Rect& worldRect, int64_t page, std::string* error);
  virtual nlohmann::json applyRedactionsOnPageIndex(int64_t page, std::string* error);
  virtual int64_t removeRedactionMarksOnPageIndex(int64_t /*page*/) { return 0; }

  // Background work whose progress and completion arrive on the main queue:
  // an invisible text layer on pages first .. last (1-based) that have no
  // text yet ("pages", "lines", "words", "skipped", "pagesWithText",
  // "firstTextWords", "firstSkip", "ok", "error"), and the text of pages
  // location .. location + length - 1 written as a Word file at `path`
  // ("ok", "pages", "paragraphs", "words", "headings", "glyphsWithoutText",
  // "imagesSkipped", "pagesWithoutText", "bytes", "error"). Without a
  // completion nothing happens.
  virtual void recognizeTextOnPagesFrom(int64_t first, int64_t last,
                                        std::function<void(int64_t done, int64_t total, int64_t lines)> progress,
                                        std::function<void(const nlohmann::json& result)> completion);
  virtual void exportDocxToURL(const std::string& path, int64_t location, int64_t length, bool detectHeadings,
                               std::function<void(int64_t done, int64_t total)> progress,
                               std::function<void(const nlohmann::json& result)> completion);
};
