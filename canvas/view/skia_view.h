// VXMSkiaView: the document canvas widget. It shows the scene of the model it
// is bound to (or a scene loaded from SVG text) through the scene renderer,
// owns the camera, the page model, the display options and the frame loop, and
// reports to the document controller through its callback properties.
//
// There is no GPU: frames are drawn on the CPU into a gfx raster surface of the
// drawable size (view size x device pixel ratio) and shown by paintEvent. The
// base layer (background, paper, document) is kept in device-pixel tiles.
// Everything runs on the main thread; scene commits from other threads reach
// the view through the main queue.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "canvas/core/box_counts_spare.h"
#include "canvas/core/box_raster.h"
#include "canvas/core/camera.h"
#include "canvas/core/chrome.h"
#include "canvas/core/compare_image.h"
#include "canvas/core/cursor_rules.h"
#include "canvas/core/doc_picture.h"
#include "canvas/core/frame_loop.h"
#include "canvas/core/ghost.h"
#include "canvas/core/huge_outlines.h"
#include "canvas/core/organize.h"
#include "canvas/core/page_chrome.h"
#include "canvas/core/page_drawing.h"
#include "canvas/core/scissor_pick.h"
#include "canvas/core/surface_ahead.h"
#include "canvas/core/text_brackets.h"
#include "canvas/core/tile_cache.h"
#include "canvas/view/creation_state.h"
#include "canvas/view/cursor_state.h"
#include "canvas/view/display_options.h"
#include "canvas/view/drop_target.h"
#include "canvas/view/frame_surface.h"
#include "canvas/view/ghost_move_state.h"
#include "canvas/view/gradient_tool_state.h"
#include "canvas/view/guide_drag.h"
#include "canvas/view/kept_frames.h"
#include "canvas/view/keyboard_state.h"
#include "canvas/view/layered_preview_state.h"
#include "canvas/view/live_move_state.h"
#include "canvas/view/organizer_state.h"
#include "canvas/view/outline_picture.h"
#include "canvas/view/page_chrome_state.h"
#include "canvas/view/page_previews.h"
#include "canvas/view/path_edit_state.h"
#include "canvas/view/pdf_annot_state.h"
#include "canvas/view/pdf_form_state.h"
#include "canvas/view/pdf_markup_state.h"
#include "canvas/view/pdf_object_state.h"
#include "canvas/view/pdf_page_lanes.h"
#include "canvas/view/pdf_tool_state.h"
#include "canvas/view/pointer_state.h"
#include "canvas/view/scene_memo.h"
#include "canvas/view/selection_chrome.h"
#include "canvas/view/selection_report.h"
#include "canvas/view/snap_state.h"
#include "canvas/view/text_tools_state.h"
#include "canvas/view/tool_memos.h"
#include "canvas/view/view_popups.h"
#include "canvas/view/view_properties.h"
#include "canvas/view/write_back_check.h"
#include "canvas/view/xform_ghost_outlines.h"
#include "canvas/view/xform_points_state.h"
#include "gfx/hairline.h"
#include "gfx/path.h"
#include "scene/geometry/geom.h"
#include "scene/geometry/path_data.h"

class VXMSkiaMasterProviding;
class VXMPdfCanvasCalls;
class ViewRepaintObserver;
class QContextMenuEvent;
class QInputMethodEvent;
struct VXMTextSessionState;
struct VXMTextKeyAction;
struct VXMPreviewLayers;
struct VXMRowsDraw;
struct VXMMoveAllOutlineLayer;
struct VXMGhostMoveLayer;
struct VXMGhostMoveNext;
struct VXMGhostPenTrace;
struct VXMPreviewShiftLayer;
class QFocusEvent;
class QMimeData;
class QDragLeaveEvent;
class QTimer;
struct VXMViewLife;
namespace gfx {
class Canvas;
class MarkStamps;
class Surface;
class Typeface;
using TypefaceRef = std::shared_ptr<const Typeface>;
}
namespace vxmfont {
class WebKitCompatFontMgr;
}
struct VXMResizeScale;
namespace svgscene {
struct Node;
class Scene;
class Transaction;
class TouchedNids;
class TextEditor;
class SceneRenderer;
class HitIndex;
class TextEngine;
struct TextFont;
struct TextPencilSpeed;
struct TextPencilSlice;
struct BrushDef;
struct TextMetrics;
}  // namespace svgscene

// The "VXMWideGamutP3" setting for the canvas and its guide ghost overlay:
// read from the standard user defaults on the first call (absent means on)
// and kept for the rest of the run.
bool vxm_wide_gamut_enabled();

class QAction;
class QMenu;
class QKeyEvent;
class QListWidget;
class QMouseEvent;

class VXMMoveLayers;
class VXMLaidLayers;
class VXMSkiaView : public QWidget,
                    public VXMViewProperties,
                    public VXMViewCallbacks,
                    public VXMToolState,
                    public VXMPdfToolState {
  Q_OBJECT

 public:
  explicit VXMSkiaView(QWidget* parent = nullptr);
  ~VXMSkiaView() override;

  // Render backend. There is no GPU backend: setupMetal answers false.
  bool setupMetal();
  void setupRenderBackend();
  void teardownRenderBackend();
  void rasterBackendDidChange();
  bool gpuPresent() const { return false; }
  std::string renderBackendName() const { return "CPU (raster)"; }
  // The "VXMWideGamutP3" setting (read once per process, absent means on).
  // Frames are sRGB either way.
  bool wideGamutP3() const;
  // The family-list font manager the canvas draws its labels with; null when
  // no font is installed. Made with the first render backend.
  const std::shared_ptr<vxmfont::WebKitCompatFontMgr>& fontMgr() const { return fontMgr_; }
  // The device pixel ratio of the view's window; 2 without a window.
  double backingScale() const;
  void updateDrawableSize();
  bool hasDocument() const;

  // Scene modes and SVG text (shown without a model). In DOM mode the text is
  // shown display-only (no hit index, no tools).
  void setSceneMode(bool sceneMode);
  bool sceneMode() const { return sceneMode_; }
  // Refused (false) once a model is attached; "" unloads.
  bool loadSVGString(const std::string& text);

  // Binding to a model's scene.
  void setMasterModel(std::shared_ptr<VXMSkiaMasterProviding> model);
  void setProxyMasterModel(std::shared_ptr<VXMSkiaMasterProviding> model);
  bool isSkiaMaster() const { return masterModel_ != nullptr; }
  void bindMasterScene() { bindMasterScenePreservingCamera(false); }
  void bindMasterScenePreservingCamera(bool keepCamera);
  bool ensureBoundToActiveScene() { return ensureBoundToActiveScenePreservingCamera(false); }
  bool ensureBoundToActiveScenePreservingCamera(bool keepCamera);
  void masterSceneMutated();
  // The notice of a scene change, posted by the repaint observer: nothing
  // when a frame already took the change in (see renderNow).
  void masterSceneMutatedIfNew() {
    if (sceneChangeCount() != frame_.mutatedChanges_) masterSceneMutated();
  }
  void fireMasterCommit();
  void refreshAfterExternalPreview() { refreshAfterExternalPreviewPresentNow(false); }
  void refreshAfterExternalPreviewNow() { refreshAfterExternalPreviewPresentNow(true); }
  void refreshAfterExternalPreviewPresentNow(bool presentNow);
  void refreshPlacedGraphics();
  svgscene::Scene* scene() const { return scene_; }
  svgscene::SceneRenderer* renderer() const { return renderer_.get(); }
  const std::vector<uint64_t>& selection() const { return selection_; }
  const std::vector<std::string>& lastEmittedSelNids() const { return selReport_.lastEmittedSelNids_; }
  bool lastEmitDroppedNid() const { return selReport_.lastEmitDroppedNid_; }

  // Camera.
  const VXMCamera& camera() const { return camera_; }
  gfx::Matrix cameraMatrix() const;
  gfx::Point worldFromView(VXMViewPoint p) const { return camera_.worldFromView(p); }
  svgscene::Rect visibleWorldRect() const;
  // What the document picture must cover for a frame of w x h drawable
  // pixels under camera M: every tile it uses.
  svgscene::Rect docPictureNeed(int w, int h, const gfx::Matrix& M) const;
  double nonScalingStrokeUnit() const;
  void setZoom(double zoom, VXMViewPoint pan);
  void zoomAroundView(VXMViewPoint view, double factor);
  void setZoomAnchored(double zoom, gfx::Point world, VXMViewPoint view);
  void fitPage();
  // fitPage, the document's picture and tiles drawn afresh at the new camera
  // (a picture recorded at another scale replays it a little differently).
  void fitPageAfresh();
  void resetView() { fitPage(); }
  void zoomActualSize();
  void zoomInStep();
  // One step out of the canvas's zoom ladder; the document window's canvas
  // steps by its own factor.
  virtual void zoomOutStep();
  void zoomToolClickOut(bool out) { zoomToolClickOut(out, camera_.viewCentrePoint()); }
  void zoomToolClickOut(bool out, VXMViewPoint at);
  void setZoomPercent(double percent);
  double zoomPercent() const { return camera_.zoomPercent(); }
  bool rulerZoom(double* zoom, double* originX, double* originY) const;
  void zoomToWorldRect(const svgscene::Rect& world);
  void fitSelection();
  void panByViewDelta(VXMViewPoint delta);
  void notifyCameraChanged();

  // Page chrome.
  void setPageChrome(const std::vector<VXMPageChromeInput>& pages);
  int targetSpreadIndex() const { return pageModel_.curSpread; }
  bool lastPageChromeChangedGeometry() const { return pageModel_.lastChromeGeomChanged; }
  const VXMPageModel& pageModel() const { return pageModel_; }
  std::vector<VXMSpreadRun> rulerSpreadRuns() const;
  bool contentBoundsDoc(svgscene::Rect* out) const;

  // Navigation and read-outs (skia_view_nav.cpp).
  // A world rect on the screen (Qt's global coordinates); the zero rect
  // without a native window or with a non-positive backing scale.
  gfx::Rect screenRectFromWorldRect(const gfx::Rect& world) const;
  gfx::Point contentPointFromViewPoint(VXMViewPoint p) const { return worldFromView(p); }
  // Page rect, visible world rect and view points per world unit; false
  // unless the ruler zoom is positive and the view and page have a size.
  bool navigatorPageRect(gfx::Rect* pageRect, gfx::Rect* visibleRect, double* pointsPerUnit) const;
  // The panel description of the scene's selection; empty without a scene or on failure.
  std::optional<std::string> proxySelectedPanelJSON() const;
  void setGuidesLocked(bool locked) { guides_.setLocked(locked); }
  bool guidesLocked() const { return guides_.locked(); }
  const VXMGuideDrag& guides() const { return guides_; }
  // The guide within 5 view points of the point (the later one on a tie).
  bool guideHitAtView(VXMViewPoint at, std::string* id, std::string* kind, double* coord) const;
  // Reading a PDF document with the keyboard; each answers false unless a PDF
  // model is shown. Directions: +1 down, -1 up.
  bool vxm_pdfScrollMetricsVisible(gfx::Rect* visible, double* pointsPerUnit, double* contentTop,
                                   double* contentHeight) const;
  bool vxm_pdfScrollScreenful(int direction);
  bool vxm_pdfScrollStep(int direction);
  bool vxm_pdfScrollByWorld(double delta, double pointsPerUnit);
  // Hardware key codes 123 left, 124 right, 125 down, 126 up; true when consumed.
  bool vxm_pdfArrowNavigate(int keyCode, bool option, bool shift);

  // Display options.
  // The page shadow and the grid are part of the tiles.
  void setArtboardHidden(bool v) { setBaseSwitch(display_.artboardHidden_, v); }
  void setGridVisible(bool v) { setBaseSwitch(display_.showGrid_, v); }
  void setPageTilingHidden(bool v) { setSwitch(display_.tilingHidden_, v); }
  void setTransparencyVisible(bool v);
  void setBoundingBoxHidden(bool v) { setSwitch(display_.bboxHidden_, v); }
  bool boundingBoxHidden() const { return display_.bboxHidden_; }
  void setGuidesHidden(bool v) { setSwitch(display_.guidesHidden_, v); }
  void setSelectionEdgesHidden(bool v) { setSwitch(display_.edgesHidden_, v); }
  bool transparencyVisible() const { return display_.showTransparency_; }
  bool gridVisible() const { return display_.showGrid_; }
  bool artboardHidden() const { return display_.artboardHidden_; }
  bool pageTilingHidden() const { return display_.tilingHidden_; }
  bool guidesHidden() const { return display_.guidesHidden_; }
  bool selectionEdgesHidden() const { return display_.edgesHidden_; }
  // The selection's outlines came from their kept pixels in the last frame.
  bool selectionEdgesFromPixels() const {
    return selChrome_.selEdgeImage_ != nullptr || selChrome_.selBoxLayer_.image != nullptr ||
           selChrome_.selBoxLayer_.direct;
  }
  // Whether the last frame copied the kept selection boxes straight into its pixels.
  bool selectionBoxesCopied() const { return selChrome_.selBoxLayer_.direct; }
  // How many boxes go in one stroked path when boxes stand in for the
  // selection's outlines (0: all in one path).
  void setSelectionEdgeBoxBatch(size_t boxes) {
    selChrome_.selEdgeBoxBatch_ = boxes;
    selChrome_.selEdgeValid_ = false;
  }
  size_t selectionEdgePathCount() {
    ensureSelectionEdgePaths();
    return selChrome_.selEdgePaths_.size();
  }
  // The selection's outlines, by colour, as the last frame drew them.
  const std::vector<std::pair<uint32_t, gfx::Path>>& selectionEdgePaths() {
    ensureSelectionEdgePaths();
    return selChrome_.selEdgePaths_;
  }
  // Tests: boxes of one colour standing in for a changed selection's outlines
  // are all stroked again rather than only those the kept layer lacks.
  void setSelectionBoxLayerKept(bool kept) {
    selChrome_.selBoxLayerKept_ = kept;
    selChrome_.selBoxLayer_ = SelBoxLayer{};
    selChrome_.keptBoxLayer_ = SelBoxLayer{};
    selChrome_.selEdgeValid_ = false;
  }
  // Box layers of the selection's outline taken again rather than counted
  // (an undo or redo back to the boxes counted before), and undos or redos
  // whose frame found the selection's measures of that state kept.
  size_t selectionBoxLayersTakenBack() const { return selChrome_.boxLayersTakenBack_; }
  size_t selectionMeasuresGivenBack() const { return selChrome_.measuresGivenBack_; }
  // Boxes the last frame laid into the kept layer of selection boxes, and
  // those it took out of it.
  size_t selectionBoxesStroked() const { return selChrome_.selBoxLayer_.stroked; }
  size_t selectionBoxesRemoved() const { return selChrome_.selBoxLayer_.removed; }
  // Handle lines stroked one path each up to this many in a frame (more go
  // level by level, a path for each level).
  static constexpr size_t kPELinesEachAPath = 256;
  void setPageMargin(double margin);
  void setGridConfig(double step, int subdivX, int subdivY, bool originMargin, double margin);
  void setWireframe(bool on);
  bool wireframe() const { return display_.wireframe_; }
  void setDisplayQuality(int64_t quality);
  int64_t displayQuality() const { return display_.displayQuality_; }
  void applyDisplayQualityToRenderer();
  bool setRecolorPreview(double hue, double saturation, double brightness);
  void clearRecolorPreview();
  void setSinglePageMode(bool on);
  bool singlePageActive() const { return display_.singlePage_ && !display_.organizeMode_; }
  void setOrganizeMode(bool on);
  bool organizeMode() const { return display_.organizeMode_; }
  void setOrganizeSelection(std::vector<int> pages, int focus, int dropGap);
  const std::vector<int>& organizeSelection() const { return organizer_.selection(); }
  int organizeFocus() const { return organizer_.focus(); }
  int organizeDropGap() const { return organizer_.dropGap(); }
  uint32_t organizeAccent() const;

  // Frames.
  void setNeedsRender();
  void renderNow();
  // Holding frames: nothing is drawn (a document that is not bound yet shows
  // no placeholder page) and the view shows its window's background colour.
  // Releasing draws a frame.
  void setHoldsFrames(bool hold);
  bool holdsFrames() const { return frame_.holdsFrames_; }
  // Whether the view shows a frame drawn with the document's scene (not the
  // window's background, nor a frame drawn before the scene was bound).
  bool showsDocumentFrame() const { return !frame_.holdsFrames_ && frame_.cpuSurface_ && frame_.surfaceShowsScene_; }
  VXMFrameLoop& frameLoop() { return *frameLoop_; }
  int renderCount() const { return frame_.renderCount_; }
  const VXMTileCache& tiles() const { return tiles_; }
  const VXMDocPicture& docPicture() const { return docPic_; }
  // The scene content token the picture and tiles show (0: unknown), and
  // how many times an undo or redo showed a kept generation again.
  uint64_t shownContentState() const { return shown_.state; }
  uint64_t generationsShownAgain() const { return ghostMove_.generationsShownAgain_; }
  // Translations of the selection (nudges) whose first frame was laid from
  // the move's layers (skia_view_commit_settle.cpp), and whether such a
  // frame stands now for an edit not yet patched in.
  uint64_t translationsFromLayers() const { return ghostMove_.translationsFromLayers_; }
  bool translationShownFromLayers() const { return ghostMove_.translationPending_; }
  // The last presented frame's pixels (premultiplied ARGB32), null before one.
  gfx::Surface* frameSurface() const { return frame_.cpuSurface_.get(); }
  // Whether a surface for the first frame is being made ahead (frames held on screen before any frame).
  bool makesFrameSurfaceAhead() const { return frame_.surfaceAhead_.pending(); }
  // Whether the outlines of the huge selected shapes asked for last are
  // drawn (true when none are asked for), and a wait for them (tests and
  // benchmarks: a frame drawn after it lays them).
  bool hugeOutlinesCurrent() const;
  void waitHugeOutlines() const;

  // Reports the canvas fires on its own (the tools fire the rest).
  // The selection's node ids, when they changed since the last report or a
  // scene change asked for one; elements without an id are left out.
  void emitSelectionChanged();
  void undo();  // onDocumentUndo
  void redo();  // onDocumentRedo
  // Edit-menu actions, reported as onEditorAction "copy", "cut", "paste", "delete".
  void copy();
  void cut();
  void paste();
  void deleteSelection();

  // ---- What the document controller calls (skia_view_controller_calls.cpp) ----
  // The engine's selection: each non-empty text names the first element in
  // document order whose "data-vxm-nid" equals it (texts naming none are
  // skipped); the selection becomes those elements in the order given (an
  // empty list clears it), is reported through onNativeSelectionChanged and
  // drawn at once. Nothing without a scene.
  void applySelectionNids(const std::vector<std::string>& nids);
  // The same lookup, in scene mode with a bound scene only, without a report:
  // when the elements differ from the selection they become it (the texts are
  // remembered as the last reported ones) and the view draws at once; an
  // equal selection changes nothing and draws nothing.
  void setSelectionByNids(const std::vector<std::string>& nids);
  // Selects what the model calls selectable in the current layer; an empty
  // answer leaves the selection as it is. Scene mode only.
  void selectAllInLayer();
  // The first element in document order whose "id" is the text; 0 for none.
  uint64_t findMasterElementById(const std::string& id) const;
  // Empties a non-empty selection, reports and draws it. Scene mode only.
  void deselectAllSelection();
  // Selects what the model finds for the criterion, from the selection's ids;
  // answers the count selected then, or -1 when refused (no drawing model, an
  // empty criterion, or the model had no answer).
  int64_t selectByCriterion(const std::string& criterion);
  // Makes a tool active by its identifier ("" means "select"), tearing down
  // what the leaving tool left half done (skia_view_tool_activation.cpp).
  void setActiveTool(const std::string& toolId);
  // Selects the element whose "data-vxm-nid" is the text, now or, when it is
  // not in the scene yet, at the next load of document text. No report.
  void selectCreatedNid(const std::string& nid);
  // Places the transform tools' pivot at a world point (not finite: ignored).
  void placeXformPivotAtWorldX(double x, double y);
  // Puts the text pencil back at its start position in the phrase.
  void resetTextPencilCursor() { textPencilCursor = textPencilStart < 0 ? 0 : textPencilStart; }
  // The text pencil (skia_view_text_pencil.cpp). A changed phrase or start
  // puts the cursor back; the per-grapheme advances of the phrase in the
  // pencil's font are kept until the phrase, family or size changes. The
  // preview draws the slice that fits the stroke so far; the commit fits a
  // path through the stroke and reports the slice that fits it.
  void setTextPencilText(const std::string& text);
  void setTextPencilStart(int64_t start);
  svgscene::TextFont textPencilFont() const;
  bool textPencilEnsureMetrics();
  svgscene::TextPencilSpeed textPencilSpeedProfileForZoom(double zoom) const;
  bool textPencilSliceForLength(double length, double zoom, svgscene::TextPencilSlice* out);
  double textPencilCaptureLength() const;
  std::string textPencilFillToken() const;  // "" for none
  uint32_t textPencilPreviewColor() const;
  void drawTextPencilPreview(gfx::Canvas* canvas, const gfx::Matrix& M, double scale);
  void textPencilCommitStrokeWithZoom(double zoom);
  // Anchor editing and the text session answer these. Virtual: tests (and
  // other canvases) answer them in subclasses.
  using StyleMap = std::map<std::string, std::string>;
  // Anchor editing (skia_view_path_edit.cpp, skia_view_anchor_commands.cpp):
  // the anchors selected in the session; "count", "x", "y" (local) of the
  // first selected anchor of the edited path (0 without one); moving the
  // selected anchors by a local offset or the first to a local point.
  // Values that are not finite change nothing and answer false.
  virtual int64_t pathEditSelectedCount() const;
  virtual std::map<std::string, double> pathEditSelectedAnchorInfo() const;
  virtual bool pathEditMoveSelectedPointsDx(double dx, double dy);
  virtual bool pathEditSetSelectedAnchorX(double x, double y);
  // The text session's answers (skia_view_text_*.cpp): the edited element's
  // nid text, its character and paragraph styles, a sample of its text and
  // Change Case on it.
  virtual std::optional<std::string> textEditTargetNid() const;
  virtual bool textEditApplyCharStyle(const StyleMap& style);
  virtual bool textEditPreviewCharStyle(const StyleMap& style);
  virtual void textEditClearCharStylePreview();
  virtual StyleMap textEditCharStyleReport() const;
  virtual StyleMap textEditParaStyleReport() const;
  virtual std::optional<std::string> textEditSampleText() const;
  virtual bool textEditApplyParaStyle(const StyleMap& style);
  // A session on area text; a paragraph style that carries character
  // settings: the characters of every paragraph the selection touches take
  // `chars`, the paragraphs `para`, in one step.
  bool textEditHasParagraph() const;
  bool textEditApplyParagraphStyle(const StyleMap& para, const StyleMap& chars);
  virtual bool textEditChangeCase(const std::string& mode);
  // The frame options of the sole selected area text: "width", "height",
  // "inset", "insetTop", "insetRight", "insetBottom", "insetLeft" and
  // "firstBaselineMin" in points, "vAlign" and "firstBaseline" texts; none
  // when the selection is not a single area text. Setting applies the keys
  // given (the others keep their values), reports the change and redraws.
  using AreaTypeOptions = std::map<std::string, std::variant<double, std::string>>;
  // Numbers that are not finite, and values of the wrong type, count as absent.
  virtual std::optional<AreaTypeOptions> areaTypeOptions() const;
  virtual bool setAreaTypeOptions(const AreaTypeOptions& options);
  // Thread the selected area texts, release the selected one from its
  // thread, or remove it keeping the text.
  virtual void textThreadCreate();
  virtual void textThreadRelease();
  virtual void textThreadRemove();
  // What the text tools allow on the selection: text threads ("create",
  // "release", "remove") and text wrap ("make", "release"), each 0 or 1, and
  // fitting an area text's frame or headline.
  virtual std::map<std::string, double> textThreadCaps() const;
  virtual std::map<std::string, double> textWrapCaps() const;
  virtual bool canFitAreaTextToContent() const;
  virtual bool canFitHeadline() const;
  // Area text commands on the scene's selection (skia_view_area_commands.cpp):
  // the one selected area text, its type options, and threading.
  uint64_t soleFittableAreaText() const;
  uint64_t soleWrappableAreaText() const;
  // The menus' path, text and PDF object commands. Until anchor editing, the
  // text tools and the PDF object tools exist here none applies: each answers
  // false and changes nothing.
  virtual bool pathEditActive() const;
  // The segment Reverse Path Direction would turn (-1: none).
  virtual int64_t pathEditReorientTargetSeg() const;
  // Smooths the anchors selected in anchor editing; false when none were.
  virtual bool smoothSelectedAnchors();
  virtual bool pathEditJoinSelectedAnchors();
  virtual bool pathEditReorientSubpath();
  // The other anchor commands: round corners (radius, world-independent),
  // average ("x", "y" or both), segment type (0 toggle, 4 line, 6 curve),
  // clone, delete (breaking closed subpaths or joining across), open/close,
  // and an anchor added on the segment nearest a world point.
  virtual bool filletSelectedCornersRadius(double radius);
  virtual bool pathEditAverageSelectedPoints(const std::string& axis);
  bool pathEditSetSegType(int type);
  bool pathEditCloneSelectedNodes();
  bool pathEditDeleteSelectedNodes();
  void deletePathEditNodesBreakingClosed(bool breakClosed);
  void deletePathEditNodes() { deletePathEditNodesBreakingClosed(true); }
  bool pathEditOpenCloseSubpath();
  void addNodeAtWorld(gfx::Point world);
  // A path operation on the edited path and each companion with selected
  // anchors (text, selection, out: the anchors to select) in one step.
  using AnchorOp = std::function<std::string(const std::string&, const std::vector<int>&, std::vector<int>*)>;
  bool anchorCommandMulti(const std::string& label, const AnchorOp& op);
  virtual bool fitAreaTextToContent();
  virtual bool fitHeadline();
  virtual bool textWrapMake();
  virtual bool textWrapRelease();
  virtual bool textEditInsertString(const std::string& text);
  // Select All as the canvas means it: the edited text, else the current
  // layer's elements (skia_view_selection.cpp). False outside a bound drawing.
  virtual bool menuSelectAll();
  // The text editor's select-all while text is edited; false otherwise.
  virtual bool textEditSelectAll();
  // Anchor editing: the node standing for the edited path (its spine group or
  // the path), and leaving it with or without selecting the path again.
  virtual uint64_t pathEditReferenceNid() const;
  virtual void exitPathEditReselect(bool reselect);
  void exitPathEdit() { exitPathEditReselect(true); }

  // Tool queries and drawing. Until the tools exist: no selection of points,
  // no ghost, every drawing method draws nothing.
  // Selection boxes (skia_view_text_boxes.cpp): the geometry with the texts'
  // measured boxes; that with the strokes' reach; the ink box cached against
  // the selection and the document picture's epoch.
  svgscene::Rect selectionWorldBBox() const;
  svgscene::Rect selectionWorldInkBBox() const;
  // The same boxes of other elements.
  svgscene::Rect worldBBoxOf(const std::vector<uint64_t>& nids) const;
  svgscene::Rect worldInkBBoxOf(const std::vector<uint64_t>& nids) const;
  svgscene::Rect selectionCageBoxWorld() const;
  // Whether the cage of the selection is kept (selectionCageBoxWorld answers it without measuring).
  bool selectionCageBoxKept() const;
  // Where drawing text lies, measured with the fonts the canvas draws (0 or
  // false for none): the text under a world point, the orphan area frame under
  // it, a text's local and world boxes, the texts a world box touches.
  uint64_t textHitAtWorld(gfx::Point world) const;
  // What a press on a text selects: the element directly in its layer.
  uint64_t selectTargetInLayer(uint64_t nid) const;
  uint64_t orphanAreaFrameHitAtWorld(gfx::Point world) const;
  bool textLocalBoxFor(uint64_t nid, svgscene::Rect* box) const;
  bool textWorldBBoxFor(uint64_t nid, svgscene::Rect* box) const;
  bool edgesFallbackLocalBoxFor(uint64_t nid, svgscene::Rect* box) const;
  void appendTextNodesInWorldRect(const svgscene::Rect& world, std::vector<uint64_t>& out) const;
  // A node's subtree in world coordinates, its texts as laid out included;
  // the geometry alone (the guides layer left out).
  svgscene::Rect worldBBoxForNode(uint64_t nid) const;
  svgscene::Rect geometryWorldBox(uint64_t nid) const;
  // The font and anchor of a text element from its ancestors' properties.
  void resolveTextFontFor(uint64_t nid, svgscene::TextFont& font, int32_t& anchor) const;
  // The engine the canvas measures text with (the renderer's); null when no font is usable.
  svgscene::TextEngine* textMeasureEngine() const;
  VXMViewPoint viewPoint(const QMouseEvent& event) const;
  // Cursors and temporary holds (skia_view_cursors.cpp). The cursor a press
  // at the view point would earn with these modifier keys; applying it sets
  // it only when it differs from the one last set (or that was replaced).
  // Nothing while a pan drags or with the scissors (their hover sets it).
  VXMCursorSpec desiredCursorAtView(VXMViewPoint v, Qt::KeyboardModifiers flags) const;
  void vxmApplyCursorAtView(VXMViewPoint v, Qt::KeyboardModifiers flags);
  // At the pointer's last place in the view with the current modifier keys.
  void vxmApplyCursorNow();
  // The key of the cursor last set ("" before one, and after the pointer left).
  const std::string& lastCursorKey() const { return cursorState_.key(); }
  // A modifier key went down or up: holds are reconciled, the cursor applied.
  void flagsChanged(QKeyEvent* event);
  std::string vxmLastArrowTool() const;
  void vxmTempHoldEngage(int64_t owner);
  void vxmTempHoldHandover(int64_t owner);
  void vxmTempHoldRestore();
  void vxmReconcileTempHold(Qt::KeyboardModifiers flags);
  // After a release: a hold whose keys went up during the press is given back
  // in the next turn of the main queue, unless the keys now want one again.
  void finishDeferredHoldRestore();
  // Drops (skia_view_hover.cpp): the swatch id a drag carries (none when it
  // carries files or the controller does not take it), the element a swatch
  // would land on, and the highlight of that target.
  std::optional<std::string> swatchIdFromDrag(const QMimeData* mime) const;
  bool swatchDropTargetAt(VXMViewPoint v, uint64_t* node, std::string* nid) const;
  void clearSwatchDropTarget();
  const VXMSwatchDropTarget& swatchDrop() const { return swatchDrop_; }
  void refreshBrushChromeIfActive();
  bool toolIsCreation() const;
  bool toolIsDirectSelect() const;
  bool toolIsScissor() const { return activeTool == "scissor"; }
  bool toolIsGradient() const { return activeTool == "gradienttool"; }
  // The active tool is one of "xscale", "xrotate", "xshear", "xreflect".
  bool toolIsXform() const;
  // The transform ghost (skia_view_ghost.cpp): the gesture's world matrix and
  // pivot (the selection's centre without a gesture).
  gfx::Matrix gestureGhostMatrixWorld() const;
  gfx::Point gestureGhostPivotWorld() const;
  void drawPathEdit(gfx::Canvas* canvas);
  void drawCreatePreview(gfx::Canvas* canvas);
  void drawEraserBrushCursor(gfx::Canvas* canvas);
  void drawPenPreview(gfx::Canvas* canvas);
  void drawMeasureOverlay(gfx::Canvas* canvas);
  // The selection's outlines moved by the gesture, the reflect axis and the
  // pivot marker, in the accent colour (device pixels).
  void drawTransformGhost(gfx::Canvas* canvas);
  // Lays the ghost's outlines (device pixels) width wide into the frame's
  // rows the clip spans, in bands on several threads (core/ghost_pen.h);
  // false when the canvas is not the frame's, unmoved and clipped to rows
  // across its whole width (Cairo strokes them then).
  bool strokeGhostPen(gfx::Canvas* canvas, const std::vector<std::vector<svgscene::Point>>& lines, double width,
                      const VXMGhostPenTrace* trace = nullptr, uint32_t colour = 0xFF4F80FF);
  // Whether the transform ghost and its pivot are all this frame draws
  // over a frame that stays as it is from one ghost frame to the next
  // (skia_view_ghost_frame.cpp).
  bool keptGhostRoad(gfx::Canvas* canvas) const;
  // Over the last frame of the ghost, drawn for the same camera, tiles,
  // overlays and chrome: the pixels its pen and pivot marker touched taken
  // back to the pixels under the ghost, the new ghost and pivot laid over
  // those. False, with nothing drawn, when the frame is drawn whole.
  bool drawKeptGhostFrame(gfx::Canvas* canvas, const gfx::Matrix& M);
  // A ghost frame of the road drawn whole: before its ghost (the pixels
  // under it are kept), and after it.
  void keepGhostUnder(const gfx::Matrix& M, bool fromTiles);
  void noteKeptGhostFrame();
  // The editing chrome over the tiles (skia_view_chrome.cpp): guides, then
  // selection edges, box and handles, marquees and the other tools' chrome;
  // the move ghost while a move drag has moved.
  void drawGuides(gfx::Canvas* canvas, const gfx::Matrix& M);
  // Page chrome over the tiles (skia_view_page_chrome.cpp): page borders and
  // labels, print-tiling margins, the comparison panel beside the current
  // spread, page-layout text frames and the baselines of selected text.
  void drawPageBorder(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPageNumbers(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPageMargin(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPdfKitCompare(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawTextFrameEdges(gfx::Canvas* canvas);
  void drawTextBaselines(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawChrome(gfx::Canvas* canvas);
  // The chrome and then path editing's (drawPathEdit). During an anchor or
  // handle drag it notes what the frame was drawn for, so that the next frame
  // can be drawn in the rows that changed only (drawFrameKeptRows).
  void drawChromeKeptRows(gfx::Canvas* canvas);
  // During an anchor or handle drag on a path previewed in layers, the frame
  // on the surface is the last one: the rows the move changes (the path's
  // changed segments, the outline, lines and grips that moved) are decided
  // first and the whole frame (tiles, the path, the layers above, the page
  // chrome and guides, the chrome) is drawn again in those rows only. False,
  // with nothing drawn, when the frame is to be drawn whole (skia_view_chrome.cpp).
  bool drawFrameKeptRows(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M);
  // Whether this frame's chrome is path editing's drag chrome alone, over the
  // frame's own unclipped, unmoved canvas.
  // With shiftedToo, a frame that lays the edited path from its shifted
  // layers counts too.
  bool peChromeRowsRoad(gfx::Canvas* canvas, bool shiftedToo = false) const;
  // Whether this frame lays a path moved whole under the drag chrome alone,
  // with no test switch set that draws some of it another way.
  bool peShiftedFrameRoad(gfx::Canvas* canvas) const;
  // What the page chrome, guides and overlays over the document are drawn from.
  std::string frameOverlayState() const;
  // The overlays over the document: separation preview, PDF overlays, page
  // chrome and guides (renderSceneIncremental).
  void drawFrameOverlays(gfx::Canvas* canvas, const gfx::Matrix& M);
  // The selection's outlines for this frame (selEdgePaths_); false when none are drawn.
  bool prepareSelectionEdges(gfx::Canvas* shiftCanvas = nullptr);
  void drawSelectionEdges(gfx::Canvas* canvas);
  void strokeSelectionEdges(gfx::Canvas* canvas);
  bool drawSelectionBoxLayer(gfx::Canvas* canvas);
  // Counts the boxes of the selection into the kept layer (what it gained and
  // lost since the last call); false when the layer cannot lay them.
  bool updateSelectionBoxLayer(gfx::Canvas* canvas);
  // Whether a marquee is all this frame's chrome draws beside the selection's
  // boxes and cage (skia_view_marquee_frame.cpp).
  bool keptMarqueeRoad(gfx::Canvas* canvas) const;
  // Over the last frame of a marquee drawn for the same camera, tiles and
  // overlays: its cage and marquee taken back to the pixels under the
  // chrome, the boxes' pixels that changed set again, the new cage and
  // marquee drawn. False, with nothing drawn, when the frame is drawn whole.
  bool drawKeptMarqueeFrame(gfx::Canvas* canvas, const gfx::Matrix& M);
  // A frame of the road drawn whole: before its chrome (the pixels under
  // it are kept), and after it.
  void keepMarqueeUnder(const gfx::Matrix& M, bool fromTiles);
  // Copies the w x h frame surface's pixels into under (rows one after
  // another; made again when underSize is not w x h), in bands of rows on
  // up to threads threads.
  static void copyFramePixels(std::unique_ptr<uint32_t[]>& under, size_t& underSize, gfx::Surface& surface,
                              int w, int h, int threads);
  void noteKeptMarqueeFrame();
  // Where the chrome drawn over a kept marquee frame reaches, in device pixels.
  void noteChromeFootprint(const gfx::Rect& r, bool filled);
  // Whether the spray's dots and ring are all this frame draws over the
  // tiles, overlays and chrome of the last one (skia_view_spray_frame.cpp).
  bool keptSprayRoad(gfx::Canvas* canvas) const;
  // Over the last frame of the stroke drawn for the same camera, tiles,
  // overlays and selection: the ring taken back to the pixels under it, the
  // dots sampled since drawn, the ring drawn again. False, with nothing
  // drawn, when the frame is drawn whole.
  bool drawKeptSprayFrame(gfx::Canvas* canvas, const gfx::Matrix& M);
  // A frame of the road drawn whole: before its chrome (kept: whether its
  // pixels stand for the next frame's under the dots), and after its ring.
  void keepSprayFrameStart(bool kept);
  void noteKeptSprayFrame(const gfx::Matrix& M);
  // The spray preview's sampled dots from the sampled point at or after
  // index from on; the index after the last one drawn.
  size_t drawSprayDots(gfx::Canvas* canvas, const gfx::Matrix& M, size_t from);
  // The brush ring the canvas draws: its centre and radius in device pixels
  // (false: the cursor shows it, or there is none).
  bool brushRingCircle(gfx::Point* centre, double* radius) const;
  // Keeps the pixels under the dots (reaching reach around their points)
  // not kept yet this stroke, before they are drawn; puts them all back.
  void keepUnderSprayDots(const std::vector<gfx::Point>& dots, double reach);
  void putBackUnderSprayDots();
  // The dots at their device points drawn in bands of rows on several
  // threads (false, nothing drawn: too few, or the canvas is not the whole
  // frame's).
  bool drawSprayDotsInBands(gfx::Canvas* canvas, const std::vector<gfx::Point>& dots, double radius,
                            const gfx::Paint& paint);
  // selEdgePaths_ from the outlines by colour, or (ensure) from the boxes
  // left unmade while the box layer lays them.
  void makeSelectionEdgePaths(const std::vector<std::pair<uint32_t, std::vector<VXMPolyline>>>& groups);
  void ensureSelectionEdgePaths();
  void drawMarquees(gfx::Canvas* canvas);
  // The move ghost (skia_view_ghost.cpp): the selection's outlines at the
  // drag's offset, laid from layers stroked once per drag at the offset
  // rounded to whole device pixels (see layGhostMoveLayer).
  void drawGhost(gfx::Canvas* canvas);
  // Lays the ghost's layers at the device offset (dx, dy) rounded to whole
  // pixels (*kx, *ky), drawing them first when there are none for this
  // outline set, view and offset; false (nothing drawn) where the outlines
  // are stroked instead: not onto the frame whole, a colour not opaque, past
  // the memory cap.
  bool layGhostMoveLayer(gfx::Canvas* canvas, double dx, double dy, long* kx, long* ky);
  bool buildGhostMoveLayers(VXMGhostMoveLayer& G, long rx, long ry, double width, size_t cap);
  // ghostMoveLayer_ drawn afresh for a view of w x h at the whole device
  // offset (rx, ry); false (none kept, refused for this outline set) past the cap.
  bool makeGhostMoveLayer(int w, int h, long rx, long ry);
  // The layers of a view of w x h at the whole device offset (rx, ry), a
  // line width and a cap in bytes (null past it). Reads only the ghost's
  // outlines: also run on a thread while the drag goes on
  // (ghostMoveNext_, which measureGhostEdges waits for before it changes them).
  std::shared_ptr<VXMGhostMoveLayer> drawGhostMoveLayer(int w, int h, long rx, long ry, double width, size_t cap);
  // The layers drawn on a thread become ghostMoveLayer_ (waited for), when
  // drawn for this view and line width; dropped (waited for, or only once
  // done) otherwise.
  bool adoptNextGhostMoveLayer(int w, int h, double width);
  void dropNextGhostMoveLayer(bool wait);
  // The ghost's outlines (ghostEdgePaths_, ghostEdgeLines_, ghostEdgesBox_)
  // measured for the selection, the scene and the camera M, unless they
  // still hold (ghostEdgesHold).
  void measureGhostEdges(const gfx::Matrix& M);
  bool ghostEdgesHold(const gfx::Matrix& M) const;
  // Ahead of a press that may drag the selection (the view still under the
  // selection tool, prepareGhostLayersAhead): the ghost's outlines measured
  // and its layers drawn at no offset, so that a drag's first frame only
  // lays them. They stay while the selection, the scene and the camera do.
  void prepareGhostMoveAhead(int w, int h, const gfx::Matrix& M);
  // The move ghost's outlines laid by the pen onto the frame moved by the
  // device offset (dx, dy), colour by colour; false, nothing drawn, where
  // the pen does not lay them (not the frame's canvas, a translucent colour,
  // ghostPen off).
  bool strokeGhostMoveAt(gfx::Canvas* canvas, double dx, double dy);
  // The threads the ghosts are drawn on (ghostBandThreads, else the processors this process may use).
  int ghostThreads() const;
  size_t ghostMoveLayerBytes() const;
  // Layers for the drag's place being drawn on a thread, not done yet.
  bool ghostMoveNextPending() const;
  // Smart guides and point snapping of a move drag (skia_view_snapping.cpp):
  // switches, the candidates gathered once per drag, the adjustment of
  // ghostDelta per event and their markers. A step or origin that is not
  // finite turns grid snapping off.
  // Hold to preview (skia_view_live_previews.cpp): a press on the selection
  // held still (within 4 view points, button down) for 0.5 s makes the move
  // or the resize live. The timer is the view's own and fires on the main thread.
  void armHoldLiveMove();
  void armHoldLiveResize();
  void invalidateHoldLiveTimer();
  void cancelHoldLiveMove();
  void holdLiveMoveFired();
  void holdLiveResizeFired();
  bool moveDragIsLive() const;
  // The live move (skia_view_live_previews.cpp): pictures of the selected
  // bands and of the unselected content between them, recorded once per drag
  // and drawn shifted by ghostDelta (composeLiveMove).
  bool liveMoveInFlight() const;
  bool liveResizeInFlight() const;
  // The gesture's base box mapped by the ghost matrix; empty without one.
  svgscene::Rect liveResizeBoxWorld() const;
  void ensureMovePreviewPictures();
  void clearMovePreviewPictures();
  // The pictures of a move of the selection: per paint band the selected
  // content, and the unselected content below each band's end and above
  // the last, cut from the document picture where it can say them (else
  // recorded; with cutOnly, none and false). More bands than mostBands
  // collapse into one, as past eight. restHeld: the world the cut pictures
  // hold (empty: all of it). False when nothing selected draws. selectedNeed,
  // when set: the selected content too is cut from the document picture
  // where that holds this world (else recorded). cutAll: nothing is
  // recorded; false, with no pictures, where something would be.
  bool recordMovePictures(std::vector<gfx::PictureRef>* sel, std::vector<gfx::PictureRef>* rest,
                          svgscene::Rect* restHeld, size_t* cutCount, bool cutOnly, size_t mostBands,
                          const svgscene::Rect* selectedNeed = nullptr, bool cutAll = false);
  // How many selected pictures of the ghost's layers were cut from the document picture (tests).
  size_t ghostSelectedPicturesCut() const { return liveMove_.selectedCut; }
  size_t movePreviewPictureCount() const { return liveMove_.selPics.size() + liveMove_.restPics.size(); }
  size_t moveRestPicturesCut() const { return liveMove_.restCut; }
  size_t liveLayersKeptInRuns() const;
  bool settlingFromLiveFrame() const { return ghostMove_.settleFrame_ != nullptr || ghostMove_.settleLaid_ != nullptr; }
  bool ghostLayersRunning() const;
  bool ghostLayersReady() const;
  // The share of the ghost's layers drawn so far (0 without them; benchmarks).
  double ghostLayersDone() const;
  // A live preview whose edit reaches far (skia_view_preview_layers.cpp) is
  // drawn in layers: what lies below, between and above the edited elements
  // is recorded once per gesture (the lowest part in tiles of its own, the
  // others rasterised once per camera) and the edited elements are drawn
  // over it each frame. True while the open preview is drawn so.
  bool previewLayersActive() const;
  void setSmartGuides(bool on);
  void setSnapToPoint(bool on);
  void setSnapConfigEnabled(bool enabled, double step, double origin);
  void sgPrepare();
  void sgApplySnap();
  void spPrepare();
  void spApplySnap();
  void clearMoveSnapping();
  const VXMMoveSnapState& snapping() const { return snap_; }
  using RotatedMemo = VXMToolMemos::RotatedMemo;
  VXMToolMemos& toolMemos() { return memos_; }
  const VXMToolMemos& toolMemos() const { return memos_; }
  VXMViewPopups& popups() { return popups_; }
  const VXMViewPopups& popups() const { return popups_; }
  VXMFrameSurface& frameState() { return frame_; }
  const VXMFrameSurface& frameState() const { return frame_; }
  VXMOutlinePicture& outlinePicture() { return outline_; }
  const VXMOutlinePicture& outlinePicture() const { return outline_; }
  VXMSelectionReport& selectionReport() { return selReport_; }
  const VXMSelectionReport& selectionReport() const { return selReport_; }
  VXMPointerState& pointer() { return pointer_; }
  const VXMPointerState& pointer() const { return pointer_; }
  VXMDisplayOptions& display() { return display_; }
  const VXMDisplayOptions& display() const { return display_; }
  using LiveMoveLayer = VXMLayeredPreviewState::LiveMoveLayer;
  VXMLayeredPreviewState& layeredPreviews() { return layeredPreviews_; }
  const VXMLayeredPreviewState& layeredPreviews() const { return layeredPreviews_; }
  using KeptFrameFor = VXMKeptFrames::KeptFrameFor;
  using KeptGhost = VXMKeptFrames::KeptGhost;
  using KeptMarquee = VXMKeptFrames::KeptMarquee;
  using KeptRows = VXMKeptFrames::KeptRows;
  using KeptSpray = VXMKeptFrames::KeptSpray;
  VXMKeptFrames& keptFrames() { return keptFrames_; }
  const VXMKeptFrames& keptFrames() const { return keptFrames_; }
  using GhostEdgeLines = VXMGhostMoveState::GhostEdgeLines;
  using GhostLayersState = VXMGhostMoveState::GhostLayersState;
  using MoveDragBoxes = VXMGhostMoveState::MoveDragBoxes;
  using TranslationChrome = VXMGhostMoveState::TranslationChrome;
  VXMGhostMoveState& ghostMove() { return ghostMove_; }
  const VXMGhostMoveState& ghostMove() const { return ghostMove_; }
  using KeptMeasures = VXMSelectionChrome::KeptMeasures;
  using SelBoxLayer = VXMSelectionChrome::SelBoxLayer;
  using SelEdgeDiff = VXMSelectionChrome::SelEdgeDiff;
  VXMSelectionChrome& selectionChrome() { return selChrome_; }
  const VXMSelectionChrome& selectionChrome() const { return selChrome_; }
  using EditOutlineHairline = VXMPathEditState::EditOutlineHairline;
  using PEChromeRows = VXMPathEditState::PEChromeRows;
  using PEDraftTouch = VXMPathEditState::PEDraftTouch;
  using PEGripLayer = VXMPathEditState::PEGripLayer;
  using PEGripMark = VXMPathEditState::PEGripMark;
  using PEMarksKept = VXMPathEditState::PEMarksKept;
  using PEMarksOf = VXMPathEditState::PEMarksOf;
  using PEOutlineTouch = VXMPathEditState::PEOutlineTouch;
  using PEPathRoad = VXMPathEditState::PEPathRoad;
  VXMPathEditState& pathEditState() { return pathEdit_; }
  const VXMPathEditState& pathEditState() const { return pathEdit_; }
  void drawSmartGuides(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPointSnap(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPivotMarker(gfx::Canvas* canvas, gfx::Point world);
  void drawGradientChrome(gfx::Canvas* canvas);
  void drawScissorHover(gfx::Canvas* canvas);
  void drawSwatchDropTarget(gfx::Canvas* canvas);

  // ---- The text edit session (skia_view_text_*.cpp) ----
  // A session edits one drawing text element in place through its editor;
  // typed bursts are "Text" steps, sealed by caret moves, attribute edits and
  // the end of the session.
  void enterTextEditNode(uint64_t nid, gfx::Point world, bool hasPoint);
  bool beginTextEditForDoubleClickAtWorld(gfx::Point world);
  void exitTextEdit();
  void commitTextEditAndSwitchToSelect();
  void endTextEditSession();
  void teSealBurstBeforeAttrEdit();
  bool sealLiveTextBurstForSave();
  void afterTextContentEdit();
  void afterTextCaretMove();
  void teAfterTextChangedResync(bool reload);
  void teAfterTextChanged() { teAfterTextChangedResync(false); }
  void textEditWriteBack();
  std::string teNodeNidString() const;
  bool textEditHasCharRange() const;
  // The session's editor; null without a session.
  svgscene::TextEditor* textSessionEditor() const;
  uint64_t textEditNode() const;
  void startCaretBlink();
  void stopCaretBlink();
  void caretBlinkTick();
  bool caretVisible() const;
  // Caret geometry (skia_view_text_metrics.cpp), in the element's local units.
  void rebuildTextMetrics();
  uint64_t teHitToCaretAtLocal(gfx::Point local) const;
  bool teCaretLocalX(double* out, uint64_t stop);
  bool teGraphemeUnderLocal(gfx::Point local, uint64_t stop, uint64_t* out);
  double teFocusCaretLocalX() const;
  double teFocusLineBaselineY() const;
  const svgscene::TextMetrics* teFocusLineMetrics() const;
  int64_t caretJSIndex() const;
  uint64_t utf16IndexForGrapheme(uint64_t stop) const;
  bool worldOnEditedText(gfx::Point world) const;
  gfx::Point teLocalFromWorld(gfx::Point world) const;
  // Words, paragraphs and the plain-text clipboard (skia_view_text_clipboard.cpp).
  void selectWordAtGrapheme(uint64_t stop, gfx::Point local);
  void selectParagraphAtGrapheme(uint64_t stop);
  std::optional<std::string> teSelectedString() const;
  bool teClipboardCopyCut(bool cut);
  bool teClipboardPaste();
  // Creating text by click and drag (skia_view_text_tools.cpp).
  void textToolCreatePointAt(gfx::Point world);
  void textToolCreateAreaFrom(gfx::Point a, gfx::Point b, bool paragraphEngine);
  // Opens the session on text a text tool just made (the last selected
  // element), its placeholder selected so typing replaces it.
  void textToolEnterCreated(gfx::Point world);
  void typeOnPathClickAtWorld(gfx::Point world);
  // The session's keys (skia_view_text_keys.cpp); true when consumed.
  bool handleTextEditKeyDown(QKeyEvent* event);
  // Whether the open session takes the key before the menus' shortcuts.
  bool textSessionClaimsKey(const QKeyEvent& event) const;
  // Page-layout table cells: the next (or previous) cell's identifier of the
  // table holding a cell, "" for none, and the text element of a cell.
  std::string adjacentCellSelf(bool forward, const std::string& cell) const;
  uint64_t cellTextNodeForSelf(const std::string& self) const;
  // Input methods (skia_view_text_input.cpp).
  bool hasMarkedText() const;
  std::pair<int64_t, int64_t> markedRange() const;
  std::pair<int64_t, int64_t> selectedRange() const;
  void commitPendingMarkedText();
  void teDiscardMarkedViewState();
  // Drawing (skia_view_text_draw.cpp), in device pixels after the document.
  void drawTextEdit(gfx::Canvas* canvas);
  uint32_t textSelectionColor() const;
  void drawAreaOverflowSquare(gfx::Canvas* canvas, gfx::Point device);
  void drawAreaLinkPort(gfx::Canvas* canvas, gfx::Point device, bool arrow);
  // Page-layout text frames (skia_view_text_frames.cpp), with a proxy model
  // shown: asking the controller for a new frame (no size: nothing), entering
  // the frame the controller made once its text is in the scene (dropped when
  // another session or path editing comes first), and a text-tool click
  // entering the frame under it. The last two answer whether a session is open.
  void textToolCreateIdmlFrameFrom(gfx::Point a, gfx::Point b);
  void enterIdmlTextSessionForFrameSelf(const std::string& self);
  bool vxm_tryEnterPendingIdmlTextFrame();
  bool enterIdmlTextFrameIfClickInside(gfx::Point world);
  const std::string& pendingIdmlTextFrameSelf() const { return textTools_.pendingIdmlTextFrameSelf; }
  // Type-on-a-path brackets (skia_view_text_brackets.cpp): the text showing
  // them (one selected text on a path, a selection tool), their geometry in
  // device pixels, the hit (0 start, 1 middle, 2 end, -1 none) and the drag:
  // each move previews, the commit is one model command, a cancel none.
  uint64_t textPathBracketSelection() const;
  bool textPathBracketsFor(uint64_t nid, svgscene::TextPathBrackets* out, svgscene::Mat3* abs) const;
  bool textPathBracketDeviceGeom(uint64_t nid, VXMBracketGeom* out) const;
  int32_t textPathBracketHitAtView(VXMViewPoint v) const;
  void resetTextPathHandleState();
  bool beginTextPathHandleAt(VXMViewPoint v, gfx::Point world);
  void textPathHandleMoveTo(gfx::Point world, bool noFlip);
  void commitTextPathHandle();
  void cancelTextPathHandle();
  void drawTextPathChrome(gfx::Canvas* canvas);
  VXMBracketDrag tpBrk;
  // Thread ports and thread loading (skia_view_text_threads.cpp): the ports
  // of the selected area texts, drawn and hit in view points (7 each way);
  // in thread-load mode the next press links the source to another area box,
  // or a drag (a click: the source's size) draws a new box after it.
  struct VXMAreaPort {
    uint64_t nid = 0;
    bool hasPrev = false, hasNext = false, overflow = false;
  };
  void refreshAreaPortCache();
  const std::vector<VXMAreaPort>& areaPorts() const { return areaPorts_; }
  void drawAreaOverflowChrome(gfx::Canvas* canvas, const gfx::Matrix& M);
  uint64_t areaOutPortHitAtView(VXMViewPoint v);
  void enterThreadLoadFrom(uint64_t nid);
  void exitThreadLoadMode();
  uint64_t areaBoxAtWorld(gfx::Point world) const;
  bool threadLoadPressAtWorld(gfx::Point world, VXMViewPoint view);
  // Page-layout threading: the press asks the controller to thread the
  // source's frame to the frame under it (none: to a new one).
  bool idmlThreadLoadPressAtWorld(gfx::Point world);
  void threadLoadCommitFrom(gfx::Point a, gfx::Point b);
  bool threadPortPressAtWorld(VXMViewPoint v, gfx::Point w);
  bool threadPortDragAtWorld(VXMViewPoint v, gfx::Point w);
  bool threadPortReleaseAtWorld();
  // Option-double-click: asks for the type options of the area text under the
  // point ("areatypeoptions"), else reports the link of the image under it
  // ("editoriginal:" and the link; an embedded image beeps).
  bool areaTypeOptionsForDoubleClickAtWorld(gfx::Point world);
  bool editOriginalForDoubleClickAtWorld(gfx::Point world);
  bool edgesFallbackLocalBoxFor(uint64_t /*nid*/, double*, double*, double*, double*) const { return false; }
  bool textWorldBBoxFor(uint64_t /*nid*/, gfx::Point*, gfx::Point*) const { return false; }

  // ---- PDF page tools (skia_view_pdf_*.cpp) ----
  // On a PDF document the tools work on the page through the model the view
  // shows (a VXMPdfCanvasCalls): each gesture is one model call, which makes
  // one undoable step or refuses; a refusal becomes one alert. Page indexes
  // are the model's band indexes; points and rectangles are world units.

  // Alerts and diagnostics (skia_view_alerts.cpp). An alert logs "PDF alert
  // (CO-1209): title — message" and shows a window-modal warning with one
  // "OK" (application-modal without a window); only one is up at a time (a
  // further one is only logged) and an empty message only beeps. False when
  // nothing was shown. A diagnostic is logged once per distinct text, never shown.
  bool showUserAlert(const std::string& title, const std::string& message);
  bool userAlertShowing() const;
  bool vxm_presentAlertTitled(const std::string& title, const std::string& message) {
    return showUserAlert(title, message);
  }
  void logDiagnostic(const std::string& message);
  void vxm_logDiagnostic(const std::string& message) { logDiagnostic(message); }

  // Text selection, caret and markup (skia_view_pdf_text.cpp). The models
  // answer for: the text tools ("text" and the markup tools); a press near
  // text with "select", "pdfannotselect" or "pdfreadselect"; any tool while a
  // drag continues; the markup tools.
  VXMPdfCanvasCalls* vxm_pdfTextSelectModel() const;
  VXMPdfCanvasCalls* vxm_pdfTextGestureModelAtWorld(gfx::Point world) const;
  VXMPdfCanvasCalls* vxm_pdfTextLiveModel() const;
  VXMPdfCanvasCalls* vxm_pdfTextMarkupModel() const;
  void vxm_pdfTextExtendByUnitToPage(int64_t page, int64_t glyph);
  void vxm_pdfTextPushRange();
  void vxm_pdfTextClearSelection();
  void vxm_pdfEmitTextSelTick(VXMPdfCanvasCalls* model);
  bool vxm_pdfTextMarkupCommit() { return vxm_pdfTextMarkupCommitAnnouncingFailure(pdfTextDidDrag); }
  bool vxm_pdfTextMarkupCommitAnnouncingFailure(bool announce);
  // Left and right arrows (key codes 123, 124) over the page's glyphs.
  bool vxm_pdfTextArrowKeyDown(int keyCode, Qt::KeyboardModifiers mods);
  void vxm_pdfTextArmTypingCoalescing(VXMPdfCanvasCalls* model);
  void vxm_pdfTextNoteTypingStepApplied();
  void vxm_pdfTextEndTypingRun();
  // The PDF text branch of a press (the model answered for the point).
  void vxm_pdfTextMouseDown(VXMPdfCanvasCalls* model, gfx::Point world, int clicks, bool shift, bool option);
  void drawPdfTextSelection(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPdfTextFrame(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPdfTextCaret(gfx::Canvas* canvas, const gfx::Matrix& M);

  // Typing sessions (skia_view_pdf_typing.cpp).
  bool vxm_pdfTextSessionOpen();
  bool vxm_pdfTextBeginNewAtWorld(gfx::Point world);
  void vxm_pdfTextSessionCommitIfOpen();
  void vxm_pdfTextNewSessionCommit();
  void vxm_pdfTextSessionCancel();
  void vxm_pdfTextSessionCommitOrDrop();
  void vxm_pdfTextSessionAnnounce(bool open);
  bool vxm_pdfTextSessionKeyDown(const QKeyEvent& event);
  // Home, End, Ctrl+Home, Ctrl+End, Up and Down over the caret's page text
  // (an open session follows); false when there is no caret or selection.
  bool vxm_pdfTextCaretKeyDown(VXMPdfCanvasCalls* model, int key, Qt::KeyboardModifiers mods);
  void drawPdfTextSession(gfx::Canvas* canvas, const gfx::Matrix& M);

  // Form hover and signature spots (skia_view_pdf_spots.cpp).
  void vxm_pdfUpdateFormHoverAtView(VXMViewPoint view);
  void vxm_pdfClearFormHover();
  void drawPdfFormHover(gfx::Canvas* canvas, const gfx::Matrix& M);
  bool vxm_pdfSigSpotsArmed() const;
  void vxm_pdfRefreshSigSpots(bool render);
  void vxm_pdfRefreshSigSpots() { vxm_pdfRefreshSigSpots(true); }
  int64_t vxm_pdfSigSpotIndexAtWorld(gfx::Point world) const;
  void vxm_pdfUpdateSigSpotHoverAtView(VXMViewPoint view);
  void vxm_pdfClearSigSpotHover();
  void vxm_pdfClearSigSpots();
  // The controller's sign walk arms and disarms a spot.
  void armPdfSigSpotAtWorldRect(const gfx::Rect& world);
  virtual void clearPdfSigSpotArm();
  bool vxm_pdfSigSpotMouseDownAtWorld(gfx::Point world);
  void drawPdfSigSpots(gfx::Canvas* canvas, const gfx::Matrix& M);

  // The annotation eraser (skia_view_pdf_eraser.cpp).
  VXMPdfCanvasCalls* vxm_pdfEraserModel() const;
  double vxm_pdfEraserToleranceWorld() const;
  bool vxm_pdfEraseAtWorld(gfx::Point world);
  bool vxm_pdfEraserMouseDown(gfx::Point world);
  void vxm_pdfEraserMouseDragged(gfx::Point world);
  void vxm_pdfEraserMouseUp() { pdfEraser_.pdfEraserDragging = false; }
  void vxm_pdfUpdateEraserHoverAtView(VXMViewPoint view);
  void vxm_pdfClearEraserHover();
  void drawPdfEraserHover(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPdfEraserRing(gfx::Canvas* canvas);

  // Page objects (skia_view_pdf_objects.cpp).
  VXMPdfCanvasCalls* vxm_pdfObjectModel() const;
  bool vxm_pdfObjectSelectionFresh(VXMPdfCanvasCalls* model);
  // A palette's paint went into the content: the picked object keeps its
  // identifier (a paint moves no object), so the pick stays fresh.
  void vxm_pdfObjectRepainted();
  void vxm_setPdfObjectSelection(const std::optional<VXMPdfObjectInfo>& object);
  void vxm_pdfObjectClear();
  virtual bool selectPdfObjectAtWorldX(double x, double y);
  bool vxm_pdfObjectMouseDown(gfx::Point world);
  bool vxm_pdfObjectMouseDragged(gfx::Point world, bool shift);
  bool vxm_pdfObjectMouseUp(gfx::Point world, bool shift);
  gfx::Point vxm_pdfObjectConstrain(gfx::Point world, bool shift) const;
  bool vxm_pdfObjectGripHitAtWorld(gfx::Point world, std::string* dir) const;
  // The selected object's world rectangle as drawn, the live move or resize
  // applied; false without a selection.
  bool vxm_pdfObjectRect(gfx::Rect* out) const;
  bool vxm_pdfObjectNudgeDx(double dx, double dy);
  // Deletes the selected page object; false when there is no fresh one.
  virtual bool vxm_pdfObjectDeleteSelected();
  bool vxm_pdfObjectShowMenuForEvent(QContextMenuEvent* event);
  // A page-object command: the item's data() is its word ("obj_front", ...).
  virtual bool vxm_pdfObjectCommand(QAction* item);
  bool vxm_pdfObjectCommandNamed(const std::string& command);
  bool vxm_pdfObjectEnterEditAtWorld(gfx::Point world);
  bool vxm_pdfEnterTextEditAtWorld(gfx::Point world, VXMPdfCanvasCalls* model);
  void drawPdfObjectSelection(gfx::Canvas* canvas, const gfx::Matrix& M);
  // The object menu as it was last built (tests read it; null before one).
  QMenu* pdfObjectMenu() const { return pdfObjects_.menu; }
  const VXMPdfObjectState& pdfObjects() const { return pdfObjects_; }

  // Text boxes (skia_view_pdf_text_box.cpp).
  virtual bool pdfTextBoxSessionActive() const { return pdfTextBoxSession; }
  void vxm_pdfTextBoxOpen(const gfx::Rect& rect, const std::string& text, int64_t objNum, int64_t pageIndex);
  void vxm_pdfTextBoxOpen(const gfx::Rect& rect) { vxm_pdfTextBoxOpen(rect, "", 0, -1); }
  bool vxm_pdfReopenTextBoxAtWorld(gfx::Point world);
  void vxm_pdfTextBoxAnnounce(bool open);
  void vxm_pdfTextBoxCommit();
  void vxm_pdfTextBoxCancel();
  // Closes an open box as leaving it does (Escape, a click outside, another
  // tool): a box with text is committed, an empty one dropped.
  void vxm_pdfTextBoxClose();
  virtual void vxm_pdfTextBoxRedrawDraft() {
    if (pdfTextBoxSession) renderNow();
  }
  // The preview's typeface at the box's size; false when none can be had.
  bool vxm_pdfTextBoxFont(gfx::TypefaceRef* face, double* size) const;
  double vxm_pdfTextBoxLeading() const;
  bool vxm_pdfTextBoxPointInside(gfx::Point world) const;
  int64_t vxm_pdfTextBoxIndexAtWorld(gfx::Point world) const;
  void vxm_pdfTextBoxSetCaret(int64_t index, bool extend);
  void vxm_pdfTextBoxReplaceSelectionWith(const std::string& text);
  bool vxm_pdfTextBoxMouseDown(gfx::Point world, int clicks, bool shift);
  bool vxm_pdfTextBoxMouseDragged(gfx::Point world);
  bool vxm_pdfTextBoxMouseUp();
  bool vxm_pdfTextBoxKeyDown(const QKeyEvent& event);
  bool vxm_pdfTextBoxEnterOnSelection(const QKeyEvent& event);
  void drawPdfTextBoxSession(gfx::Canvas* canvas, const gfx::Matrix& M);

  // Annotation selection, move and resize (skia_view_pdf_annots.cpp).
  VXMPdfCanvasCalls* vxm_pdfFormModel() const;
  VXMPdfCanvasCalls* vxm_pdfAnnotMoveModel() const;
  bool vxm_pdfAnnotMoveMouseDownAtWorld(gfx::Point world);
  bool vxm_pdfAnnotMoveMouseDragged(gfx::Point world);
  bool vxm_pdfAnnotMoveMouseUp(gfx::Point world);
  gfx::Rect vxm_pdfAnnotResizedRect() const;
  void vxm_pdfAnnotSelectionClear();
  // True while the selection names an annotation the model still has; after
  // a content change the frame is taken again from the model, or the
  // selection is cleared when the annotation is no longer under it.
  bool vxm_pdfAnnotSelectionFresh();
  bool vxm_pdfAnnotMovableAtWorld(gfx::Point world) const;
  void drawPdfAnnotSelection(gfx::Canvas* canvas, const gfx::Matrix& M);
  void drawPdfAnnotMoveGhost(gfx::Canvas* canvas, const gfx::Matrix& M);
  // The annotation menu of a right-click on a PDF page: its actions run on
  // the target kept from that click.
  bool vxm_pdfShowAnnotMenuForEvent(QContextMenuEvent* event);
  void vxm_pdfAnnotMenuOpen();
  void vxm_pdfAnnotMenuColor(double red, double green, double blue);
  void vxm_pdfAnnotMenuDelete();
  // Deletes the annotation as one model step (the page menu's Delete); a
  // refusal alerts.
  bool vxm_pdfAnnotDelete(int64_t pageIndex, int64_t objNum);
  // Delete and Backspace on a selected annotation: deleted as the page menu
  // does, the selection cleared; false without a current selection.
  bool vxm_pdfAnnotDeleteSelected();
  void vxm_pdfAnnotMenuCreateNote();
  QMenu* pdfAnnotMenu() const { return pdfAnnots_.menu; }
  const VXMPdfAnnotState& pdfAnnots() const { return pdfAnnots_; }
  const VXMPdfEraserState& pdfEraser() const { return pdfEraser_; }

  // Links (skia_view_pdf_links.cpp).
  VXMPdfCanvasCalls* vxm_pdfLinkModel() const;
  bool vxm_pdfLinkMouseDownAtWorld(gfx::Point world);
  bool vxm_pdfLinkMouseDragged(gfx::Point world);
  bool vxm_pdfLinkMouseUp(gfx::Point world);
  std::optional<VXMPdfPointerLink> vxm_pdfFollowableLinkAtWorld(gfx::Point world) const;
  void vxm_pdfUpdateLinkHoverAtView(VXMViewPoint view);

  // Form filling (skia_view_pdf_forms.cpp).
  VXMPdfCanvasCalls* vxm_pdfFormFillModel() const;
  bool pdfFormSessionActive() const { return pdfForms_.pdfFormSession; }
  const VXMPdfFormState& pdfForms() const { return pdfForms_; }
  bool vxm_pdfFormMouseDownAtWorld(gfx::Point world);
  bool vxm_pdfFormBeginField(const std::optional<VXMPdfFormField>& field, gfx::Point world, bool havePoint);
  bool vxm_pdfFormSessionCommitIfOpen();
  void vxm_pdfFormSessionCancel();
  void vxm_pdfFormSessionClear() { vxm_pdfFormSessionCancel(); }
  bool vxm_pdfFormHopBy(int delta);
  bool vxm_pdfFormSessionKeyDown(const QKeyEvent& event);
  void drawPdfFormSession(gfx::Canvas* canvas, const gfx::Matrix& M);
  // The focused combo box's options in a list under it (the current one
  // chosen, `search` typed into the list); a click or Return takes an
  // option, Escape closes it. The open list, else null.
  void vxm_pdfFormOpenChoices(const std::string& search);
  void vxm_pdfFormChooseOption(int64_t index);
  QListWidget* pdfFormChoiceList() const;

  // Find highlights and drawing markups (skia_view_pdf_markup.cpp). A redaction
  // area is one armed drag reported through onPdfRedactArea.
  void setPdfFindHighlightsAll(const std::vector<gfx::Rect>& all, const std::vector<gfx::Rect>& current);
  void drawPdfFindHighlights(gfx::Canvas* canvas, const gfx::Matrix& M);
  VXMPdfCanvasCalls* vxm_pdfMarkupModel() const;
  void armPdfRedactArea(bool armed);
  bool pdfRedactArmedNow() const { return pdfMarkup_.pdfRedactArmed; }
  void vxm_pdfMarkupClear();
  bool vxm_pdfMarkupMouseDown(gfx::Point world);
  bool vxm_pdfMarkupMouseDragged(gfx::Point world);
  bool vxm_pdfMarkupMouseUp(gfx::Point world);
  void drawPdfMarkupPreview(gfx::Canvas* canvas, const gfx::Matrix& M);
  // "VXMPdfMarkupsChanged": called after every markup commit attempt.
  static std::function<void()>& pdfMarkupsChangedNotifier();

  // Where the PDF tools meet the dispatchers (skia_view_pdf_dispatch.cpp):
  // the PDF steps of a press, a drag and a release (true when one took the
  // event), of a key, of movement without a button, of the pointer leaving
  // and of focus loss, the cursor the PDF rules pick (false: they pick
  // none), and the hover snapshot the cursor rules refresh (false while a
  // retry is pending: the cursor is left as it is).
  bool vxm_pdfMouseDown(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  bool vxm_pdfScenePressPlacement(gfx::Point world);
  bool vxm_pdfMouseDragged(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  bool vxm_pdfMouseUp(QMouseEvent* event, gfx::Point world);
  bool vxm_pdfAnnotPlacementMouseUp(bool moved);
  bool vxm_pdfKeyDown(QKeyEvent* event);
  void vxm_pdfHoverAtView(VXMViewPoint view);
  void vxm_pdfPointerLeft();
  void vxm_pdfFocusLost();
  bool vxm_pdfRefreshHoverProbeAtView(VXMViewPoint view);
  // The PDF share of a tool change: what the leaving tool left open (before
  // the tool changes) and what the arriving one clears or applies (after).
  void vxm_pdfToolLeaving(const std::string& next);
  void vxm_pdfToolArrived();
  // Fill-and-sign mode: the spots are dropped; switching it on confirms an
  // edit of existing text and removes the caret.
  void setPdfFillSignMode(bool on);
  // The cursor of the PDF rules at the pointer (None: the drawing rules
  // apply); the view's cursor rules ask it first on a PDF document, after the
  // hover snapshot is refreshed.
  enum class PdfCursor { None, IBeam, Crosshair, PointingHand, Select, DirectSelect, Grip };
  PdfCursor vxm_pdfCursorAtView(VXMViewPoint view, Qt::KeyboardModifiers flags, std::string* gripDir) const;
  // The PDF overlays of a frame in their order, in world coordinates (M
  // maps them to device pixels), and the eraser's ring in device pixels.
  void drawPdfOverlays(gfx::Canvas* canvas, const gfx::Matrix& M);
  // The PDF model the view shows (null on drawings).
  VXMPdfCanvasCalls* pdfCanvasModel() const { return pdfModel(); }

  // ---- The path edit session (skia_view_path_edit.cpp) ----
  void enterPathEditNode(uint64_t nid);
  // A shape turned into a path with its look, in its place, as one step
  // "Convert to Path"; the new path's nid, 0 when it cannot be.
  uint64_t convertLeafToPathStylePreserving(uint64_t nid);
  uint64_t peEditableLeafToPath(uint64_t nid);
  std::vector<uint64_t> peEditableLeavesInWorldRect(const svgscene::Rect& world) const;
  bool dsEnterPathEditArmingMoveOnLeaf(uint64_t nid, gfx::Point world, VXMViewPoint view);
  bool peAddCompanionNode(uint64_t nid);
  bool pePromoteCompanionNode(uint64_t nid);
  // Inside a brush stroke group (class "vxm-brush-stroke" with a spine).
  bool peInBrushStroke(uint64_t nid) const;
  void rebuildPEGripsFrom(const std::vector<RawSeg>& segs);
  // With touched (the segments a drag event wrote and put back), read again
  // from the data the last drag event fed in those only, while that event
  // fed it (fromDrag, peEdgeFedByDrag_).
  void peFeedPreviewGeometry(const std::vector<int>* touched = nullptr, bool fromDrag = false);
  void peHoldFedPath();
  void peFeedRendererPath(const std::vector<int>* touched);
  // Whether the layered preview keeps the edited path as the renderer holds it now (for tests).
  bool previewKeptPathIsNow() const;
  bool peOutlineSplice(const std::vector<uint64_t>& nodes, const gfx::Matrix& M, uint64_t changes);
  // A feed of the edited path's data, read again in place in touched (null: read whole).
  void peOutlineNoteFeed(const std::vector<int>* touched);
  // The previewed path's data as peFeedPreviewGeometry built it, for its
  // outline, while the element's text is the text it was built for; else null.
  const svgscene::PathData* peEdgeGeometryOf(const svgscene::Node& el) const;
  // The edited path's outline flattened by curve, kept from frame to frame
  // so that a drag flattens only the curves it changed (null for other
  // elements); peOutlineMemoKept off flattens it whole, for the tests.
  svgscene::FlattenMemo* peOutlineMemoOf(const svgscene::Node& el);
  // More anchors dragged than this take no list of the commands touched.
  static constexpr size_t kPEDraftManyAnchors = 512;
  // Hits (12 points for grips, 7 for the move grip) and the anchor selection.
  bool peGripHitAtView(VXMViewPoint v, int* seg, bool* ctrl, int* num) const;
  bool peHandleHitAtView(VXMViewPoint v) const;
  bool peCompanionAnchorHitAtView(VXMViewPoint v, uint64_t* nid, int* seg) const;
  int peNearestAnchorSeg(gfx::Point world) const;
  bool peMoveGripLocal(svgscene::Point* local) const;
  bool peMoveGripHitAtView(VXMViewPoint v) const;
  bool peHandlesVisible() const;
  gfx::MarkStamps* peGripStamps();
  PEMarksOf peFrameMarksOf() const;
  bool peDrawGripLayer(gfx::Canvas* canvas, const std::vector<PEGripMark>& grips, const gfx::Rect& shown,
                       const PEMarksOf& of);
  // Whether the grip layer holds these grips as they are (it is kept, not made again).
  bool peGripLayerHolds(const std::vector<PEGripMark>& grips, const PEMarksOf& of) const;
  // The handle lines shown (device end points) and every grip, as the frame
  // draws them; kept for the frame while peFrameMarksFresh_.
  void peChromeMarks(std::vector<std::pair<gfx::Point, gfx::Point>>* lines, std::vector<PEGripMark>* grips) const;
  void peNoteFrameMarksAfresh() {
    pathEdit_.peFrameMarksTok_ = ++pathEdit_.peMarksCount_, pathEdit_.peFrameMarksBase_ = 0;
  }
  // The marks of a frame drawn again over the last one, from the last
  // frame's (peChromeRows_) and the grips and lines the drag events wrote
  // since (peMarksKept_), while the camera, the path's matrix, the handles
  // shown, the selection and the grips' layout are what they were; the
  // marks that changed are answered (indices of the lists, sorted), for
  // peChromeChangedRows. False (nothing answered) otherwise: peChromeMarks
  // makes them. peMarksByChange off always makes them, for the tests.
  bool peChromeMarksByChange(std::vector<std::pair<gfx::Point, gfx::Point>>* lines, std::vector<PEGripMark>* grips);
  // Notes the state the marks the kept frame holds were made in (called as
  // they are kept), and lets go the changes written since.
  void peNoteMarksKept(bool madeByChange);
  // The marks and grip centres the last kept frame holds, for tests.
  const std::vector<PEGripMark>& peKeptGripMarks() const;
  const std::vector<std::pair<gfx::Point, gfx::Point>>& peKeptLineMarks() const;
  const std::vector<gfx::Point>& peKeptGripCentres() const;
  // The rows (top, bottom) where the lines and grips of this frame differ
  // from the kept ones (old and new places); false when they cannot be
  // compared so, or when a kept layer of theirs is made again this frame.
  // With lastApart, the last grip (the move grip) adds no rows: it is put
  // back and stamped apart from them (drawFrameKeptRows). With lastAfresh,
  // it is stamped apart but not put back: its old place adds its rows even
  // where it stayed, so that the pixels kept under it hold no grip. With
  // boxes, the box (device pixels) of each change, for each of the rows.
  bool peChromeChangedRows(std::vector<std::pair<int, int>>* rows, std::vector<gfx::Point>* centres,
                           bool lastApart = false, std::vector<gfx::Rect>* boxes = nullptr,
                           bool lastAfresh = false) const;
  // Handle lines kept as pixels: the image, where it lies, the camera, view
  // and scale it was drawn for and its lines (device end points, sorted);
  // the lines of the last frame; the lines the last frame took from the image.
  std::vector<std::pair<gfx::Point, gfx::Point>> peDrawKeptHandleLines(
      gfx::Canvas* canvas, const std::vector<std::pair<gfx::Point, gfx::Point>>& segs,
      const std::function<void(gfx::Canvas*, const std::vector<std::pair<gfx::Point, gfx::Point>>&)>& drawByLevels,
      const PEMarksOf& of);
  const std::vector<std::pair<std::array<double, 4>, size_t>>& peLineKeyedNow();
  // That outline laid from a layer drawn once, moved by the drag in whole
  // device pixels (skia_view_preview_layers.cpp); false (nothing drawn) where
  // it must be stroked: another offset than whole pixels, another canvas.
  bool peMoveAllOutlineLaid(gfx::Canvas* canvas, const gfx::Paint& line);
  size_t peSelectedPointTotal() const;
  void peAnchorPressSelect(int seg, bool shift);
  bool peSelectAllAnchorsOfNode(uint64_t nid, bool exclusive);
  void peSelectAnchorsInWorldRect(const svgscene::Rect& world, bool additive);
  void updatePathEditMarquee();
  int peAnchorOrdinalOfSeg(int seg) const;
  void peSelectAnchorOrdinal(int ordinal);
  // Write-back: the edited path's data in one labelled step; path operations
  // by name ("add", "convert", "corner", "retract", "delete"); on a PDF the
  // host's callbacks.
  bool peSetEditedD(const std::string& d, svgscene::Transaction& tx);
  void commitMasterPathD(const std::string& d, const std::string& label);
  void writeBackPathOpSegs(const std::vector<int>& segs, const std::string& op, double num1, double num2);
  void writeBackPathEditSegs(const std::vector<int>& segs, int ctrlNum, bool ctrl, double dx, double dy, bool linked,
                             const std::string& label);
  // Drags: seeding, each step's draft and preview, the commit, the move of
  // the whole path, nudges.
  void peSeedAnchorDragSeg(int seg, gfx::Point world);
  void applyPathEditDraft(double dx, double dy, bool shift, bool alt, bool cmd);
  void commitPathEdit();
  bool peCtrlHandleRetracts(int seg, int num) const;
  gfx::Point peMoveAllSnappedDeltaTo(gfx::Point world, Qt::KeyboardModifiers mods) const;
  void finishPathEditMoveAll(gfx::Point world, VXMViewPoint view, Qt::KeyboardModifiers mods);
  void nudgeSelectedNodes(double dx, double dy);

  // A brush stroke group's spine as the session's path (skia_view_spine_edit.cpp):
  // entering it, and every edit re-stamping the brush art along the new spine
  // in a new group in the old one's place (its id kept).
  void enterSpineEditGroup(uint64_t group);
  uint64_t peBrushGroupOf(uint64_t nid) const;
  bool peRestampSpineD(const std::string& d, svgscene::Transaction& tx);

  // ---- Transform tools with a pivot (skia_view_xform.cpp) ----
  // The pivot: placed, else the selection's centre, else (no selection) the
  // selected anchors' centre; false without one. A hit is within 9 points.
  bool currentXformPivotWorld(gfx::Point* out) const;
  bool xformPivotHitAtWorld(gfx::Point world) const;
  // Anchors can be transformed: a drawing's session with selected anchors.
  bool xformPointsAvailable() const;
  // The world box of the selected anchors (edited path and companions).
  svgscene::Rect peSelectedPointsWorldBBox() const;
  // The press of a transform tool; false when it does not take it (no
  // selection and no anchors).
  bool xformPress(QMouseEvent* event, gfx::Point world);
  void updateXformToWorld(gfx::Point world, Qt::KeyboardModifiers mods);
  // The release: the commit of the gesture's kind (Option copies), then the
  // record for Transform Again.
  void finishXformGesture(QMouseEvent* event);
  gfx::Matrix reflectCoreMatrix() const;
  void commitShear(bool copy);
  void commitReflect(bool copy);
  void commitPivotTransform(const svgscene::Mat3& m, bool copy, const char* copyLabel, const char* stepLabel,
                            const char* what, double degrees);
  // Point-set transforms: the snapshots at the press, the live preview, its
  // cancellation (paths and grips as at the press) and the one-step commit.
  void beginXformPoints();
  void applyXformPointsPreview();
  void cancelXformPointsPreview();
  void commitXformPoints();
  // A point-set transform under way that has moved, its pivot fixed: its
  // frames change only where the turned anchors and the path through them
  // move, and take the kept-rows road of anchor drags (drawFrameKeptRows).
  bool xformPointsRowsGesture() const;
  // Point snaps within 8 points: the measure tool to any drawn vertex, the
  // pivot to the selection's (or the selected anchors') vertices and the nine
  // points of the gesture's box. The pointer when nothing is near.
  bool measureSnapWorld(gfx::Point world, gfx::Point* snapped) const;
  bool pivotSnapWorld(gfx::Point world, gfx::Point* snapped) const;

  // ---- Convert-anchor gesture and anchor tools (skia_view_convert_anchor.cpp) ----
  // The anchor a convert press would take (the session's grips, else the path
  // the scissor would pick): its node and segment.
  bool penConvertTargetAtView(VXMViewPoint view, gfx::Point world, uint64_t* node, int* seg) const;
  bool penConvertTargetAtView(VXMViewPoint view) const;
  bool penConvertAnchorPressAtView(VXMViewPoint view, gfx::Point world);
  void updatePenConvertDragToWorld(gfx::Point world, bool shift);
  void finishPenConvertDrag();
  // One click of "addanchor", "delanchor" or "convertanchor" (the mode).
  void anchorFlyoutClickAtWorld(gfx::Point world, const std::string& mode);

  // ---- Scissor tool (skia_view_scissor.cpp) ----
  double scissorZoom() const;
  // The path point nearest the pointer within 10 points (later elements win
  // ties; definitions never; only locked pieces while locked).
  bool scissorPickAt(gfx::Point world, uint64_t* node, int* idx, double* t, gfx::Point* cut, bool spine = false) const;
  void refreshScissorHoverAt(gfx::Point world);
  void updateScissorHover(gfx::Point world);
  void clearScissorHover();
  void clearScissorLock();
  bool scissorLockActive();
  bool beginScissorAt(gfx::Point world);

  // ---- Gradient tool (skia_view_gradient.cpp) ----
  uint64_t gradToolElem() const;
  std::vector<uint64_t> gradSelectionShapeLeaves() const;
  bool beginGradientAt(gfx::Point world);
  void gradientMoveTo(gfx::Point world);
  void commitGradient(gfx::Point world);
  void cancelGradient();
  const VXMGradientToolState& gradientTool() const { return gradientTool_; }
  void resetGradGesture();

  // ---- Canvas tools: press, drag and release (skia_view_mouse_*.cpp) ----
  // The press, drag and release of the primary button; the Qt handlers call
  // them. Each press arms at most one gesture, which the drag advances and the
  // release finishes.
  void mouseDown(QMouseEvent* event);
  void mouseDragged(QMouseEvent* event);
  void mouseUp(QMouseEvent* event);
  // Movement without a button (skia_view_hover.cpp).
  void mouseMoved(QMouseEvent* event);
  // The modifier keys of the last input event the view received. The tools
  // read Command as Ctrl, Option as Alt and Control as Meta.
  Qt::KeyboardModifiers currentModifierFlags() const { return keyboard_.modifiers(); }
  // Shape creation (skia_view_create.cpp). beginCreateAt answers true when the
  // active tool is a creation tool (the press is then taken).
  bool beginCreateAt(VXMViewPoint view, gfx::Point world, QMouseEvent* event);
  void updateCreateBoxToWorld(gfx::Point world, bool shift, bool alt);
  void commitCreate();
  void lineToolClickAt(gfx::Point world, bool shift, bool alt);
  // Ends a box gesture or an armed line without creating anything.
  void cancelCreate();
  // The live size readout (onLiveMetrics): reported when it changed, at most
  // once per 1/60 s; endLiveInfo ends it.
  void publishLiveInfoBox(const svgscene::Rect& box, double angle, bool hasAngle);
  void endLiveInfo();
  // The pen (skia_view_pen.cpp): a press adds an anchor, closes on the first
  // anchor or ends on the last; the path goes to onNativeCreatePath.
  void penMouseDownAtWorld(gfx::Point world, bool shift);
  bool penWouldCloseAtView(VXMViewPoint view) const;
  std::optional<std::string> penSerializeClosed(bool closed) const;
  void penFinalizeClosed(bool closed, bool select);
  // The handle and closing drags; false when neither is armed.
  bool penMouseDragged(gfx::Point world, bool shift, bool alt);
  // Selection presses (skia_view_select.cpp). gripHitAtView: 0 nothing, 1 a
  // resize grip, 2 a rotate ring (one selected object only), the grip's name
  // in *dir. The cage grips show for a non-empty selection with the box shown,
  // outside creation, direct selection and scissors.
  int gripHitAtView(VXMViewPoint view, std::string* dir) const;
  // A creation tool is drawing a shape (a box dragged or a line armed).
  bool creationGestureActive() const;
  // A press on a grip of the selection's cage starts its resize or rotation.
  bool beginCageGripGestureAtView(VXMViewPoint v);
  bool selCageGripsVisible() const;
  bool selCenterGripHitAtView(VXMViewPoint view) const;
  bool selectPressWouldGrabAtWorld(gfx::Point world) const;
  // Selects the object under the point behind anchor (the topmost when anchor
  // is not under it), wrapping; false when nothing is under the point.
  bool cycleSelectBehindAtWorld(gfx::Point world, uint64_t anchor);
  // The end of a drag of the selection (skia_view_move_commit.cpp): one undo
  // step "Move", or "Duplicate" copies moved by a prepended translate. The
  // clone copies the selection in place (area-text partners too, links
  // remapped), sets each copy's transform to what transformFn answers (source,
  // its parent's nid, the copy's transform text; "" keeps it) and selects the
  // copies; false when nothing was copied.
  using CloneTransformFn = std::function<std::string(const svgscene::Node&, uint64_t, const std::string&)>;
  void commitMove();
  void commitDuplicateMove();
  // origTransforms = (nid, "transform" text) of every selected node.
  void captureOrigTransforms();
  bool commitCloneSelectionWithLabel(const std::string& label, const CloneTransformFn& transformFn);
  // Resizes (skia_view_resize.cpp, skia_view_resize_commit.cpp). A drag step
  // sets curSx, curSy, curAX, curAY from the pointer and shows them; the
  // commit (a copy with copy) turns them into one undo step.
  void updateResizeToWorld(double x, double y, bool shift, bool alt);
  void commitResize(bool copy);
  // A guide dragged to another whole coordinate: "Move Guide" on a drawing,
  // onNativeGuideMove on a PDF.
  void finishGuideDrag();
  // A handle resize ends: commitResize, then the record for Transform Again.
  void finishResize();
  // Rotations by a ring (skia_view_rotate.cpp): a drag step sets curAngle
  // about the base box's centre (rotCx, rotCy); the commit writes it.
  void updateRotateToWorld(double x, double y, bool shift);
  void commitRotate(bool copy);
  void finishRotate();
  VXMResizeScale currentResizeScale() const;
  // Any selected node's world transform turns (|b| or |c| above 1e-9).
  bool selectionIsRotated() const;
  // Every selected node is a text, or a rect framing area text.
  bool selectionIsAllText() const;
  bool selectionIsAllImages() const;
  // The hold made the drag live, or the selection is all images.
  bool resizeDragIsLive() const;
  // origTransforms with each area-text partner appended once.
  std::vector<std::pair<uint64_t, std::string>> areaExpandedOrigTransforms() const;
  // The current scale's matrix text applied after the transform text.
  std::string scaleMatrixPrepended(const std::string& transform) const;
  // The nids of areaExpandedOrigTransforms that take m (a transform of the
  // root's user space) through their transforms or geometry, after tx
  // wrapped the paths of the texts on a path among them in groups of m where
  // the texts must take m themselves (the Transform commands' steps): those
  // paths, and the texts that follow listed paths, left out.
  std::vector<uint64_t> transformTargets(svgscene::Transaction& tx, const svgscene::Mat3& m);
  // Previews; each answers whether it took the step.
  bool applyTextResizePreview();
  bool applyGenericResizePreview();
  bool applyAreaTextResizePreview();
  void applyResizePreview();
  // The single area text (untransformed) a resize reflows, and its new box.
  bool areaTextReflowResizeTarget(uint64_t* nid, double* nx, double* ny, double* nw, double* nh) const;
  // The single axis-aligned page-layout text frame a resize reshapes.
  bool idmlTextFrameReshapeTarget(uint64_t* nid) const;
  // Gives an area-text editor the widths and clusters of the canvas's fonts.
  void installAreaMeasures(svgscene::TextEditor& editor) const;
  // The open live preview, rolled back; none is left open.
  void rollbackPreview();
  bool previewOpen() const { return previewTx_ != nullptr; }
  // Write-back bookkeeping: the geometry signature each reported nid text
  // should have once the peer mirrored the edit.
  const std::map<std::string, std::string>& expectedSignatures() const { return writeBack_.expected(); }
  // One attribute set natively on every selected element as one undo step
  // (the model's label for the name); a mirroring view also writes it back
  // through onNativeSetAttr and expects attribute signatures
  // (skia_view_write_back.cpp). Scene mode with a selection only.
  void applyNativeSetAttr(const std::string& name, const std::string& domValue, const std::string& jsValue);
  // Checks the mirror's last text against the expectations and drops them;
  // run when that text arrives while a check is due.
  void verifyChecksum();
  bool checksumPending() const { return writeBack_.pending(); }
  // The last check's identical and diverged (or missing) nodes, and every
  // divergence counted since the view was made.
  int checksumIdentical() const { return writeBack_.identical(); }
  int checksumDiverged() const { return writeBack_.diverged(); }
  int checksumDivergedTotal() const { return writeBack_.divergedTotal(); }
  // Brushes and the measure line (skia_view_brushes.cpp). Diameters in world
  // units: "spray" 10 and "eraser" 20 unless set; 0 for other tools. The ring
  // size in view points when the cursor can show it (3 ... 124), else 0 and
  // the canvas draws the ring. Widths that are not positive and finite store 0.
  double effectiveBrushDiameterForTool(const std::string& tool) const;
  double brushRingCursorPointsForTool(const std::string& tool) const;
  void setSprayBrushWidth(double width);
  void setEraserBrushWidth(double width);
  // The spray adds the pointer's point 18 times a second while held.
  void startSprayEmitTimer();
  void stopSprayEmitTimer();
  bool sprayEmitTimerRunning() const { return sprayEmitter_.timer != nullptr; }
  // The zoom tool's marquee, drawn in device pixels over the frame.

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // The pointer leaving the view hides the brush ring (skia_view_hover.cpp).
  void leaveEvent(QEvent* event) override;
  // Losing the keyboard ends the PDF typing and form sessions (skia_view_pdf_dispatch.cpp).
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

  // Dropped files (skia_view_cursors.cpp): a drag is accepted when it carries a
  // local file of an accepted type; a drop reports those files through
  // onDropFiles at the drop point in view coordinates.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;

 private:
  void setSwitch(bool& field, bool value);
  void setBaseSwitch(bool& field, bool value);  // and drops the tiles
  void unbind();
  // The "data-vxm-nid" texts of the selection; *dropped tells whether some
  // selected element had none.
  std::vector<std::string> selectionNids(bool* dropped) const;
  // The selection becomes these nodes (also the scene's), reported and drawn.
  void replaceSelection(std::vector<uint64_t> nids);
  // The elements the texts name, in the order given, with the texts that
  // named them (skia_view_controller_calls.cpp).
  void resolveDataNids(const std::vector<std::string>& texts, std::vector<uint64_t>* nids,
                       std::vector<std::string>* named) const;
  void bindScene(svgscene::Scene* scene);
  void computePageRect();
  void dropDocument();  // the document changed in an unknown way: picture and tiles
 public:
  // The scene was edited (the renderer was told): what the edits touched is
  // patched into the document picture and mended in the cached tiles; edits
  // of unknown reach, a changed page, the outline view and pixel preview
  // drop the picture and the tiles the edits touched (skia_view_edits.cpp).
  void documentEdited(bool pageChanged = false);
  // A live preview's open transaction edited the scene: the renderer is told
  // as a commit would tell it, then documentEdited.
  void previewEdited(const svgscene::Transaction& tx);
 private:
  void renderSceneIncremental();
  gfx::Surface* acquireFrameSurface(int width, int height);
  // While frames are held on screen before any frame: the frame surface of
  // the drawable size starts being made on a worker.
  void makeFrameSurfaceAhead();
  // Background, the chrome under the paper, paper and grid, then the
  // document drawn by the function (under the single-page clip). T is taken
  // by value: callers pass the canvas's own matrix, which this changes.
  void drawBaseLayers(gfx::Canvas* canvas, gfx::Matrix T, const gfx::Rect& worldArea, bool scenePresent,
                      const std::function<void(const gfx::Rect&)>& document) const;
  // What the base layer reads of the view. On the main thread it points at
  // the view's page records; a copy (copyPages) owns its own, for drawing
  // while the view goes on.
  struct BaseLayerSettings {
    const VXMPageModel* pages = nullptr;
    std::shared_ptr<const VXMPageModel> ownPages;
    double bs = 1;
    gfx::Rect document;  // the camera's document rectangle
    uint32_t background = 0xFFFFFFFF;
    bool single = false, transparency = false, artboardHidden = false, grid = false;
    double gridStep = 10, gridMargin = 0;
    int gridSubdivX = 1, gridSubdivY = 1;
    bool gridOriginMargin = false;
  };
  BaseLayerSettings baseLayerSettings(bool copyPages) const;
  static void drawBaseLayersWith(const BaseLayerSettings& s, gfx::Canvas* canvas, gfx::Matrix T,
                                 const gfx::Rect& worldArea, bool scenePresent,
                                 const std::function<void(const gfx::Rect&)>& document);
  // content: draw this picture (or, when null, nothing) as the document.
  void drawBase(gfx::Canvas* canvas, const gfx::Rect& worldArea, bool scenePresent,
                const gfx::PictureRef* content = nullptr);
  // The frame of a live move: paper and the lowest unselected band from a
  // tile cache of its own, then the other bands rasterised once per drag and
  // camera, the selected ones shifted by ghostDelta. False when nothing was drawn.
  // frame, when given, is the surface canvas draws into: layers kept as runs
  // are laid into its pixels (the pixels of drawing their images).
  bool composeLiveMove(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M,
                       gfx::Surface* frame = nullptr);
  friend struct VXMPreviewLayers;
  // A picture rasterised over a device area for the camera, or kept for
  // replay when the pixels would pass the budget (pixels counts them).
  LiveMoveLayer rasteriseLiveLayer(const gfx::PictureRef& pic, const gfx::Rect& area, const gfx::Matrix& M,
                                   double* pixels) const;
  VXMLiveMoveState liveMove_;
  // The base layer's chrome in device pixels under T (world to the tile's or
  // frame's pixels): separators, checkerboard and page shadows under the
  // paper, the grid over it. Safe on the tile threads (reads only s).
  static void drawBaseUnderPaper(const BaseLayerSettings& s, gfx::Canvas* canvas, const gfx::Matrix& T,
                                 const gfx::Rect& worldArea, bool scenePresent);
  static void drawBaseGrid(const BaseLayerSettings& s, gfx::Canvas* canvas, const gfx::Matrix& T,
                           const gfx::Rect& worldArea);
  // The pages the page chrome visits in a world area (the current spread's
  // only in single-page display), and their rectangles (the document
  // rectangle when there are no page records).
  std::vector<size_t> chromePageIndexes(const gfx::Rect& world) const;
  std::vector<gfx::Rect> chromePageRects(const gfx::Rect& world) const;
  static std::vector<gfx::Rect> basePageRects(const BaseLayerSettings& s, const gfx::Rect& world);
  gfx::Rect visibleChromeWorldRect() const;
  gfx::TypefaceRef pageLabelTypeface();
  VXMPageChromeState pageChrome_;
  void scheduleZoomSettle();
  VXMPdfCanvasCalls* pdfModel() const;
  VXMSkiaMasterProviding* activeModel() const;
  gfx::Rect scrollBounds() const;
  double now() const;

  std::shared_ptr<VXMViewLife> life_;
  // Whether huge shapes are among the outlines asked for (the selection's).
  bool hugeSelected() const;
  std::vector<VXMHugeShape> hugeShapesOf(const std::vector<VXMHugeShapeRef>& refs) const;
  void requestHugeOutlines(std::vector<VXMHugeShape> shapes);
  // Posts the hit index's first build (and the renderer's note of the huge
  // shapes), for a drawing with huge geometry: done before the first click
  // and the first move rather than by them.
  void prepareHitIndexSoon();
  void layHugeOutlines(gfx::Canvas* canvas, double dx, double dy);
  // The text edit session's state (text_session_state.h); null without one.
  struct TextSessionDeleter {
    void operator()(VXMTextSessionState* s) const;
  };
  std::unique_ptr<VXMTextSessionState, TextSessionDeleter> te_;
  void tearDownTextSession();
  // The scene goes: the session's preview is rolled back, its burst kept and
  // the session closed without a report.
  void dropTextSessionForUnbind();
  void teDropEditedTiles();
  // One area text command: an editor on the element with the canvas's
  // measure runs op and commits; true when the scene changed.
  bool runAreaCommand(uint64_t nid, const std::function<bool(svgscene::TextEditor&)>& op);
  void teSyncHistory();
  void teReportSelection();
  void rebuildPointLineMetrics();
  void rebuildTextPathMetrics();
  // Carries out a session key; false when the canvas's keys should have it.
  bool teRunKey(const VXMTextKeyAction& action, QKeyEvent* event);
  // The text tools' presses, drags and releases and those of an open session;
  // each answers true when it took the event.
  bool textPressAtWorld(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  bool textDragAtWorld(VXMViewPoint view, gfx::Point world);
  bool textReleaseAtWorld();
  VXMTextToolsState textTools_;
  bool areaPortPoints(const VXMAreaPort& port, const gfx::Matrix& M, gfx::Point* in, gfx::Point* out) const;
  void afterThreadLinked();
  std::vector<VXMAreaPort> areaPorts_;
  std::shared_ptr<vxmfont::WebKitCompatFontMgr> fontMgr_;
  std::unique_ptr<VXMFrameLoop> frameLoop_;
  VXMCamera camera_;
  VXMPageModel pageModel_;
  VXMDocPicture docPic_;
  // Generations of the picture and tiles by the scene's content token
  // (skia_view_edits.cpp): what they show after the last edit or frame that
  // left nothing pending, and the other generation kept for an undo or redo.
  struct ShownCaches {
    uint64_t state = 0;  // 0: not known
    uint64_t tileChanges = 0, picEpoch = 0;
    uint64_t sceneChanges = 0, structure = 0;  // the scene's change count and structure revision
    const void* picture = nullptr;
    size_t patches = 0;
    uint64_t fullDraws = 0;
  };
  ShownCaches shown_;
  struct KeptPicture {
    uint64_t state = 0;
    VXMDocPicture picture;
    uint64_t fullDraws = 0;  // the renderer's full draws when it was kept
  };
  KeptPicture keptPic_;
  // Notes what the caches show now, when nothing is pending.
  void noteCachesShown();
  // Whether the caches are still what noteCachesShown saw.
  bool cachesAsShown() const;
  // The scene came back to the content the caches show: what was measured
  // for it (the selection's boxes, outline, box layer and cage) holds for
  // the scene's change count now.
  void restampShownMeasures();
  // At an edit: the shown caches kept for their state, or, when the edit
  // returns to the kept state, that generation shown again (answers true).
  bool keepOrSwapGeneration(bool pageChanged);
  // later: a large spliced edit's tiles are drawn off the main thread (the
  // commit of a live move) while its last live frame stands.
  void patchEdits(bool pageChanged, bool later = false);
  // Keeps the live frame before a live move's commit, or the frame of the
  // ghost's layers before a ghost move's; answers whether it did.
  bool keepLiveFrameForCommit();
  bool keepGhostFrameForCommit();
  // Each frame of a ghost move: its layers drawn off the main thread for
  // this selection, scene state and camera (started again when one changes).
  // ahead: before a drag (the press has not taken what the commit moves).
  // cutAll: only when every picture is cut from the document picture.
  void prepareGhostLayers(int width, int height, const gfx::Matrix& M, bool ahead = false, bool cutAll = false);
  // Each other frame: keeps layers drawn ahead for this state, or starts
  // them once the view has been still for a moment; false: none belong.
  bool prepareGhostLayersAhead(int width, int height, const gfx::Matrix& M, bool layered, double t);
  // The layers were tried for this selection, scene state, camera and size.
  bool ghostLayersKeyHolds(int width, int height, const gfx::Matrix& M) const;
  // Posted by a new selection's first frame: its layers, when the view still
  // holds the state that frame showed and every picture can be cut.
  void startGhostLayersEarly();
  // The selection tool with nothing under way (the next press may drag the selection).
  bool ghostLayersAheadStill(bool layered) const;
  // After the commit of a move whose layers keepLiveFrameForCommit hastened:
  // lays them into the frame that stands.
  void finishGhostFrameForCommit();
  void dropGhostLayers();
  // The offset of the moving layers at which they show the scene as it is
  // now; false when they do not stand for it.
  bool ghostLayersOffsetNow(double* dx, double* dy) const;
  // A pure translation of the selection (the model's nudge, or its redo)
  // shown from the ghost's layers at the new offset
  // (skia_view_commit_settle.cpp): that frame stands, with the selection's
  // chrome of the state before moved by the offset, and the edit is
  // recorded and its tiles drawn again after it (finishTranslationEdit,
  // posted once the frame is presented), the tiles off the main thread as
  // for a ghost commit. False, changing nothing, when the layers cannot
  // show it.
  bool showTranslationFromLayers();
  // The edit shown so, patched in: later, its tiles off the main thread
  // while the frame stands; else before the next frame.
  void finishTranslationEdit(bool later);
  // The commit of a move of huge shapes, whose frame stands as the tiles
  // were (keepGhostFrameForCommit): recording the moved shapes takes
  // longer than a frame, so the edit is held as a translation is, recorded
  // after the frame is presented (finishTranslationEdit) with its tiles
  // drawn off the main thread. False, changing nothing, when that frame
  // does not stand.
  bool holdHugeMoveRecording();
  // The outline of the selection laid from the kept box layer or paths
  // moved by the offset; false when they are not at hand.
  bool drawSelectionEdgesMoved(gfx::Canvas* canvas);
  // On the main thread, once the tiles drawn off it are done.
  void settleFinished();
  // Draws a tile's base layer with pic as the document, from copies of the
  // view's settings (safe off the main thread while the view goes on).
  VXMTileCache::DrawBase settleDrawBase(const gfx::PictureRef& pic, bool scenePresent) const;
  // Draws a tile's base layer with pic as the document, taking the drawing
  // up from what was kept of the tile when the calls before it are pic's,
  // and keeping the tile's pixels as the calls before at leave them.
  VXMTileCache::DrawBaseUnder underBaseOf(const gfx::PictureRef& pic, uint32_t at, bool scenePresent) const;
  // Called on the drawing thread when the tiles are done: hops to the main thread.
  std::function<void()> settleDone() const;
  // Whether a frame stands, of the view's size w x h.
  bool settleFrameFits(int w, int h) const;
  void dropSettleFrame();
  // Changes of the bound scene so far (raised before the view is told).
  uint64_t sceneChangeCount() const;
  // The geometry boxes of elements, shared by the selection's outline and its
  // cage, kept while the picture's epoch and the scene's changes stay (null
  // without a picture).
  VXMShapeBoundsMemo* shapeBoundsMemo() const;
  // The transform ghost's outlines before the gesture (skia_view_ghost.cpp).
  VXMXformGhostOutlines xformGhostOutlines_;
  // Takes out the measures made for what shown_ noted (none after a
  // structural edit: they could not be given back).
  KeptMeasures takeShownMeasures();
  // Gives kept measures back when they are of the scene's state now.
  void giveBackMeasures(KeptMeasures&& kept);
  // Strokes paths (by stroke) over the frame where they or what lies under
  // them changed since the last call with kept (reach: device pixels a
  // stroke reaches out of its lines); *drawn counts the rows stroked. False
  // when the canvas is not the frame's, unclipped and unmoved.
  bool drawKeptRows(gfx::Canvas* canvas, KeptRows& kept, const std::vector<std::pair<uint32_t, gfx::Path>>& paths,
                    double reach, bool whole, const std::function<void(gfx::Canvas*)>& stroke, int* drawn);
  // drawKeptRows with the rows kept for the selection's outline in path
  // editing, and with those kept for the transform ghost.
  bool drawKeptEdgeRows(gfx::Canvas* canvas, const std::vector<std::pair<uint32_t, gfx::Path>>& paths, double reach,
                        const std::function<void(gfx::Canvas*)>& stroke);
  bool drawKeptGhostRows(gfx::Canvas* canvas, const std::vector<std::pair<uint32_t, gfx::Path>>& paths, double reach,
                         const std::function<void(gfx::Canvas*)>& stroke);
  // Notes in K what a frame drawn now for camera M is drawn for (not serial).
  void noteKeptFrameFor(KeptFrameFor& K, const gfx::Matrix& M) const;
  // Whether a frame drawn now on canvas for camera M may be drawn over the
  // one K was noted for, drawn the frame before: all of K holds, the tiles
  // are settled and not scaled, and canvas draws the whole surface unmoved.
  bool keptFrameHolds(const KeptFrameFor& K, gfx::Canvas* canvas, const gfx::Matrix& M) const;
  // Strokes an outline of path editing with paint (a plain colour): laid
  // from hairline (taken from path when null) where outlineHairline and the
  // canvas allow it, else stroked by the canvas.
  void strokeEditOutline(gfx::Canvas* canvas, const gfx::Path& path, const gfx::Paint& paint,
                         EditOutlineHairline* hairline = nullptr);
  std::vector<int64_t> peChromeRowsKey() const;
  VXMTileCache tiles_;

  bool sceneMode_ = false;
  std::string lastText_;
  std::shared_ptr<VXMSkiaMasterProviding> masterModel_, proxyMasterModel_;
  std::shared_ptr<svgscene::Scene> boundScene_;   // the model's scene, kept alive while bound
  std::unique_ptr<svgscene::Scene> localScene_;   // a scene loaded from text
  svgscene::Scene* scene_ = nullptr;
  std::unique_ptr<svgscene::SceneRenderer> renderer_;
  std::unique_ptr<svgscene::HitIndex> hit_;
  std::unique_ptr<ViewRepaintObserver> masterRepaint_;
  std::vector<uint64_t> selection_;
  int64_t pdfMaterializeEpochSeen_ = 0;

  // Canvas tools.
  VXMCursorState cursorState_;
  VXMMoveSnapState snap_;
  VXMGradientToolState gradientTool_;
  VXMXformPointsState xformPoints_;
  VXMSwatchDropTarget swatchDrop_;
  const std::vector<VXMScissorCandidate>& scissorCandidates() const;
  // Path editing helpers: matrices of a node, a local point on the device,
  // the stored form of path data, the edited node's nid text, a grid snap.
  void peSetMatrices(uint64_t nid, svgscene::Mat3* abs, svgscene::Mat3* inv) const;
  gfx::Point peDevice(const svgscene::Mat3& abs, svgscene::Point local) const;
  std::string peStoredForm(const std::vector<RawSeg>& segs) const;
  std::string peNidText() const;
  svgscene::Point peSnapWorld(svgscene::Point p, bool cmd) const;
  // What entering a path and a spine share: grips, the first anchor
  // selected, gestures and companions reset, the selection emptied.
  void peOpenSession();
  // After a commit in a spine session: the new group's nids and matrices.
  void peSeedAfterSpineCommit();
  // The session's paths as the scene holds them now (after undo, redo or
  // another editor); a session whose path is gone ends.
  void peRefreshFromScene();
  void pathEditPress(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  // The session's drag steps and release; false when no session gesture runs.
  bool pathEditDragged(QMouseEvent* event, gfx::Point world);
  bool pathEditReleased(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  // The owner the modifier keys want over the hold's base tool.
  int64_t holdOwnerWanted(Qt::KeyboardModifiers flags) const;
  VXMSprayEmitter sprayEmitter_;
  void sprayEmitTick();
  VXMWriteBackCheck writeBack_;
  std::unique_ptr<svgscene::Transaction> previewTx_;  // a live gesture preview (scratch)
  bool previewThrottled() const;
  VXMLiveInfo liveInfo_;
  void noteModifiers(Qt::KeyboardModifiers mods) { keyboard_.noteModifiers(mods); }
  // Part of a press only a bound scene gets: gestures of the drawing tools.
  void sceneMouseDown(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  void sceneMouseDragged(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  void finishFreehandStroke();
  void drawFreehandPreview(gfx::Canvas* canvas);
  void selectionPress(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  void directSelectionPress(QMouseEvent* event, gfx::Point world);
  // The selection (and the scene's) becomes nids, without a report.
  void setToolSelection(std::vector<uint64_t> nids);
  void selectionMarqueeDragged(VXMViewPoint view, gfx::Point world);
  void moveDragged(QMouseEvent* event, VXMViewPoint view, gfx::Point world);
  const MoveDragBoxes& moveDragBoxes();
  void selectionRelease(QMouseEvent* event);
  void finishZoomMarquee(QMouseEvent* event);

  // Navigation and read-outs.
  VXMGuideDrag guides_;
  bool vxm_pdfScrollBy(int direction, bool screenful);
  // Arrow keys to the reading navigation; true when it consumed the key.
  bool pdfArrowKeyPressed(const QKeyEvent& event);

  // ---- Previews, page modes and the page organiser (skia_view_previews.cpp) ----
 public:
  // Pixel preview: the document shown as it rasterises at one pixel per world
  // unit, from an image of the document rectangle drawn with nearest sampling.
  // Documents over kMaxPixelPreviewPixels (or of no finite size) get no image
  // and are drawn live.
  static constexpr int64_t kMaxPixelPreviewPixels = int64_t(1) << 26;
  void setPixelPreview(bool on);
  bool pixelPreview() const { return display_.pixelPreview_; }
  void ensurePixelPreviewImage();
  // The document picture of the whole document.
  void ensureDocPicture();
  const gfx::ImageRef& pixelPreviewImage() const { return pagePreviews_.pixelImage(); }

  // The comparison image of a PDF page, drawn by poppler from the document's bytes.
  void setPdfKitCompareEnabled(bool on);
  bool pdfKitCompareEnabled() const { return pagePreviews_.compareShown(); }
  void vxm_dropPdfKitCompareCache();
  gfx::ImageRef vxm_pdfKitImageForPage(int page, double scale, VXMPdfCanvasCalls* model);
  const VXMCompareImageCache& pdfKitCompareCache() const { return pagePreviews_.compareCache(); }

  // Separation preview of the shown PDF model, drawn under the camera matrix.
  void separationPreviewChanged() { setNeedsRender(); }
  void drawSeparationPreview(gfx::Canvas* canvas, const gfx::Matrix& M);

  // The page organiser. The mouse handlers run while organize mode is on.
  VXMPdfCanvasCalls* vxm_organizeModel() const;
  gfx::Rect vxm_organizeBandForPage(int page) const { return vxmOrganizeBandForPage(pageModel_, page); }
  void drawOrganizeChrome(gfx::Canvas* canvas, const gfx::Matrix& M);
  void vxm_organizeMouseDown(QMouseEvent* event);
  void vxm_organizeMouseDragged(QMouseEvent* event);
  void vxm_organizeMouseUp(QMouseEvent* event);
  // Pops up the controller's menu for the page under the pointer; always true.
  bool vxm_organizeShowMenuForEvent(QContextMenuEvent* event);
  const VXMOrganizeMouse& organizeMouse() const { return organizer_.mouse(); }

  // Marching ants: a 30 Hz timer runs while a marquee or measure is shown.
  bool antsActive() const;
  float antsPhaseForCycle(double cycle) const;
  void updateAntsTimer();
  bool antsTimerRunning() const { return selChrome_.antsTimer_ != nullptr; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The base layer's document content in pixel preview (a tile or the frame).
  void drawPixelPreviewBase(gfx::Canvas* canvas, const gfx::Rect& area);
  int organizeClickCount(QMouseEvent* event);

  VXMPagePreviews pagePreviews_;
  VXMOrganizerState organizer_;
  // The PDF tools' menus and the alert up now (null when none).
  VXMPdfObjectState pdfObjects_;
  VXMPdfMarkupState pdfMarkup_;
  VXMPdfEraserState pdfEraser_;
  VXMPdfLinkState pdfLinks_;
  VXMPdfAnnotState pdfAnnots_;
  VXMPdfFormState pdfForms_;

  // Edits under cached tiles (skia_view_edits.cpp): drops the tiles the
  // renderer's dirty region touches, and those reaching beyond the area it is
  // known in; pageChanged drops them all.
  void dropTilesOfEdits(bool pageChanged);
  // The preview's edit (touched: the nodes it changed) drawn in layers:
  // answers whether it is; false leaves the preview to documentEdited.
  bool previewInLayers(const svgscene::TouchedNids& touched);
  bool composePreviewLayers(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M);
  // How the first band of a layered preview is drawn this frame: from the
  // kept pixels of every row (nothing changed), of the rows outside `rows`
  // (drawn again), or whole. Decided before the tiles are laid, so that the
  // tiles are laid only under the rows drawn again.
  struct PreviewBandPlan {
    enum Kind { Unusable, Whole, KeptAll, Mend } kind = Unusable;
    std::vector<std::pair<int, int>> rows;  // Mend: the rows drawn again (top, bottom)
  };
  // overLastFrame: the frame is drawn over the last one, the band's kept pixels are not needed.
  PreviewBandPlan previewBandPlan(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M,
                                  bool overLastFrame = false);
  // The plan of a frame drawn in its changed rows over the last frame
  // (drawFrameKeptRows): the edited path's rows (none when it did not
  // change), or false when the frame is to be composed whole.
  bool previewLayersRowsPlan(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M, PreviewBandPlan* plan);
  // Composes the layered preview (tiles, the edited path, the layers above)
  // under the canvas's clip to whole rows across the view; after it, what the
  // plan's rows drew is noted as the path's last frame (previewLayersRowsDone).
  // Part: everything, the tiles only, the edited path only, or the layers
  // above only (the edited path drawn apart, in bands: pePathInBands).
  enum class RowsPart { All, Tiles, Path, Above };
  void composePreviewLayersInRows(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M,
                                  RowsPart part = RowsPart::All);
  // The draws of the edited path in each run of rows, as the renderer asks
  // them of the frame's canvas, when each is a path with a plain paint (a
  // colour, source over): false when another call or paint is asked for, or
  // the road is off. pePathInBands then draws them into the frame's pixels in
  // bands of rows on the tile threads (false, drawing nothing, when it cannot).
  bool pePathBandDraws(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M,
                       const std::vector<std::pair<int, int>>& runs, std::vector<std::vector<VXMRowsDraw>>* draws);
  bool pePathInBands(int width, int height, const std::vector<std::pair<int, int>>& runs,
                     const std::vector<std::vector<VXMRowsDraw>>& draws);
  static constexpr int kPEPathRoadTry = 32;
  void previewLayersRowsDone(int rowsDrawn);
  // The edited path's kept path (the layered preview's, for the next plan)
  // taken from now whole, and whether it is the fed data's a verb a command.
  void previewKeepPath(uint64_t nid, const gfx::Path& now);
  // Taken from now only in the commands the drag's feeds wrote since, when
  // the last plan was made from them; else whole.
  void previewKeptTake(uint64_t nid, const gfx::Path& now);
  // A feed of the edited path's data (see peOutlineNoteFeed), for the kept path.
  void previewKeptNoteFeed(const std::vector<int>* touched, uint64_t feedBefore);
  // A layer between or above the edited elements laid over the frame.
  static void previewLayerLay(gfx::Canvas* canvas, const gfx::Matrix& M, const LiveMoveLayer& layer);
  // The one edited path of a layered preview drawn over its kept pixels: only
  // the rows its changed segments reach are drawn again. False when it must
  // be drawn whole (the pixels are then kept for the next frame).
  bool drawPreviewBandMended(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M,
                             const svgscene::Rect& world, const PreviewBandPlan& plan);
  void clearPreviewLayers();
  // The one edited path moved whole (every point by one offset): true when
  // this frame lays it from its kept layer shifted by the offset (drawn into
  // it first when needed) instead of drawing it; decided before the tiles.
  bool previewShiftPlan(gfx::Canvas* canvas, int width, int height, const gfx::Matrix& M);
  void previewShiftDrawBand(gfx::Canvas* canvas, const gfx::Rect& area, const gfx::Matrix& M);
  void previewShiftLayBand(const gfx::Matrix& M);

 public:
  // The outline of that path laid from its kept layer with the same offset:
  // without stroke, when the layer is kept; with it (stroking the outline at
  // the frame's coordinates), drawing it into the layer on the frame the band
  // was drawn into its own. False when the frame does not take that road.
  bool previewShiftShown() const;  // a path moved whole is laid from kept layers this drag
  bool previewShiftLaysOutline(gfx::Canvas* canvas, const std::vector<uint64_t>& nodes,
                               const std::function<void(gfx::Canvas*)>* stroke);

 public:
 private:

  // PDF pages and the frame (skia_view_pdf_lanes.cpp). The fast lane
  // declines on this machine (no glyph lane): false, and a trace event on a
  // PDF; nothing on a drawing.
 public:
  float vxm_fastImageScale() const;
  bool vxm_drawFastLaneOnCanvas(gfx::Canvas* canvas, const gfx::Matrix& M);
  void vxm_requestPdfPagesInWorldRect(const svgscene::Rect& world, bool neighbors);
  // Projects the pages at once (a press on a page not projected yet) and
  // rebinds keeping the camera; deferred by 80 ms while a thumbnail render
  // holds the document's lock.
  void vxm_ensurePdfPagesInWorldRect(const svgscene::Rect& world, bool neighbors);
  void vxm_armPdfFrameRetry();
  bool vxm_deferPdfEnsureForThumbnailLane();
  void vxm_pageProjectionReady(const VXMPdfCanvasCalls* from, bool prewarmBudgetExceeded);
  int pdfFrameRetries() const { return pageLanes_.frameRetries(); }
  int prewarmBudgetNotices() const { return pageLanes_.prewarmBudgetNotices(); }

 private:
  void listenForPageProjection();
  void stopListeningForPageProjection();
  VXMPdfPageLanes pageLanes_;

  // Parallel tile drawing (skia_view_speed.cpp): how many threads may draw the
  // tiles a frame lacks. Above 1 only while the base layer is a replay of a
  // finished picture; pixel preview and live scene drawing stay on this thread.
  int tileDrawThreads() const;

  // ---- The canvas's keyboard (skia_view_keyboard.cpp) ----
  // Command is Ctrl, Option Alt, Control Meta. Qt asks the focus widget first
  // with a ShortcutOverride: the view answers it with the text session's keys,
  // then performKeyEquivalent (a chord performed there is accepted, so no menu
  // item fires, and its key press is swallowed), then by claiming the plain
  // keys it handles itself, so that no menu shortcut takes them.
 public:
  // Command chords: true when the canvas performed the chord.
  virtual bool performKeyEquivalent(QKeyEvent* event);
  // The menus' chord router: a chord the canvas has no row for is offered to
  // it (true: a menu command was performed). The application installs it;
  // unset, it takes nothing.
  static std::function<bool(const QKeyEvent& event)>& menuChordRouter();
  // Whether the focus widget of the view's window is a text input.
  bool textInputHasFocus() const;

 protected:
  // Plain keys (after the text session and the PDF tools): true when consumed.
  bool canvasKeyDown(QKeyEvent* event);
  bool canvasKeyUp(QKeyEvent* event);
  // Whether the view takes the key before the menus (a ShortcutOverride).
  bool canvasClaimsShortcut(QKeyEvent* event);
  // Whether the press is of the chord performed at its ShortcutOverride (its press is swallowed).
  bool performedChordPending(const QKeyEvent& event) const;

 private:
  void keyboardReturnOrEscape(bool escape);
  void keyboardArrow(QKeyEvent* event);
  VXMKeyboardState keyboard_;
  VXMToolMemos memos_;
  VXMViewPopups popups_;
  VXMFrameSurface frame_;
  VXMOutlinePicture outline_;
  VXMSelectionReport selReport_;
  VXMPointerState pointer_;
  VXMDisplayOptions display_;
  VXMLayeredPreviewState layeredPreviews_;
  VXMKeptFrames keptFrames_;
  VXMGhostMoveState ghostMove_;
  VXMSelectionChrome selChrome_;
  VXMPathEditState pathEdit_;

  // ---- Undo, clipboard and menu validation (skia_view_edit_menu.cpp) ----
 public:
  // The Edit menu's undo and redo: an unfinished pen path, then an open live
  // preview, react first; then the document controller's undo.
  bool penConsumeUndo();
  void dropScratchPreviewBeforeHistory();
  // The scene's own history, without the engine.
  void doUndo();
  void doRedo();
  // Whether the clipboard holds drawing markup, or anything the canvas can
  // paste; each answer is kept until the clipboard changes.
  static bool vxmPasteboardHasSVG();
  static bool vxmPasteboardHasPasteable();
  // The View menu's zoom actions.
  void x_zoom_in() { zoomInStep(); }
  void x_zoom_out() { zoomOutStep(); }
  void x_zoom_fit() { fitPage(); }
  void x_actual_size() { zoomActualSize(); }
  // The Edit and View menu actions the canvas answers, by name ("undo:",
  // "copy:", "x_zoom_in", ...), and the context menu's "ctxCommand:".
  static bool canvasAnswersMenuAction(const std::string& action);
  // Performs one; false for an action it does not answer.
  bool performMenuAction(const std::string& action, QAction* sender = nullptr);
  // Whether the item is enabled: by its action (the item's object name); the
  // context menu's items by their command (the item's data). Items of
  // actions the canvas does not answer stay enabled.
  virtual bool validateMenuItem(QAction* item);

  // ---- The canvas's context menu (skia_view_context_menu.cpp) ----
  // Commands the canvas carries out itself.
  static bool ctxCommandIsNative(const std::string& command);
  // The menu action a context command sends ("move_top": "x_bring_to_front"), "" for none.
  static std::string ctxCommandMenuAction(const std::string& command);
  // Carries out the item's command (its data).
  void ctxCommand(QAction* item);
  bool selectionHasOwnTransform() const;
  bool selectionHasGroup() const;
  // The "Canvas" menu, its items enabled through validateMenuItem; owned by
  // the view, replaced at each call. Shown on Qt's context-menu event.
  QMenu* buildCanvasContextMenu();

 private:
};
