// VXMSkiaModel: the one object through which the application reads and edits
// a vector drawing. It holds the drawing as an svgscene::Scene (tree, undo
// history, selection) and offers every command as one method.
//
// Contract of every command:
// - Elements are named by node-id texts, the decimal values of their
//   "data-vxm-nid" attributes (see nid_book.h); texts that name nothing are
//   dropped. The scene's own 64-bit nids appear only in masterNodeIdsForNids
//   and through the scene itself.
// - An editing command is one labelled undo step or nothing: a command whose
//   transaction recorded no change leaves no history entry. Before it edits,
//   a command rolls back an open live preview.
// - Without a loaded drawing, and on any failure inside, a command answers
//   its empty result (false, nullopt, an empty array, 0, "") and changes
//   nothing; no exception leaves the model.
// - A nullable text argument is std::optional: nullopt is the null the
//   callers may send, distinct from "".
// - Numbers written into attributes are svgscene::fmt_g texts (the shortest
//   "%g" form that reads back exactly: 10 is written 1e+01).
//
// Saving is lossless: while the scene is what the loaded text reads as,
// serializeMasterForSave answers the loaded text itself; otherwise it writes
// the scene as it stands, where untouched attributes, comments and
// everything else keep their source bytes and only edits are rebuilt.
//
// Not thread-safe: one thread (the main thread) calls it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "models/vector/master_providing.h"
#include "models/vector/model_commands.h"
#include "models/vector/model_values.h"
#include "scene/core/node.h"
#include "scene/geometry/geom.h"

namespace svgscene {
class PanelDescriptionCache;
class Scene;
class Transaction;
struct BrushDef;
struct SelectionEffectResult;
}  // namespace svgscene

class NidBook;

// A drawing's text read into its scene on a worker ahead of the load that
// needs it (the file's open, while its window is made), its elements given
// their node-id texts there as the load would. The read runs once: on the
// worker, or on the thread that loads when no worker began it yet; a load
// waits for a read under way. A read nobody takes ends with its owner
// (cancelled first when it had not begun).
class VXMDrawingReadAhead {
 public:
  // Starts reading text on a worker. `folder`: the folder of the drawing's
  // file, whose style sheets the drawing may bring in (empty for text of no
  // file, which brings in none).
  static std::shared_ptr<VXMDrawingReadAhead> start(std::string text, std::string folder = {});
  explicit VXMDrawingReadAhead(std::string text, std::string folder = {});
  ~VXMDrawingReadAhead();
  VXMDrawingReadAhead(const VXMDrawingReadAhead&) = delete;
  VXMDrawingReadAhead& operator=(const VXMDrawingReadAhead&) = delete;
  const std::string& text() const { return text_; }
  const std::string& folder() const { return folder_; }
  // The read will not begin (one under way ends unseen); a load given the
  // read after that reads the text itself.
  void cancel();
  // Runs the read unless it was claimed (by a worker, a load or a cancel).
  void run();

 private:
  friend class VXMSkiaModel;
  // Waits for the read (running it here when unclaimed); false when it left
  // nothing to take: cancelled, taken, or its numbering failed (the load
  // then reads afresh, as it would have without it).
  bool finish();
  const std::string text_;
  const std::string folder_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool claimed_ = false;
  bool done_ = false;
  bool usable_ = false;
  std::shared_ptr<svgscene::Scene> scene_;
  std::unique_ptr<NidBook> book_;
  std::exception_ptr error_;  // what the read threw
};



// Where the script tracer's resources live ("" when the application has no
// resource folder: the script tracer is then refused). Process-wide.
void vxm_set_resource_folder(std::string folder);
const std::string& vxm_resource_folder();

class VXMSkiaModel : public VXMSkiaMasterProviding, public VXMSkiaModelCommands {
 public:
  VXMSkiaModel();
  ~VXMSkiaModel() override;
  VXMSkiaModel(const VXMSkiaModel&) = delete;
  VXMSkiaModel& operator=(const VXMSkiaModel&) = delete;

  // ---- defaults for new objects (no drawing needed) -------------------------
  // Null or all-blank values leave a field; others are stored trimmed.
  void setCurrentShapePaintFill(const VXMOptString& fill, const VXMOptString& stroke);
  void setCurrentTextPaintFill(const VXMOptString& fill, const VXMOptString& stroke);
  // Stored when finite and not negative.
  void setCurrentShapeStrokeWidth(double width);
  std::optional<double> currentShapeStrokeWidth() const;
  // Stored when not empty.
  void setCurrentTextFontFamily(const VXMOptString& family);
  std::string currentTextFontFamily() const;
  // Stored when finite and above 0.
  void setCurrentTextFontSize(double size);
  std::optional<double> currentTextFontSize() const;
  // {"fill", "stroke"} of text for the family "text", else of shapes.
  nlohmann::json currentPaintForFamily(const VXMOptString& family) const;

  // ---- documents ---------------------------------------------------------
  // Reads and writes the text straight back; nullopt for null.
  VXMOptString roundTripSVG(const VXMOptString& text) const;
  // Keeps a read-only drawing for layersJSONWithCurrentLayer. Refuses (false,
  // reason set when given, the previous one kept) null, empty text and text
  // without an svg root element.
  bool ingestSVG(const VXMOptString& text, std::string* reason = nullptr);
  // Why ingestSVG would refuse the text ("" when it would keep it), read
  // without building the drawing's scene: the check of a file being opened.
  static std::string drawingRefusal(const VXMOptString& text);
  VXMOptString layersJSONWithCurrentLayer(const VXMOptString& current) const;
  // Loads the drawing: layers identified and element ids given (outside the
  // history), history cleared, clean. Refuses like ingestSVG ("empty file",
  // "not an SVG drawing: no svg root element"), keeping any drawing loaded
  // before with its history.
  bool loadMasterSVG(const VXMOptString& text, std::string* reason = nullptr);
  // The same, taking the scene of a read ahead of the same text instead of
  // reading it again (a read of another text is cancelled and not used).
  bool loadMasterSVG(const VXMOptString& text, std::string* reason, VXMDrawingReadAhead* ahead);
  bool hasMaster() const;
  void discardMaster();
  // The live text, node ids included.
  VXMOptString serializeMaster() const;
  // The text to save: the scene as it stands, without node ids; the loaded
  // text itself while the scene is what that text reads as (nothing done,
  // or everything undone and the tree written as the load left it).
  VXMOptString serializeMasterForSave() const;
  std::shared_ptr<svgscene::Scene> masterScene() const override;
  void* masterSceneOpaquePtr() const override;
  const svgscene::ChangeSet* masterOpenPreviewChanges() const override;
  const VXMSceneTranslation* masterLastTranslation() const override;

  // ---- undo and dirty state ------------------------------------------------
  bool undo();
  bool redo();
  bool canUndo() const;
  bool canRedo() const;
  std::string undoLabel() const;
  std::string redoLabel() const;
  int64_t undoCursor() const;
  // The history's state is not the clean one, or the drawing changed outside
  // the history since it was last clean.
  bool isDirty() const override;
  void markClean();
  // No state of the history is the clean one any more (a save wrote a state
  // since left): dirty until markClean.
  void forgetCleanState();
  // Clears the history and the selection; clean afterwards.
  void resetUndo();

  // ---- shapes, selection and ids --------------------------------------------
  // "rect" (default), "roundedrect" or "ellipse" in the target layer.
  VXMOptString masterCreateShape(const VXMOptString& kind, const VXMOptString& currentLayer, double x, double y,
                                 double w, double h);
  VXMStrings masterSelectAllNids(const VXMOptString& layer);
  int64_t masterEnsureElementIds();
  VXMOptString masterCreateLine(const VXMOptString& layer, double x1, double y1, double x2, double y2);
  VXMOptString masterCreateRoundedRect(const VXMOptString& layer, double x, double y, double w, double h, double rx);
  VXMOptString masterCreatePolygon(const VXMOptString& layer, double cx, double cy, double r, double rot);
  VXMOptString masterCreatePolygon(const VXMOptString& layer, double cx, double cy, double r, int64_t sides,
                                   double rot);
  VXMOptString masterCreateStar(const VXMOptString& layer, double cx, double cy, double r, double rot);
  VXMOptString masterCreateStar(const VXMOptString& layer, double cx, double cy, double r1, double r2,
                                int64_t points, double rot);
  // Gives every element that lacks one a "data-vxm-nid" (outside the history).
  void masterSeedUnmarkedNids();

  // ---- layers ----------------------------------------------------------------
  VXMOptString masterLayersJSONWithCurrentLayer(const VXMOptString& current);
  bool masterLayerCreate(const VXMOptString& name);
  bool masterLayerDelete(const VXMOptString& name);
  bool masterLayerRename(const VXMOptString& name, const VXMOptString& to);
  bool masterLayerSetVisible(const VXMOptString& name, bool visible);
  bool masterLayerSetLocked(const VXMOptString& name, bool locked);
  bool masterLayerMove(const VXMOptString& name, int64_t delta);
  bool masterSetCurrentLayer(const VXMOptString& name);
  VXMOptString masterCurrentLayerName() const;
  bool masterLayerSetColor(const VXMOptString& name, const VXMOptString& hex);
  bool masterLayerSetOptions(const VXMOptString& name, const VXMOptString& newName, const VXMOptString& hex,
                             bool visible, bool locked);
  bool masterLayerClone(const VXMOptString& name, const VXMOptString& as);
  bool masterLayerMergeDown(const VXMOptString& name);
  bool masterLayerMergeAll();
  bool masterLayersReverse();

  // ---- area text and paint targets ------------------------------------------
  VXMStrings masterPaintTargetNids(const VXMStrings& nids, const VXMOptString& family);
  std::optional<VXMStrings> masterPaintTargetNidsIfOther(const VXMStrings& nids, const VXMOptString& family) override;
  bool masterIsAreaTextWithFrame(const VXMOptString& nid);
  VXMOptString masterAreaTextBox(const VXMOptString& nid);

  // ---- transforms ------------------------------------------------------------
  bool masterTransformPreview(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy, double angle,
                              const VXMOptString& axis, int64_t anchor);
  void masterTransformClearPreview();
  bool masterMovePreview(const VXMStrings& nids, double dx, double dy);
  VXMStrings masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                   double angle, const VXMOptString& axis, int64_t anchor, double pivotX,
                                   double pivotY, bool hasPivot, bool copy, const VXMOptString& label);
  VXMStrings masterTransformCommit(const VXMStrings& nids, const VXMOptString& kind, double sx, double sy,
                                   double angle, const VXMOptString& axis, int64_t anchor, bool copy,
                                   const VXMOptString& label);
  // Process-wide switches (every model reads the same two).
  void masterSetScaleStrokes(bool on);
  bool masterGetScaleStrokes() const;
  void masterSetTransformPatternTiles(bool on);
  bool masterGetTransformPatternTiles() const;
  VXMStrings masterMoveSelection(const VXMStrings& nids, double dx, double dy, bool copy, const VXMOptString& label);
  VXMStrings masterTransformEach(const VXMStrings& nids, double scaleH, double scaleV, double moveH, double moveV,
                                 double angle, bool random, bool copy);
  VXMStrings masterSetRotationAngle(const VXMStrings& nids, double angle);
  VXMStrings masterResetTransform(const VXMStrings& nids);

  // ---- nudge, delete, duplicate, clipboard ----------------------------------
  bool masterNudgeSelection(const VXMStrings& nids, double dx, double dy);
  bool masterDeleteSelection(const VXMStrings& nids);
  VXMStrings masterDuplicateSelection(const VXMStrings& nids, double offsetX, double offsetY);
  VXMStrings masterDuplicateSelection(const VXMStrings& nids);
  VXMOptString masterCopySelectionSVG(const VXMStrings& nids);
  VXMOptString masterCutSelectionSVG(const VXMStrings& nids);
  // place: "top" (null), "front" or "back"; label "Paste elements" by default.
  // The drawing replaced, as one undoable step, by a width x height page
  // whose one layer ("Layer 1") holds the svg's elements as a paste places
  // them; the pasted ids, empty (nothing done) when the svg has none.
  VXMStrings masterReplaceWithSVG(int64_t width, int64_t height, const VXMOptString& svg,
                                  const VXMOptString& label) override;
  VXMStrings masterPasteSVG(const VXMOptString& svg, const VXMOptString& currentLayer, const VXMOptString& place,
                            const VXMOptString& anchorNid, const std::optional<VXMPoint>& centerAt,
                            const VXMOptString& label);

  // ---- hide, show, lock, unlock ----------------------------------------------
  bool masterHideSelection(const VXMStrings& nids);
  bool masterShowAll();
  bool masterSetElementsVisible(const VXMStrings& ids, bool visible);
  bool masterLockSelection(const VXMStrings& nids);
  bool masterUnlockAll();
  bool masterSetElementsLocked(const VXMStrings& ids, bool locked);
  VXMStrings masterNidsForElementIds(const VXMStrings& ids);

  // ---- attributes of the object palettes ------------------------------------------
  // Each answers true when one step was recorded, except stroke align (a known
  // mode and a remaining target) and knockout (a group among the nids), which
  // answer true also when nothing changed. Null arguments answer false.
  bool masterChangeAttribute(const VXMStrings& nids, const VXMOptString& name, double number);
  bool masterSetOpacity(const VXMStrings& nids, double percent);
  bool masterSetStrokeAttr(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value);
  bool masterSetStrokeAlign(const VXMStrings& nids, const VXMOptString& mode);
  bool masterSetBlendMode(const VXMStrings& nids, const VXMOptString& mode);
  bool masterSetKnockout(const VXMStrings& nids, bool on);

  // ---- paint and eyedropper ----------------------------------------------------
  // Fill ("stroke" names the stroke, any other text the fill) or stroke colour;
  // a fill also clears the per-character fills of the listed texts.
  bool masterSetColor(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& value);
  bool masterSwitchPaint(const VXMStrings& nids);
  bool masterEyedropperApply(const VXMOptString& source, const VXMStrings& toNids);
  bool masterEyedropperApplyBackgroundFill(const VXMOptString& colour, const VXMStrings& toNids);
  void masterSetEyedropperOptionsFill(bool fill, bool stroke, bool strokeWeight, bool opacity);

  // ---- align and advanced selection ---------------------------------------------
  bool masterAlign(const VXMStrings& nids, const VXMOptString& code, const VXMOptString& relativeTo);
  std::optional<VXMStrings> masterSelectAdvanced(const VXMOptString& criterion, const VXMStrings& currentNids);

  // ---- guides ---------------------------------------------------------------------
  bool masterCreateGuide(const VXMOptString& orientation, double coord);
  bool masterMoveGuideId(const VXMOptString& guideId, double coord);
  int64_t masterMakeGuidesFromSelection(const VXMStrings& nids);
  bool masterClearGuides();

  // ---- document settings and queries ------------------------------------------------
  bool masterSetColorMode(const VXMOptString& mode);
  bool masterSetResolution(double width, double height);
  bool masterSetRulerOrigin(double x, double y);
  VXMPoint masterRulerOrigin() const;
  VXMOptString masterPageToSelection(const VXMStrings& nids);
  VXMOptString masterSelectionPageBox(const VXMStrings& nids);
  VXMOptString masterSelectionInkHalo(const VXMStrings& nids);
  VXMOptString masterLayerBBoxesJSON();
  VXMStrings masterSelectionNids();
  std::shared_ptr<const VXMStrings> masterSelectionNidsShared() override;
  uint64_t masterRevision() const;
  uint64_t masterContentRevision() const;
  std::vector<uint64_t> masterNodeIdsForNids(const VXMStrings& nids);
  // The selection panel's description of the scene's selection, or of the
  // named elements; null without a drawing.
  VXMOptString selectedPanelJSONWithPathEdit(bool pathEdit);
  VXMOptString selectedPanelJSONForNids(const VXMStrings& nids, bool pathEdit);
  std::optional<svgscene::PanelDescriptionParts> selectedPanelPartsForNids(const VXMStrings& nids,
                                                                           bool pathEdit) override;
  // [{"tag", "min", "def", "max", "hidden"}] of the family's typeface.
  static nlohmann::json fontVariationAxes(const VXMOptString& family);

  // ---- stacking order and distribution ------------------------------------------------
  // The listed objects with their area-text partners (a frame right below its
  // text). op "top", "bottom", "up" or "down", compared exactly: "Move to
  // top" (also for objects already on top), "Send to Back", "Move Up", "Move
  // Down" (one step past the next painted sibling that is not listed).
  bool masterZOrder(const VXMStrings& nids, const VXMOptString& op);
  // "Reorder": up to steps one-step passes; false for steps below 1.
  bool masterReorder(const VXMStrings& nids, bool up, int64_t steps);
  // The same for the first selectable element with that id (the search
  // skips hidden, locked and guide subtrees).
  bool masterReorderElementId(const VXMOptString& elementId, bool up, int64_t steps);
  // "position": type "hl", "hc", "hr", "vt", "vm", "vb" (edges or centres
  // evenly spaced), "hg" or "vg" (equal gaps); three or more objects with
  // bounds, an area text moving with its frame.
  bool masterDistribute(const VXMStrings& nids, const VXMOptString& type);

  // ---- groups and clipping groups ----------------------------------------------------
  // Array answers are the nid texts of the result nodes (numbered when they
  // have none); the empty array on any refusal.
  // "Group Elements": a new group at the top of the named layer, the current
  // layer, the topmost layer or the root. Objects from other parents keep
  // their place on the page and what they inherited.
  VXMStrings masterGroup(const VXMStrings& nids, const VXMOptString& currentLayer);
  // "Ungroup Elements": the children of each group take its place with its
  // transform, opacity and inherited paint, stroke, font and visibility.
  VXMStrings masterUngroup(const VXMStrings& nids);
  // "Make mask": the topmost of at least two objects clips the others.
  VXMStrings masterClipMake(const VXMStrings& nids);
  // "Release mask" of the first object: the content and its clip shapes back
  // in their order; the answer lists the clip shapes first.
  VXMStrings masterClipRelease(const VXMStrings& nids);
  // Whether the two clip commands apply; either pointer may be null.
  void masterClipCaps(const VXMStrings& nids, bool* make, bool* release);

  // ---- gradients and live previews -------------------------------------------------
  // One preview at a time (gradient, colour, font or swatch): each new one
  // first rolls the open one back, so previews never stack; clearing rolls
  // back; the preview has no undo step until a gradient preview is committed.
  // target "stroke" paints the stroke, anything else the fill. kind
  // "radial", "sweep" or "conical" (else linear); spread "reflect" or
  // "repeat" (else none); stops: [{"offset", "color", "opacity"}] (at least
  // two; missing members 0, "#000000", 1); params: {"startRadius",
  // "endRadius", "focusOffset"} numbers (or a null value).
  bool masterSetGradient(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& kind, double angle,
                         const VXMOptString& spread, const nlohmann::json& stops, const nlohmann::json& params);
  bool masterSetGradientPreview(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& kind,
                                double angle, const VXMOptString& spread, const nlohmann::json& stops,
                                const nlohmann::json& params);
  // 1: committed as one "Fill Color" / "Stroke Color" step; 2: the preview
  // changed nothing; 0: no preview.
  int64_t masterCommitGradientPreview(const VXMOptString& target);
  void masterClearGradientPreview();
  // {"target", "type", "spreadMethod", "stops", "angle" (not radial),
  // "startRadius", "endRadius", "focusOffset" (conical)}; null value when the
  // first object's paint is no gradient.
  nlohmann::json masterGetGradient(const VXMStrings& nids, const VXMOptString& target);

  // ---- stroke options and attribute previews -----------------------------------------
  // vector-effect "non-scaling-stroke" or "none" on every object ("Vector
  // Effect"); switching off needs an object that has one.
  bool masterSetNonScalingStroke(const VXMStrings& nids, bool on);
  // "paint-preview": the colour ("#" put before a text without one, "none"
  // kept) on the objects, a group standing for its elements; a fill skips
  // lines and polylines.
  bool masterSetColorPreview(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& value);
  void masterClearColorPreview();
  // New text (model_text_create.cpp): point text holding the placeholder
  // sentence at (x, y) on top of the layer ("Create text"), and text along a
  // shape, which loses its paint ("Type on path"); the new text's nid text
  // and selected, or null.
  VXMOptString masterCreateTextAtX(double x, double y, const VXMOptString& currentLayer);
  VXMOptString masterCreateTextOnPathForNid(const VXMOptString& nid, const VXMOptString& currentLayer);
  // Area text: a frame rect and its text holding the placeholder story laid
  // out in the box ("Create Area Text"; paragraphEngine marks the box for
  // the paragraph engine), a new frame continuing a text's thread ("Link New
  // Threaded Text") and a link between two frames ("Link Threaded Text").
  VXMOptString masterCreateAreaTextAtX(double x, double y, double w, double h, bool paragraphEngine,
                                       const VXMOptString& currentLayer);
  VXMOptString masterThreadNewAreaBoxFromNid(const VXMOptString& nid, double x, double y, double w, double h);
  bool masterThreadLinkFromNid(const VXMOptString& from, const VXMOptString& to);
  // The type-on-a-path dialog's options on one text on a path ("label" or
  // "Type on a Path Options"); false unless one such text is named.
  bool masterSetTextOnPathOptions(const VXMStrings& nids, const nlohmann::json& opts);
  // A guide path with the stroke's geometry and the text along it in runs
  // ("Text Pencil"); the text's nid text, or null.
  VXMOptString masterTextPencilStroke(const VXMOptString& stroke, const VXMOptString& text, const VXMStrings& runTexts,
                                      const std::vector<double>& runScales, const VXMStrings& runFills,
                                      const VXMOptString& fontFamily, double fontSize, double letterSpacing,
                                      const VXMOptString& fill, const VXMOptString& currentLayer);
  // Text commands (model_text_attrs.cpp, model_text_options.cpp,
  // model_text_queries.cpp), on whole text elements. An attribute as text
  // (null removes it) or number, on the texts or, unless textOnly, on every
  // named object; true when the step changed something. Font attributes
  // clear the characters' own values of them.
  bool masterSetTextAttr(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value,
                         bool textOnly);
  bool masterSetTextAttrNum(const VXMStrings& nids, const VXMOptString& attr, double number, bool textOnly);
  // "Alignment" by paragraph code ("l", "c", "r", "j", "jc", "jr", ...) and
  // "Reset tracking"; true when a text was named.
  bool masterSetTextParaAlign(const VXMStrings& nids, const VXMOptString& code);
  bool masterResetTextTracking(const VXMStrings& nids);
  // The character and paragraph palettes' options ("Text character", "Text
  // paragraph"); true when a text was named. Character options "weight" and
  // "style" set font-weight and font-style together, as one step.
  bool masterSetTextChar(const VXMStrings& nids, const nlohmann::json& opts);
  bool masterSetTextPara(const VXMStrings& nids, const nlohmann::json& opts);
  // Converts the case of the named texts ("upper", "lower", "title",
  // "sentence") in one "Change Case" step; true when something changed.
  bool masterSetTextCase(const VXMStrings& nids, const VXMOptString& mode);
  // Queries: the first text's own font size (0: none), whether the nids name
  // exactly one area text or one text on a path, that text's type-on-a-path
  // options (null when none), the text attributes report (37 keys, never
  // null) and the character report merged over the texts (" mixed").
  double masterFirstTextFontSize(const VXMStrings& nids);
  bool masterSelectionIsAreaText(const VXMStrings& nids);
  bool masterSelectionIsTextOnPath(const VXMStrings& nids);
  nlohmann::json masterTextOnPathOptions(const VXMStrings& nids);
  nlohmann::json masterTextAttrs(const VXMStrings& nids);
  nlohmann::json masterTextCharReport(const VXMStrings& nids);
  // "font-preview": the attribute on the text objects (or, unless textOnly,
  // on every object), its style declaration dropped; needs a text object.
  bool masterSetTextAttrPreview(const VXMStrings& nids, const VXMOptString& attr, const VXMOptString& value,
                                bool textOnly);
  void masterClearTextPreview();

  // ---- the document's swatch library -------------------------------------------------
  // The stored texts ("[]" when none); set stores the text as given.
  std::string masterSwatchGetLibrary();
  bool masterSwatchSetLibrary(const VXMOptString& json);
  // Not undoable: no history entry (and the modified state stays).
  bool masterSwatchSetLibrary(const VXMOptString& json, bool undoable);
  std::string masterSwatchGetTombs();
  bool masterSwatchSetTombs(const VXMOptString& json);
  bool masterSwatchApply(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& swatchId,
                         const VXMOptString& hex);
  // The links to the swatch found; not undoable: a live "swatch-preview".
  int64_t masterSwatchUpdate(const VXMOptString& swatchId, const VXMOptString& hex, bool undoable);
  bool masterSwatchDeleteRefs(const VXMOptString& swatchId);
  // {swatch id: uses}.
  nlohmann::json masterSwatchUsage();
  // "Add Unused Colors": the number of swatches created.
  int64_t masterSwatchAutocreate();

  // ---- colour adjustments ---------------------------------------------------------------
  bool masterAdjustColors(const VXMStrings& nids, double hue, double sat, double light);
  // "Invert Colors", or "Convert to Grayscale" when invert is false.
  bool masterFilterColors(const VXMStrings& nids, bool invert);
  // axis "frontback", "horizontal" or "vertical"; three objects or more.
  bool masterBlendColors(const VXMStrings& nids, const VXMOptString& axis);
  // {"frontback", "horizontal", "vertical"} booleans.
  nlohmann::json masterBlendColorsCaps(const VXMStrings& nids);

  // ---- markers -----------------------------------------------------------------------------
  // pos "start", "mid", else the end; type "none" removes, "circle" a dot,
  // anything else an arrow; a negative scale keeps the recorded one.
  bool masterSetMarker(const VXMStrings& nids, const VXMOptString& pos, const VXMOptString& type, double scale);
  bool masterSetMarkerScale(const VXMStrings& nids, double percent);

  // ---- filter effects ------------------------------------------------------------------------
  // Filters are tied to objects by their ids: "<id>_blur",
  // "vxm_dropshadow_<id>", "vxm_imgfx_<id>"; an object without an id refuses.
  // Blur acts on the first object; 0 or less removes the blur.
  bool masterSetBlur(const VXMStrings& nids, double stdDev);
  // opacity in percent; a null colour is "#000000".
  bool masterDropShadow(const VXMStrings& nids, double dx, double dy, double blur, const VXMOptString& color,
                        double opacity, bool remove);
  bool masterImageFilter(const VXMStrings& nids, bool grayscale, bool sepia, bool invert, double brightness,
                         double contrast, double saturation, double blur, bool remove);
  // {"active", "blur", "brightness", "contrast", "grayscale", "invert",
  // "saturation", "sepia"} of the first object's image effects; all 0 when
  // it has none.
  nlohmann::json masterGetImageFilter(const VXMStrings& nids);
  // "Expand Appearance": drop shadows become a shadow copy under each object;
  // answers the new groups.
  VXMStrings masterExpandAppearance(const VXMStrings& nids);
  bool masterCanExpandAppearance(const VXMStrings& nids);
  // "Flatten Transparency" over the background colour (white when null or
  // no colour).
  bool masterFlattenTransparency(const VXMStrings& nids, const VXMOptString& background);
  bool masterCanFlattenTransparency(const VXMStrings& nids);

  // ---- mesh gradients -------------------------------------------------------------------------
  // rows and cols clamped to 1..20; colors: rows + 1 arrays of cols + 1
  // {"color", "opacity"} (missing "#808080", 1), else the palette.
  bool masterApplyMesh(const VXMStrings& nids, const VXMOptString& target, int64_t rows, int64_t cols,
                       const nlohmann::json& colors);
  // {"target", "type", "units", "rows", "cols", "colors"}, or a null value.
  nlohmann::json masterGetMesh(const VXMStrings& nids, const VXMOptString& target);
  // The fill a new mesh starts from; "" when there is none.
  std::string masterMeshSeedFill(const VXMStrings& nids);
  bool masterSetMeshCorner(const VXMStrings& nids, const VXMOptString& target, int64_t row, int64_t col,
                           const VXMOptString& css);
  // {shape id: SVG fragment showing its mesh as a PNG clipped to the shape}.
  VXMOptString masterMeshPreviewsJSON();

  // ---- patterns ---------------------------------------------------------------------------------
  // tile "dots", "stripes", "stripes-v", "stripes-h", "stripes-d", "grid",
  // "crosshatch", "checker", "image" (others: dots); size 12 unless above 0.
  bool masterSetPattern(const VXMStrings& nids, const VXMOptString& target, const VXMOptString& tile,
                        const VXMOptString& color, const VXMOptString& background, double size,
                        const VXMOptString& href, double imageWidth, double imageHeight);
  // children: {tag, name, value, ...} each, of rect, circle, ellipse, line,
  // path, polygon and polyline with plain attribute names (no "id").
  bool masterSetPatternChildren(const std::vector<VXMStrings>& children, const VXMStrings& nids,
                                const VXMOptString& target, double cellW, double cellH,
                                const VXMOptString& patternTransform);
  // The tile's elements as markup (no document needed); null for "image",
  // unknown names and a size that is not a number above 0.
  static VXMOptString patternTileMarkup(const VXMOptString& tile, const VXMOptString& color,
                                        const VXMOptString& background, double size);

  // ---- rasterize and image links ------------------------------------------------------
  // {"svg", "x", "y", "width", "height"}, or a null value.
  nlohmann::json masterRasterizePlan(const VXMStrings& nids);
  VXMStrings masterReplaceSelectionWithImage(const VXMStrings& nids, const VXMOptString& href, double x, double y,
                                             double width, double height);
  bool masterEmbedImageWithElementId(const VXMOptString& elementId);
  bool masterUpdateImageWithElementId(const VXMOptString& elementId, const VXMOptString& href,
                                      const VXMOptString& link, const VXMOptString& name, bool proxy, bool restore,
                                      const VXMOptString& orig, std::optional<bool> preview);
  bool masterExtractImageWithElementId(const VXMOptString& elementId, const VXMOptString& link,
                                       const VXMOptString& name);

  // ---- spray and erase -----------------------------------------------------------------------------
  // params: a JSON object (or a null value for none).
  VXMOptString masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer,
                                 const nlohmann::json& params);
  VXMOptString masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer, double width);
  VXMOptString masterSprayStroke(const std::vector<VXMPoint>& points, const VXMOptString& layer);
  // Cuts the band a round eraser (width 20 unless positive) sweeps along the
  // points out of the filled shapes of visible, unlocked layers: "Erase".
  bool masterEraseStroke(const std::vector<VXMPoint>& points, double width);
  bool masterEraseStroke(const std::vector<VXMPoint>& points);

  // ---- image trace and object mosaic ----------------------------------------------------
  VXMStrings masterTraceSelectedImage(const VXMStrings& nids, const VXMOptString& mode, int64_t colors,
                                      int64_t pathomit, int64_t blur, double ltres, double qtres,
                                      const VXMOptString& engine, int64_t colorPrecision, int64_t filterSpeckle,
                                      int64_t cornerThreshold);
  VXMStrings masterTraceImage(const VXMOptString& image, const VXMOptString& mode, int64_t colors, int64_t pathomit,
                              int64_t blur, double ltres, double qtres, const VXMOptString& engine,
                              int64_t colorPrecision, int64_t filterSpeckle, int64_t cornerThreshold,
                              const std::optional<VXMPoint>& centerAt);
  // {"width", "height"} of the first image a mosaic can tile, or a null value.
  nlohmann::json masterMosaicTarget(const VXMStrings& nids);
  VXMStrings masterObjectMosaic(const VXMStrings& nids, int64_t tilesWide, int64_t tilesHigh, double spacingX,
                                double spacingY, bool grayscale, bool deleteRaster);

  // ---- pathfinder ------------------------------------------------------------------------
  // Operands: the listed elements in document order, a single group standing
  // for its children. A failed boolean refuses the whole command.
  // "unite", "subtract", "subtract_back", "intersect", "exclude": one path
  // ("Pathfinder <op>"), a path style source keeping its element.
  VXMStrings masterPathfinder(const VXMStrings& nids, const VXMOptString& op);
  // "trim", "merge", "crop", "divide" (two operands): the pieces in their
  // sources' places.
  VXMStrings masterPathfinderEx(const VXMStrings& nids, const VXMOptString& op);
  // {"total", "boolable", "expanded"} of the scene's selection.
  nlohmann::json masterPathfinderOperands();

  // ---- path operations --------------------------------------------------------------------
  VXMStrings masterOutlineStroke(const VXMStrings& nids);
  bool masterCanOutlineStroke(const VXMStrings& nids);
  // join null means "miter"; distance 0 refuses.
  VXMStrings masterOffsetPath(const VXMStrings& nids, double dist, const VXMOptString& join);
  // One "Expand" step: brush strokes become artwork, other objects paths
  // (and, with outlineStroke, strokes filled outlines).
  VXMStrings masterExpandSelection(const VXMStrings& nids, bool outlineStroke);
  VXMStrings masterCreateOutlines(const VXMStrings& nids);
  // "Join paths": the upper of two paths appended to the lower one, every
  // segment keeping its shape.
  VXMStrings masterJoinPaths(const VXMStrings& nids);
  bool masterSmoothPaths(const VXMStrings& nids);
  bool masterAddAnchorPoints(const VXMStrings& nids);
  VXMStrings masterSubdividePaths(const VXMStrings& nids);
  VXMStrings masterRoundCorners(const VXMStrings& nids, double radius);

  // ---- path effects and distortions ---------------------------------------------------------
  VXMStrings masterRoughen(const VXMStrings& nids, double segLength, double deviation, uint32_t seed);
  VXMStrings masterTrimPath(const VXMStrings& nids, double start, double stop, bool complement);
  VXMStrings masterHatchFill(const VXMStrings& nids, double angle, double spacing, double lineWidth);
  // stamp 1 square, 2 triangle, 3 bar, else circle; style 1 rotate, 2
  // morph, else translate.
  VXMStrings masterPatternAlongPath(const VXMStrings& nids, int32_t stamp, double size, double spacing, double phase,
                                    int32_t style);
  VXMStrings masterPunkBloat(const VXMStrings& nids, double amount);
  VXMStrings masterTwirl(const VXMStrings& nids, double angle);
  VXMStrings masterZigZag(const VXMStrings& nids, double size, int32_t ridges, bool smooth);
  VXMStrings masterTweak(const VXMStrings& nids, double h, double v, bool anchors, bool inCtrl, bool outCtrl,
                         uint32_t seed);
  VXMStrings masterFreeDistort(const VXMStrings& nids, double dx0, double dy0, double dx1, double dy1, double dx2,
                               double dy2, double dx3, double dy3);

  // ---- compound paths, conversion and bounding boxes -------------------------------------------
  // A subpath that starts with a relative "m" keeps its place on the page.
  VXMStrings masterCompoundMake(const VXMStrings& nids);
  // The first object; at most 64 subpaths.
  VXMStrings masterCompoundRelease(const VXMStrings& nids);
  VXMStrings masterConvertToPath(const VXMStrings& nids);
  VXMStrings masterResetBoundingBox(const VXMStrings& nids);
  bool masterCanResetBoundingBox(const VXMStrings& nids);

  // ---- blends and crop marks --------------------------------------------------------------------
  // Steps clamped to 1..256.
  VXMStrings masterBlendMake(const VXMStrings& nids, int64_t steps);
  VXMStrings masterBlendSetSteps(const VXMStrings& nids, int64_t steps);
  VXMStrings masterBlendRelease(const VXMStrings& nids);
  // {"make", "release", "steps"}.
  nlohmann::json masterBlendCaps(const VXMStrings& nids);
  // The argument itself on success: eight marks around the objects (one set
  // per drawing).
  VXMStrings masterCropMarksMake(const VXMStrings& nids);
  bool masterCropMarksRelease();
  // {"make", "release"}.
  nlohmann::json masterCropMarksCaps(const VXMStrings& nids);

  // ---- symbols and library shapes ------------------------------------------------------------------
  VXMStrings masterSymbolCreate(const VXMStrings& nids);
  bool masterSymbolDelete(const VXMOptString& symbolId);
  // The copy's id, or null.
  VXMOptString masterSymbolDuplicate(const VXMOptString& symbolId, const VXMOptString& title);
  bool masterSymbolRename(const VXMOptString& symbolId, const VXMOptString& title);
  VXMStrings masterBreakLinkToSymbol(const VXMStrings& nids);
  // "Place Symbol": the shape sized to size (150 unless above 0) across its
  // larger side, centred on the page (200 for a side not above 0), painted
  // with the current shape paint, on top of the layer.
  VXMOptString masterPlaceShapePath(const VXMOptString& pathData, double size, double pageWidth, double pageHeight,
                                    const VXMOptString& currentLayer);
  VXMStrings masterPlaceLibrarySymbol(const VXMOptString& pathData, const VXMOptString& symbolId,
                                      const VXMOptString& title, double size, double pageWidth, double pageHeight,
                                      const VXMOptString& currentLayer);

  // ---- brushes and hatches ------------------------------------------------------------------------------
  // The brush JSON of the freehand tool; anything without a non-empty
  // "markup" clears the active brush.
  void setActiveBrushJSON(const VXMOptString& text);
  // The active brush's record; null when no brush is active.
  const svgscene::BrushDef* activeBrushDef() const { return _brushDef.get(); }
  // {"markup", "markups", "defs", "x", "y", "w", "h", "count"} of the
  // objects (the selection when none are named), or null.
  VXMOptString masterDefineBrushJSON(const VXMStrings& nids);
  VXMOptString masterDefineHatchJSON(const VXMStrings& nids);
  VXMOptString masterDefsMarkupForMarkup(const VXMOptString& markup);
  // One "Apply Brush" step over all objects; null when none was made.
  std::optional<VXMStrings> masterApplyBrushToSelection(const VXMStrings& nids, const VXMOptString& brushJSON);
  std::optional<VXMStrings> masterUpdateBrushOnSelection(const VXMStrings& nids, const VXMOptString& brushJSON);
  std::optional<VXMStrings> masterRemoveBrushFromSelection(const VXMStrings& nids);
  std::optional<VXMStrings> masterApplyHatchToSelection(const VXMStrings& nids, const VXMOptString& hatchJSON);
  std::optional<VXMStrings> masterRemoveHatchFromSelection(const VXMStrings& nids);
  VXMOptString masterHatchDefForSelection(const VXMStrings& nids);

  // ---- freehand strokes and pen paths --------------------------------------------------------------------
  // points and times as sampled; "Pencil Stroke", "Brush Stroke" with an
  // active brush, or "Redraw" of the one selected path or brush stroke.
  VXMOptString masterPencilStroke(const std::vector<VXMPoint>& points, const std::optional<std::vector<double>>& times,
                                  const VXMOptString& currentLayer, double zoom);
  VXMOptString masterCreatePath(const VXMOptString& pathData, const VXMOptString& currentLayer, bool select);

 private:
  class Watcher;

  svgscene::Scene* scene() const { return _master.get(); }
  // Runs a path effect over the resolved list with the book's id source.
  VXMStrings runPathEffect(const VXMStrings& nids,
                           const std::function<svgscene::SelectionEffectResult(
                               const std::vector<uint64_t>&, const std::function<std::string()>&)>& effect);
  // The one selected path or brush stroke a pencil stroke redraws; 0 when none.
  uint64_t redrawTarget() const;
  // The active brush's artwork box (measured, else the hint) and the
  // definition its strokes record.
  svgscene::Rect activeBrushBounds() const;
  std::string storedBrushDefinition(const svgscene::Rect& bounds) const;
  // Rolls back and drops the open preview, if any.
  void dropPreview();
  // Keeps the transaction as the open preview.
  void keepPreview(svgscene::Transaction tx);
  // The ids of objects that take a filter, one per object: the prefix and
  // the element's id plus the suffix; false when an object has none.
  bool filterIds(const std::vector<uint64_t>& nids, const std::string& prefix, const std::string& suffix,
                 std::vector<std::string>& out) const;
  // Replaces (or, with null, discards) the drawing.
  void installMaster(std::shared_ptr<svgscene::Scene> scene, std::string text,
                     std::unique_ptr<NidBook> book = nullptr);
  std::vector<uint64_t> resolve(const VXMStrings& nids);
  // resolve's answer for a caller that only reads it (the book's kept answer
  // itself when it holds and names no document element).
  std::shared_ptr<const std::vector<uint64_t>> resolveShared(const VXMStrings& nids);
  // resolve, dropping a pending preview when something is named.
  std::vector<uint64_t> resolveForEdit(const VXMStrings& nids);
  VXMStrings textsFor(const std::vector<uint64_t>& nids);
  std::string textFor(uint64_t nid);
  // Appends the element to the end of the layer as one step; its nid text.
  VXMOptString insertShape(uint64_t layer, const std::string& label, svgscene::Node element);
  VXMOptString createShapeIn(const VXMOptString& layer, const std::string& label, const std::string& name,
                             std::vector<std::pair<std::string, std::string>> geometry);
  // Transform commands of the two families share their last step.
  VXMStrings finishSelectionStep(svgscene::Transaction& tx, const std::vector<uint64_t>& selection, bool seed);
  bool setElementsVisible(const std::vector<uint64_t>& nids, bool visible, const std::string& label);
  bool setElementsLocked(const std::vector<uint64_t>& nids, bool locked, const std::string& label);
  std::vector<uint64_t> elementIds(const VXMStrings& ids) const;
  bool imageLinkStep(const VXMOptString& elementId, const std::string& label,
                     const std::function<void(svgscene::Transaction&, const svgscene::Node&)>& edit);
  // clear, when given, empties the drawing inside the paste's transaction and answers the layer to paste into.
  VXMStrings pasteText(const std::string& svg, const VXMOptString& currentLayer, const std::string& place,
                       const std::string& anchor, const std::optional<VXMPoint>& centerAt, const std::string& label,
                       const std::function<uint64_t(svgscene::Transaction&)>& clear = {});

  std::unique_ptr<svgscene::Scene> _doc;
  std::shared_ptr<svgscene::Scene> _master;
  // The last nudge (masterLastTranslation); before 0: none.
  VXMSceneTranslation _lastTranslation;
  std::unique_ptr<svgscene::Transaction> _previewTx;
  std::string _currentLayer;
  bool _edFill = true, _edStroke = true, _edStrokeWeight = true, _edOpacity = true;
  std::string _curShapeFill = "#fff";
  std::string _curShapeStroke = "#000";
  std::string _curTextFill = "#000000";
  std::string _curTextStroke = "#000";
  std::optional<double> _curShapeStrokeWidth;
  std::string _curTextFontFamily = "Helvetica";
  std::optional<double> _curTextFontSize;
  std::string _brushMarkup;
  double _brushSpacing = 0.0;
  double _brushScale = 1.0;
  bool _brushFollow = true;
  svgscene::Rect _brushBBoxHint;
  std::string _brushId;
  std::string _brushJSON;
  std::unique_ptr<svgscene::BrushDef> _brushDef;  // null: no active brush

  // What the lossless save needs: the loaded text, whether the drawing
  // changed outside the history (apart from the numbering passes), and
  // whether the history ever took a step since the load.
  std::string _loadedText;
  // The folder the loaded drawing's outside style sheets were read from
  // (its read-ahead's), which a read of it again reads them from too.
  std::string _sheetFolder;
  bool _pristine = false;
  bool _stepped = false;
  // A change outside the history since the drawing was last clean.
  bool _untrackedSinceClean = false;
  std::unique_ptr<NidBook> _nids;
  std::unique_ptr<Watcher> _watcher;
  // What the selection panel description knew of each element (kept for the
  // drawing's life; it checks itself against the tree on every use).
  std::unique_ptr<svgscene::PanelDescriptionCache> _panelCache;
};
