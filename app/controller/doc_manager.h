// VXMDocManager: the controller of one open document. The document makes it
// and holds it (in a std::shared_ptr: the engine, the canvas handlers and the
// tasks hold it weakly, so a report that arrives after the document closed
// does nothing). It owns the document's engines and panel view models, boots
// the drawing (or a blank page) into the native model, binds the canvas,
// turns every committed canvas gesture into one engine command, keeps undo
// titles, the edited mark and the panels in step, and writes the document
// when it is saved.
//
// It is a hub over areas (app/README.md draws them): boot, save, menus and
// validation, PDF tools, layout and pages, find, canvas binding, panels. The
// controller keeps what they share; each area keeps its own state in a
// struct of its own (doc_<area>_state.h, reached by bootState(),
// menuState(), pdfToolState(), pageState(), canvasState(), panelState()),
// written only by that area's files: doc_manager.cpp (the object, its fields
// and release), boot (doc_manager_native_boot.cpp, doc_manager_pdf_boot.cpp,
// doc_manager_boot_settle.cpp, doc_manager_editor_loaded.cpp,
// doc_manager_samples.cpp), save (doc_manager_save.cpp,
// doc_manager_pdf_signed.cpp), menus (doc_manager_menu_actions.cpp: the
// actions by selector name; doc_manager_capabilities.cpp,
// doc_manager_selection_menu.cpp, doc_manager_object_menu.cpp,
// doc_manager_object_dialogs.cpp, doc_manager_text_commands.cpp,
// doc_manager_editor_actions.cpp, doc_manager_undo_titles.cpp, and
// app/commands/), PDF tools (doc_manager_pdf_tools.cpp: placing, tracing,
// signing spots, the picked page object, state queries, text routing),
// layout and pages (doc_manager_layout_pages.cpp,
// doc_manager_layout_dialogs.cpp, doc_manager_page_display.cpp), find
// (doc_manager_find.cpp), canvas binding (doc_manager_canvas_binding.cpp,
// doc_manager_routing_install.cpp, doc_manager_scroll.cpp,
// doc_manager_title.cpp, doc_manager_view_menu.cpp,
// doc_manager_view_settings.cpp, doc_manager_guides.cpp,
// doc_manager_drops.cpp, doc_manager_gestures.cpp,
// doc_manager_gpu_window.cpp) and panels (doc_manager_state_sync.cpp,
// doc_manager_panel_windows.cpp, app/commands/panel_binding.cpp and
// palette_toggles.cpp).
//
// Everything runs on the main thread, except the save's writing. A
// synchronous handler reached off the main thread logs an error and answers
// its neutral value; one without a result posts itself to the main queue.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/doc_boot_state.h"
#include "app/controller/doc_canvas_state.h"
#include "app/controller/doc_menu_state.h"
#include "app/controller/doc_page_state.h"
#include "app/controller/doc_panel_state.h"
#include "app/controller/doc_pdf_tool_state.h"
#include "app/controller/palette_models.h"
#include "app/controller/pdf_signature_warning.h"
#include "app/settings/kd_settings.h"
#include "app/shell/appkit_utils.h"
#include "app/window/native_rulers.h"
#include "app/window/panel_view_models.h"
#include "engines/core/doc_manager.h"
#include "engines/core/engine_result.h"
#include "engines/core/pdf_layout_port.h"
#include "engines/core/tool.h"
#include "engines/values/layout_snapshot.h"
#include "models/pdf/pdf_page_ops.h"

class QAction;
class QDialog;
class VXMPDFPagePicker;
class QVariant;
class QWidget;
class VXMDocumentHost;
class VXMFloatingDialog;
class VXMPdfFindVM;
class VXMDocViewController;
class VXMEditorEngine;
class VXMEditorJS;
class VXMGPUWindowPort;
class VXMPdfControllerCalls;
class VXMPdfModel;
struct VXMPdfModelAhead;
class VXMPagesModelPort;
class VXMSkiaEngine;
class VXMSkiaModelCommands;
class VXMSkiaView;
class VXMPasteboard;
struct VXMPastedArtwork;
struct VXMTransformEachModel;
struct VXMTransformParams;

namespace platform {
class DelayedPost;
class UserDefaults;
}  // namespace platform
namespace vxm {
class KDPrefUIObj;
}

// The save operation a document asks for.
enum class VXMSaveOperation { save = 0, saveAs = 1, saveTo = 2, autosave = 3 };
// Called exactly once with the error, or null when the file was written.
using VXMSaveCompletion = std::function<void(std::exception_ptr error)>;

// The canvas display options as the view settings apply them.
struct VXMViewSettings {
  bool gridVisible = false;
  double gridStep = 10;
  int64_t gridSubdivX = 1, gridSubdivY = 1;
  bool gridOriginMargin = false;
  double pageMargin = 36;
  bool transparencyVisible = false;
  bool wireframe = false;
  bool boundingBoxHidden = false;
  bool guidesHidden = false, selectionEdgesHidden = false, artboardHidden = false, pageTilingHidden = false;
  bool smartGuides = true, snapToPoint = true;
  int64_t displayQuality = 1;
  bool singlePageMode = false;
  // Grid snapping (applySnapSettings).
  bool snapGridEnabled = false;
  double snapStep = 10, snapOrigin = 0;
  bool operator==(const VXMViewSettings&) const = default;
};

// The text metrics of the last selection description that reached the
// panels (process-wide): each none when it carried no such value.
struct VXMSelectionTextMetrics {
  std::optional<double> tracking, leading, wordSpacing;
  static VXMSelectionTextMetrics& last();
};

class VXMDocManager : public QObject,
                      public VXMDocManagerProtocol,
                      public VXMPdfLayoutPort,
                      public HexErrorProtocol,
                      public std::enable_shared_from_this<VXMDocManager> {
  Q_OBJECT

 public:
  // A controller for a drawing engine master (every document road makes
  // skia ones). It must be held by a std::shared_ptr.
  static std::shared_ptr<VXMDocManager> create(vxm::VXMRenderMaster master = vxm::VXMRenderMaster::skia);
  ~VXMDocManager() override;

  // ===== The object (doc_manager.cpp) ===================================================

  // The owning document; set by the document right after it made the controller.
  std::weak_ptr<VXMDocumentHost> xdoc;
  // The window's main view controller; set when the window is built.
  std::shared_ptr<VXMDocViewController> current_vc;
  // The canvas and the engine callbacks are installed.
  bool editor_ready() const override { return editor_ready_; }
  // The document's content is in the canvas and the panels are bound.
  bool editor_data_loaded = false;
  // Which engine is the master of the document (fixed).
  const vxm::VXMRenderMaster engine_master;
  // The native engine, made on first read (also for PDF documents).
  std::shared_ptr<VXMSkiaEngine> current_skia_engine();
  // Whether it was made yet (reading it would make it).
  bool skiaEngineMade() const { return skia_engine_made_; }
  // Gives the controller a native engine made elsewhere (over another model).
  void setCurrentSkiaEngine(std::shared_ptr<VXMSkiaEngine> engine) {
    skia_engine_made_ = true;
    skia_engine_ = std::move(engine);
  }
  // The PDF engine and model; set by the PDF boot.
  std::shared_ptr<VXMEditorEngine> current_pdf_engine;
  std::shared_ptr<VXMPdfControllerCalls> pdf_model;
  // The engine every step drives: the PDF engine when set, else the native
  // engine (made on first use); null only when neither can be had.
  std::shared_ptr<VXMEditorEngine> activeEngine();
  // The native engine when the master is skia (made on first use), else null.
  std::shared_ptr<VXMSkiaEngine> nativeEngineIfSkia();

  vxm_tool current_tool = vxm_tool::tool_selection;
  bool is_direct_select = false;
  // The separate GPU canvas window; no road opens it yet.
  std::shared_ptr<VXMGPUWindowPort> gpu_window;
  // The canvas of the document window; set by the boot.
  QPointer<VXMSkiaView> main_skia_view;
  VXMColorMode document_color_mode = VXMColorMode::cmyk;
  // The colour mode as a reader needs it: a PDF's detection, which waits for
  // the first frame, is run first when it is still due.
  VXMColorMode documentColorMode();

  // Called by the document when it closes: removes the window observers and
  // stops being the palettes' active document. Engines, models and view
  // models go with the controller.
  void releaseController();

  // HexErrorProtocol: hands the error to the view controller, when both exist.
  void presentError(const std::exception_ptr& error) override;

  // Readers of the standard user defaults (absent keys give the fallbacks).
  bool lockGuidesSetting() const;   // "vxm_lock_guides", false
  bool smartGuidesSetting() const;  // "vxm_smart_guides", true
  bool snapPointSetting() const;    // "vxm_snap_point", true
  bool gridOriginIsMargin() const;  // "vxm_grid_origin" == "margin"
  // The double under the key; the fallback when absent, not finite or below minimum.
  double defaultsDouble(const std::string& key, double fallback, double minimum) const;
  // The integer under the key clamped to 1...100; 1 when absent.
  int64_t defaultsIntClamped(const std::string& key) const;

  // The stores the controller reads (tests give their own); they must outlive it.
  platform::UserDefaults& userDefaults() const;

  // The plug-ins' objects of this document (the AI console's model, ...),
  // under a key of the plug-in's own: made on first use by the plug-in,
  // dropped with the controller.
  std::shared_ptr<void>& pluginState(const void* key) { return plugin_states_[key]; }
  vxm::KDPrefUIObj& prefs() const;
  void setStores(platform::UserDefaults* defaults, vxm::KDPrefUIObj* prefs);

  // ===== The areas' state ===============================================================
  // Each area of the controller keeps its state in a struct of its own
  // (doc_<area>_state.h); the area's files write it, the others read it here.
  VXMDocBootState& bootState() { return boot_state_; }
  const VXMDocBootState& bootState() const { return boot_state_; }
  VXMDocMenuState& menuState() { return menu_state_; }
  const VXMDocMenuState& menuState() const { return menu_state_; }
  VXMDocPdfToolState& pdfToolState() { return pdf_tool_state_; }
  const VXMDocPdfToolState& pdfToolState() const { return pdf_tool_state_; }
  VXMDocPageState& pageState() { return page_state_; }
  const VXMDocPageState& pageState() const { return page_state_; }
  VXMDocCanvasState& canvasState() { return canvas_state_; }
  const VXMDocCanvasState& canvasState() const { return canvas_state_; }
  VXMDocPanelState& panelState() { return panel_state_; }
  const VXMDocPanelState& panelState() const { return panel_state_; }

  // ===== Boot (doc_manager_native_boot.cpp) =============================================

  // Once per window, when the view controller built its editor around the canvas.
  void bootNative(VXMSkiaView* canvas);
  // The rest of the boot bootNative queued, run now if it has not run yet
  // (a PDF's window runs it once shown, before its first paint); false when
  // it ran already.
  bool finishNativeBootNow();
  void installNativeEngineHooks();
  void seedMaster(const std::string& svg, const std::shared_ptr<VXMSkiaEngine>& engine, bool skipIfSeeded);
  // After the document reverted to its file.
  void reloadNativeMaster();
  void reseedNativeMaster(const std::string& svg, const std::shared_ptr<VXMSkiaEngine>& engine);
  void rebindMasterScene();
  // The blank page: an svg root of the size with one layer "Layer 1".
  static std::string legacySVGTemplate(int64_t width, int64_t height);
  // The drawing's colour mode (svgDocumentColorMode, app/paste/color_mode_vote.h):
  // its data-vxm-color-mode, else cmyk when it uses a CMYK swatch, else rgb.
  static VXMColorMode colorModeOfSVG(const std::string& svg);
  // The text a new untitled document boots with, taken (and cleared) by the
  // next boot of a document without text.
  static void setPendingSVG(std::optional<std::string> svg);
  // Runs at once on the main thread, else in a later main-queue turn.
  static void runOnMain(std::function<void()> work);

  // ===== Sample documents (doc_manager_samples.cpp) =========================================
  // The samples ship in the resource folder and are opened from a copy in the
  // user's Documents folder. A copy still exactly as the application wrote it
  // (its SHA-256 recorded under "VXMSampleCopySHA." + its file name) is
  // replaced when the resource changed; a copy the user changed is kept.

  struct SampleDoc {
    std::string resource;  // resource name, opened with the extension "pdf"
    std::string filename;  // the copy's name in Documents
    std::string title;
    std::string subtitle;
    std::string icon;  // a system symbol name
  };
  static const std::vector<SampleDoc>& sampleCatalogue();
  // The main sample (first launch, Help ▸ Open Sample Document); the legacy
  // SVG sample when the PDF cannot be used.
  static void open_sample_document();
  // A sample of the catalogue (the welcome window); no fallback.
  static void open_sample(const SampleDoc& sample);
  // The copy in Documents (refreshed when stale), made when missing; none
  // without a Documents folder or when the copy fails.
  static std::optional<std::string> copySampleIntoDocuments(const std::string& bundle, const std::string& filename);
  static void refreshSampleCopyIfStale(const std::string& copy, const std::string& bundle, const std::string& filename);
  // Every catalogue copy that exists, at every launch.
  static void refreshSampleCopies();
  static void openLegacySVGSample();
  // The lower-case hexadecimal SHA-256 of a file; none when it cannot be read.
  static std::optional<std::string> sampleDigestOfFile(const std::string& path);
  // Digests of untouched copies earlier versions wrote (none: no earlier versions).
  static const std::vector<std::string>& builtInSampleDigests();
  // Where the samples open and what they record (the application installs
  // the openers; tests replace all three). The file opener completes with an
  // error text or none; the untitled opener answers whether a window opened.
  using SampleFileOpener = std::function<void(const std::string& path, std::function<void(std::optional<std::string>)>)>;
  static SampleFileOpener& sampleFileOpener();
  static std::function<bool()>& sampleUntitledOpener();
  static platform::UserDefaults*& sampleDefaults();  // null: the standard defaults

  // ===== Canvas and engine callbacks (doc_manager_canvas_binding.cpp) ===================

  void installEngineCallbacks(VXMSkiaView* canvas);
  void installCanvasEditCallbacks(VXMSkiaView* canvas);
  void installCanvasChromeCallbacks(VXMSkiaView* canvas);
  // The active engine's undo (redo), then a PDF re-sync.
  void documentUndo();
  void documentRedo();
  // The PDF page object picked on the canvas (doc_manager_pdf_tools.cpp):
  // an empty map ends the pick; the Edit palette shows once a pick.
  bool pdfObjectPickActive() const;
  void notePdfObjectPick(const QVariantMap& object);
  void clearPdfObjectPick();
  void autoShowEditPalette(const std::optional<QVariantMap>& pick);

  // ===== State sync (doc_manager_state_sync.cpp) ========================================

  // VXMDocManagerProtocol.
  void setUndoStackPointer(int64_t cursor) override;
  void refreshDependentPalettes() override { refreshLinksAndLayersPalettes(); }
  void markDocumentEdited() override;
  void markDocumentUnedited() override;
  void applyPaintSummary(const std::optional<std::string>& fill, const std::optional<std::string>& stroke) override;
  void applySelectedPanel(std::shared_ptr<const SVGSelectedPanel> panel) override;
  void setCanvasSize(double width, double height) override;
  // The engine's image list: each entry's JSON text to the Links palette's model.
  void deliverImageList(const nlohmann::json& entries) override;
  // The selection panels' windows (doc_manager_panel_windows.cpp): the
  // floating colour picker, opened by the presenter the palettes install
  // (without one nothing opens and onFinish is told false at once), and the
  // round-corners dialog (a debug line until the dialog exists).
  void showColorPickerPanel(const std::optional<std::string>& initial, const std::string& title,
                            const std::optional<std::string>& target, std::function<void(bool ok)> onFinish,
                            std::function<void(const VXMColor&)> onColor) override;
  void showRoundCornersDialog() override;
  using ColorPickerPresenter =
      std::function<void(VXMDocManager& controller, const std::optional<std::string>& initial,
                         const std::string& title, const std::optional<std::string>& target,
                         std::function<void(bool)> onFinish, std::function<void(const VXMColor&)> onColor)>;
  static ColorPickerPresenter& colorPickerPresenter();
  // Replaces the picker panel (the old one is deleted in a later turn).
  void setColorWindow(QWidget* panel);
  // The web editor engine of the document (no document road makes one).
  std::shared_ptr<VXMEditorJS> current_js_webview;

  // Selection panels.
  void applyProxySelectedPanel();
  void clearTextEditingIfIdle();
  void pushSelectionToGPUWindow(bool cancelled);
  void refreshLinksAndLayersPalettes();
  void refreshLinksPaletteIfShown();
  // While the Links palette shows, a list request for this document in a later turn.
  void requestLinksListIfShown();
  void refreshLayersPaletteIfShown();
  // Boot settle window (doc_manager_boot_settle.cpp) and the boot's state pushes.
  void startBootSettle();
  void noteUndoStackPointer(int64_t pointer);
  void pushEnginePreferences();
  void applyTextPencilFill();
  // Tools.
  void ensureToolAvailable(vxm_tool tool);
  void applyCurrentTool(vxm_tool tool);
  void applyToolFromEngine(vxm_tool tool);
  void applyTextPencilSettings(bool resetCursor);
  void applyPdfTextBoxDefaults();
  bool canUndoOrRedo(bool redo);
  // Undo and Redo titles (doc_manager_undo_titles.cpp).
  void refreshUndoTitlesDebounced(bool cancelled);
  void refreshUndoRedoTitles();
  // Keeps the document's labels; the Edit menu shows them while this is the
  // document the menus follow (the palettes' active one, or none is).
  void applyUndoRedoMenuTitles(const std::string& undo, const std::string& redo);
  // "Undo <label>" / "Redo <label>" of this document ("Undo" without a label);
  // the item validated for this document takes it.
  QString undoRedoMenuTitle(bool redo) const;
  void titleUndoRedoItems();
  // The application's main menu (its top-level items are the menus); until
  // the application sets it, there is none.
  static std::function<QWidget*()>& mainMenuProvider();
  // Menu-command services the boot and the handlers use.
  // The zoom the status row and the title show (doc_manager_scroll.cpp).
  void setCurrentZoom(float zoom);
  // The families at once; their variation axes (a census of every family's
  // faces, on a utility thread) after the first frame when there is a canvas.
  void loadFontFamilies();
  void publishFontFamilies(const std::vector<std::string>& families);
  // The fonts and the first frame's work are the boot's (doc_manager_boot_settle.cpp).
  // After the document's first frame (the document calls it, once a boot
  // has a canvas; two seconds after the boot at the latest): the work the
  // boot left for then, the fonts' axes census and a PDF's first-frame reports.
  void runFirstFrameWork();
  bool fontAxesCensusDue() const { return boot_state_.font_axes_due_.has_value(); }
  void applyRulersVisibility();
  void installWindowObservers();
  void focusCanvasUnlessEditing();
  bool hasSelection();
  void pushDisplaySettings();

  // ===== Saving (doc_manager_save.cpp) ==================================================

  // The document's save, on the main thread: the drawing's text (or, for a
  // PDF document, nothing yet) is taken now, then the bytes are made and
  // written atomically on the save thread, where `completion` runs exactly
  // once. A completed Save or Save As makes the document clean as of the
  // moment the text was taken (later edits keep it edited); Save To changes
  // nothing; a failure leaves the document as it was and the file whole.
  void saveDocument(const std::string& path, const std::string& type, VXMSaveOperation operation,
                    VXMSaveCompletion completion);
  // The PDF save: refused at once without a model (code 512), else the
  // model's bytes assembled and written on the save thread.
  void controller_save_pdf(const std::string& path, VXMSaveOperation operation, VXMSaveCompletion completion);
  // The drawing's write, on the save thread; the completion of the engine's
  // text. changeCount is the document's count when the text was taken.
  static void controller_save_svg(std::optional<std::string> result, std::exception_ptr error,
                                  VXMSaveCompletion completion, const std::string& path,
                                  std::weak_ptr<VXMDocManager> weakSelf, VXMSaveOperation operation,
                                  int64_t changeCount);
  // True when a PDF document without a model must not be written (logged).
  bool refuseSaveWithoutPdfModel(const std::string& label);
  // The document's file name without extension, "Untitled" without one.
  std::string documentFileURL() const;
  // The queue the saves write on (tests wait on it).
  static void waitForSaves();

  // ===== PDF boot and resync (doc_manager_pdf_boot.cpp) ===================================

  // The PDF boot, once per controller: the document's PDF opened as the PDF
  // model (asking for the password until it is right or cancelled), shown on
  // the canvas, driven by a new PDF engine, and what the open found reported.
  // Nothing for a drawing or when a model is set. A failure closes the
  // document (after one alert, or at once when the password was cancelled).
  void bootPdf(VXMSkiaView* canvas);
  // Starts opening the document's prepared PDF as the model on a worker
  // while the window is made; the boot takes that open (waiting for it, or
  // running it itself when no worker started it yet). Nothing without a
  // prepared document or when a model is set.
  void openPdfModelAhead();
  // The model and engine dropped (the document reverts to its file).
  void releasePdfDocument();
  // The password alert: the entered text, none when cancelled.
  std::optional<std::string> promptForPdfPassword(bool retry);
  void presentOpenFailure(const std::string& message, const std::string& title, bool closeDocument);
  void presentDamagedAlert();
  // What the open found: logged, and the damaged alert for a repaired file.
  // The boot calls it at once, or after page 1 is on screen when the open
  // deferred reading the file's other objects (the report reads them).
  void reportPdfOpen(const VXMPdfModel& model);
  // What reads the pages' content and nothing of the first frame needs: the
  // colour mode detected from the file and the census of substituted fonts
  // (the fonts badge). A boot with a canvas leaves them due until its first
  // frame (the document calls this then) or a later ask, a boot without one
  // runs them at once; each boot runs them once.
  void runPdfFirstFrameReports();
  bool pdfFirstFrameReportsDue() const { return !boot_state_.pdf_reports_due_.expired(); }
  // After every change of the PDF model: the canvas re-bound to its scene and
  // page chrome (keeping the view), the edited mark, Undo, the titles, the
  // engine's current page, the panels and the find bar.
  void resyncAfterModelChange(bool preserveView);
  // The model's callbacks, on the main thread.
  void onPdfModelChanged(const std::string& label, bool refused);
  void onPdfSelectionRestored(const std::vector<std::string>& nids);
  // Centres page `index` of the page chrome (a rectangle in world units);
  // false when something needed is missing.
  bool scrollToPage(int64_t index);
  bool centerWorldRect(const gfx::Rect& rect);
  // Signed PDFs (doc_manager_pdf_signed.cpp): the document-level signatures
  // a Save As or Save To would break (none when the write keeps them), and
  // the warning alert; `proceed` runs once, true only for "Save Anyway" or
  // "Export Anyway".
  std::optional<VXMPdfSignatureInfo> signatureWarningInfo(VXMSaveOperation operation);
  void confirmSignedDocumentRewrite(const VXMPdfSignatureInfo& info, const std::string& path,
                                    VXMSaveOperation operation, std::function<void(bool proceed)> completion);
  // The same alert with other texts (a page extraction's); `proceed` runs
  // once, true only for the texts' proceed button.
  void confirmSignatureLoss(const VXMPdfSignatureWarningTexts& texts, std::function<void(bool proceed)> completion);
  // The main canvas as the PDF engine reaches it (its text box draft and its
  // alert); null without a canvas (doc_manager_pdf_boot.cpp).
  VXMPdfEngineCanvas* pdfEngineCanvas() override;
  // What the window's font and signature badges will show once they exist:
  // the model's substituted fonts with the page count, and the signatures'
  // report as the boot found them (the boot's state holds them).
  using PdfBadgeState = VXMPdfBadgeState;
  // The ruler origin from the model pushed to the rulers.
  void updateRulerOriginFromModel() { updateRulerOrigin(0, 0, true); }

  // ===== Editor actions (doc_manager_editor_actions.cpp) =====================================

  // The canvas's onEditorAction: "toggle:outline", "toggle:rulers",
  // "open:gradient", "editoriginal:<reference>" and "areatypeoptions" act at
  // once; any other text runs routeEditorAction in a later main-queue turn.
  void handleEditorAction(const std::string& action);
  // A PDF document's page objects (through the PDF model) or a drawing's
  // selection (through the native engine); actions without a route are
  // dropped (logged on a PDF document).
  void routeEditorAction(const std::string& action);
  // Outline view on or off for this document (app/commands/view_toggles.cpp).
  void x_toggle_outline();
  // Rulers shown or hidden: `view_rulers` flipped and saved, then applied.
  void x_view_rulers();
  // Area Type Options from the menu (the full form).
  void x_area_type_options();
  // The options dialog of the canvas's sole selected area text: "Text Frame
  // Options" (insets and justification) from the canvas, the full "Area Type
  // Options" otherwise; OK writes them back through the canvas. Without a
  // snapshot a warning is logged and nothing opens (doc_manager_text_commands.cpp).
  void showAreaTypeOptions(bool fromCanvas);
  // Makes this the palettes' active document and shows the palette.
  void showPalette(const std::string& name);
  // The Paste action on a drawing the native engine drives
  // (app/paste/paste_special.cpp): the program's own elements centred in the
  // view, else artwork from other applications, else an SVG link.
  void pasteIntoDrawing();
  // Opens the original of a linked image (see links_original.h).
  void editOriginal(const std::string& href);

  // ===== Keyboard and gesture commands (doc_manager_gestures.cpp) ============================

  void handleNudge(bool big, double dx, double dy);
  void handleDuplicateMove(double dx, double dy);
  void handleTextMetricNudge(const std::string& attr, double delta);
  void recordGestureMove(bool copy, double dx, double dy);
  void recordGestureTransform(const std::string& kind, const std::string& axis, bool copy, double sx, double sy,
                              double angle, double px, double py, double pfx, double pfy);
  void handleRotate(double angle);
  void handleCycleElement(bool forward);
  void handleTextEditStyle(const std::string& nid, const std::string& style);
  void handleTextEditMetric(const std::string& nid, const std::string& metric, double delta);

  // ===== Command capabilities (doc_manager_capabilities.cpp) =================================

  // The capability step of applySelectedPanel: with a selection, the refresh
  // 100 ms later (a newer selection replaces it); without, the reset at once.
  void refreshCommandCapabilities(bool hasSelection);
  // The refresh's body: twelve engine queries in order, the canvas's four,
  // the hatch store. Its own selection colour sync starts no new refresh.
  void runCapabilityRefresh(bool cancelled);
  // Both crop-mark fields from the engine, in a later turn.
  void refreshCropMarksCaps();

  // ===== View settings (doc_manager_view_settings.cpp) =======================================

  // The display options from user defaults to the canvas (and a visible GPU
  // window's canvas); grid snapping to both canvases.
  void applyViewSettings();
  void applySnapSettings();
  // The settings both read, each key anew.
  VXMViewSettings viewSettings() const;
  // The grid step, subdivisions, origin and margin from user defaults.
  void applyGridConfig(VXMSkiaView* canvas);
  // The page display mode: "single" or "facing" when stored so, else "continuous".
  std::string pageDisplayMode() const;
  // The application-wide bounding-box switch (false at launch).
  static bool boundingBoxHidden();
  // Flips it and applies the view settings in every open document.
  static void x_toggle_bounding_box();
  // Every controller that is still alive, oldest first.
  static std::vector<std::shared_ptr<VXMDocManager>> openControllers();
  static void registerOpenController(const std::shared_ptr<VXMDocManager>& controller);
  // ===== View toggles (app/commands/view_toggles.cpp) ======================================

  // Each flips its user-defaults key, then every open document applies its
  // view settings again: "vxm_show_transparency", "vxm_show_grid",
  // "vxm_hide_artboard", "vxm_hide_page_tiling", "vxm_hide_edges",
  // "vxm_hide_guides"; snapping to points flips its effective value (absent
  // reads true, so the first toggle stores false).
  void x_toggle_show_transparency();
  void x_toggle_show_grid();
  void x_toggle_snap_point();
  void x_toggle_artboard();
  void x_toggle_page_tiling();
  void x_toggle_hide_edges();
  void x_toggle_hide_guides();
  // Flips "vxm_snap_grid" and pushes the snap configuration to every open document.
  void x_toggle_snap_grid();
  // Guides from the selection, and all guides removed, through the active engine.
  void x_make_guides();
  void x_clear_guides();
  // Flips "vxm_lock_guides" (absent reads unlocked), checks and retitles the
  // sending item ("Unlock Guides" while locked) and locks or unlocks guides on
  // every open canvas. Documents are not changed: only guide picking is.
  void x_toggle_lock_guides(QAction* sender);
  // Applies the stored guide lock to this document's canvas and its GPU window's.
  void applyGuidesLock();

  // ===== Menu validation (app/commands/menu_validation.cpp) ================================

  // Enables, titles and checks one menu item of the main menu for this
  // document: seven validators in turn, the first that claims the item
  // decides; an item none claims is enabled. Reads flags and counts only.
  bool validateMenuItem(QAction* item);
  // The page the page commands start from, and the page count: the PDF
  // model's when there is one, else the controller's own.
  int64_t menuCurrentPage() const;
  int64_t menuPageCount() const;

  // ===== Path commands (app/commands/path_commands.cpp) ====================================

  // Outline Stroke; its one message when the engine outlined nothing.
  void x_outline_stroke();
  // The Offset Path dialog (10 points, "miter") in the floating dialog.
  void x_offset_path();
  // The canvas's selected anchors when it smooths them, else the engine's paths.
  void x_smooth_path();

  // ===== Object and path commands (doc_manager_object_dialogs.cpp) ===========================

  // At once, on the active engine in a later turn: Create Outlines (its one
  // alert when nothing was converted, also without an engine), Transform
  // Again (in place or on a copy), the extended pathfinder named by the
  // item's represented text, Add Anchor Points, Subdivide.
  void x_create_outlines();
  void x_transform_again();
  void x_transform_again_copy();
  void x_pathfinder_ex(const QVariant& operation);
  void x_add_anchor_points();
  void x_subdivide_path();
  // Each opens a new dialog in a window of its own; OK closes it and acts on
  // the selection of that moment. Round Selected Corners and Average go to
  // the canvas's path editing; Rasterize, Expand, Flatten Transparency,
  // Create Gradient Mesh (opened only while the selection has a mesh seed)
  // and Blend Options to the engine, with an alert when nothing was done.
  void x_round_selected_corners();
  void x_object_average();
  void x_rasterize();
  void x_expand();
  void x_flatten_transparency();
  void x_create_gradient_mesh();
  // Steps from the selected blend, else "vxm_blend_steps"; OK stores the
  // steps and rebuilds a selected blend.
  void x_blend_options();

  // ===== Text commands (doc_manager_text_commands.cpp) =======================================

  // The paragraph alignment code the item's represented text carries, on the
  // active engine.
  void x_text_align(const QVariant& code);
  // Tracking, Leading and Word Spacing: one number from the last selection's
  // value (0 without one), each typed value tried on the text after a pause;
  // Cancel takes the trials back, OK leaves one step.
  void x_text_tracking();
  void x_text_leading();
  void x_text_word_spacing();
  // The case mode the item's represented text carries: the canvas's text
  // editing first, else the engine (reported as a gap without a canvas).
  void x_change_case(const QVariant& mode);
  // Type on a Path Options for the native engine's selected text on a path.
  void x_type_on_path_options();
  // The canvas's text threads, then the thread flags read again; nothing without a canvas.
  void x_text_thread_create();
  void x_text_thread_release();
  void x_text_thread_remove();

  // ===== Path effects (app/commands/path_effect_commands.cpp) ================================

  // Roughen, Trim Path, Hatch Fill and Pattern Along Path: a new dialog each time (any number side by side);
  // OK closes it and runs the effect on the selection of that moment; an
  // effect that did nothing, or no engine, logs the command's warning.
  void x_roughen_path();
  void x_trim_path();
  void x_hatch_fill();
  void x_pattern_along_path();
  // Presents a dialog of the object, text and path-effect commands in a
  // floating window of its own over the document window (never the single
  // auxiliary slot); `onClose` runs once when it closes, however it closes.
  std::shared_ptr<VXMFloatingDialog> presentCommandDialog(QWidget* content, const std::string& title,
                                                          std::function<void()> onClose = {});

  // ===== Move and Transform Each (app/commands/transform_commands.cpp) ======================

  // The Move dialog in a later turn, seeded from the native engine's last
  // move; its OK moves (anchors in path editing) or duplicates and moves.
  void x_move();
  void commitMoveDialog(double dx, double dy, bool copy);
  // The Transform Each dialog; Apply transforms every selected object about its centre.
  void x_transform_each();
  void applyTransformEach(const VXMTransformEachModel& model, bool copy);

  // ===== Transform dialog (app/commands/transform_commands.cpp) =============================

  // The Transform dialog for "scale", "rotate", "reflect" or "shear" (other
  // kinds pass through), its anchor the info panel's reference point now.
  void openTransformDialog(const std::string& kind);
  // The menu's form: the item's represented kind (text; "transform each" and
  // "move" open those dialogs).
  void x_transform_dialog(const QVariant& kind);
  // The reference point placed in the info panel, else -1.
  int64_t referenceAnchorIndex() const;
  // In a later turn, on a drawing the native engine drives: the model's
  // scratch preview of the selection (none: cleared), then a repaint.
  void previewTransform(const std::optional<VXMTransformParams>& params, int64_t anchor);
  // In a later turn: the preview cleared, then one labelled step on the
  // selection (on copies with `copy`) recorded as the last transform. A scale
  // of 0, or a value that is not finite, commits nothing.
  void commitTransform(const VXMTransformParams& params, int64_t anchor, bool copy);

  // ===== Shape by numbers (app/commands/shape_commands.cpp) ==================================

  // The shape dialog for a kind ("rect", "ellipse", "roundedrect", "polygon",
  // "star"; another kind is titled "Shape"): its OK creates the shape centred
  // on the page (the status row's canvas size, 612 × 792 where not above 0),
  // or with a point, at that point.
  void openShapeDialog(const std::string& kind);
  void openShapeDialog(const std::string& kind, double x, double y);
  // In a later turn, through the active engine.
  void createShapeOnPage(const std::string& kind, const std::map<std::string, double>& params, double pageWidth,
                         double pageHeight);
  void createShapeAt(const std::string& kind, const std::map<std::string, double>& params, double x, double y);
  static std::string shapeDialogTitle(const std::string& kind);

  // ===== Rendering test and comparison launchers (app/commands/render_test_launchers.cpp) ====

  // Each works only when "vxm_render_compare_tools" was on at launch (read
  // once, as the menus read it); otherwise it logs why and beeps.
  // The document's rendering-test window (an open one comes forward).
  void x_rendering_test();
  // Compares the document with a PDF file the user chooses (asking for its
  // password while it needs one).
  void x_compare_documents();
  // Flips "vxm_auto_rendering_test".
  void x_toggle_auto_rendering_test();
  // Only logs: the comparison with the system's own renderer is not built.
  void x_toggle_pdfkit_compare();
  // The automatic scan of a PDF document that just opened, when both flags are on.
  void runAutomaticRenderingTest();
  // The document's file URL, else "doc:" and the controller's identity.
  std::string documentKey() const;
  // The comparison's reveal: the glyph range selected on the page and shown.
  void revealComparedGlyphs(int64_t page, int64_t location, int64_t length);
  // The open panel of Compare Documents and the password prompt (tests
  // install their own): the chosen path, the entered password, or none.
  static std::function<std::optional<std::string>(QWidget* parent)>& comparisonFileChooser();
  static std::function<std::optional<std::string>(bool alreadyTried, QWidget* parent)>& pdfPasswordPrompter();
  // The system beep (tests count it).
  static std::function<void()>& beeper();
  // The tools flag as read once for this launch (none until first asked;
  // tests clear it to stand for a relaunch).
  bool renderCompareTools() const;
  static std::optional<bool>& renderCompareToolsAtLaunch();

  // ===== Editor command strings (app/commands/editor_commands.cpp) =========================

  // Carries out a command string of the editor's controls ("tool_" dropped
  // first): true when it is one this controller knows, whether or not there
  // was anything to act on. Cut, copy, paste, delete and clone run in a later
  // main-queue turn.
  bool handleEditorCommand(const std::string& command);
  // As handleEditorCommand; a command it does not know is reported (dead path
  // "skia:exec_command") and logged as a warning, every time.
  void execEditorCommand(const std::string& command);

  // ===== Paste special (app/paste/paste_special.cpp) =======================================

  // Paste Illustrator, PDF or SVG artwork; "No Illustrator/PDF/SVG artwork
  // found on the clipboard." when there is none.
  void x_paste_illustrator();
  // The pasteboard the paste commands read: the native engine's port when it
  // has one, else the system clipboard.
  std::shared_ptr<VXMPasteboard> pasteboardForReading();
  // SVG source (the plain string, then the SVG data types as UTF-8 or
  // Latin-1, each holding "<svg"), else a PDF, else a PNG or TIFF image that
  // normalises; none otherwise.
  static std::optional<VXMPastedArtwork> readPasteboardArtwork(const VXMPasteboard& pasteboard);
  static std::optional<std::string> pasteboardSVGSource(const VXMPasteboard& pasteboard);
  // 8-bit sRGB PNG bytes of an image: such a PNG unchanged, any other decodable
  // image converted to sRGB and re-encoded; none when it cannot be decoded.
  static std::optional<std::string> normalizedPNGData(const std::string& bytes);
  // Hands the artwork to the active engine in a later main-queue turn: SVG
  // imported, a PDF's first page placed as a picture at its size in points,
  // an image placed at its pixel size, each centred on the document.
  void pasteArtwork(const VXMPastedArtwork& artwork);

  // ===== Paste from links (app/paste/svg_link.cpp) ========================================

  // The web link to an SVG file in the pasteboard's plain text (trimmed;
  // http or https, a host, a path ending in ".svg" in any case; query and
  // fragment kept), or none.
  static std::optional<std::string> svgLinkOnPasteboard(const VXMPasteboard& pasteboard);
  // Downloads the link on a worker thread and, in a main-queue turn, imports
  // an SVG body through the active engine as one "Import SVG" step; every
  // failure ends in the one alert. `finished` runs on the main thread at the end.
  void pasteSVGFromLink(const std::string& url, std::function<void()> finished = {});
  // "Could not load SVG from URL." on the document window (application-modal without one).
  void showSVGLinkFailure();
  // The window-modal warning alerts of the paste and launcher commands (tests install a
  // recorder), and the download's time limit (15 s).
  static std::function<void(VXMDocManager& doc, const std::string& message, const std::string& info)>&
  warningAlertPresenter();
  static double& svgLinkTimeoutSeconds();
  // The trusted certificates of the download: "" for the system's (tests
  // name a file of their own).
  static std::string& svgLinkAuthorities();

  // Convert to Vector: the trace options in the document's floating dialog.
  void x_convert_to_vector() { showConvertToVectorDialog(); }
  void showConvertToVectorDialog();

  // ===== Scroll geometry, camera and readouts (doc_manager_scroll.cpp) =======================

  std::optional<VXMWorkareaScroll> scrollGeometry() const;
  void refreshWorkareaScroll();
  // Pans the canvas to the wanted offset, clamped to the extent.
  void scrollCanvas(const VXMWorkareaScroll& geometry, double x, double y);
  // The canvas's camera report, coalesced to one update per main-queue turn.
  void cameraChanged();
  // The window's first paint comes next: the camera's queued update, the
  // rulers' and the canvas's frames are done now, so that it shows them.
  void drawBeforeFirstPaint();
  // The camera's update cameraChanged queued, unless it ran already.
  void applyCameraUpdate();
  void targetSpreadChanged(int spread);
  void showMeasure(const std::map<std::string, double>& values);
  void liveMetrics(bool show, bool hasAngle, double x, double y, double w, double h, double angle);
  void setFontCollection(SVGFontCollection fonts) {
    panel_state_.svg_info_panel_sui_vm.set_svg_font_collection(std::move(fonts));
  }
  void toggleAllPalettes();
  void togglePalettes(int mode);

  // ===== Window title, rulers model, window services (doc_manager_title.cpp) ================

  // "<name>[ — <master>] @ <zoom>%[ (Outline)]"; without a zoom the nearest
  // whole number to current_zoom.
  std::string windowTitle(const std::string& displayName, std::optional<int64_t> zoom = std::nullopt) const;
  std::string masterTitleSuffix() const;
  // The window's title refreshed; true when the document was gone.
  bool syncWindowTitles();
  void synchronizeWindowTitles() { syncWindowTitles(); }
  // The PDF engine's page layout (doc_manager_layout_pages.cpp): a new
  // snapshot is kept with its page count and clamped current page and handed
  // to the pages model; a moved current page only moves the marker (false
  // while no snapshot is held, or while the pages model holds none). Both
  // tell the document's Handoff activity of another page and publish
  // pagesChanged.
  void layout_changed(const VXMLayoutSnapshot& snapshot) override;
  bool updateCurrentPageMarker(int64_t index) override;
  // The page moves of the View and Layout menus (and their keys): in a later
  // turn the engine's layout read again, the page clamped to it and gone to
  // through the engine; a document without a page model logs the move as
  // ignored, a move the engine refuses as a warning.
  void goToLayoutPage(int64_t index, const std::string& label);
  void x_first_page();
  void x_prev_page();
  void x_next_page();
  void x_last_page();

  // ===== Pages: the pages model, page commands, layout state, navigation and
  // the organise-pages grid (doc_manager_layout_pages.cpp) ===================================

  // The pages model behind the sidebar and the "Pages" palette, made on
  // first read by the page tools (none until they are installed).
  std::shared_ptr<VXMPagesModelPort> pages_vm();
  // The panels were bound to an engine: the pages model follows it.
  void bindPagesModel();
  // Rotate, Insert Pages from File…, Extract Pages… and Crop Pages… of the
  // Layout menu; each logs why it did nothing (a drawing, no pages, a range
  // naming no page, a refusal of the model) and re-syncs after a change.
  void x_layout_rotate_pages_cw() { rotateCommandPages(90); }
  void x_layout_rotate_pages_ccw() { rotateCommandPages(-90); }
  void x_layout_rotate_pages_180() { rotateCommandPages(180); }
  void rotateCommandPages(int64_t degrees);
  // The pages a page command acts on: the sidebar's selection (pages of the
  // document only, ascending), else the current page; none without pages.
  std::vector<int64_t> pagesForPageCommand();
  // Whether the model turned the pages (distinct, ascending) as one step.
  bool rotatePages(const std::vector<int64_t>& indexes, int64_t degrees);
  // Layout ▸ Delete Pages: the pages of pagesForPageCommand().
  void x_layout_delete_pages() { deletePages(pagesForPageCommand()); }
  // Whether the model deleted the pages as one step ("Delete Page(s)"); a
  // refusal (it would leave no page) is an alert with the model's reason.
  bool deletePages(const std::vector<int64_t>& indexes);
  void x_layout_insert_pages_from_file() { chooseFileToInsertPages(); }
  void chooseFileToInsertPages();
  // A PDF file to import: its bytes, what it holds and the password that opened it.
  struct ImportSource {
    std::string bytes;
    VXMPdfImportInspection inspection;
    std::optional<std::string> password;
  };
  // Reads and inspects the file, asking for its password while it needs one;
  // none after telling the user why (or after the prompt was cancelled).
  std::optional<ImportSource> loadImportSource(const std::string& path);
  void insertPages(const std::string& path);
  // Appends every page of each file in order, one step a file; stops at the
  // first file that cannot be used and says how far it got.
  void mergePDFs(const std::vector<std::string>& paths);
  void x_layout_extract_pages() { extractPages(); }
  void extractPages();
  // Writes the extracted pages whole (a temporary file renamed over the path).
  void writeExtractedPages(const std::string& bytes, int64_t pageCount, const std::string& path);
  void x_layout_crop_pages() { cropPages(); }
  void cropPages();
  // The open panel of one PDF file and the save panel of a new one (tests
  // install their own): the chosen path, none when cancelled.
  static std::function<std::optional<std::string>(const std::string& message, QWidget* parent)>& pdfFileChooser();
  static std::function<std::optional<std::string>(const std::string& message, const std::string& proposedName,
                                                  QWidget* parent)>&
  pdfSaveChooser();
  // The page commands' modal alerts: a warning or an informational one with
  // one "OK" button (tests install a recorder).
  static std::function<void(VXMDocManager& doc, bool warning, const std::string& text, const std::string& info)>&
  pageAlertPresenter();

  // The layout state: the engine's snapshot fetched, applied and handed on
  // (none without a page model or when it does not decode).
  void refreshLayoutSnapshot(std::function<void(const std::optional<VXMLayoutSnapshot>&)> done);
  // One layout command on the active engine in a later turn: refused (a
  // warning) when its body answers false, followed by a fresh snapshot.
  using LayoutCommandBody = std::function<void(VXMEditorEngine& engine, VXMCompletion<bool> done)>;
  void runLayoutEngineCommand(const std::string& label, LayoutCommandBody body);
  void x_layout_apply_master() { applyMasterToPages(); }
  void applyMasterToPages();
  void x_layout_margins_columns();

  // Navigation: Go to Page…, Fit Spread in Window, the page another device
  // handed off and the document's bytes for that hand-over.
  void x_goto_page() { promptGoToPage(); }
  void promptGoToPage();
  void x_fit_spread() { fitSpread(); }
  void fitSpread();
  // Moves to the 0-based page once the document is ready, retrying every
  // 0.25 s for 60 attempts in all; then checks twice that the view stayed there.
  void jumpToHandoffPage(int64_t page, bool wasOpen, int64_t attempt = 0);
  void scheduleHandoffSettleCheck(int64_t page, int64_t check);
  void handoffSettleCheck(int64_t page, int64_t check);
  std::optional<std::string> handoffPDFData();

  // The organise-pages grid: the overlay toggled by Layout ▸ Organize Pages,
  // the model's grid layout entered and left with the zoom remembered, the
  // grid fitted to the canvas's width and kept in view, and the geometry the
  // overlay asks for (the columns, the rows a screen holds, the drop bar).
  void x_layout_organize_pages() { toggleOrganizePages(); }
  void toggleOrganizePages();
  bool organizeShown() const;
  std::optional<int64_t> enterOrganizeMode();
  void leaveOrganizeMode();
  std::optional<int64_t> relayoutOrganizeGrid();
  void settleOrganizeZoom(int64_t page);
  void frameOrganizeGrid();
  void updateOrganizeGridWorld();
  int64_t organizeRowsPerScreen();
  // The drop bar's rectangle in the canvas view's coordinates.
  std::optional<gfx::Rect> organizeDropIndicatorRect(int64_t gap);
  // The page in view: the PDF engine's current page, else the controller's.
  int64_t organizePageInView() const;

  // Where the canvas shows the current page: its index, the visible area's
  // top-left corner in the page's own coordinates (clamped to the page) and
  // the points per unit; none without the geometry.
  struct ViewDestination {
    int64_t page = 0;
    double x = 0, y = 0, zoom = 0;
  };
  std::optional<ViewDestination> currentViewDestination();
  // The navigator's zoom request, in a later turn.
  void applyZoomPercent(float zoom);
  VXMNativeRulersVM& makeNativeRulersModel();
  void createGuideFromViewport(const std::string& axis, double u, double v);
  void updateRulerGeometry(const VXMRulerGeom& geom);
  void revealInFinder(const std::string& path);
  // The canvas's page rectangle, visible rectangle and points per unit.
  struct NavigatorGeometry {
    gfx::Rect page, visible;
    double pointsPerUnit = 0;
  };
  std::optional<NavigatorGeometry> navigatorGeometry() const;
  // The web editor's script bridge: without a web view every script is a
  // dead path reported under "rawjs:" and its preview; answers nothing.
  std::optional<std::string> evaluateEditorScript(const std::string& script);
  // The same, answering the page's value or its error (null without a web view).
  void evaluateEditorScript(const std::string& script, VXMCompletion<nlohmann::json> done);
  static std::string scriptPreview(const std::string& script);
  // The web editor's page has loaded: the editor is brought up to date in one
  // sequence of engine calls; a failing step is logged and reported to the
  // page ("INIT fail <step> <error>") and the sequence goes on
  // (doc_manager_editor_loaded.cpp). done runs when it has finished.
  void editorDidLoad(VXMDone done = nullptr);
  // The editor's report of the drawing's text: the GPU window, the view and
  // snap settings, the guides lock, then (in a later turn) the document's copy.
  void editorTextSaved(const std::string& svg);
  void rebindGpuWindowMaster();
  // ===== The GPU canvas window (doc_manager_gpu_window.cpp) ==================================
  // Opens (or brings forward) the document's second canvas window, wired to
  // this controller, beside the document window with the current tool and
  // rulers; then binds it to the native model or seeds it with a copy, and
  // applies the hide-artboard setting. Opened at boot while the settings'
  // gpu_window_open is set; closing it clears that setting.
  void openGpuWindowFromBinding();
  void showGpuWindow();
  void bindOrSeedGpuWindow();
  void seedGpuWindow(int64_t count, const std::optional<std::string>& svg);
  void applyHideArtboardToGpuWindow();
  // A seeded canvas's edit written back to the document's engine, with one
  // debug line each ("apply_native_move 3 nid(s) delta=(10.0,-4.0) ok=true").
  void applyNativeMove(const std::vector<std::string>& nids, double dx, double dy);
  void applyNativeResize(const std::vector<std::string>& nids, double sx, double sy, double ax, double ay);
  void applyNativeRotate(const std::vector<std::string>& nids, double angle);
  void applyNativeSetAttr(const std::vector<std::string>& nids, const std::string& name, const std::string& value);
  void applyNativeTextEdit(const std::string& nid, const std::string& text, int64_t caret);
  void applyNativePathEdit(const std::string& nid, const std::string& segments, const std::string& pointKind,
                           int64_t point, double dx, double dy, bool linked, const std::string& label);
  void applyNativePathOp(const std::string& nid, const std::string& segments, const std::string& operation, double a,
                         double b);
  void applyNativeTextEditBegin(const std::string& nid, int64_t caret);
  void applyNativeTextEditEnd(const std::string& nid);
  // What the second window's creation tools drew, made in the document's
  // engine (polygons and stars in the native model), logged with the new
  // element's nid, which becomes the second canvas's pending selection; the
  // tool then returns to the selection tool (not after a line).
  void applyNativeCreateShape(const std::string& kind, double x, double y, double w, double h);
  void applyNativeCreateLine(double x1, double y1, double x2, double y2);
  void applyNativeCreatePolygon(double cx, double cy, double r, double rotation);
  void applyNativeCreateStar(double cx, double cy, double r, double rotation);
  // The second window's nudges, editor actions and guide moves: to the
  // native engine while it is the master, else as page calls of the web
  // editor, each in a later main-queue turn.
  void gpuCreated(const std::string& nid, bool selectTool);
  void gpuCreatedInModel(VXMSkiaEngine& engine,
                         const std::function<std::optional<std::string>(VXMSkiaModelCommands&)>& make,
                         const std::string& line);
  void gpuNudge(bool big, double dx, double dy);
  void gpuEditorAction(const std::string& action);
  void gpuGuideMove(const std::string& guideId, double coord);
  void gpuSelectionChanged(const std::vector<std::string>& nids);
  void storeDocumentText(const std::string& svg);
  // Script text pieces: a number as the shortest text that reads back the
  // same (whole numbers keep ".0"); a single-quoted string literal with
  // backslashes, quotes and line breaks escaped.
  static std::string scriptNumber(double value);
  static std::string scriptStringLiteral(const std::string& text);

  // ===== Find, ruler origin and small actions (doc_manager_find.cpp) ========================

  VXMPdfFindVM& find_vm();
  void x_find_text();
  void x_find_next() { findStep(+1); }
  void x_find_previous() { findStep(-1); }
  void x_find_close();
  void setPdfFindHighlights(const std::vector<gfx::Rect>& all, const std::vector<gfx::Rect>& current, bool active);
  void goToPdfPage(int64_t page, const std::vector<gfx::Rect>& rects);
  void revealRects(const std::vector<gfx::Rect>& rects);
  void restoreCanvasFocus();
  void focusCanvas();
  gfx::Point rulerOrigin() const;
  void setRulerOrigin(double x, double y);
  void updateRulerOrigin(double x, double y, bool fromModel);
  void x_toggle_links_palette();
  void x_toggle_debug_palette() { togglePalette("Debug"); }
  void togglePalette(const std::string& name);
  // The Window menu's palette items (app/commands/palette_toggles.cpp): each
  // makes this document the palettes' active one, binds the palette's model to
  // the document's engine where it has one, then shows or hides the palette.
  void x_toggle_tools_palette();
  void x_toggle_align_palette();
  void x_toggle_layers_palette();
  void x_toggle_transparency_palette();
  void x_toggle_stroke_palette();
  void x_toggle_swatches_palette();
  void x_toggle_ai_console();
  void x_toggle_gradient_palette();
  void x_toggle_pattern_palette();
  void x_toggle_scripts_palette();
  void x_reset_palettes();
  // This document became the palettes' active one: the tool, info, layers,
  // swatches and links models turn to its engine, its current tool is applied
  // again and its canvas takes the keyboard (unless a text field elsewhere is
  // being edited). The palette manager calls it (app/commands/panel_binding.cpp).
  void rebindPanelsOnActivation();
  // Show, never hide.
  void showGradientPalette();
  void showSwatchesPalette();
  // Whether the action name is one of those palette items; running it.
  static bool isPaletteToggle(std::string_view action);
  // The palette toggles among them: every x_toggle_… action that shows or
  // hides one palette (the reset is not one).
  static std::vector<std::string_view> paletteToggleActions();
  void performPaletteToggle(std::string_view action);
  void copySelection(const std::shared_ptr<VXMSkiaEngine>& nativeEngine);
  // Links: a placed image's description and the file recorded for its link
  // (recorded with the canvas's state, doc_manager_drops.cpp).
  void recordLinkedFile(const std::string& path);
  const std::vector<std::string>& linkedFiles() const { return canvas_state_.linked_files_; }
  struct ImageDescription {
    std::string dataURI;
    double width = 0, height = 0;  // points (pixels × 0.32)
  };
  static std::optional<ImageDescription> imageDescriptionForFile(const std::string& path);
  // Places a linked image on a drawing (centred on the content point when
  // given); PDF placing is the PDF commands'.
  void placeLinkedImage(const std::string& path, std::optional<gfx::Point> centre = std::nullopt);
  // Files dropped on the canvas at a view point: on a PDF document the PDF
  // drop handling; on a drawing each SVG file imported and the other files
  // placed as linked images, cascading 12 content units a file
  // (doc_manager_drops.cpp). The canvas's three drop reports.
  void dropFilesOnCanvas(const std::vector<std::string>& paths, gfx::Point viewPoint);
  void installCanvasDropCallbacks(VXMSkiaView* canvas);
  // Asks for an image file, then places it linked.
  void x_place_linked_image();
  // One image file (PNG, JPEG, GIF, BMP, TIFF, HEIC, and SVG when allowed)
  // from an open panel, the palettes hidden meanwhile; the completion runs
  // only when a file was chosen.
  void chooseImageFile(const std::string& message, bool allowSVG, std::function<void(const std::string&)> completion);
  // The panel itself (tests install their own): the chosen path or none.
  static std::function<std::optional<std::string>(const std::string& message, const std::vector<std::string>& patterns,
                                                  QWidget* parent)>&
  imageFileChooser();

  // ===== Guides and floating dialogs (doc_manager_guides.cpp) ================================

  // A guide dropped from a ruler: one guide through the native engine.
  void createGuideFromRuler(const std::string& axis, double coord);
  // "guide:<kind>:<id>", "guide:new-h", "guide:new-v", "areatext"; other
  // requests are shape kinds: the shape dialog at the point (coord, y).
  void openGuideDialog(const std::string& request, double coord, double y);
  void addGuideFromDialog(const std::string& orientation, double entered, double origin);
  void moveGuideFromDialog(const std::string& id, double entered, double origin);
  void closeAuxDialogIfOpen();
  // Every floating dialog's close handler: the dialog forgotten, any
  // transform preview and the canvas's recolour preview cleared.
  void auxDialogClosed();
  // At most one floating dialog per document: a second request brings it forward.
  // Answers whether the content was shown (false: the open one came forward).
  bool presentAuxDialog(QWidget* content, const std::string& title);

  // ===== Selection commands (doc_manager_selection_menu.cpp) ==========================

  // Clears the canvas's selection (a PDF document's text selection and page-object pick too).
  void x_deselect_all();
  // The criterion is the menu item's data (a string); other data does nothing.
  void x_select_same(const QVariant& criterion);
  // As Select Same, remembering the criterion for Select Again ("again").
  void x_select_advanced(const QVariant& criterion);
  // The canvas's run of a criterion: how many it selected, or -1 when it did
  // not run (by default VXMSkiaView::selectByCriterion; tests replace it).
  static std::function<int64_t(VXMSkiaView* canvas, const std::string& criterion)>& canvasSelectByCriterion();

  // ===== Page display (doc_manager_page_display.cpp) =========================================

  // Global to all windows, in the standard user defaults: "VXMPdfPageDisplay"
  // ("single", "continuous", "facing"), "VXMPdfFacingCoverPage" (true when
  // absent), "VXMDisplayPerformance" ("fast", "typical", "high").
  // The menu actions take the item's data; data that is not a string changes nothing.
  void x_set_page_display(const QVariant& mode);
  void x_set_display_performance(const QVariant& quality);
  void x_toggle_facing_cover();
  // Reading rules: exactly "single" or "facing", else "continuous"; the cover
  // flag true unless a value is stored.
  static std::string storedPageDisplay(platform::UserDefaults& defaults);
  static bool storedFacingCoverPage(platform::UserDefaults& defaults);
  // The pages palette's facing switch: "facing" or "continuous" stored, then applied everywhere.
  static void setFacingPages(bool facing);
  // Applies the stored page display to every open document (nothing stored).
  static void reapplyPageDisplayEverywhere();
  static void forEachOpenDocument(const std::function<void(VXMDocManager&)>& body);
  // The stored settings to this document: the canvases' single-page mode, a
  // PDF model's facing layout (then re-sync and the noted page brought back
  // into view), one trace event "USER: page display (<mode>)".
  void applyPageDisplay();
  // Brings the page back into view through the PDF engine's page
  // navigation; false when there is none.
  bool centerPageInView(int64_t page);
  // ===== Menu commands (doc_manager_object_menu.cpp, doc_manager_view_menu.cpp,
  // doc_manager_pdf_tools.cpp; the action table in doc_manager_menu_actions.cpp) ==========

  // The menu actions by selector name ("x_group", "x_pathfinder:"): whether
  // the controller has one, and running it (sender: the menu item, whose
  // data() is the represented object). False when there is no such action.
  static bool answersMenuAction(std::string_view action);
  bool performMenuAction(std::string_view action, QObject* sender);
  // Every name answersMenuAction answers, the registered ones included, sorted;
  // only those registered, when asked.
  static std::vector<std::string> menuActionNames(bool registeredOnly = false);
  // Adds a menu action that a library above the controller carries out (the
  // PDF commands of pdfui/), answered and performed like the table's own; a
  // name the table already has keeps the table's. Main thread only.
  static void registerMenuAction(const std::string& action, std::function<void(VXMDocManager& self)> perform);

  // The engine command frame: in a later main-queue turn, when the controller
  // still exists and has an active engine, `operation` runs on that engine.
  void runEngineCommand(std::function<void(VXMDocManager& self, const std::shared_ptr<VXMEditorEngine>& engine)> operation);
  // An alert of a refused command (nothing without a view controller).
  void presentCommandAlert(const std::string& text);

  // Selection-state commands.
  void x_paste_in_front();
  void x_paste_in_back();
  void x_hide_selection();
  void x_show_all();
  void x_lock_selection();
  void x_unlock_all();
  void x_select_all();
  // Object commands through the active engine.
  void x_object_join();
  void x_compound_make();
  void x_compound_release();
  void x_mask_make();
  void x_mask_release();
  void x_group();
  void x_ungroup();
  void x_convert_to_path();
  void x_blend_make();
  void x_blend_release();
  void x_crop_marks_make();
  void x_crop_marks_release();
  // The steps of a new blend from "vxm_blend_steps": 8 for unset or ≤ 0, at most 256.
  int64_t blendSteps() const;
  // Path and text commands on the canvas.
  void x_reorient_path();
  void x_fit_rect_to_text();
  void x_type_fit_headline();
  void x_type_wrap_make();
  void x_type_wrap_release();
  void x_insert_special_char(const QVariant& text);
  void x_set_font_size_menu(const QVariant& size);
  void refreshTextWrapCaps();
  void refreshTextThreadCaps();
  // The information panel's engine (doc_manager_panel_windows.cpp): the
  // active one, a given one, or none when it was the given one.
  void bindInfoPanelDelegate();
  void bindInfoPanelTo(const std::shared_ptr<VXMEditorEngine>& engine);
  void unbindInfoPanelFrom(const std::shared_ptr<VXMEditorEngine>& engine);
  // View commands.
  void applyRulersSetting();
  void x_toggle_pixel_perfect();
  void applyPixelPerfectSetting();
  void setWireframe(bool on);
  void x_zoom_fit();
  void x_zoom_in();
  void x_zoom_out();
  void x_actual_size();
  void x_view_pages_sidebar();
  void x_toggle_colors_palette();
  void x_toggle_info_palette();
  void x_keyboard_shortcuts();
  // Arrange commands: a picked PDF page object with no scene selection is
  // reordered by the canvas, anything else by the active engine.
  void x_bring_to_front();
  void x_bring_forward();
  void x_send_backward();
  void x_send_to_back();
  // Object commands and the pathfinder.
  void x_reset_bounding_box();
  void x_expand_appearance();
  void x_pathfinder(const QVariant& operation);
  void runPathfinder(const std::string& op, std::function<void()> completion);
  void runPathfinderEx(const std::string& op, std::function<void()> completion);
  void refreshPathfinderOperands();

  // Placing images and SVG files.
  void x_place_image();
  void placeChosenFile(const std::string& path);
  void placeSVGFile(const std::string& path);
  void placeDroppedFiles(const std::vector<std::string>& paths, gfx::Point viewPoint);
  // Places a raster file through the active engine, centred on the point or
  // in the middle of the page; nothing when its image data cannot be had.
  void placeImageFile(const std::string& path, std::optional<gfx::Point> centre);
  // Image trace.
  void x_trace_image();
  void traceChosenImage(const std::string& path);
  // Signing spots.
  using PendingSignSpot = VXMPendingSignSpot;
  void x_sign_all_spots();
  void armSignSpot(const QVariantMap& spot);
  bool placeSignatureOnPendingSpot(const std::string& path);
  void cancelSignSpot(bool clearCanvasArm);
  static std::optional<std::string> newestSignatureFileURL();
  // Selection and PDF state queries.
  int64_t selectionCount();
  bool hasSelectionOrPathEdit();
  bool selectionHasText() const;
  bool selectionHasGroupOrLink() const;
  bool textCommandsAvailable();
  bool pdfObjectCanMove(bool raise) const;
  struct PdfPagePoint {
    int64_t page = 0;
    double x = 0, y = 0;
  };
  std::optional<PdfPagePoint> pdfPageAt(gfx::Point viewPoint) const;
  void selectPlacedPdfObject(int64_t page, const gfx::Rect& rect, bool keepObjectPalette);
  // Places the file's picture or graphic on the current PDF page (one undo
  // step, the new object selected), or says in a "Nothing was placed" alert
  // why it did not.
  void pdfPlaceFile(const std::string& path);
  void showNothingPlacedAlert(const std::string& text);
  // Runs the "Nothing was placed" alert (the PDF commands install theirs).
  static std::function<void(VXMDocManager& doc, const std::string& text)>& nothingPlacedAlertRunner();
  // A page of PDF data into the drawing as vectors, one undo step: without a
  // page, a document of several pages asks which (Cancel imports nothing);
  // the page's SVG from the PDF vector importer, else its picture.
  void importPDFAsVectors(const std::string& pdf, std::optional<int64_t> page = std::nullopt);
  // The importer of a page (1-based) as drawing text: `done` gets the text
  // or none, later on the main thread; the PDF imports install it.
  using PdfPageVectorConverter = std::function<void(const std::string& pdf, int64_t page,
                                                    std::function<void(std::optional<std::string> svg)> done)>;
  static PdfPageVectorConverter& pdfPageVectorConverter();
  void autoShowTextPalette(bool active, bool fromTextBox);
  // Text command routing: 1 done, 0 refused, 2 nobody handles it.
  int64_t routeTextEditCommand(const std::string& command);
  // The page of a multi-page PDF file to open (from 1), chosen in an alert
  // over the page picker (pdf_page_picker.h), or none when cancelled.
  std::optional<int64_t> choosePageToOpen(const std::string& pdf, const std::string& title);
  static std::string choosePageInformativeText(int64_t pageCount);
  // Runs the page choice modally (tests install their own): the picker's
  // selected page (0-based) when Open was pressed or a page committed, else none.
  static std::function<std::optional<int64_t>(QDialog& alert, VXMPDFPagePicker& picker)>& pageChoiceRunner();
  // A drawing's File ▸ Place… of a PDF or Illustrator file: the page chosen
  // (when it has more than one) placed as a picture at its size.
  void placePDFPageFile(const std::string& path);
  void sendPdfObjectCommand(QAction* item, VXMSkiaView* canvas);

 Q_SIGNALS:
  // A new page layout or another current page (the status row's page control follows it).
  void pagesChanged();
  // A PDF boot set pdf_badges (the status row's font and signature badges follow it).
  void pdfBadgesChanged();

 private:
  std::map<const void*, std::shared_ptr<void>> plugin_states_;
  explicit VXMDocManager(vxm::VXMRenderMaster master);
  std::weak_ptr<VXMDocManager> weakSelf() { return weak_from_this(); }
  // Handlers: the controller when it still exists.
  static std::shared_ptr<VXMDocManager> alive(const std::weak_ptr<VXMDocManager>& weak) { return weak.lock(); }

  void finishNativeBoot(VXMSkiaView* canvas, bool openedFromFile);
  void setEngineDelegates(const std::shared_ptr<VXMSkiaEngine>& engine);
  // The canvas's spray and eraser widths from user defaults.
  void applyStoredBrushWidths(VXMSkiaView* canvas);

  bool skia_engine_made_ = false;
  std::shared_ptr<VXMSkiaEngine> skia_engine_;
  platform::UserDefaults* defaults_ = nullptr;
  vxm::KDPrefUIObj* prefs_ = nullptr;
  bool editor_ready_ = false;

  void installRoutedEngineRows(VXMSkiaView* canvas);
  void installRoutedEditRows(VXMSkiaView* canvas);
  void installRoutedChromeRows(VXMSkiaView* canvas);
  void findStep(int direction);
  std::unique_ptr<VXMPdfFindVM> find_vm_;

  // The areas' own state (app/README.md: the areas and who owns what).
  VXMDocBootState boot_state_;
  VXMDocMenuState menu_state_;
  VXMDocPdfToolState pdf_tool_state_;
  VXMDocPageState page_state_;
  VXMDocCanvasState canvas_state_;
  VXMDocPanelState panel_state_;
};
