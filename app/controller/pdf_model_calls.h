// What the document controller asks of an open PDF document, answered by the
// PDF document model: saving, the text of page objects, editing the selected
// objects, the menus' counts and the resync's questions. The controller holds
// it as its `pdf_model`; the model itself stays reachable for the boot.
#pragma once

#include <memory>

#include "models/pdf/pdf_controller_calls.h"

// A forward declaration is enough because the header only holds the model by shared_ptr, which can
// be copied and destroyed with an incomplete type. Code that calls into the model through model()
// must include its header itself.
class VXMPdfModel;

// Adapts the model to the interface the controller knows. The methods are declared override, so a
// signature that drifts from the interface fails to compile instead of silently becoming a new
// method. The object adds no locking of its own around the model.
class VXMPdfModelCalls final : public VXMPdfControllerCalls {
 public:
  // Needs a model that is not null and keeps it alive for as long as this object lives.
  explicit VXMPdfModelCalls(std::shared_ptr<VXMPdfModel> model);
  // Returns a reference to the member, valid only while this object exists; copy the pointer to
  // keep the model longer.
  const std::shared_ptr<VXMPdfModel>& model() const { return model_; }

  // undecodedGlyphs may be null; otherwise it is reset to 0 before the text is collected.
  std::string textForObjectIds(const std::vector<std::string>& keys, int64_t* undecodedGlyphs) override;
  // An empty result means failure, and only then is *error written; it may be null if the caller
  // does not need the reason.
  std::optional<pdfm::SavedBytes> assembleSaveData(std::exception_ptr* error) override;
  std::optional<pdfm::SavedBytes> assembleDataFullWithOptions(const nlohmann::json& options,
                                                              std::exception_ptr* error) override;
  // To be called once the assembled bytes are really stored, since assembling alone does not call
  // it.
  void markCleanAfterSave() override;
  bool pageDeleteAtIndexes(const std::vector<int32_t>& indexes, std::string* refusal) override;
  int64_t savedFileSize() const override;
  bool isDirty() const override;
  std::string lastSaveReport() const override;
  std::optional<std::string> textBoxFontRefusalForFamily(const std::string& family) override;

  bool deleteSelection() override;
  bool duplicateSelectionByDx(double dx, double dy) override;
  bool nudgeSelectionByDx(double dx, double dy) override;
  bool copySelectionToPasteboard() override;
  bool pasteObjectsFromPasteboardWithDx(double dx, double dy) override;
  bool applyFacingPageLayout(bool facing, bool coverPage) override;
  bool hasTextSelection() const override;
  void clearTextSelection() override;
  // Gives no value where the model finds no page, so a caller need not test for negative indexes.
  std::optional<int64_t> pageIndexForSpread(int64_t spread, int64_t currentPage) override;
  int64_t sceneSelectionCount() const override;
  int textCaretIndex() const override;
  bool pdfSelectedAnnotIsTextBox() const override;
  // A fresh copy for each call; pageChromeEntries() suits callers that read the list often.
  std::vector<std::map<std::string, double>> pageChromeList() const override;
  int64_t organizeGridColumns() const override;
  int64_t pageCount() const override;
  int64_t redactionMarkCount() const override;
  int64_t removableWatermarkCount() const override;
  bool canRedactPageIndex(int64_t page) const override;
  // Length counts from location and is not an end position: location 5 with length 3 covers 5, 6
  // and 7. A length below 1 selects nothing.
  void setTextSelectionPageIndex(int64_t page, int64_t location, int64_t length) override;
  // Uses the same location and length rule as setTextSelectionPageIndex and does not change the
  // selection itself.
  std::vector<gfx::Rect> highlightRectsForPageIndex(int64_t page, int64_t location, int64_t length) const override;
  std::vector<VXMPdfFindHit> findHits(const std::string& query, int64_t page, bool allPages) override;
  int64_t structTreeRevision() const override;
  std::string outlineTreeJSON() override;
  // The position and zoom are plain doubles, so this call has no way to leave one of them out.
  int64_t bookmarkAddWithTitle(const std::string& title, int64_t parentNode, int64_t afterNode, int64_t pageIndex,
                               double x, double y, double zoom) override;
  bool bookmarkDeleteNodes(const std::vector<int64_t>& nodes) override;
  bool bookmarkRenameNode(int64_t node, const std::string& title) override;
  bool bookmarkMoveNode(int64_t node, int64_t parentNode, int64_t afterNode) override;
  std::string structTreeJSON() override;
  std::optional<std::string> lastStructTreeError() const override;
  bool setAltText(const std::string& text, const std::string& structElem) override;
  bool setDocumentLanguage(const std::string& tag) override;
  bool setDisplayDocTitle(bool show) override;
  std::string separationPlateListJSON() override;
  // plates may be absent, which is a different request from a list with no plates in it.
  void setSeparationPreviewVisible(const std::optional<std::vector<int32_t>>& plates, int32_t singlePlate) override;

  bool pageRotateAtIndexes(const std::vector<int32_t>& indexes, int64_t degrees) override;
  std::optional<VXMPdfCropInfo> cropInfoForPageIndex(int64_t index) override;
  // Only works out the page list and crops nothing; its result has the type that pageCropAtIndexes
  // expects.
  std::vector<int32_t> cropPageRangeFrom(int64_t from, int64_t to, int64_t parity) override;
  bool pageCropAtIndexes(const std::vector<int32_t>& indexes, double top, double left, double bottom,
                         double right) override;
  // Reports through the model's own error type, as do the two calls after it, so a caller needs
  // that type's definition to pass an error object.
  std::optional<VXMPdfImportInspection> inspectImportSource(const std::string& data, const std::string& password,
                                                            VXMPdfModelError* error) override;
  bool insertPagesFromData(const std::string& data, const std::string& password, const std::vector<int32_t>& pages,
                           int64_t index, VXMPdfInsertReport* report, VXMPdfModelError* error) override;
  std::optional<std::string> extractPagesAtIndexes(const std::vector<int32_t>& indexes,
                                                   VXMPdfModelError* error) override;
  int64_t organizeColumnsForViewportWidth(double width) const override;
  bool applyOrganizeGridColumns(int64_t columns) override;
  // The pair is width first, then height.
  std::pair<double, double> organizeGridCellSize() override;
  // Callers can compare this number with one they kept earlier to see whether it has moved on;
  // outlineRevision() is read separately from the model.
  int64_t contentRevision() const override;
  int64_t outlineRevision() const override;
  std::vector<int64_t> bookmarkDestinationPages() override;
  std::string linksJSONForPageIndex(int64_t page) override;
  // The rectangle is local to the page, and spec needs to live only for the duration of the call
  // as far as this class is concerned.
  int64_t addLinkAtPageIndex(int64_t page, const gfx::Rect& pageLocalRect, const nlohmann::json& spec) override;
  bool setLinkForPageIndex(int64_t page, int64_t objNum, const gfx::Rect& pageLocalRect,
                           const nlohmann::json& spec) override;

  // Exposes the same model object as model(), seen through the canvas's interface, so edits made
  // here and what the canvas reads concern one object.
  std::shared_ptr<VXMSkiaMasterProviding> canvasModel() override;
  // The pointer can be null, so test it before reading; the entries are const and must not be
  // changed through it.
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> pageChromeEntries() override;
  bool canUndo() const override;
  std::string writeBackStats() const override;
  std::string documentSignaturesJSON() override;
  // Ask before saving, with the mode and options the save will use, as the answer is for that
  // combination.
  std::string signaturesBrokenBySaveJSON(int32_t mode, const nlohmann::json& options) override;
  std::string signaturesBrokenByNewFileJSON() override;
  std::string signaturesBrokenByRedactionJSON(int64_t pageIndex) override;
  std::string documentInfoJSON() override;
  std::string substitutedFontsJSON() override;
  std::string documentInksJSON() override;
  std::string securityInfoJSON() override;
  std::optional<std::string> formFieldsJSON() override;
  bool applySecurityJSON(const std::string& request) override;
  std::optional<std::string> lastSecurityError() const override;
  // Returns only whether a box was added, not its object number. The rectangle is local to the
  // page.
  bool addTextBoxAtPageIndex(int64_t page, const gfx::Rect& pageLocalRect, const VXMPdfTypedTextBox& box,
                             std::string* refusal) override;
  // Takes the whole set of text properties, so a caller changing only the color must also pass the
  // current text, size, font and alignment.
  bool setTextBoxAtPageIndex(int64_t page, int64_t objNum, const VXMPdfTypedTextBox& box,
                             std::string* refusal) override;
  bool atOriginalState() override;
  bool placeImageData(const std::string& bytes, int64_t page, const gfx::Rect& pageLocalRect) override;
  bool placeVectorPDFData(const std::string& bytes, int64_t page, const gfx::Rect& pageLocalRect) override;
  // Works in world coordinates, while the placing calls before it take page-local rectangles;
  // convert before switching between them.
  int64_t insertTextOnPageIndex(int64_t page, double worldX, double worldY, const std::string& text, double sizeInPt,
                                std::string* refusal, std::string* refusalCharacter) override;
  bool mergeTopSteps(int64_t count, const std::string& label) override;

  // The four batch calls share one answer: "ok" and "pages" are present in each case, while
  // "error", "first", "last", "skipped" and "warning" appear only when they have something to say.
  nlohmann::json applyBatesFrom(int64_t from, int64_t to, int64_t parity, const std::string& prefix,
                                const std::string& suffix, int64_t start, int64_t digits, int64_t anchor,
                                double marginH, double marginV, int64_t font, double size, double red, double green,
                                double blue) override;
  nlohmann::json applyHeaderFooterFrom(int64_t from, int64_t to, int64_t parity, const std::string& topLeft,
                                       const std::string& topCenter, const std::string& topRight,
                                       const std::string& bottomLeft, const std::string& bottomCenter,
                                       const std::string& bottomRight, const std::string& dateText, double marginH,
                                       double marginV, int64_t font, double size, double red, double green,
                                       double blue) override;
  nlohmann::json applyWatermarkFrom(int64_t from, int64_t to, int64_t parity, const std::string& text,
                                    int64_t medium, double rotation, double opacity, int64_t anchor, double marginH,
                                    double marginV, int64_t font, double size, double red, double green,
                                    double blue) override;
  nlohmann::json removeWatermarksFrom(int64_t from, int64_t to, int64_t parity) override;
  // The redaction and marking calls return null JSON on failure and write the reason to error if
  // it is not null. Test the result with is_null() before reading a key.
  nlohmann::json redactTextSelectionWithRed(double red, double green, double blue, std::string* error) override;
  nlohmann::json redactRect(const gfx::Rect& worldRect, int64_t page, double red, double green, double blue,
                            std::string* error) override;
  // Works on the model's current text selection, so the selection has to be set beforehand;
  // markRedactionRect takes its area as an argument instead.
  nlohmann::json markRedactionTextSelection(std::string* error) override;
  nlohmann::json markRedactionRect(const gfx::Rect& worldRect, int64_t page, std::string* error) override;
  nlohmann::json applyRedactionsOnPageIndex(int64_t page, std::string* error) override;
  int64_t removeRedactionMarksOnPageIndex(int64_t page) override;
  // Returns nothing itself: progress reports lines along with done and total, and completion
  // brings the result. What the callbacks capture must live until they are no longer called.
  void recognizeTextOnPagesFrom(int64_t first, int64_t last,
                                std::function<void(int64_t done, int64_t total, int64_t lines)> progress,
                                std::function<void(const nlohmann::json& result)> completion) override;
  // Progress has two numbers here, not three as in text recognition, so the two callbacks are not
  // interchangeable.
  void exportDocxToURL(const std::string& path, int64_t location, int64_t length, bool detectHeadings,
                       std::function<void(int64_t done, int64_t total)> progress,
                       std::function<void(const nlohmann::json& result)> completion) override;

  // VXMPdfAnnotationCalls (pdf_model_annotation_calls.cpp).
  int64_t annotationContentRevision() const override;
  std::string annotationsJSON() override;
  std::string notesJSONForPageIndex(int64_t page) override;
  std::string markupsJSONForPageIndex(int64_t page) override;
  // No value means the model has no paint to report, which differs from a paint whose members are
  // empty.
  std::optional<VXMPdfObjectToolPaint> objectToolPaint() override;
  void setNoteColorSetting(const std::optional<std::string>& hex) override;
  int64_t addNoteAtPageIndex(int64_t page, double x, double y, const std::string& contents) override;
  bool setNoteContentsForPageIndex(int64_t page, int64_t objNum, const std::string& contents, bool open) override;
  bool deleteNoteForPageIndex(int64_t page, int64_t objNum) override;
  bool setNoteColorForPageIndex(int64_t page, int64_t objNum, double red, double green, double blue) override;
  bool deleteAnnotationForPageIndex(int64_t page, int64_t objNum) override;
  int64_t addSoundAtPageIndex(int64_t page, double x, double y, const std::string& samples, double rate,
                              int64_t channels, int64_t bits, bool signedPCM) override;
  int64_t addStampAtPageIndex(int64_t page, double x, double y, const std::string& name, const std::string& text,
                              double red, double green, double blue) override;
  // Leave an optional empty to pass no value for that property; a zero is passed on as a real
  // value.
  bool restyleMarkupOnPageIndex(int64_t page, int64_t objNum, const std::optional<std::vector<double>>& color,
                                const std::optional<std::vector<double>>& interior, std::optional<double> width,
                                std::optional<double> opacity, const std::optional<std::vector<double>>& dash,
                                std::string* refusal) override;

 private:
  // The only field. Ownership is shared because canvasModel() and model() give the same object to
  // others, which may outlive this one.
  std::shared_ptr<VXMPdfModel> model_;
};
