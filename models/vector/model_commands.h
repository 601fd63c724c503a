// VXMSkiaModelCommands: the drawing model as the editor engines call it. It
// holds exactly the model operations the engine's command road and command
// families use, so an engine runs the same way on VXMSkiaModel and on a
// recording fake.
//
// VXMSkiaModel implements it. Operations the model does not have yet are
// declared here with a body that answers the refusal (false, an empty list,
// 0, nullopt or a null JSON value) and changes nothing; a model method of the
// same name and parameter list overrides it. model_commands.cpp checks at
// compile time that no model method of the same name hides one of these with
// a different signature, so a mismatch fails the build instead of leaving the
// engine on the refusal.
//
// Every operation follows VXMSkiaModel's contract (skia_model.h): node ids as
// decimal texts, one labelled undo step or nothing, the empty answer without
// a drawing, no exception. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "models/vector/model_values.h"
#include "scene/paint/panel_parts.h"

class VXMSkiaModelCommands {
 public:
  virtual ~VXMSkiaModelCommands() = default;

  // ---- the drawing, its text and its history -------------------------------
  virtual bool hasMaster() const = 0;
  // Replaces the drawing; false (the drawing before kept) for null, empty or
  // unreadable text.
  virtual bool loadMasterSVG(const VXMOptString& text, std::string* reason = nullptr) = 0;
  virtual void masterSeedUnmarkedNids() = 0;
  virtual VXMOptString serializeMaster() const = 0;
  // The text to save: the drawing as it stands without node ids (the loaded
  // bytes while it is what they read as); null without a drawing or when
  // writing fails.
  virtual VXMOptString serializeMasterForSave() const = 0;
  virtual VXMStrings masterSelectionNids() = 0;
  // masterSelectionNids's answer as a list that is never changed once handed
  // out: while the selection and its texts stay as they were, the model may
  // answer the very list it gave before, and a list at the same address is
  // the same texts. By default a fresh list of masterSelectionNids.
  virtual std::shared_ptr<const VXMStrings> masterSelectionNidsShared();
  // A stamp of the drawing: equal answers mean the same drawing with the same
  // tree, selection and history, so whatever was read from it still holds.
  // 0, by default and without a drawing, promises nothing.
  virtual uint64_t masterRevision() const { return 0; }
  // A stamp of the drawing's content alone (not its selection): equal
  // answers mean the same tree, so its text, bounds and previews still hold.
  // 0, by default, without a drawing and while an edit is open, promises nothing.
  virtual uint64_t masterContentRevision() const { return 0; }
  virtual std::string undoLabel() const = 0;
  virtual int64_t undoCursor() const = 0;
  virtual bool canUndo() const = 0;
  virtual bool canRedo() const = 0;
  // Whether the drawing differs from the state opened or last saved.
  virtual bool isDirty() const = 0;

  // ---- panels and paint targets ------------------------------------------------
  virtual VXMOptString selectedPanelJSONForNids(const VXMStrings& nids, bool pathEdit) = 0;
  // The same description in pieces (panel_parts.h), whose joined text is
  // selectedPanelJSONForNids's; an unchanged element's piece is the one
  // handed out before. By default the whole text with no list split off.
  virtual std::optional<svgscene::PanelDescriptionParts> selectedPanelPartsForNids(const VXMStrings& nids,
                                                                                   bool pathEdit);
  virtual VXMStrings masterPaintTargetNids(const VXMStrings& nids, const VXMOptString& family) = 0;
  // masterPaintTargetNids's answer when it differs from nids; nullopt when it
  // is nids itself (the usual case, which then copies no text). By default
  // from masterPaintTargetNids.
  virtual std::optional<VXMStrings> masterPaintTargetNidsIfOther(const VXMStrings& nids, const VXMOptString& family);
  virtual bool masterIsAreaTextWithFrame(const VXMOptString& nid) = 0;

  // ---- defaults for new objects ------------------------------------------------
  // {"fill", "stroke"} of the family's defaults ("text", else shapes).
  virtual nlohmann::json currentPaintForFamily(const VXMOptString& family) const = 0;
  virtual void setCurrentShapePaintFill(const VXMOptString& fill, const VXMOptString& stroke) = 0;
  virtual void setCurrentTextPaintFill(const VXMOptString& fill, const VXMOptString& stroke) = 0;
  virtual void setCurrentShapeStrokeWidth(double width) = 0;
  virtual void setCurrentTextFontFamily(const VXMOptString& family) = 0;
  virtual void setCurrentTextFontSize(double size) = 0;

  // ---- clipboard ---------------------------------------------------------------
  virtual VXMOptString masterCopySelectionSVG(const VXMStrings& nids) = 0;
  virtual VXMOptString masterCutSelectionSVG(const VXMStrings& nids) = 0;
  virtual VXMStrings masterPasteSVG(const VXMOptString& svg, const VXMOptString& currentLayer,
                                    const VXMOptString& place, const VXMOptString& anchorNid,
                                    const std::optional<VXMPoint>& centerAt, const VXMOptString& label) = 0;
  // The drawing replaced, as one undoable step, by a width x height page holding the svg's elements.
  virtual VXMStrings masterReplaceWithSVG(int64_t, int64_t, const VXMOptString&, const VXMOptString&) { return {}; }

  // ---- guides, visibility and lock ---------------------------------------------
  virtual int64_t masterMakeGuidesFromSelection(const VXMStrings& nids) = 0;
  virtual bool masterClearGuides() = 0;
  virtual bool masterHideSelection(const VXMStrings& nids) = 0;
  virtual bool masterShowAll() = 0;
  virtual bool masterLockSelection(const VXMStrings& nids) = 0;
  virtual bool masterUnlockAll() = 0;

  // ---- moves and transforms ------------------------------------------------------
  virtual VXMStrings masterMoveSelection(const VXMStrings& nids, double dx, double dy, bool copy,
                                         const VXMOptString& label) = 0;
  virtual VXMStrings masterTransformEach(const VXMStrings& nids, double scaleH, double scaleV, double moveH,
                                         double moveV, double angle, bool random, bool copy) = 0;
  virtual VXMStrings masterSetRotationAngle(const VXMStrings& nids, double angle) = 0;
  virtual VXMStrings masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                           double angle, const VXMOptString& axis, int64_t anchor, bool copy,
                                           const VXMOptString& label) = 0;
  virtual VXMStrings masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                           double angle, const VXMOptString& axis, int64_t anchor, double pivotX,
                                           double pivotY, bool hasPivot, bool copy, const VXMOptString& label) = 0;
  virtual VXMStrings masterResetTransform(const VXMStrings& nids) = 0;
  // The live move preview (replacing any earlier one) and its end; no undo step.
  virtual bool masterMovePreview(const VXMStrings& nids, double dx, double dy) = 0;
  virtual void masterTransformClearPreview() = 0;
  // Process-wide switches that later transforms read (no undo step).
  virtual void masterSetScaleStrokes(bool on) = 0;
  virtual bool masterGetScaleStrokes() const = 0;
  virtual void masterSetTransformPatternTiles(bool on) = 0;

  // ---- attributes, paint and document settings -----------------------------------
  virtual bool masterAlign(const VXMStrings& nids, const VXMOptString& code, const VXMOptString& relativeTo) = 0;
  virtual bool masterSetColorMode(const VXMOptString& mode) = 0;
  virtual bool masterSetResolution(double width, double height) = 0;
  virtual bool masterChangeAttribute(const VXMStrings& nids, const VXMOptString& name, double number) = 0;
  virtual bool masterSetOpacity(const VXMStrings& nids, double percent) = 0;
  virtual bool masterSetColor(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& value) = 0;
  virtual bool masterSwitchPaint(const VXMStrings& nids) = 0;
  virtual bool masterSetStrokeAttr(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value) = 0;
  virtual bool masterSetStrokeAlign(const VXMStrings& nids, const VXMOptString& mode) = 0;
  virtual bool masterSetBlendMode(const VXMStrings& nids, const VXMOptString& mode) = 0;
  virtual bool masterSetKnockout(const VXMStrings& nids, bool on) = 0;

  // ---- boxes, rasterize and shapes -------------------------------------------------
  // {"svg", "x", "y", "width", "height"}, or a null value.
  virtual nlohmann::json masterRasterizePlan(const VXMStrings& nids) = 0;
  virtual VXMStrings masterReplaceSelectionWithImage(const VXMStrings& nids, const VXMOptString& href, double x,
                                                     double y, double width, double height) = 0;
  virtual VXMOptString masterSelectionPageBox(const VXMStrings& nids) = 0;
  virtual VXMOptString masterSelectionInkHalo(const VXMStrings& nids) = 0;
  virtual VXMOptString masterAreaTextBox(const VXMOptString& nid) = 0;
  virtual VXMOptString masterCreateShape(const VXMOptString& kind, const VXMOptString& currentLayer, double x,
                                         double y, double w, double h) = 0;
  virtual VXMOptString masterCreateRoundedRect(const VXMOptString& layer, double x, double y, double w, double h,
                                               double rx) = 0;
  virtual VXMOptString masterCreatePolygon(const VXMOptString& layer, double cx, double cy, double r, int64_t sides,
                                           double rot) = 0;
  virtual VXMOptString masterCreateStar(const VXMOptString& layer, double cx, double cy, double r1, double r2,
                                        int64_t points, double rot) = 0;

  // ---- canvas gestures, selection edits, guides and history ------------------------------
  virtual VXMOptString masterCreateLine(const VXMOptString& layer, double x1, double y1, double x2, double y2) = 0;
  virtual bool masterNudgeSelection(const VXMStrings& nids, double dx, double dy) = 0;
  virtual bool masterDeleteSelection(const VXMStrings& nids) = 0;
  virtual VXMStrings masterDuplicateSelection(const VXMStrings& nids) = 0;
  virtual VXMStrings masterDuplicateSelection(const VXMStrings& nids, double offsetX, double offsetY) = 0;
  virtual bool masterEyedropperApply(const VXMOptString& source, const VXMStrings& toNids) = 0;
  virtual bool masterEyedropperApplyBackgroundFill(const VXMOptString& colour, const VXMStrings& toNids) = 0;
  // Kept by the model also without a drawing.
  virtual void masterSetEyedropperOptionsFill(bool fill, bool stroke, bool strokeWeight, bool opacity) = 0;
  // params: a JSON object (a null value for the model's defaults).
  virtual VXMOptString masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer,
                                         const nlohmann::json& params) = 0;
  virtual bool masterEraseStroke(const std::vector<VXMPoint>& points, double width) = 0;
  virtual bool masterCreateGuide(const VXMOptString& orientation, double coord) = 0;
  virtual bool masterMoveGuideId(const VXMOptString& guideId, double coord) = 0;
  virtual bool undo() = 0;
  virtual bool redo() = 0;
  virtual std::string redoLabel() const = 0;

  // ---- layers and selection by layer ----------------------------------------------------
  // Layers are named; objects are addressed by their element ids.
  // A JSON array of {"name", "visible", "locked", "current", "color"}, top
  // layer first, with the named layer flagged current; null without a drawing.
  virtual VXMOptString masterLayersJSONWithCurrentLayer(const VXMOptString& current) = 0;
  virtual VXMOptString masterCurrentLayerName() const = 0;
  // {layer name: [x, y, width, height]}.
  virtual VXMOptString masterLayerBBoxesJSON() = 0;
  // {shape id: preview SVG fragment}.
  virtual VXMOptString masterMeshPreviewsJSON() = 0;
  virtual bool masterLayerSetOptions(const VXMOptString& name, const VXMOptString& newName, const VXMOptString& hex,
                                     bool visible, bool locked) = 0;
  virtual bool masterLayerSetLocked(const VXMOptString& name, bool locked) = 0;
  virtual bool masterLayerSetVisible(const VXMOptString& name, bool visible) = 0;
  virtual bool masterSetCurrentLayer(const VXMOptString& name) = 0;
  virtual bool masterLayerCreate(const VXMOptString& name) = 0;
  virtual bool masterLayerDelete(const VXMOptString& name) = 0;
  virtual bool masterLayerMove(const VXMOptString& name, int64_t delta) = 0;
  virtual bool masterLayerClone(const VXMOptString& name, const VXMOptString& as) = 0;
  virtual bool masterLayerMergeDown(const VXMOptString& name) = 0;
  virtual bool masterLayerMergeAll() = 0;
  virtual bool masterLayersReverse() = 0;
  virtual bool masterSetElementsVisible(const VXMStrings& ids, bool visible) = 0;
  virtual bool masterSetElementsLocked(const VXMStrings& ids, bool locked) = 0;
  virtual VXMStrings masterNidsForElementIds(const VXMStrings& ids) = 0;
  // The selectable objects of the layer (the current one for null), in paint order.
  virtual VXMStrings masterSelectAllNids(const VXMOptString& layer) = 0;

  // ---- placed images and tracing ----------------------------------------------------------
  virtual bool masterEmbedImageWithElementId(const VXMOptString& elementId) = 0;
  virtual bool masterUpdateImageWithElementId(const VXMOptString& elementId, const VXMOptString& href,
                                              const VXMOptString& link, const VXMOptString& name, bool proxy,
                                              bool restore, const VXMOptString& orig,
                                              std::optional<bool> preview) = 0;
  virtual bool masterExtractImageWithElementId(const VXMOptString& elementId, const VXMOptString& link,
                                               const VXMOptString& name) = 0;
  // Both answer the nids of the traced paths (empty: nothing traced).
  virtual VXMStrings masterTraceSelectedImage(const VXMStrings& nids, const VXMOptString& mode, int64_t colors,
                                              int64_t pathomit, int64_t blur, double ltres, double qtres,
                                              const VXMOptString& engine, int64_t colorPrecision,
                                              int64_t filterSpeckle, int64_t cornerThreshold) = 0;
  virtual VXMStrings masterTraceImage(const VXMOptString& image, const VXMOptString& mode, int64_t colors,
                                      int64_t pathomit, int64_t blur, double ltres, double qtres,
                                      const VXMOptString& engine, int64_t colorPrecision, int64_t filterSpeckle,
                                      int64_t cornerThreshold, const std::optional<VXMPoint>& centerAt) = 0;

  // ==== Below, bodies answer the refusal; the model overrides those it has. ====

  // ---- text ----------------------------------------------------------------------
  // value null removes the attribute.
  virtual bool masterSetTextAttr(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value,
                                 bool textOnly);
  virtual bool masterSetTextAttrNum(const VXMStrings& nids, const VXMOptString& attr, double number, bool textOnly);
  // opts: a JSON object.
  virtual bool masterSetTextChar(const VXMStrings& nids, const nlohmann::json& opts);
  virtual bool masterSetTextPara(const VXMStrings& nids, const nlohmann::json& opts);
  virtual bool masterSetTextParaAlign(const VXMStrings& nids, const VXMOptString& code);
  // Removes the tracking of the text's characters.
  virtual bool masterResetTextTracking(const VXMStrings& nids);
  virtual bool masterSetTextCase(const VXMStrings& nids, const VXMOptString& mode);
  virtual double masterFirstTextFontSize(const VXMStrings& nids);
  // A JSON object describing the selected text, or a null value.
  virtual nlohmann::json masterTextAttrs(const VXMStrings& nids);
  // The character report of the texts under the canvas editor's keys, " mixed"
  // where they differ: a JSON object of texts (empty without text).
  virtual nlohmann::json masterTextCharReport(const VXMStrings& nids);
  // Whether the nids name exactly one area text.
  virtual bool masterSelectionIsAreaText(const VXMStrings& nids);
  // The live preview of one attribute of the texts (of every named object
  // unless textOnly) in the preview slot, no undo step; false without text
  // (an open preview is ended either way).
  virtual bool masterSetTextAttrPreview(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value,
                                        bool textOnly);
  virtual void masterClearTextPreview();

  // ---- arrangement, swatches and blur ------------------------------------------------
  virtual bool masterZOrder(const VXMStrings& nids, const VXMOptString& op);
  virtual bool masterReorder(const VXMStrings& nids, bool up, int64_t steps);
  virtual bool masterReorderElementId(const VXMOptString& elementId, bool up, int64_t steps);
  virtual bool masterDistribute(const VXMStrings& nids, const VXMOptString& type);

  // ---- symbols and library shapes --------------------------------------------------
  // The ids of the instances that replace the selection.
  virtual VXMStrings masterSymbolCreate(const VXMStrings& nids);
  virtual bool masterSymbolDelete(const VXMOptString& symbolId);
  // The copy's id, or null.
  virtual VXMOptString masterSymbolDuplicate(const VXMOptString& symbolId, const VXMOptString& title);
  virtual bool masterSymbolRename(const VXMOptString& symbolId, const VXMOptString& title);
  virtual VXMStrings masterBreakLinkToSymbol(const VXMStrings& nids);
  // Defines the library shape as a symbol and places a sized instance centred on the page.
  virtual VXMStrings masterPlaceLibrarySymbol(const VXMOptString& pathData, const VXMOptString& symbolId,
                                              const VXMOptString& title, double size, double pageWidth,
                                              double pageHeight, const VXMOptString& currentLayer);
  // ---- brushes and hatches ----------------------------------------------------------
  // The freehand tool's brush as JSON text; null (or no non-empty "markup")
  // clears it. No undo step.
  virtual void setActiveBrushJSON(const VXMOptString& text);
  // {"markup", "markups", "defs", "x", "y", "w", "h", "count"} of the objects
  // (the model's selection when none are named), or null.
  virtual VXMOptString masterDefineBrushJSON(const VXMStrings& nids);
  virtual VXMOptString masterDefineHatchJSON(const VXMStrings& nids);
  // The nids of the elements made or changed; null or empty: nothing changed.
  virtual std::optional<VXMStrings> masterApplyBrushToSelection(const VXMStrings& nids, const VXMOptString& brushJSON);
  virtual std::optional<VXMStrings> masterUpdateBrushOnSelection(const VXMStrings& nids,
                                                                 const VXMOptString& brushJSON);
  virtual std::optional<VXMStrings> masterRemoveBrushFromSelection(const VXMStrings& nids);
  virtual std::optional<VXMStrings> masterApplyHatchToSelection(const VXMStrings& nids, const VXMOptString& hatchJSON);
  virtual std::optional<VXMStrings> masterRemoveHatchFromSelection(const VXMStrings& nids);
  // The hatch definition of the selected hatch fill as JSON text, or null.
  virtual VXMOptString masterHatchDefForSelection(const VXMStrings& nids);

  // The document's swatch library and deleted swatch ids as the model keeps
  // them (JSON text, "[]" for none); set stores the text as given (without an
  // undo step when not undoable).
  virtual std::string masterSwatchGetLibrary();
  virtual bool masterSwatchSetLibrary(const VXMOptString& json, bool undoable);
  virtual std::string masterSwatchGetTombs();
  virtual bool masterSwatchSetTombs(const VXMOptString& json);
  virtual bool masterSwatchApply(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& swatchId,
                                 const VXMOptString& hex);
  // The number of links to the swatch found (0: none); not undoable: a live preview.
  virtual int64_t masterSwatchUpdate(const VXMOptString& swatchId, const VXMOptString& hex, bool undoable);
  virtual bool masterSwatchDeleteRefs(const VXMOptString& swatchId);
  // A JSON object {swatch id: uses}.
  virtual nlohmann::json masterSwatchUsage();
  // The number of swatches made for the drawing's colours that had none.
  virtual int64_t masterSwatchAutocreate();
  virtual bool masterSetBlur(const VXMStrings& nids, double stdDev);

  // ---- object and path commands -------------------------------------------------------
  virtual VXMStrings masterResetBoundingBox(const VXMStrings& nids);
  virtual bool masterCanResetBoundingBox(const VXMStrings& nids);
  virtual VXMStrings masterExpandSelection(const VXMStrings& nids, bool outlineStroke);
  virtual VXMStrings masterCreateOutlines(const VXMStrings& nids);
  virtual VXMStrings masterConvertToPath(const VXMStrings& nids);
  virtual VXMStrings masterJoinPaths(const VXMStrings& nids);
  virtual VXMStrings masterCompoundMake(const VXMStrings& nids);
  virtual VXMStrings masterCompoundRelease(const VXMStrings& nids);
  virtual VXMStrings masterClipMake(const VXMStrings& nids);
  virtual VXMStrings masterClipRelease(const VXMStrings& nids);
  // Sets *make and *release (each may be null) to whether a clipping mask can
  // be made of, or released from, the elements.
  virtual void masterClipCaps(const VXMStrings& nids, bool* make, bool* release);
  virtual VXMStrings masterPathfinder(const VXMStrings& nids, const VXMOptString& op);
  // {"total", "boolable", "expanded"} of the scene's selection, or a null value.
  virtual nlohmann::json masterPathfinderOperands();
  virtual bool masterCanOutlineStroke(const VXMStrings& nids);
  virtual VXMStrings masterOutlineStroke(const VXMStrings& nids);
  virtual VXMStrings masterOffsetPath(const VXMStrings& nids, double dist, const VXMOptString& join);
  virtual bool masterSmoothPaths(const VXMStrings& nids);
  // "trim", "merge", "crop", "divide": the pieces in their sources' places.
  virtual VXMStrings masterPathfinderEx(const VXMStrings& nids, const VXMOptString& op);
  virtual bool masterAddAnchorPoints(const VXMStrings& nids);
  virtual VXMStrings masterSubdividePaths(const VXMStrings& nids);
  // Path effects: the elements they made or changed.
  virtual VXMStrings masterRoughen(const VXMStrings& nids, double segLength, double deviation, uint32_t seed);
  virtual VXMStrings masterTrimPath(const VXMStrings& nids, double start, double stop, bool complement);
  virtual VXMStrings masterHatchFill(const VXMStrings& nids, double angle, double spacing, double lineWidth);
  virtual VXMStrings masterPatternAlongPath(const VXMStrings& nids, int32_t stamp, double size, double spacing,
                                            double phase, int32_t style);
  // Blends (steps clamped to 1..256), Expand Appearance and crop marks answer
  // the elements they made; the capabilities are {"make", "release"} (and
  // "steps" for blends) or a null value.
  virtual VXMStrings masterBlendMake(const VXMStrings& nids, int64_t steps);
  virtual VXMStrings masterBlendSetSteps(const VXMStrings& nids, int64_t steps);
  virtual VXMStrings masterBlendRelease(const VXMStrings& nids);
  virtual nlohmann::json masterBlendCaps(const VXMStrings& nids);
  virtual VXMStrings masterExpandAppearance(const VXMStrings& nids);
  virtual bool masterCanExpandAppearance(const VXMStrings& nids);
  virtual VXMStrings masterCropMarksMake(const VXMStrings& nids);
  virtual bool masterCropMarksRelease();
  virtual nlohmann::json masterCropMarksCaps(const VXMStrings& nids);
  // The options of the selected text on a path ("align", "flip", "spacing",
  // "startOffset", "pathLength", "canFlip", "effect", ...), null without one;
  // setting them is one undo step ("Type on a Path Options").
  virtual nlohmann::json masterTextOnPathOptions(const VXMStrings& nids);
  virtual bool masterSetTextOnPathOptions(const VXMStrings& nids, const nlohmann::json& opts);
  // Over the background colour (white when null or no colour).
  virtual bool masterFlattenTransparency(const VXMStrings& nids, const VXMOptString& background);
  virtual bool masterCanFlattenTransparency(const VXMStrings& nids);
  // The fill a new mesh starts from; "" when there is none.
  virtual std::string masterMeshSeedFill(const VXMStrings& nids);
  virtual VXMStrings masterGroup(const VXMStrings& nids, const VXMOptString& currentLayer);
  virtual VXMStrings masterUngroup(const VXMStrings& nids);

  // ---- freehand strokes and pen paths ---------------------------------------------------------
  // times: the sampling times of the points, when the canvas has them.
  virtual VXMOptString masterPencilStroke(const std::vector<VXMPoint>& points,
                                          const std::optional<std::vector<double>>& times,
                                          const VXMOptString& currentLayer, double zoom);
  virtual VXMOptString masterCreatePath(const VXMOptString& pathData, const VXMOptString& currentLayer, bool select);
  // A text laid along a freehand stroke in runs of their own size and fill.
  virtual VXMOptString masterTextPencilStroke(const VXMOptString& stroke, const VXMOptString& text,
                                              const VXMStrings& runTexts, const std::vector<double>& runScales,
                                              const VXMStrings& runFills, const VXMOptString& fontFamily,
                                              double fontSize, double letterSpacing, const VXMOptString& fill,
                                              const VXMOptString& currentLayer);

  // ---- live previews, gradients, patterns, meshes, markers and strokes -------------------
  virtual bool masterSetColorPreview(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& value);
  virtual void masterClearColorPreview();
  // stops: a JSON array of objects; params: a JSON object or a null value.
  virtual bool masterSetGradient(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& kind,
                                 double angle, const VXMOptString& spread, const nlohmann::json& stops,
                                 const nlohmann::json& params);
  virtual bool masterSetGradientPreview(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& kind,
                                        double angle, const VXMOptString& spread, const nlohmann::json& stops,
                                        const nlohmann::json& params);
  // 0: no preview (or it failed and was rolled back), 1: one step recorded, 2: nothing to record.
  virtual int64_t masterCommitGradientPreview(const VXMOptString& target);
  virtual void masterClearGradientPreview();
  // A JSON object describing the gradient, or a null value.
  virtual nlohmann::json masterGetGradient(const VXMStrings& nids, const VXMOptString& target);
  virtual bool masterSetPattern(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& tile,
                                const VXMOptString& color, const VXMOptString& background, double size,
                                const VXMOptString& href, double imageWidth, double imageHeight);
  // children: element descriptions, each the tag name followed by attribute names and values.
  virtual bool masterSetPatternChildren(const std::vector<VXMStrings>& children, const VXMStrings& nids,
                                        const VXMOptString& target, double cellW, double cellH,
                                        const VXMOptString& patternTransform);
  // colors: a JSON array of rows, each an array of objects.
  virtual bool masterApplyMesh(const VXMStrings& nids, const VXMOptString& target, int64_t rows, int64_t cols,
                               const nlohmann::json& colors);
  virtual nlohmann::json masterGetMesh(const VXMStrings& nids, const VXMOptString& target);
  virtual bool masterSetMeshCorner(const VXMStrings& nids, const VXMOptString& target, int64_t row, int64_t col,
                                   const VXMOptString& css);
  virtual bool masterSetMarker(const VXMStrings& nids, const VXMOptString& pos, const VXMOptString& type,
                               double scale);
  virtual bool masterSetMarkerScale(const VXMStrings& nids, double percent);
  virtual bool masterSetNonScalingStroke(const VXMStrings& nids, bool on);
};

// The operations above that VXMSkiaModel does not implement yet, in
// declaration order: each still answers the refusal.
VXMStrings vxm_model_commands_answering_refusal();
