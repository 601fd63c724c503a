/*
 * Answers the controller's calls by forwarding them to one shared PDF model and translating at the
 * border. Going in, rectangles become origin and size, and a location with a length becomes a
 * glyph range; coming out, model errors become exception pointers or plain strings, and result
 * structs become JSON. The helpers in the anonymous namespace hold the conversions that several
 * methods share. No document state is kept here, so what one call changes in the model is what the
 * next call sees.
 */
#include "app/controller/pdf_model_calls.h"

#include <nlohmann/json.hpp>

#include "models/pdf/pdf_find.h"
#include "models/pdf/pdf_model.h"
#include "platform/tolvendi/error.h"

namespace {

// The model's error as the save's completion carries it.
std::exception_ptr pdf_model_calls_error(const VXMPdfModelError& e) {
  // Message and code are carried over in each case; the recovery suggestion is attached only when
  // there is one, so an empty suggestion never replaces the plain error. make_exception_ptr stores
  // its own copy, which outlives this function's local error.
  tolvendi::TLGenericError error = tolvendi::TLGenericError::errorWithMessageAndCode(e.description, e.code);
  return std::make_exception_ptr(e.recoverySuggestion.empty() ? error
                                                              : error.withRecoverySuggestion(e.recoverySuggestion));
}

// Builds the unsigned range the model works with. The signs are checked before the casts because
// -1 cast to uint64_t would become 18446744073709551615. Location 5 with length 3 gives {5, 3};
// location -1 with length 4, or location 5 with length 0, gives the default range.
VXMGlyphRange pdf_model_calls_range(int64_t location, int64_t length) {
  if (location < 0 || length <= 0) return {};
  return {uint64_t(location), uint64_t(length)};
}

// The layout rectangle stores an origin and a size, not four edges: left 10, top 20, width 100 and
// height 50 become {10, 20, 100, 50}.
pdfp::LayoutRect pdf_model_calls_layout(const gfx::Rect& r) { return {r.left, r.top, r.width(), r.height()}; }

// A batch stamping's answer as the model's dictionary.
nlohmann::json pdf_model_calls_batch(const VXMPdfBatchResult& r) {
  // Only "ok" and "pages" are certain to be present. The other keys are added when they have a
  // value, so a reader must test for a key before using it and must not expect a null in its
  // place.
  nlohmann::json out{{"ok", r.ok}, {"pages", r.pages}};
  if (r.error) out["error"] = *r.error;
  if (r.first) out["first"] = *r.first;
  if (r.last) out["last"] = *r.last;
  // An empty list of skipped pages leaves the key out instead of writing an empty array.
  if (!r.skipped.empty()) out["skipped"] = r.skipped;
  if (r.warning) out["warning"] = *r.warning;
  return out;
}

// A redaction's answer: the result dictionary, or null with the reason.
nlohmann::json pdf_model_calls_redaction(const std::optional<VXMPdfRedactionReport>& r, const VXMPdfModelError& e,
                                         std::string* error) {
  // The reason is copied only when the caller gave a place for it. On success the caller's string
  // is left as it was, so the returned JSON decides between success and failure, not the string.
  if (!r) {
    if (error) *error = e.description;
    return nullptr;
  }
  // Each inner list is a pair that starts with a string, which is what makes nlohmann::json build
  // an object here; a single entry of another shape would turn the whole value into an array. All
  // the counts are written, also when they are 0.
  return {{"boxes", r->boxes},
          {"glyphs", r->glyphs},
          {"showsRewritten", r->showsRewritten},
          {"showsRemoved", r->showsRemoved},
          {"paths", r->paths},
          {"images", r->images},
          {"inlineImages", r->inlineImages},
          {"forms", r->forms},
          {"annotations", r->annotations},
          {"pathsKept", r->pathsKept},
          {"annotationsKept", r->annotationsKept},
          {"shadingsKept", r->shadingsKept},
          {"summary", r->summary},
          {"notes", r->notes}};
}

// Answers a marking call under the same failure rule as the redaction helper: null JSON, with the
// description copied to the caller's string if there is one.
nlohmann::json pdf_model_calls_marks(const std::optional<VXMPdfRedactionMarks>& m, const VXMPdfModelError& e,
                                     std::string* error) {
  if (!m) {
    if (error) *error = e.description;
    return nullptr;
  }
  nlohmann::json out{{"marks", m->marks}};
  // The object number and the page are optional in the model's answer, so a result may hold
  // "marks" alone.
  if (m->objNum) out["objNum"] = *m->objNum;
  if (m->page) out["page"] = *m->page;
  return out;
}

}  // namespace

// Takes a share in the model's ownership. The methods use model_ without a null check, so the
// pointer passed here must not be null.
VXMPdfModelCalls::VXMPdfModelCalls(std::shared_ptr<VXMPdfModel> model) : model_(std::move(model)) {}

// The count is zeroed before the model is asked, so the caller reads a defined number even if the
// model returns without writing it. An absent text is returned as an empty string, so the caller
// cannot tell the two apart.
std::string VXMPdfModelCalls::textForObjectIds(const std::vector<std::string>& keys, int64_t* undecodedGlyphs) {
  if (undecodedGlyphs) *undecodedGlyphs = 0;
  return model_->textForObjectIds(keys, undecodedGlyphs).value_or(std::string());
}

// The model reports into a local error, which is turned into an exception pointer only when no
// data came back and the caller asked for it. On success *error keeps its former value, so callers
// should test the returned optional.
std::optional<pdfm::SavedBytes> VXMPdfModelCalls::assembleSaveData(std::exception_ptr* error) {
  VXMPdfModelError e;
  std::optional<pdfm::SavedBytes> data = model_->assembleDataWithError(&e);
  if (!data && error) *error = pdf_model_calls_error(e);
  return data;
}

// Follows the same error rule as assembleSaveData, but goes to the model's full assembly and hands
// it the caller's options unchanged.
std::optional<pdfm::SavedBytes> VXMPdfModelCalls::assembleDataFullWithOptions(const nlohmann::json& options,
                                                                              std::exception_ptr* error) {
  VXMPdfModelError e;
  std::optional<pdfm::SavedBytes> data = model_->assembleDataFullWithOptions(options, &e);
  if (!data && error) *error = pdf_model_calls_error(e);
  return data;
}

// A step of its own: neither of the assembling methods above calls it, so the caller decides when
// the assembled bytes count as saved.
void VXMPdfModelCalls::markCleanAfterSave() { model_->markCleanAfterSave(); }
// The refusal pointer goes to the model as given, without a local copy or a null check here.
bool VXMPdfModelCalls::pageDeleteAtIndexes(const std::vector<int32_t>& indexes, std::string* refusal) {
  return model_->pageDeleteAtIndexes(indexes, refusal);
}
int64_t VXMPdfModelCalls::savedFileSize() const { return model_->savedFileSize(); }
bool VXMPdfModelCalls::isDirty() const { return model_->isDirty(); }
std::string VXMPdfModelCalls::lastSaveReport() const { return model_->lastSaveReport(); }
std::optional<std::string> VXMPdfModelCalls::textBoxFontRefusalForFamily(const std::string& family) {
  return model_->textBoxFontRefusalForFamily(family);
}

bool VXMPdfModelCalls::deleteSelection() { return model_->deleteSelection(); }
bool VXMPdfModelCalls::duplicateSelectionByDx(double dx, double dy) { return model_->duplicateSelectionByDx(dx, dy); }
bool VXMPdfModelCalls::nudgeSelectionByDx(double dx, double dy) { return model_->nudgeSelectionByDx(dx, dy); }
bool VXMPdfModelCalls::copySelectionToPasteboard() { return model_->copySelectionToPasteboard(); }
bool VXMPdfModelCalls::pasteObjectsFromPasteboardWithDx(double dx, double dy) {
  return model_->pasteObjectsFromPasteboardWithDx(dx, dy);
}
bool VXMPdfModelCalls::applyFacingPageLayout(bool facing, bool coverPage) {
  return model_->applyFacingPageLayout(facing, coverPage);
}
bool VXMPdfModelCalls::hasTextSelection() const { return model_->hasTextSelection(); }
// Clearing has no model call of its own: it sets a selection on page -1 with an empty range.
void VXMPdfModelCalls::clearTextSelection() { model_->setTextSelectionPageIndex(-1, {}); }
// The model marks "no page" with a negative index, which becomes an empty optional here. An index
// of -1 gives no value, while 0, the first page, is returned as a real answer.
std::optional<int64_t> VXMPdfModelCalls::pageIndexForSpread(int64_t spread, int64_t currentPage) {
  const int64_t index = model_->pageIndexForSpread(spread, currentPage);
  if (index < 0) return std::nullopt;
  return index;
}
int64_t VXMPdfModelCalls::sceneSelectionCount() const { return model_->sceneSelectionCount(); }
int VXMPdfModelCalls::textCaretIndex() const { return model_->textCaretIndex(); }
bool VXMPdfModelCalls::pdfSelectedAnnotIsTextBox() const { return model_->pdfSelectedAnnotIsTextBox(); }

// Copies the page rectangles into maps keyed "x", "y", "w" and "h", so the caller needs no model
// type. A null list from the model gives an empty vector. pageChromeEntries() hands out the shared
// list itself without this copying.
std::vector<std::map<std::string, double>> VXMPdfModelCalls::pageChromeList() const {
  std::vector<std::map<std::string, double>> out;
  // The local shared pointer keeps the list alive for the whole loop, even if the model replaces
  // its own list meanwhile.
  if (std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pages = model_->pageChromeList()) {
    out.reserve(pages->size());
    for (const VXMPdfPageChromeEntry& p : *pages) out.push_back({{"x", p.x}, {"y", p.y}, {"w", p.w}, {"h", p.h}});
  }
  return out;
}

int64_t VXMPdfModelCalls::organizeGridColumns() const { return model_->organizeGridColumns(); }
int64_t VXMPdfModelCalls::pageCount() const { return model_->pageCount(); }
int64_t VXMPdfModelCalls::redactionMarkCount() const { return model_->redactionMarkCount(); }
int64_t VXMPdfModelCalls::removableWatermarkCount() const { return model_->removableWatermarkCount(); }
bool VXMPdfModelCalls::canRedactPageIndex(int64_t page) const { return model_->canRedactPageIndex(page); }

// A negative location or a length below 1 still reaches the model with its page, but with an empty
// range: page 2, location 0, length 0 selects nothing on page 2.
void VXMPdfModelCalls::setTextSelectionPageIndex(int64_t page, int64_t location, int64_t length) {
  model_->setTextSelectionPageIndex(page, pdf_model_calls_range(location, length));
}

// Converts in both directions: the range goes in through the same checks as a selection, and the
// layout rectangles that come back are rebuilt as gfx rectangles from their origin and size.
std::vector<gfx::Rect> VXMPdfModelCalls::highlightRectsForPageIndex(int64_t page, int64_t location,
                                                                    int64_t length) const {
  std::vector<gfx::Rect> out;
  for (const pdfp::LayoutRect& r : model_->highlightRectsForPageIndex(page, pdf_model_calls_range(location, length)))
    out.push_back(gfx::Rect::XYWH(r.x, r.y, r.width, r.height));
  return out;
}

// Searching is a free function that is given the model as an argument, not a method of the model.
std::vector<VXMPdfFindHit> VXMPdfModelCalls::findHits(const std::string& query, int64_t page, bool allPages) {
  return pdfFindHits(query, page, allPages, *model_);
}

int64_t VXMPdfModelCalls::structTreeRevision() const { return model_->structTreeRevision(); }
std::string VXMPdfModelCalls::outlineTreeJSON() { return model_->outlineTreeJSON(); }
// The number the model returns is passed back uninterpreted, so its meaning on failure is the
// model's to define. The node and page arguments share one integer type, so a swapped pair would
// still compile.
int64_t VXMPdfModelCalls::bookmarkAddWithTitle(const std::string& title, int64_t parentNode, int64_t afterNode,
                                               int64_t pageIndex, double x, double y, double zoom) {
  return model_->bookmarkAddWithTitle(title, parentNode, afterNode, pageIndex, x, y, zoom);
}
bool VXMPdfModelCalls::bookmarkDeleteNodes(const std::vector<int64_t>& nodes) {
  return model_->bookmarkDeleteNodes(nodes);
}
bool VXMPdfModelCalls::bookmarkRenameNode(int64_t node, const std::string& title) {
  return model_->bookmarkRenameNode(node, title);
}
bool VXMPdfModelCalls::bookmarkMoveNode(int64_t node, int64_t parentNode, int64_t afterNode) {
  return model_->bookmarkMoveNode(node, parentNode, afterNode);
}
std::string VXMPdfModelCalls::structTreeJSON() { return model_->structTreeJSON(); }
std::optional<std::string> VXMPdfModelCalls::lastStructTreeError() const { return model_->lastStructTreeError(); }
bool VXMPdfModelCalls::setAltText(const std::string& text, const std::string& structElem) {
  return model_->setAltText(text, structElem);
}
bool VXMPdfModelCalls::setDocumentLanguage(const std::string& tag) { return model_->setDocumentLanguage(tag); }
bool VXMPdfModelCalls::setDisplayDocTitle(bool show) { return model_->setDisplayDocTitle(show); }
std::string VXMPdfModelCalls::separationPlateListJSON() { return model_->separationPlateListJSON(); }
// An empty optional and an optional holding an empty list are different values, and both are
// passed on unchanged; do not fold one into the other here.
void VXMPdfModelCalls::setSeparationPreviewVisible(const std::optional<std::vector<int32_t>>& plates,
                                                   int32_t singlePlate) {
  model_->setSeparationPreviewVisible(plates, singlePlate);
}

// The model itself is returned through its base type. The pointer shares ownership, so a canvas
// that keeps it also keeps the model alive.
std::shared_ptr<VXMSkiaMasterProviding> VXMPdfModelCalls::canvasModel() { return model_; }
// May be null, which is why pageChromeList() tests the same pointer before reading it.
std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> VXMPdfModelCalls::pageChromeEntries() {
  return model_->pageChromeList();
}
bool VXMPdfModelCalls::canUndo() const { return model_->canUndo(); }
std::string VXMPdfModelCalls::writeBackStats() const { return model_->writeBackStats(); }
std::string VXMPdfModelCalls::documentSignaturesJSON() { return model_->documentSignaturesJSON(); }
// The signature questions come in three forms, for a save, for a new file and for a redaction.
// Only this one depends on how the save is made, so mode and options must be those of the save
// being considered.
std::string VXMPdfModelCalls::signaturesBrokenBySaveJSON(int32_t mode, const nlohmann::json& options) {
  return model_->signaturesBrokenBySaveJSON(mode, options);
}
std::string VXMPdfModelCalls::signaturesBrokenByNewFileJSON() { return model_->signaturesBrokenByNewFileJSON(); }
std::string VXMPdfModelCalls::signaturesBrokenByRedactionJSON(int64_t pageIndex) {
  return model_->signaturesBrokenByRedactionJSON(pageIndex);
}
std::string VXMPdfModelCalls::documentInfoJSON() { return model_->documentInfoJSON(); }
std::string VXMPdfModelCalls::substitutedFontsJSON() { return model_->substitutedFontsJSON(); }
std::string VXMPdfModelCalls::documentInksJSON() { return model_->documentInksJSON(); }
std::string VXMPdfModelCalls::securityInfoJSON() { return model_->securityInfoJSON(); }
// Unlike the plain string answers around it, this one can be absent, which a caller must keep
// apart from an empty text.
std::optional<std::string> VXMPdfModelCalls::formFieldsJSON() { return model_->formFieldsJSON(); }
// Gives only a yes or no; the error text is read from the model by the separate call
// lastSecurityError().
bool VXMPdfModelCalls::applySecurityJSON(const std::string& request) { return model_->applySecurityJSON(request); }
std::optional<std::string> VXMPdfModelCalls::lastSecurityError() const { return model_->lastSecurityError(); }
bool VXMPdfModelCalls::atOriginalState() { return model_->atOriginalState(); }

// The image is a byte buffer in a std::string. The rectangle is rewritten as origin and size but
// not moved: its coordinates are taken as already local to the page.
bool VXMPdfModelCalls::placeImageData(const std::string& bytes, int64_t page, const gfx::Rect& r) {
  return model_->placeImageData(bytes, page, pdfp::LayoutRect{r.left, r.top, r.width(), r.height()});
}

bool VXMPdfModelCalls::placeVectorPDFData(const std::string& bytes, int64_t page, const gfx::Rect& r) {
  return model_->placeVectorPDFData(bytes, page, pdfp::LayoutRect{r.left, r.top, r.width(), r.height()});
}

// The position is in world coordinates and is passed on without conversion, unlike the page-local
// rectangles of the placing calls. The model has two separate outputs for a refusal, one for the
// reason and one for the character.
int64_t VXMPdfModelCalls::insertTextOnPageIndex(int64_t page, double worldX, double worldY, const std::string& text,
                                                double sizeInPt, std::string* refusal, std::string* refusalCharacter) {
  return model_->insertTextOnPageIndex(page, worldX, worldY, text, sizeInPt, refusal, refusalCharacter);
}

bool VXMPdfModelCalls::mergeTopSteps(int64_t count, const std::string& label) {
  return model_->mergeTopSteps(count, label);
}

// Unpacks the box into the model's long argument list, where neighbouring numbers share a type, so
// a changed order would compile unnoticed. The model answers with a number, and only a positive
// one counts as success: 12 gives true, 0 or -1 gives false.
bool VXMPdfModelCalls::addTextBoxAtPageIndex(int64_t page, const gfx::Rect& r, const VXMPdfTypedTextBox& b,
                                             std::string* refusal) {
  const pdfp::LayoutRect local{r.left, r.top, r.width(), r.height()};
  return model_->addTextBoxAtPageIndex(page, local, b.text, b.sizePt, b.red, b.green, b.blue, b.strokeSet, b.strokeRed,
                                       b.strokeGreen, b.strokeBlue, b.fontFamily, b.align, refusal) > 0;
}

// Takes an object number where adding takes a rectangle, and the model already answers with a
// bool, so no comparison is needed here.
bool VXMPdfModelCalls::setTextBoxAtPageIndex(int64_t page, int64_t objNum, const VXMPdfTypedTextBox& b,
                                             std::string* refusal) {
  return model_->setTextBoxAtPageIndex(page, objNum, b.text, b.sizePt, b.red, b.green, b.blue, b.strokeSet,
                                       b.strokeRed, b.strokeGreen, b.strokeBlue, b.fontFamily, b.align, refusal);
}

// A failed batch comes back as a dictionary whose "ok" is false, not as null, so callers must read
// that key. This differs from the redaction calls below.
nlohmann::json VXMPdfModelCalls::applyBatesFrom(int64_t from, int64_t to, int64_t parity, const std::string& prefix,
                                                const std::string& suffix, int64_t start, int64_t digits,
                                                int64_t anchor, double marginH, double marginV, int64_t font,
                                                double size, double red, double green, double blue) {
  return pdf_model_calls_batch(model_->applyBatesFrom(from, to, parity, prefix, suffix, start, digits, anchor,
                                                      marginH, marginV, font, size, red, green, blue));
}

// The seven texts are neighbours of one type: top left, center and right, then the same for the
// bottom, then the date. The compiler would not notice two of them swapped.
nlohmann::json VXMPdfModelCalls::applyHeaderFooterFrom(int64_t from, int64_t to, int64_t parity,
                                                       const std::string& topLeft, const std::string& topCenter,
                                                       const std::string& topRight, const std::string& bottomLeft,
                                                       const std::string& bottomCenter,
                                                       const std::string& bottomRight, const std::string& dateText,
                                                       double marginH, double marginV, int64_t font, double size,
                                                       double red, double green, double blue) {
  return pdf_model_calls_batch(model_->applyHeaderFooterFrom(from, to, parity, topLeft, topCenter, topRight,
                                                             bottomLeft, bottomCenter, bottomRight, dateText,
                                                             marginH, marginV, font, size, red, green, blue));
}

// Rotation and opacity sit side by side as doubles, as do the margins, so the order must match the
// model's exactly.
nlohmann::json VXMPdfModelCalls::applyWatermarkFrom(int64_t from, int64_t to, int64_t parity, const std::string& text,
                                                    int64_t medium, double rotation, double opacity, int64_t anchor,
                                                    double marginH, double marginV, int64_t font, double size,
                                                    double red, double green, double blue) {
  return pdf_model_calls_batch(model_->applyWatermarkFrom(from, to, parity, text, medium, rotation, opacity, anchor,
                                                          marginH, marginV, font, size, red, green, blue));
}

// Answers with the same dictionary as the stamping calls, so one reader can handle both.
nlohmann::json VXMPdfModelCalls::removeWatermarksFrom(int64_t from, int64_t to, int64_t parity) {
  return pdf_model_calls_batch(model_->removeWatermarksFrom(from, to, parity));
}

nlohmann::json VXMPdfModelCalls::redactTextSelectionWithRed(double red, double green, double blue,
                                                            std::string* error) {
  VXMPdfModelError e;
  // The model fills e while the arguments are being evaluated. The helper takes e by reference and
  // reads it only in its body, after that call has finished, so the evaluation order of the
  // arguments does not matter; taking it by value could copy an error not yet filled in.
  return pdf_model_calls_redaction(model_->redactTextSelectionWithRed(red, green, blue, &e), e, error);
}

// The rectangle is in world coordinates and is only reshaped to origin and size; the page is
// passed beside it.
nlohmann::json VXMPdfModelCalls::redactRect(const gfx::Rect& worldRect, int64_t page, double red, double green,
                                            double blue, std::string* error) {
  VXMPdfModelError e;
  return pdf_model_calls_redaction(model_->redactRect(pdf_model_calls_layout(worldRect), page, red, green, blue, &e),
                                   e, error);
}

// Marking uses its own, smaller answer: the number of marks, with the object number and page where
// the model gives them.
nlohmann::json VXMPdfModelCalls::markRedactionTextSelection(std::string* error) {
  VXMPdfModelError e;
  return pdf_model_calls_marks(model_->markRedactionTextSelectionWithError(&e), e, error);
}

nlohmann::json VXMPdfModelCalls::markRedactionRect(const gfx::Rect& worldRect, int64_t page, std::string* error) {
  VXMPdfModelError e;
  return pdf_model_calls_marks(model_->markRedactionRect(pdf_model_calls_layout(worldRect), page, &e), e, error);
}

// Returns the same full report as an immediate redaction, so callers can show both in one way.
nlohmann::json VXMPdfModelCalls::applyRedactionsOnPageIndex(int64_t page, std::string* error) {
  VXMPdfModelError e;
  return pdf_model_calls_redaction(model_->applyRedactionsOnPageIndex(page, &e), e, error);
}

// Has no error output, unlike the other redaction calls; the model's number is the whole answer.
int64_t VXMPdfModelCalls::removeRedactionMarksOnPageIndex(int64_t page) {
  return model_->removeRedactionMarksOnPageIndex(page);
}

// The result arrives through completion, as this method returns nothing. Both callbacks are taken
// by value and moved on, so the model can keep them after this call returns.
void VXMPdfModelCalls::recognizeTextOnPagesFrom(int64_t first, int64_t last,
                                                std::function<void(int64_t, int64_t, int64_t)> progress,
                                                std::function<void(const nlohmann::json&)> completion) {
  model_->recognizeTextOnPagesFrom(first, last, std::move(progress), std::move(completion));
}

// Location and length go to the model as they are, without the range helper, so a negative
// location or a length of 0 is not turned into an empty range first.
void VXMPdfModelCalls::exportDocxToURL(const std::string& path, int64_t location, int64_t length, bool detectHeadings,
                                       std::function<void(int64_t, int64_t)> progress,
                                       std::function<void(const nlohmann::json&)> completion) {
  model_->exportDocxToURL(path, location, length, detectHeadings, std::move(progress), std::move(completion));
}

// ---- Page commands ----------------------------------------------------------------------------

bool VXMPdfModelCalls::pageRotateAtIndexes(const std::vector<int32_t>& indexes, int64_t degrees) {
  return model_->pageRotateAtIndexes(indexes, degrees);
}

std::optional<VXMPdfCropInfo> VXMPdfModelCalls::cropInfoForPageIndex(int64_t index) {
  return model_->cropInfoForPageIndex(index);
}

// Turns a from, to and parity choice into a list of page indexes, the form that pageCropAtIndexes
// takes.
std::vector<int32_t> VXMPdfModelCalls::cropPageRangeFrom(int64_t from, int64_t to, int64_t parity) {
  return model_->cropPageRangeFrom(from, to, parity);
}

// The four margins run top, left, bottom, right, and a swapped pair would still compile.
bool VXMPdfModelCalls::pageCropAtIndexes(const std::vector<int32_t>& indexes, double top, double left, double bottom,
                                         double right) {
  return model_->pageCropAtIndexes(indexes, top, left, bottom, right);
}

// Calls a static function of the model class, so the inspection works on the given bytes alone and
// does not go through the open document.
std::optional<VXMPdfImportInspection> VXMPdfModelCalls::inspectImportSource(const std::string& data,
                                                                            const std::string& password,
                                                                            VXMPdfModelError* error) {
  return VXMPdfModel::inspectImportSource(data, password, error);
}

// The list of pages and the single index are separate arguments, and both the report and the error
// are passed through for the model to fill.
bool VXMPdfModelCalls::insertPagesFromData(const std::string& data, const std::string& password,
                                           const std::vector<int32_t>& pages, int64_t index,
                                           VXMPdfInsertReport* report, VXMPdfModelError* error) {
  return model_->insertPagesFromData(data, password, pages, index, report, error);
}

// The extracted pages come back as bytes in a std::string. The error stays in the model's own type
// here, not wrapped in an exception pointer as for a save.
std::optional<std::string> VXMPdfModelCalls::extractPagesAtIndexes(const std::vector<int32_t>& indexes,
                                                                   VXMPdfModelError* error) {
  return model_->extractPagesAtIndexes(indexes, error);
}

// Only asks for a column count for a width; putting it into effect is the separate call
// applyOrganizeGridColumns.
int64_t VXMPdfModelCalls::organizeColumnsForViewportWidth(double width) const {
  return model_->organizeColumnsForViewportWidth(width);
}

bool VXMPdfModelCalls::applyOrganizeGridColumns(int64_t columns) { return model_->applyOrganizeGridColumns(columns); }

// The model answers with a rectangle, of which only the size is kept; its origin is dropped.
std::pair<double, double> VXMPdfModelCalls::organizeGridCellSize() {
  const pdfp::LayoutRect cell = model_->organizeGridCellSize();
  return {cell.width, cell.height};
}

int64_t VXMPdfModelCalls::contentRevision() const { return model_->contentRevision(); }
int64_t VXMPdfModelCalls::outlineRevision() const { return model_->outlineRevision(); }
std::vector<int64_t> VXMPdfModelCalls::bookmarkDestinationPages() { return model_->bookmarkDestinationPages(); }

std::string VXMPdfModelCalls::linksJSONForPageIndex(int64_t page) { return model_->linksJSONForPageIndex(page); }

// The model takes the link's description by pointer. It gets the address of the caller's object,
// so the pointer is never null here but is certain to be valid only during the call.
int64_t VXMPdfModelCalls::addLinkAtPageIndex(int64_t page, const gfx::Rect& pageLocalRect, const nlohmann::json& spec) {
  return model_->addLinkAtPageIndex(page, pdf_model_calls_layout(pageLocalRect), &spec);
}

// Replaces both the rectangle and the description of a link in one call, so a caller changing one
// must pass the other as well.
bool VXMPdfModelCalls::setLinkForPageIndex(int64_t page, int64_t objNum, const gfx::Rect& pageLocalRect,
                                           const nlohmann::json& spec) {
  return model_->setLinkForPageIndex(page, objNum, pdf_model_calls_layout(pageLocalRect), &spec);
}
