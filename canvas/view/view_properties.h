// What the document controller sets on the canvas and what it learns back.
//
// VXMViewProperties: plain settings the controller writes (tool settings of the
// text pencil and the PDF text box, the image link folder, ...), read by the
// tools. VXMViewCallbacks: the reports the canvas fires from its handlers, each
// a copyable std::function that is skipped when unset; all fire on the main
// thread. Node ids travel as the decimal text of an element's "data-vxm-nid";
// points and sizes are world units unless named otherwise. VXMToolState: the
// fields the tools maintain and the frame composition reads.
//
// The controller never installs onNativeCreateFrame, onNativeCreateTextFrame
// or onNativeThreadFrames; they exist so that both sides agree on the shape.
#pragma once

#include <QtCore/qcontainerfwd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/core/camera.h"
#include "canvas/core/path_edit.h"
#include "canvas/core/pen_path.h"
#include "canvas/core/snapping.h"
#include "canvas/core/xform_tools.h"
#include "scene/geometry/geom.h"

class QAction;
class QMenu;
class QUrl;

struct VXMViewProperties {
  std::string documentBaseDir;          // relative image links resolve against it
  bool interactionDisabled = false;     // mouse and key handlers pass events on
  bool pdfFillSignMode = false;
  bool pdfFindSessionActive = false;
  double pdfTextBoxFontSize = 0;        // 0 or less: 12 at commit
  std::string pdfTextBoxColorHex;       // empty: "#1A1A1A" at commit
  std::string pdfTextBoxStrokeHex;
  std::string pdfTextBoxFontFamily;
  int pdfTextBoxAlign = 0;
  std::string textPencilText;
  std::string textPencilFontFamily;
  double textPencilFontSize = 24;
  bool textPencilPerWord = false;
  bool textPencilNaturalSpacing = false;
  int64_t textPencilStart = 0;
  bool textPencilAutoAdvance = true;
  bool textPencilSizeBySpeed = false;
  double textPencilSpeedMinScale = 0.6, textPencilSpeedMaxScale = 2.5;
  double textPencilSpeedRef = 400;
  std::string textPencilFillHex;
  bool textPencilColorBySpeed = false;
  std::string textPencilSlowColorHex = "#000000", textPencilFastColorHex = "#FF3B30";
  // Where the next text pencil stroke starts in the phrase (resetTextPencilCursor
  // puts it back to textPencilStart).
  int64_t textPencilCursor = 0;
  double sprayBrushWidth = 0, eraserBrushWidth = 0;
  // Snapping the tools read: smart guides, snapping to points, and the grid
  // snap (on or off, step, origin offset), all in document units.
  bool smartGuides = true;
  bool snapToPoint = true;
  bool snapGridEnabled = false;
  double snapGridStep = 10, snapGridOrigin = 0;
  // Find hits of a PDF document (world units) and the current hit's rectangles.
  std::vector<gfx::Rect> pdfFindHighlightsAll, pdfFindHighlightsCurrent;
  // The hits as drawn: pdfFindHighlightsAll joined line by line.
  std::vector<gfx::Rect> pdfFindHighlightsJoined;
};

struct VXMViewCallbacks {
  using Nids = std::vector<std::string>;
  using Points = std::vector<gfx::Point>;

  // Committed edits. With a master model only onMasterCommit (and, for moves,
  // onRecordGestureMove) report them; without one the write-backs do.
  std::function<void()> onMasterCommit;
  std::function<void(const Nids& nids, double dx, double dy)> onNativeMove;
  std::function<void(const Nids& nids, const std::string& attr, const std::string& value)> onNativeSetAttr;
  std::function<void(const Nids& nids, double sx, double sy, double ax, double ay)> onNativeResize;
  std::function<void(const Nids& nids, double degrees)> onNativeRotate;
  std::function<void(const std::string& nid, const std::string& segNums, const std::string& gripKind, int gripNum,
                     double dx, double dy, bool linked, const std::string& undoLabel)>
      onNativePathEdit;
  std::function<void(const std::string& nid, const std::string& segNums, const std::string& op, double num1,
                     double num2)>
      onNativePathOp;
  std::function<void(const std::string& nid, const std::string& content, int64_t caret)> onNativeTextEdit;
  std::function<void(bool copy, double dx, double dy)> onRecordGestureMove;
  std::function<void(const std::string& kind, const std::string& option, bool flag, double scaleXPercent,
                     double scaleYPercent, double angle, double pivotX, double pivotY, double pivotRelX,
                     double pivotRelY)>
      onRecordGestureTransform;
  std::function<void(bool shift, int dirX, int dirY)> onNudge;
  std::function<void(double dx, double dy)> onDuplicateMove;
  std::function<void(const std::string& metric, double amount)> onTextMetricNudge;
  std::function<void(double stepDegrees)> onRotate;
  std::function<void(int next)> onCycleElement;
  std::function<void()> onDocumentUndo;
  std::function<void()> onDocumentRedo;

  // Creation.
  std::function<void(const std::string& kind, double x, double y, double w, double h)> onNativeCreateShape;
  std::function<void(double x, double y, double w, double h)> onNativeCreateFrame;
  std::function<void(double cx, double cy, double radius, double rotation)> onNativeCreatePolygon;
  std::function<void(double cx, double cy, double radius, double rotation)> onNativeCreateStar;
  std::function<void(const std::string& toolId, double x, double y)> onNativeShapeDialog;
  std::function<void(double x1, double y1, double x2, double y2)> onNativeCreateLine;
  std::function<void(const std::string& pathData, bool select)> onNativeCreatePath;
  std::function<void(double x, double y, double w, double h)> onNativeCreateTextFrame;
  std::function<void(const std::string& fromFrame, const std::string& toFrame)> onNativeThreadFrames;
  std::function<void(const Points& points, const std::vector<double>& times, double rulerZoom)> onNativePencilStroke;
  std::function<void(const Points& points)> onNativeSprayStroke;
  std::function<void(const Points& points)> onNativeEraseStroke;
  std::function<void(const std::string& pathData, const std::string& text, const std::vector<std::string>& runTexts,
                     const std::vector<double>& runScales, const std::vector<std::string>& runFills,
                     const std::string& fontFamily, const std::string& fillToken, double fontSize,
                     double letterSpacing)>
      onNativeTextPencilStroke;
  std::function<void(double x0, double y0, double x1, double y1, double dx, double dy, double distance,
                     double angleDegrees)>
      onNativeMeasure;

  // Text and selection.
  std::function<void(const std::string& editId, int64_t index)> onNativeTextEditBegin;
  std::function<void(const std::string& editId)> onNativeTextEditEnd;
  std::function<void(bool hasSelection, uint64_t length, uint64_t start, uint64_t end)> onNativeTextEditSelChanged;
  std::function<void()> onNativeRequestSelectTool;
  std::function<void(const std::string& nid, const std::string& style)> onTextEditStyle;
  std::function<void(const std::string& nid, const std::string& metric, double amount)> onTextEditMetric;
  // The alignment code of the typed paragraph-alignment shortcut ("left", "center", ...).
  std::function<void(const std::string& nid, const std::string& alignment)> onTextEditParaAlign;
  std::function<void(const std::string& nid)> onTextEditResetTracking;
  std::function<void(const Nids& nids)> onNativeSelectionChanged;
  std::function<void(const std::string& toolId)> onSelectTool;
  std::function<void(const std::string& action)> onEditorAction;
  std::function<void(bool active, bool hasAngle, double x, double y, double w, double h, double angle)> onLiveMetrics;
  std::function<void()> onCameraChanged;
  std::function<void(int spread)> onTargetSpreadChanged;

  // Guides, eyedropper, drag and drop (drop points in view coordinates).
  std::function<void(const std::string& guideId, double coord)> onNativeGuideMove;
  std::function<void(const std::string& kind, const std::string& guideId, double coord)> onNativeGuideDialog;
  std::function<void(const std::string& nid)> onNativeEyedropper;
  std::function<void()> onNativeEyedropperBackground;
  std::function<void(const QList<QUrl>& urls, double x, double y)> onDropFiles;
  std::function<bool(const std::string& swatchId)> onSwatchDragProbe;
  std::function<void(const std::string& swatchId, const std::string& nid)> onDropSwatch;

  // PDF pages. A null selection is an empty map.
  std::function<void(const QVariantMap& object)> onPdfObjectSelectionChanged;
  std::function<void(int page, double x, double y, double w, double h)> onPdfRedactArea;
  std::function<void()> onNativePdfAnnotSelectionChanged;
  std::function<void(const std::string& kind, double x, double y, double w, double h)> onNativePdfAnnotRect;
  std::function<void(int page, int64_t objectNumber, double x, double y, double w, double h)> onNativePdfNoteOpen;
  std::function<void(const QVariantMap& link)> onNativePdfLinkFollow;
  std::function<void(const QVariantMap& spot)> onNativePdfSignSpotClicked;
  std::function<void()> onNativePdfSignSpotsDisarmed;
  std::function<void(const std::string& text, const std::string& color, const std::string& borderColor,
                     const std::string& fontFamily, int alignment, int64_t objectNumber, int page, double x, double y,
                     double w, double h, double fontSize)>
      onNativePdfTextBoxCommit;

  // Page organiser. onOrganizeMenu answers the menu to pop up, or null.
  std::function<void(int page, uint64_t modifierFlags, int clickCount)> onOrganizeClick;
  std::function<void(int gap)> onOrganizeDragGap;
  std::function<void(int page, int gap)> onOrganizeDrop;
  std::function<QMenu*(int page)> onOrganizeMenu;

  // Tests: when set and answering true, the next surface allocation fails.
  std::function<bool()> failSurfaceAllocation;
  // Installed by the application: sends a menu action ("x_prev_page") up the
  // chain; true when a responder performed it. sendActionFrom sends it from a
  // menu item (whose data the receiver reads).
  std::function<bool(const std::string& action)> sendAction;
  std::function<bool(const std::string& action, QAction* item)> sendActionFrom;
  // Installed by the application: whether the menus would enable the action
  // (their validation); the context menu's items that send one ask it, so
  // both menus agree. Unset, the canvas's own rule stands.
  std::function<bool(const std::string& action)> validateAction;
  // The clock typing runs are timed with (seconds); tests set their own.
  std::function<double()> pdfTypingClock;
};

struct VXMToolState {
  std::string activeTool = "select";
  bool pendingMove = false, dragMoved = false;
  bool resizing = false, resizeMoved = false;
  bool leftMouseDown = false;
  VXMViewPoint downView;
  bool moveDuplicating = false;
  gfx::Point ghostDelta{0, 0};           // drag offset, world units
  svgscene::Rect gestureBaseBox, gestureBaseInk;
  double curSx = 1, curSy = 1, curAX = 0, curAY = 0;  // the resize's factors and world fixed point
  bool holdLiveResizeArmed = false;                     // the hold made the resize preview live
  bool holdLiveArmed = false;                           // the hold made the move live
  bool xformTool = false;
  std::string xformKind;                 // "scale", "rotate", "reflect", "shear"
  double xformShear = 0, xformReflect = 0;  // the shear's skew and the reflection axis, degrees
  bool xformMoved = false;
  bool gestureGhost = false, pathEdit = false, textEdit = false, pencilActive = false, textToolArmed = false;
  uint64_t threadLoadFrom = 0;  // the box a thread is being loaded from (0: none)
  bool threadLoadDrag = false, penActive = false, measureActive = false, measureHasLine = false;
  bool middlePanning = false;
  // Marquees and drags the marching ants animate.
  bool marquee = false, zoomMarquee = false, peMarquee = false, pdfAnnotDrag = false, pdfAnnotMoved = false;
  bool previewTransactionOpen = false;
  std::string pdfObjSel;                 // object id of the selected PDF page object, empty for none
  // The transform tools' pivot in world units, once placed (placeXformPivotAtWorldX).
  bool xformPivotPlaced = false;
  gfx::Point xformPivotWorld{0, 0};
  bool pdfObjDragging = false, pdfObjResizing = false;

  // Tool activation and temporary holds. lastArrowTool: the arrow tool used
  // last outside a hold (empty means "select"). tempOwner: the hold in force
  // (0 none, 1 to 4). pendingCreatedNid: a "data-vxm-nid" text to select once
  // it is in the scene.
  std::string lastArrowTool, tempPrevTool, pendingCreatedNid;
  int64_t tempOwner = 0;
  bool tempRestorePending = false, tempSwitching = false;

  // The press record (world and view points of the last scene press) and the
  // gesture flags every scene press clears.
  gfx::Point downWorld{0, 0};
  bool rotating = false, sbMetaArmed = false;
  uint64_t sbMetaPrev = 0, narrowOnUp = 0, shiftToggleOnUp = 0;

  // The hand: space held, and a pan drag in progress.
  bool spacePanning = false, spacePanDragging = false;
  VXMViewPoint spacePanLast;

  // Marquees (the zoom tool's and the selection's), world units.
  gfx::Point marqStart{0, 0}, marqCur{0, 0};

  // Box creation: the kind is fixed at the press; createBox is empty outside a drag.
  bool creating = false, createMoved = false;
  bool createEllipse = false, createRounded = false, createPolygon = false, createStar = false;
  gfx::Point createStart{0, 0};
  svgscene::Rect createBox;
  double createPolyR = 0, createPolyRot = 0;
  // The line tool: armed with a first point, rubber band to lineCur.
  bool lineArmed = false, lineMoved = false;
  gfx::Point lineFirst{0, 0}, lineCur{0, 0};

  // Freehand strokes: world points and event times (seconds); the spray's pointer.
  std::vector<gfx::Point> pencilPts;
  std::vector<double> pencilTimes;
  gfx::Point sprayCursorWorld{0, 0};
  gfx::Point measureStart{0, 0}, measureEnd{0, 0};

  // The pen: anchors of the path under construction (world units), the handle
  // drag after a press, the closing press on the first anchor, the rubber band.
  std::vector<VXMPenAnchor> penAnchors;
  bool penDragging = false, penHandleStarted = false, penHasCur = false;
  bool penClosing = false, penClosingDragged = false;
  gfx::Point penDownContent{0, 0}, penCur{0, 0};

  // Selection presses. isolationGroup: the group entered by a double click (0
  // none). marqBase: the selection marquee hits are added to. origTransforms:
  // (node id, "transform" text) of what a gesture may move, taken at the press.
  uint64_t isolationGroup = 0;
  std::vector<uint64_t> marqBase;
  std::vector<std::pair<uint64_t, std::string>> origTransforms;
  std::string resizeDir, rotateDir;  // the grip pressed: "nw", "n", ... "se"
  double curAngle = 0, livePreviewLastT = 0;
  double rotCx = 0, rotCy = 0;  // the rotation's centre, world units

  // Anchor editing: the edited path (0 while a brush spine is edited), its
  // data as written, the draft of a running drag, grips, matrices, selected
  // anchors and companions; the press, drag, move-all and marquee states.
  uint64_t pathEditNode = 0, peSpineGroup = 0;
  std::vector<RawSeg> peRaw, peDraft;
  std::vector<PEGrip> peGrips;
  std::vector<PELine> peLines;
  svgscene::Mat3 peAbs, peInv;
  std::vector<int> peSelected;
  std::vector<PECompanion> peCo;
  bool peDragging = false, peDragCtrl = false, peSymmetric = false, peLinked = false;
  int peDragSeg = -1, peDragCtrlNum = 0;
  gfx::Point peDownLocal{0, 0};
  double peDragDx = 0, peDragDy = 0;
  bool peDownAlt = false, peDownPlainAnchor = false;
  int peDownAnchorSeg = -1;
  bool peMoveAll = false;
  gfx::Point peMoveAllStart{0, 0}, peMoveAllDelta{0, 0};
  gfx::Point peMarqStart{0, 0}, peMarqCur{0, 0};
  std::vector<int> peMarqBase;
  std::vector<std::vector<int>> peMarqCoBase;

  // PDF annotation placement drag ("pdflink", "pdfnote", "pdftextbox"), world units.
  gfx::Point pdfAnnotStart{0, 0}, pdfAnnotCur{0, 0};

  // Transform tools with a pivot: the drag moves the pivot (grabbed at an
  // offset from the pointer, xform_points_state.h), the last placement
  // snapped, the gesture works on selected anchors.
  bool xformPlacing = false, xformPivotGrab = false, xformPivotSnapped = false, xformPts = false;

  // The convert-anchor gesture: its anchor (segment, local point), whether
  // the pointer left it, and the handle vector pulled out (local units).
  bool penConvert = false, penConvertMoved = false;
  int penConvertSeg = -1;
  gfx::Point penConvertAnchor{0, 0};
  double penConvertHx = 0, penConvertHy = 0;

  // The scissor: the hover pick (node, segment, parameter, cut point), the
  // crosshair it set, and the pieces the tool is locked onto.
  bool scissorHoverValid = false, scissorCursorSet = false;
  uint64_t scissorHoverNode = 0;
  int scissorHitIdx = 0;
  double scissorHitT = 0;
  gfx::Point scissorCutWorld{0, 0};
  std::vector<uint64_t> scissorLockNodes;

  // A brush spine edited in the session: the brush's art box, its id and
  // stored definition (the definition itself is the view's).
  double peSpineArtX = 0, peSpineArtY = 0, peSpineArtW = 0, peSpineArtH = 0;
  std::string peSpineBrushId, peSpineDefJson;
};
