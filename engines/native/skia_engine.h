// VXMSkiaEngine: the editor engine of drawings. It owns one drawing model and
// carries every operation of VXMEditorEngine out on it along one command
// road (engines/README.md, "The command road"): enter the main thread,
// rebuild a lost drawing from the last known text, read the selection when
// the command needs one, call exactly one model operation, and after a change
// run the sync step (undo position, palettes, edited mark, selection panels).
// Without a drawing, and where a family says so after a refusal, the
// operation goes to an attached web editor engine, else ends with its empty
// answer. Operations it does not implement answer the shared defaults.
//
// The class is laid out by family: each family lives in its own source file
// (skia_engine_<family>.cpp) and declares its operations in its own section
// below. Add a family by adding a section and a file; the road's helpers are
// in the protected section at the end.
//
// Everything runs on the main thread (see editor_engine.h for calls from
// other threads). Hold the engine in a std::shared_ptr when it is called
// from other threads: posted work then holds it weakly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engines/core/doc_manager.h"
#include "engines/core/engine_defaults.h"
#include "engines/core/info_panel_protocol.h"
#include "engines/core/pasteboard.h"
#include "engines/core/settings_port.h"
#include "engines/core/tool_sizes.h"
#include "engines/core/web_engine.h"
#include "engines/panel/panel_decoder.h"
#include "engines/panel/selected_panel.h"
#include "models/vector/model_commands.h"

class VXMDrawingReadAhead;
class VXMSkiaModel;

class VXMSkiaEngine : public VXMEngineDefaults, public SVGInfoPanelVMProtocol {
 public:
  // ===== Core: creation, hooks, boot, recovery and sync (skia_engine_core.cpp) =====

  // An engine over a new, empty VXMSkiaModel, with an optional web engine.
  explicit VXMSkiaEngine(std::shared_ptr<VXMEditorJS> webview = nullptr);
  // An engine over another implementation of the model's operations (tests
  // run every family on a recording fake).
  VXMSkiaEngine(std::unique_ptr<VXMSkiaModelCommands> model, std::shared_ptr<VXMEditorJS> webview);
  ~VXMSkiaEngine() override;

  // The fallback engine, fixed at creation (none on every document road).
  const std::shared_ptr<VXMEditorJS> webview;
  // The drawing model.
  VXMSkiaModelCommands& native_model() { return *model_; }
  // The same model as a VXMSkiaModel (for the canvas), null when the engine
  // runs on another implementation.
  VXMSkiaModel* skia_model() const { return skia_model_; }

  // Hooks the document controller installs (absent: the engine takes the
  // branch its operations give for no canvas). All are called on the main thread.
  std::function<void(bool spray, double width)> onBrushWidthChanged;
  std::function<void()> onTransformPreviewRepaint;
  std::function<void(double x, double y)> onXformPivotChanged;
  std::function<std::optional<std::string>()> lastKnownDocumentSVG;
  // The document's name as scripts read it (its file's name); unset: none.
  std::function<std::string()> documentName;
  std::function<void()> onMasterReloaded;
  std::function<void()> onPreviewRepaintNow;
  std::function<std::optional<std::string>(const VXMStrings& nids)> pdfPlainTextForNids;
  std::function<void(const VXMStrings& nids)> onApplySelectionNids;
  std::function<void(bool shown)> onSetNativeRulers;
  std::function<int64_t()> pathEditSelectedCount;
  std::function<bool(double dx, double dy)> pathEditMovePoints;
  struct AnchorInfo {
    int64_t count = 0;
    double x = 0;
    double y = 0;
  };
  std::function<AnchorInfo()> pathEditAnchorInfo;
  std::function<bool(double x, double y)> pathEditSetAnchorXY;
  using StringMap = std::map<std::string, std::string>;
  std::function<bool(const StringMap& style)> textEditCharStyle;
  std::function<std::optional<std::string>()> textEditTargetNid;
  std::function<StringMap()> textEditCharReport;
  std::function<bool(const StringMap& style)> textEditCharPreview;
  std::function<void()> textEditCharPreviewClear;
  std::function<std::optional<std::string>()> textEditSampleText;
  std::function<bool(const StringMap& style)> textEditParaStyle;
  std::function<StringMap()> textEditParaReport;
  std::function<bool(const std::string& mode)> textEditChangeCase;
  std::function<bool(std::optional<double> width, std::optional<double> height)> areaTextSetBoxSize;

  // Ports the controller installs: the system pasteboard and the settings.
  std::shared_ptr<VXMPasteboard> pasteboard;
  std::shared_ptr<VXMSettingsPort> settings_port;

  // The paint the panels edit ("fill" or "stroke") and the paint family
  // ("shape" or "text").
  std::string gpu_active_paint_target = "fill";
  std::string gpu_paint_family = "shape";
  // The selection last published, as nids.
  VXMStrings lastLoggedSelectionNids;
  // The document controller and the window's error presenter, held weakly.
  std::weak_ptr<VXMDocManagerProtocol> gui_delegatex_store;
  std::weak_ptr<HexErrorProtocol> error_delegatex_store;
  // A live colour preview is open.
  bool paintPreviewActive = false;

  // Loads the document text into the model (controller's boot); false, with
  // the model's reason when asked, when the model refused the text. ahead:
  // a read of the text begun earlier, whose scene the load takes.
  bool bootMaster(const std::string& text, std::string* reason = nullptr, VXMDrawingReadAhead* ahead = nullptr);
  // True when the model has a drawing afterwards; rebuilds a lost one from
  // lastKnownDocumentSVG. A text the model refused is not tried again until
  // the text changes.
  bool recoverMasterIfMissing();
  // After a command of this engine changed the drawing: the web editor is
  // brought up to date (when one is attached), then the sync step "commit".
  void finishNativeEdit(VXMDone done);
  void finishNativeEdit(const VXMStrings& nids, VXMDone done);
  // After a change that did not come from a command of this engine ("undo",
  // "redo", "commit"); nothing without a drawing.
  void resyncFromMaster(const std::string& reason, VXMDone done);
  // The sync step: debug line, undo position, dependent palettes, edited mark
  // (once the editor is ready) and the selection panels.
  void syncAfterEdit(const std::string& reason);
  // Sends the description of the selection to the panels and the paint summary.
  void publishSelection(const VXMStrings& nids);

 private:
  // The selection descriptions last decoded, so that only the elements
  // whose description changed are decoded again, and an unchanged
  // description (a selection sent again, as the capability refresh does)
  // answers the same record: one decoder for the selection, one for its
  // paint targets. The decoded record is immutable and shared.
  std::array<VXMPanelDecoder, 2> panel_decoders_;
  std::shared_ptr<const SVGSelectedPanel> panelFor(const VXMStrings& nids, size_t slot);

  // What the last sync step read from the drawing and sent, with the model's
  // revision it was read at (0: nothing held). A step that finds the same
  // revision and paint family sends the same again without reading the
  // drawing: the selection's nids, its description and its paint targets
  // are all functions of the drawing. Kept only by a step during which the
  // revision did not move; dropped by a direct publishSelection. For it to
  // last in the window, the queries run between steps (capabilities, ruler
  // origin, the saved text) read the drawing through a const scene.
  struct SyncMemo {
    uint64_t revision = 0;
    std::string family;
    std::shared_ptr<const VXMStrings> selection;
    std::shared_ptr<const SVGSelectedPanel> panel;
    bool paint_sent = false;
    std::optional<std::string> fill, stroke;
  };
  SyncMemo sync_memo_;
  // publishSelection's steps; with a memo, what it read and sent goes into it.
  // list, when given, is the list nids is (the model's shared selection).
  void publishSelectionTo(const std::shared_ptr<VXMDocManagerProtocol>& c, const VXMStrings& nids,
                          SyncMemo* memo, const std::shared_ptr<const VXMStrings>* list = nullptr);
  // The model's list whose texts lastLoggedSelectionNids holds (null when it
  // was given as plain texts): the same list again needs no comparison.
  std::shared_ptr<const VXMStrings> lastLoggedList_;
  bool syncMemoHolds(uint64_t revision) const;
  void sendSyncMemo(VXMDocManagerProtocol& c);
  // publishSelectionTo of the selection read at the revision, kept in the
  // memo when the revision did not move meanwhile.
  void publishSelectionRecording(const std::shared_ptr<VXMDocManagerProtocol>& c,
                                 std::shared_ptr<const VXMStrings> selection, uint64_t revision);
  uint64_t sync_steps_from_memo_ = 0;

 public:
  // publishSelection of the model's selection, from the memo while it holds.
  void republishSelection();
  // Sync steps (and republishes) answered from the memo, and dropping it so
  // that the next step reads the drawing (tests compare the two roads;
  // benchmarks time both).
  uint64_t syncStepsFromMemo() const { return sync_steps_from_memo_; }
  void forgetSyncMemo() { sync_memo_ = SyncMemo(); }

  bool canUndo() const override;
  bool canRedo() const override;
  void js_set_svg_string_a(const std::string& svg, bool flag, VXMDone done) override;

  // ===== Tools, kind and capabilities (skia_engine_core.cpp) =====
  bool supportsTool(vxm_tool tool) const override;
  bool isToolAvailable(vxm_tool tool) const override;
  bool isReady() const override { return true; }
  bool canFormatText() const override { return true; }
  std::string textFormatHint() const override { return std::string(); }
  bool text_attr_available(const std::string& key) const override;
  std::string text_attr_unavailable_reason(const std::string& key) const override;
  // The drawing takes font previews at once and edits every text attribute;
  // its text colour is the fill, so the palette shows no colour row.
  bool is_bridge_ready() const override { return true; }
  bool text_attrs_all_available() const override { return true; }
  bool text_color_available() const override { return false; }

  // ===== Style resources and text wrap (skia_engine_core.cpp) =====
  void js_char_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_char_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_para_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_para_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_object_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_object_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_object_style_apply_a(const std::string& styleId, VXMCompletion<VXMJSON> done) override;
  void js_text_wrap_apply_a(const VXMJSON& wrap, VXMCompletion<VXMJSON> done) override;

  // ===== Document text for saving (skia_engine_save.cpp) =====
  void js_get_svg_string_a(VXMCompletion<VXMOptString> done) override;
  // Callable from any thread: the steps always run on the main thread (a
  // caller elsewhere waits for them), and the completion runs on the caller's
  // thread before this returns.
  void js_get_svg_string_now(const VXMSaveTextCompletion& completion) override;
  // The drawing's content stamp (masterContentRevision): it stands still
  // while only the selection changes; 0 without a drawing.
  int64_t contentRevision() const override;

  // ===== Selection, guides, visibility, lock and paste (skia_engine_selection.cpp) =====
  void js_make_guides_a(VXMCompletion<int64_t> done) override;
  void js_clear_guides_a(VXMDone done) override;
  void js_deselect_all_a(VXMDone done) override;
  void js_select_all_a(VXMDone done) override;
  void js_paste_in_a(const std::string& place, VXMDone done) override;
  void js_hide_selection_a(VXMDone done) override;
  void js_show_all_a(VXMDone done) override;
  void js_lock_selection_a(VXMDone done) override;
  void js_unlock_all_a(VXMDone done) override;
  void js_paste_target_a(VXMCompletion<std::string> done) override;
  void js_paste_smart_a(const std::string& text, const std::string& system_svg, std::optional<bool> prefer_system,
                        VXMDone done) override;

  // ===== Layers and selection by layer (skia_engine_layers.cpp) =====
  void js_get_layers_a(VXMCompletion<std::vector<VXMLayer>> done) override;
  void js_layer_bboxes_a(VXMCompletion<std::map<std::string, std::vector<double>>> done) override;
  void js_mesh_previews_a(VXMCompletion<std::map<std::string, std::string>> done) override;
  void js_layer_set_options_a(const std::string& name, const std::string& newName, const std::string& hex,
                              bool visible, bool locked, VXMDone done) override;
  void js_layer_set_locked_a(const std::string& name, bool locked, VXMDone done) override;
  void js_layer_select_a(const std::string& name, VXMDone done) override;
  void js_layer_set_visible_a(const std::string& name, bool visible, VXMDone done) override;
  void js_element_set_visible_a(const VXMStrings& elementIds, bool visible, VXMDone done) override;
  void js_element_set_locked_a(const VXMStrings& elementIds, bool locked, VXMDone done) override;
  void js_select_element_ids_a(const VXMStrings& elementIds, bool toggle, VXMDone done) override;
  void js_layer_create_a(const std::string& name, VXMDone done) override;
  void js_layer_delete_a(const std::string& name, VXMDone done) override;
  void js_layer_move_a(const std::string& name, int64_t delta, VXMDone done) override;
  void js_layer_select_all_a(const std::string& name, VXMDone done) override;
  void js_layer_clone_a(const std::string& name, const std::string& newName, VXMDone done) override;
  void js_layer_merge_down_a(const std::string& name, VXMDone done) override;
  void js_layer_merge_all_a(VXMDone done) override;
  void js_layers_reverse_a(VXMDone done) override;
  // The canvas's object stepping: selects the object after (or before) the
  // first selected one among the current layer's objects, wrapping at the
  // ends; the first (or last) when nothing of the layer is selected.
  void cycleSelection(bool forward, VXMDone done);

 private:
  // One model command on named layers, objects or images after the recovery
  // step; a YES is followed by the sync step "commit", a NO or no drawing by nothing.
  void commitCommand(VXMDone done, std::function<bool(VXMSkiaModelCommands&)> command);

 public:
  // ===== Script run (skia_engine_script.cpp; the host: skia_scripting.h) =====
  void js_run_jsx_a(const std::string& script, VXMCompletion<VXMScriptResult> done) override;

  // ===== Placed images, SVG import and tracing (skia_engine_images.cpp) =====
  void js_place_image_a(const VXMPlacedImage& image, VXMDone done) override;
  // The linked placement: the image's link reference and name are written too.
  void js_place_image_element_a(const VXMPlacedImage& image, VXMDone done) override;
  void js_import_svg_a(const std::string& svg, VXMDone done) override;
  // One "Import SVG" step: the page resized, its content replaced by the svg's elements in a new "Layer 1".
  void js_replace_svg_a(int64_t width, int64_t height, const std::string& svg, VXMDone done) override;
  void js_trace_image_a(const std::string& image, const VXMTraceOptions& options, VXMDone done) override;
  void js_trace_selected_image_a(const VXMTraceOptions& options, VXMDone done) override;
  // Hands the placed images to the controller's deliverImageList (an empty
  // list without a drawing); answers nothing itself.
  void js_list_images_a(VXMDone done) override;
  void js_select_image_a(const std::string& elementId, VXMDone done) override;
  void js_embed_image_a(const std::string& elementId, VXMDone done) override;
  void js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                         const std::string& name, bool proxy, bool restore, const VXMOptString& orig,
                         std::optional<bool> preview, VXMDone done) override;
  void js_extract_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                          const std::string& name, VXMDone done) override;
  // The one-element SVG text a placement pastes: an image at (x, y) of that
  // size with the link, original and preview attributes that are given.
  static std::string placeImageSVG(const std::string& href, double x, double y, double width, double height,
                                   const VXMOptString& linkHref, const VXMOptString& linkName,
                                   const VXMOptString& origHref, bool preview);
  // The Links palette's entries of every image start tag of the text, and
  // the entry of one start tag's attributes.
  static VXMJSON imageListEntries(std::string_view svg);
  static VXMJSON imageListEntry(const std::map<std::string, std::string>& attrs);
  // The entries of the drawing: from the model's tree (what a scan of its
  // text finds, without writing the text), else from the model's text.
  VXMJSON drawingImageEntries();

 private:
  // The placement of both: with `linked`, the link reference and name too.
  void placeImage(const VXMPlacedImage& image, bool linked, VXMDone done);

 public:
  // ===== Preferences, probes and canvas hooks (skia_engine_prefs.cpp) =====
  void js_init_probe_a(VXMDone done) override;
  void js_vxm_debug_a(const std::string& text, VXMDone done) override;
  void js_update_preferences_a(VXMDone done) override;
  void js_set_paint_family_a(const std::string& family, VXMDone done) override;
  void js_set_host_name_a(const std::string& hostName, VXMDone done) override;
  void js_set_diagnostics_enabled_a(bool enabled, VXMDone done) override;
  void js_set_pixel_perfect_a(bool on, VXMDone done) override;
  void js_set_compact_mode_a(int64_t mode, VXMDone done) override;
  void js_set_scale_strokes_a(bool on, VXMDone done) override;
  void js_set_transform_pattern_tiles_a(bool on, VXMDone done) override;
  void js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) override;
  void js_set_canvas_size_a(double width, double height, bool fitContent, VXMDone done) override;
  void js_zoom_fit_a(VXMDone done) override;
  void js_set_native_rulers_a(bool shown, VXMDone done) override;
  void js_exec_command_a(const std::string& command, VXMDone done) override;
  void menu_selected_js(const std::string& entry) override;

  // ===== Paint family and drawing defaults (skia_engine_paint_family.cpp) =====
  // "text" for the text tools' raw identifiers, "shape" for any other.
  static std::string paintFamilyForTool(std::string_view tool);
  void setPaintFamily(const std::string& family);
  // In the shape family: whether the text edited on the canvas is area text with a frame.
  bool areaTextFrameOfEditTarget();
  // The current family's default for "fill" or "stroke", into the settings and the model.
  void setCurrentPaint(const std::string& target, const std::string& value, bool refresh);
  void setDefaultStrokeWidth(double width);
  void setDefaultFontFamily(const std::string& family);
  void setDefaultFontSize(double size);
  // Copies every default from the settings into the model (at boot).
  void applyStoredDefaults();
  // Trimmed; "none" in any case gives "none"; "#" put in front when missing; blank gives none.
  static std::optional<std::string> normalizedPaint(const std::optional<std::string>& paint);
  // Six upper-case hex digits of the colour, none when it has no hex form.
  static std::optional<std::string> hexOfColor(const std::optional<VXMColor>& color);

  // ===== Panel undo gesture (skia_engine_panel_gesture.cpp) =====
  // The open panel drag: its attribute and the last change received.
  struct PanelUndoGesture {
    struct Attribute {
      std::string name;
      double value = 0;
    };
    struct Blur {
      double stdDeviation = 0;
    };
    struct Angle {
      int64_t angle = 0;
    };
    using Pending = std::variant<Attribute, Blur, Angle>;

    std::string attr;
    std::optional<Pending> pending;
  };
  std::optional<PanelUndoGesture> panel_undo_gesture;
  // The selection panels' gesture: begin, the changes and the end act on
  // panel_undo_gesture at once; what they apply (an end's pending value, a
  // change without a gesture or with `final` set) runs in a later turn of
  // the main queue, and not at all once the engine is gone.
  void svg_begin_undo(const std::string& attr) override;
  void svg_end_undo() override;
  void svg_change_attribute(const std::string& name, double value, bool final) override;
  void svg_change_angle(int64_t angle) override;
  void svg_change_blur(double stdDeviation) override;

  // ===== The selection panels' other requests (skia_engine_info_panel.cpp) =====
  // Each returns at once. The setters hand their arguments to the panel
  // command named beside them in a later turn of the main queue (nothing once
  // the engine is gone); the picker, the path edits and the round-corners
  // dialog go through the document controller (nothing without one).
  void svg_align_element(const std::string& code) override;                          // alignElement
  void svg_distribute(const std::string& type) override;                             // distribute
  void svg_change_stroke_style(const std::string& dash) override;                    // changeStrokeStyle
  void svg_set_text_anchor(const std::string& anchor) override;                      // setTextAnchor
  void svg_set_stroke_attr(const std::string& attribute, const std::string& value) override;  // setStrokeAttr
  void svg_set_stroke_align(const std::string& mode) override;                       // setStrokeAlign
  void svg_set_marker(const std::string& pos, const std::string& type) override;     // setMarker
  void svg_set_marker_scale(double percent) override;                                // setMarkerScale
  void svg_set_blend_mode(const std::string& mode) override;                         // setBlendMode
  void svg_set_nonscaling_stroke(bool on) override;                                  // setNonScalingStroke
  // The controller's picker titled "Fill Color" or "Stroke Color" under the
  // key "fill" or "stroke"; each committed colour goes to js_set_color_a.
  void svg_open_color_picker(const std::string& initial, SVGPanelEnumColorType side) override;
  void svg_switch_paint() override;                                                  // switchPaint
  void svg_set_paint(const std::string& target, const std::string& colour) override;  // setPaint
  void svg_set_segtype(VXMPPointEnum type) override;
  void svg_set_font_family(const std::string& family) override;                      // setFontFamily
  void svg_set_font_size(int64_t points) override;                                   // setFontSize
  void svg_nudge_font_size(double step) override;  // js_nudge_font_size_a, its answer dropped
  void svg_set_font_bold_italic(bool bold, bool italic) override;                    // setFontBoldItalic
  void svg_node_clone() override;
  void svg_node_delete() override;
  void svg_open_close_path() override;
  void svg_round_selected_corners() override;

 private:
  // Runs work in a later turn of the main queue while the engine is there.
  void panelTask(std::function<void()> work);

 public:

  // ===== Panel commands (skia_engine_panel.cpp) =====
  // The selection panels' setters, also replayed by the end of a panel
  // gesture. Each is one command on the selection; what the model declines
  // goes to the web engine's own panel method (nothing without one).
  virtual void changeAttribute(const std::string& name, double value, bool apply, VXMDone done);
  virtual void changeBlur(double stdDeviation, VXMDone done);
  virtual void changeAngle(int64_t angle, VXMDone done);
  // code: "l", "c", "r", "t", "m" or "b", relative to the selection.
  void alignElement(const std::string& code, VXMDone done);
  // type: "hl", "hc", "hr", "vt", "vm", "vb", "hg" or "vg".
  void distribute(const std::string& type, VXMDone done);
  // Writes "rgb" or "cmyk" into the drawing (no undo step, no sync step).
  void setColorMode(const std::string& mode, VXMDone done);

  // ===== Selection position and size fields (skia_engine_geometry.cpp) =====
  // The reference point of the selection panel as fractions (fx, fy) of the
  // box (0, 0 the top-left corner); the controller installs it. Absent: (0, 0).
  std::function<std::pair<double, double>()> referencePointFractions;
  // Moves or resizes the selection for a typed "x", "y", "width" or "height"
  // so that the visible box (geometry and painted ink) gets the value, the
  // reference point staying in place; one selected area-text frame is moved,
  // or resized through areaTextSetBoxSize. Answers whether the field was dealt
  // with: false without a drawing or selection (the caller may try the web
  // engine); the idle answer (true without a web engine, false with one) when
  // nothing needed or could be changed.
  void applyGeometryField(const std::string& name, double value, VXMCompletion<bool> done);
  // The scale along one axis that gives the visible size `target` to a box
  // whose visible size is `current`, `halo` of it being ink beyond the
  // geometry (both sides together); with strokes scaling the halo grows with
  // the square root of the scale. NaN when either size is not positive.
  static double scaleForVisibleSize(bool strokesScale, double target, double current, double halo);

  // ===== Arrangement and movement (skia_engine_arrange.cpp) =====
  void js_move_up_a(VXMDone done) override;
  void js_move_down_a(VXMDone done) override;
  void js_move_to_front_a(VXMDone done) override;
  void js_move_to_back_a(VXMDone done) override;
  void js_reorder_a(const std::string& direction, int64_t steps, VXMDone done) override;
  void js_reorder_element_a(const std::string& elementId, const std::string& direction, int64_t steps,
                            VXMCompletion<bool> done) override;
  // Records the move as the last transform after it changed the drawing.
  void js_move_selection_a(double dx, double dy, VXMDone done) override;
  void js_has_selected_points_a(VXMCompletion<bool> done) override;
  void js_move_selected_points_a(double dx, double dy, VXMDone done) override;
  void js_transform_each_a(double scaleH, double scaleV, double moveH, double moveV, double angle, bool random,
                           bool copy, VXMCompletion<bool> done) override;

 private:
  // One z-order step of the selection ("up", "down", "top", "bottom"), else the web twin.
  void zOrder(const char* op, const char* twin, VXMDone done);

 public:

  // ===== Object and path commands (skia_engine_paths.cpp) =====
  void js_reset_bounding_box_a(VXMDone done) override;
  void js_can_reset_bounding_box_a(VXMCompletion<bool> done) override;
  void js_expand_selection_a(bool outlineStroke, VXMCompletion<int64_t> done) override;
  void js_path_join_a(VXMDone done) override;
  void js_compound_make_a(VXMDone done) override;
  void js_compound_release_a(VXMDone done) override;
  void js_clip_make_a(VXMDone done) override;
  void js_clip_release_a(VXMDone done) override;
  void js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override;
  void js_pathfinder_a(const std::string& operation, VXMDone done) override;
  void js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) override;
  void js_can_outline_stroke_a(VXMCompletion<bool> done) override;
  void js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) override;
  void js_offset_path_a(double distance, const std::string& join, VXMCompletion<bool> done) override;
  void js_smooth_path_a(VXMCompletion<bool> done) override;
  void js_create_outlines_a(VXMCompletion<int64_t> done) override;
  void js_convert_to_path_a(VXMCompletion<bool> done) override;
  void js_group_a(VXMCompletion<bool> done) override;
  void js_ungroup_a(VXMCompletion<bool> done) override;
  // The controller's "reset_transform" action: answers whether something changed.
  void resetTransform(VXMCompletion<bool> done);

 private:
  // How a path command on the selection ended.
  enum class PathRun { NoDrawing, NothingSelected, NothingDone, Changed };
  // Runs one model command on the selection on the main thread: after a
  // change (a non-empty answer) the after-commit step with the answer, and
  // with `selectResult` the canvas selects it. `then` receives the outcome,
  // the answer and the after-commit step's result.
  void runPathCommand(const std::function<VXMStrings(const VXMStrings& selection)>& command, bool selectResult,
                      std::function<void(PathRun run, const VXMStrings& result, VXMResult<void> sync)> then);
  // A path command without an answer: the web twin when it cannot run or the
  // model did nothing.
  void pathCommandOrTwin(VXMStrings (VXMSkiaModelCommands::*command)(const VXMStrings&), bool selectResult,
                         std::string twin, VXMDone done);
  // A path command answering true after a change, false otherwise (no web twin).
  void flagCommand(VXMStrings (VXMSkiaModelCommands::*command)(const VXMStrings&), bool selectResult,
                   VXMCompletion<bool> done);

 public:

  // ===== Rasterize selection (skia_engine_rasterize.cpp) =====
  // Replaces the selection by one PNG image of it in one "Rasterize" step.
  // The picture is drawn off the main thread when the engine is held by a
  // std::shared_ptr; the replacement happens only when the drawing's undo
  // position and selection are still those of the plan.
  void js_rasterize_selection_a(bool whiteBackground, double ppi, VXMDone done) override;
  // The resolution a rasterize uses: ppi when at least 1 and finite, at most
  // 2400; else 144.
  static double rasterizeResolution(double ppi);
  // The PNG composited over opaque white at its own pixel size; none when it
  // cannot be decoded or encoded.
  static std::optional<std::vector<uint8_t>> pngFlattenedOnWhite(const std::vector<uint8_t>& png);

  // ===== Shapes by kind (skia_engine_shapes.cpp) =====
  // The work of js_create_shape_nid_a, the new nid dropped.
  void js_create_shape_a(const std::string& kind, double x, double y, double width, double height,
                         VXMDone done) override;
  // "roundedrect" (x, y the top-left corner), "polygon" or "star" (x, y the centre).
  void js_create_shape_ex_a(const std::string& kind, const std::map<std::string, double>& params, double x, double y,
                            VXMDone done) override;

  // ===== Last transform (skia_engine_transform_again.cpp) =====
  struct VXMLastTransform {
    std::string kind;  // "move", "duplicate_move", "rotate", "scale", "reflect", "shear", ...
    double sx = 100;
    double sy = 100;
    double angle = 0;
    std::string axis = "vertical";
    double dx = 0;
    double dy = 0;
    int64_t anchor = -1;
    bool copy = false;
    bool hasPivot = false;
    double px = 0;
    double py = 0;
    double pfx = 0.5;
    double pfy = 0.5;
    VXMStrings pivotNids;

    bool operator==(const VXMLastTransform&) const = default;
    // What a move (or a duplicate-move) records.
    static VXMLastTransform move(double dx, double dy, bool duplicate);
  };
  std::optional<VXMLastTransform> last_transform;
  void js_transform_again_a(VXMDone done) override;
  void js_transform_again_copy_a(VXMDone done) override;
  // Replays last_transform on the selection (withCopy: always on copies;
  // without a record, Transform Again with copy duplicates in place).
  void replayLastTransform(bool withCopy, VXMDone done);
  // Moves (or copies) the selection and records the move; answers whether
  // anything moved.
  void moveSelectionRecording(bool copy, const std::string& label, double dx, double dy, VXMCompletion<bool> done);
  // Replays a record about its pivot (the stored one when the selection is
  // the pivot's, else the record's fractions of the selection's page box)
  // and records the replay; answers whether anything changed.
  void replayPivotTransform(const VXMLastTransform& record, bool copy, VXMCompletion<bool> done);
  // The selection's page box {x, y, w, h}; none for no ids or an unreadable answer.
  std::optional<std::array<double, 4>> selectionPageBox(const VXMStrings& nids);
  // "Rotate", "Scale", "Reflect", "Shear" by kind, else "Transform".
  static std::string transformUndoLabel(const std::string& kind);
  // The Move dialog: the duplicate-move, the live move preview and its end.
  void js_duplicate_selection_a(double dx, double dy, VXMDone done) override;
  void js_move_preview_a(double dx, double dy, VXMDone done) override;
  void js_clear_preview_transform_a(VXMDone done) override;

  // ===== Commands on the text being edited (skia_engine_text_target.cpp) =====
  // Each applies one change to the element whose text the canvas is editing
  // (textEditTargetNid), even when it is not selected, and answers true when
  // it did; false without such an element, without a drawing or when the
  // model declines (the caller then acts on the selection). After a change:
  // the after-commit step with that element, then onTransformPreviewRepaint.
  void editTargetFontSize(double size, VXMCompletion<bool> done);
  void editTargetBold(bool bold, VXMCompletion<bool> done);
  void editTargetItalic(bool italic, VXMCompletion<bool> done);
  void editTargetLetterSpacing(double spacing, VXMCompletion<bool> done);
  void editTargetLeading(double leading, VXMCompletion<bool> done);
  void editTargetWordSpacing(double spacing, VXMCompletion<bool> done);
  void editTargetCharOptions(const VXMJSON& options, VXMCompletion<bool> done);
  void editTargetParaOptions(const VXMJSON& options, VXMCompletion<bool> done);
  // value: hex digits without "#", or "none".
  void editTargetColor(const std::string& target, const std::string& value, VXMCompletion<bool> done);
  void editTargetFontFamily(const std::string& family, VXMCompletion<bool> done);
  void editTargetParaAlign(const std::string& code, VXMCompletion<bool> done);
  void editTargetSwatch(const std::string& target, const std::string& swatchId, const std::string& hex,
                        VXMCompletion<bool> done);
  // No settings removes the attribute.
  void editTargetFontVariation(const VXMOptString& settings, VXMCompletion<bool> done);
  // Steps of the canvas text edit's own selection, through the canvas hooks
  // (textEditCharReport, textEditCharStyle); no model command, no sync step.
  // The size stays within 6 to 288 points (steppedFontSize).
  bool editTargetFontSizeStep(double step);
  bool editTargetTrackingStep(double step);

 private:
  // The common road of the commands above.
  void onEditTarget(std::function<bool(VXMSkiaModelCommands& model, const VXMStrings& nids)> command,
                    VXMCompletion<bool> done);

 public:
  // ===== Paint colour commands (skia_engine_colour.cpp) =====
  // A colour goes to the first of: the canvas text edit's character selection
  // (fill only, unless the fill belongs to the frame of the area text being
  // edited), the paint targets of the selection, the element whose text is
  // being edited, the web engine. It also becomes the current family's
  // default paint. While paintPreviewActive, a colour object is only previewed.
  void js_set_color_a(const std::string& target, const std::optional<VXMColor>& color, VXMDone done) override;
  void js_sync_selection_color_a(VXMDone done) override;
  // value: "none" in any letter case, or an optional "#" and 3, 6 or 8 hex digits.
  void setPaint(const std::string& target, const std::string& value, VXMDone done);
  // Swaps fill and stroke of the selection in one step.
  void switchPaint(VXMDone done);

 private:
  // The targets after the live preview, for a colour in its two forms (the
  // model's: hex digits or "none"; the CSS one: "#" and the digits, or
  // "none"); `then` learns whether something took it.
  void applyPaintValue(const std::string& target, const std::string& modelValue, const std::string& css,
                       std::function<void(VXMResult<bool> taken)> then);

 public:
  // ===== Gradient commands and live gradient preview (skia_engine_gradient.cpp) =====
  // The payload (a JSON object) is read leniently: an entry of another type
  // takes its default (target "fill", type "linear", angle 0, no stops,
  // spreadMethod "pad", none of the three radius parameters).
  void js_set_gradient_fill_a(const VXMJSON& payload, VXMDone done) override;
  void js_get_gradient_fill_a(const std::string& target, VXMCompletion<VXMOptJSON> done) override;
  void js_gradient_preview_now(const VXMJSON& payload) override;
  bool js_gradient_preview_end_now(const VXMOptJSON& payload) override;

 private:
  // onPreviewRepaintNow, else onTransformPreviewRepaint.
  void repaintPreview();

 public:
  // ===== Pattern and mesh commands (skia_engine_pattern_mesh.cpp) =====
  void js_set_pattern_fill_a(const VXMJSON& payload, VXMDone done) override;
  // "mesh" after a change; else the web engine's answer, or "".
  void js_apply_mesh_gradient_a(const VXMJSON& payload, VXMCompletion<std::string> done) override;
  void js_get_mesh_gradient_a(const std::string& target, VXMCompletion<VXMOptJSON> done) override;
  void js_set_mesh_corner_color_a(int64_t row, int64_t column, const std::string& color, const std::string& target,
                                  VXMDone done) override;

  // ===== Swatch references, usage and Add Unused Colors (skia_engine_swatches.cpp) =====
  // They never rebuild a lost drawing: without one they answer nothing, 0
  // and an empty map at once. They do not read the selection.
  void js_swatch_delete_refs_a(const std::string& swatchId, VXMDone done) override;
  // The number of swatches made; the sync step only for 1 or more.
  void js_swatch_autocreate_a(VXMCompletion<int64_t> done) override;
  // The library and tombs texts pass through unchanged; without a drawing the
  // getters answer "" and the setters and the colour change do nothing.
  void js_swatch_get_library_a(VXMCompletion<std::string> done) override;
  // Not undoable: no sync step, whatever the model answers.
  void js_swatch_set_library_a(const std::string& library, bool undoable, VXMDone done) override;
  void js_swatch_get_tombs_a(VXMCompletion<std::string> done) override;
  void js_swatch_set_tombs_a(const std::string& tombs, VXMDone done) override;
  // Undoable: the sync step when an element changed; else the model's live
  // preview and onTransformPreviewRepaint.
  void js_swatch_update_a(const std::string& swatchId, const std::string& hex, bool undoable, VXMDone done) override;
  // To the canvas text editor first (fill only, not the frame of area text
  // in the "shape" family), else the paint targets of the selection, else
  // the element whose text is edited; the colour ("#" put in front of hex
  // digits, "none" in any case as "none") becomes the current paint, the
  // panels told when no selection took it. The model gets the colour as given.
  void js_swatch_apply_a(const std::string& target, const std::string& swatchId, const std::string& hex,
                         VXMDone done) override;
  // Swatch id to use count: a count that is no whole number is taken toward
  // zero, one that is no number counts 0.
  void js_swatch_usage_a(VXMCompletion<std::map<std::string, int64_t>> done) override;

  // ===== Stroke and appearance commands (skia_engine_stroke.cpp) =====
  // Each is one command on the selection, its values passed as the panels
  // give them; what the model declines goes to the web twin (none for the
  // stroke alignment).
  void changeStrokeStyle(const std::string& dash, VXMDone done);
  // "knockout" turns the knockout group on for exactly "on", "1" or "true".
  void setStrokeAttr(const std::string& attribute, const std::string& value, VXMDone done);
  // Each element keeps its own marker scale.
  void setMarker(const std::string& pos, const std::string& type, VXMDone done);
  void setMarkerScale(double percent, VXMDone done);
  void setNonScalingStroke(bool on, VXMDone done);
  void setBlendMode(const std::string& mode, VXMDone done);
  void setStrokeAlign(const std::string& mode, VXMDone done);

 private:
  // Road, drawing, selection and one model command on it; after a change the
  // after-commit step with the selection, else `otherwise`.
  void selectionCommand(std::function<bool(const VXMStrings& nids)> command, std::function<void(VXMDone)> otherwise,
                        VXMDone done);

 public:
  // ===== Text attribute commands (skia_engine_text_attrs.cpp) =====
  // Each tries the canvas text edit, the selection, the element whose text is
  // being edited and the web engine, in that order (some skip a target).
  // The family and the size also become the defaults for new text.
  void setFontFamily(const std::string& family, VXMDone done);
  void setFontSize(double size, VXMDone done);
  void setFontBoldItalic(bool bold, bool italic, VXMDone done);
  // "start", "middle" or "end"; anything else is ignored.
  void setTextAnchor(const std::string& anchor, VXMDone done);
  void js_set_text_tracking_a(double tracking, VXMDone done) override;
  void js_set_text_align_a(const std::string& code, VXMDone done) override;
  void js_set_text_leading_a(double leading, VXMDone done) override;
  void js_set_text_word_spacing_a(double spacing, VXMDone done) override;
  // "upper", "lower", "title" or "sentence"; anything else is ignored.
  void js_set_text_case_a(const std::string& mode, VXMDone done) override;

 private:
  struct TextRoute {
    std::function<bool()> canvas;                                  // none: no canvas text edit step
    std::function<bool(const VXMStrings& nids)> selection;         // the model command on the selection
    std::function<void(VXMCompletion<bool>)> editTarget;           // none: no text-edit-target step
    std::optional<std::string> twin;                               // the web engine's call
  };
  void textCommand(TextRoute route, VXMDone done);

 public:
  // ===== Text questions and live text previews (skia_engine_text_preview.cpp) =====
  // The model answers also for an empty selection.
  void js_is_area_text_a(VXMCompletion<bool> done) override;
  // Whether the selection is text: true while text is edited in place, else
  // selectionIsText.
  void js_text_attrs_a(VXMCompletion<bool> done) override;
  // The font menu's hover preview: begin, any number of applies, end. Each
  // is synchronous; without a drawing it reports its dead path once. The
  // canvas text editor previews first (textEditCharPreview); else the model
  // previews "font-family" on textPreviewTargetNids. Ending without a family
  // shows the stored family again; ending with one commits it as one step
  // (setFontFamily) in a later turn of the main queue.
  void js_font_preview_begin_now() override;
  void js_font_preview_apply_now(const std::string& family) override;
  void js_font_preview_end_now(const VXMOptString& family) override;
  // The variable-font axis preview ("font-variation-settings"); ending with
  // settings commits them (applyFontVariationSettings) in a later turn.
  // Nothing without a drawing.
  void js_text_preview_apply_now(const std::string& settings) override;
  void js_text_preview_end_now(const VXMOptString& settings) override;
  // The settings to the canvas text editor ("vf"), else the selection, else
  // the text edited in place; empty settings remove them. Answers whether
  // something took them.
  void applyFontVariationSettings(const std::string& settings, VXMCompletion<bool> done);
  // Whether the model calls the selection text ("isText"); false without a
  // drawing or selection. No rebuild.
  bool selectionIsText();
  // What a preview changes: the selection, else the text edited in place,
  // else nothing (after the log line "no target: ..." under "FONTPREVIEW").
  VXMStrings textPreviewTargetNids();

  // ===== Text attribute report and character and paragraph options (skia_engine_text_report.cpp) =====
  // The report of the character and paragraph palettes: the model's
  // attributes of the selection (else of the text edited in place), overlaid
  // with the canvas editor's character report (the model's own character
  // report when no text is edited in place) and paragraph report, and the
  // editor's sample text. Flags are the numbers 0 and 1. Never rebuilds a
  // lost drawing; the completion runs once, before this returns.
  void textAttributeReport(std::function<void(const VXMJSON& report)> completion);
  // Returns at once; textAttributeReport runs in a later turn of the main
  // queue (an empty object when the engine is gone by then).
  void js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) override;
  // The fill the selection panel shows while text is edited in place: the
  // editor's "fill" when it is a colour ("mixed" for " mixed"), else the
  // model's panel description of the edited element; none without text
  // edited in place or a fill to show.
  struct EditedTextFill {
    std::string fill;
    std::optional<VXMPaintPreview> paint;
    bool operator==(const EditedTextFill&) const = default;
  };
  std::optional<EditedTextFill> editedTextFill();
  // Character options ("family", "baseline", "tracking", "underline",
  // "strike", "super", "sub", "caps" offered to the canvas text editor in that
  // order; the rest, and what it does not take, to the selection, else to the
  // text edited in place). Paragraph options go to the editor as one style
  // when it has any of its keys; taken, nothing reaches the model. Options
  // holding a number that is not finite change nothing.
  void js_text_set_char_a(const VXMJSON& options, VXMDone done) override;
  void js_text_set_para_a(const VXMJSON& options, VXMDone done) override;
  // The offers to the canvas text editor: taken when the edited text already
  // shows the value or the editor applied it; never without text edited in
  // place. Numbers are written as vxm_js_number writes them.
  bool offerBaselineToTextEditor(double value);
  bool offerNumberToTextEditor(const std::string& key, double value);
  bool offerDecorationsToTextEditor(const VXMJSON& options);
  // The editor's paragraph style for the options ("align", "il", "ir",
  // "ifi", "sb", "sa", "hy").
  static StringMap paraStyleForTextEditor(const VXMJSON& options);

 public:
  // ===== Symbols (skia_engine_symbols.cpp) =====
  // The symbols palette's operations. The list and the placement of an
  // instance scan the drawing's text; the others are one model command each.
  // After a change to the set of symbols the store is told to reload.
  std::function<void()> reloadSymbolsStore;
  // Every symbol with an id, in document order: its title (else its id), a
  // preview document (every defs block, the symbol's content without its
  // title, under its viewBox or "0 0 100 100") and its use count. Without a
  // drawing an empty list (no rebuild).
  void js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) override;
  void js_create_symbol_from_selection_a(VXMDone done) override;
  // A use of the symbol, sized by its viewBox (100 x 100 without four
  // finite numbers whose last two are above 0), centred on the page:
  // "Place Symbol". An unknown id changes nothing.
  void js_place_symbol_a(const std::string& symbolId, VXMDone done) override;
  void js_delete_symbol_a(const std::string& symbolId, VXMDone done) override;
  // A library shape is defined once per drawing (librarySymbolId) and placed
  // as an instance of that symbol ever after.
  void js_place_library_symbol_a(const std::string& pathData, const std::string& title, const std::string& libraryId,
                                 double size, VXMDone done) override;
  void js_symbol_duplicate_a(const std::string& symbolId, const std::string& title,
                             VXMCompletion<std::string> done) override;
  void js_symbol_rename_a(const std::string& symbolId, const std::string& title, VXMCompletion<bool> done) override;
  // The number of elements the selected instances became; they are selected.
  void js_break_link_to_symbol_a(VXMCompletion<int64_t> done) override;
  // "vxm_lib_sym_" and the library id, every character (code point) other
  // than an ASCII letter, digit, "_" or "-" replaced by "_"; "glyph" for an
  // empty id.
  static std::string librarySymbolId(std::string_view libraryId);
  // The symbol list of a drawing's text, and of the drawing (from the
  // model's tree: the list its text gives, without writing the text).
  static std::vector<VXMSymbolDef> symbolList(std::string_view svg);
  std::vector<VXMSymbolDef> drawingSymbolList();
  // The markup that places one instance of the symbol (none when the text
  // has no such symbol) on a page of that size.
  static std::optional<std::string> symbolUseSVG(std::string_view svg, const std::string& symbolId, double pageWidth,
                                                 double pageHeight);

 private:
  // The markup placing the first of the symbols (start tag attributes) with
  // that id; the attributes of every symbol start tag of the drawing (from
  // the model's tree, else its text; none without a text).
  static std::optional<std::string> symbolUseFor(const std::vector<std::map<std::string, std::string>>& symbols,
                                                 const std::string& symbolId, double pageWidth, double pageHeight);
  std::optional<std::vector<std::map<std::string, std::string>>> drawingSymbolTags();
  // Runs the sync step "commit", then the symbols store's reload.
  void commitSymbols(bool reload, std::function<void()> then);

 public:
  // ===== Path operations and path effects (skia_engine_path_effects.cpp) =====
  // One model command each on the selection (nothing and the default without
  // a drawing, a selection or an answer). The extended pathfinder, Add Anchor
  // Points and subdividing run the sync step; the four effects also select
  // what they made and answer how many elements that was. An argument that
  // is not finite, or a stamp or style beyond 32 bits, sends nothing.
  void js_pathfinder_ex_a(const std::string& operation, VXMDone done) override;
  void js_roughen_a(double segmentLength, double deviation, uint32_t seed, VXMCompletion<int64_t> done) override;
  void js_trim_path_a(double start, double stop, bool complement, VXMCompletion<int64_t> done) override;
  void js_hatch_fill_a(double angle, double spacing, double lineWidth, VXMCompletion<int64_t> done) override;
  void js_pattern_along_path_a(int64_t stamp, double size, double spacing, double phase, int64_t style,
                               VXMCompletion<int64_t> done) override;
  void js_add_anchor_points_a(VXMDone done) override;
  void js_subdivide_path_a(VXMDone done) override;

 private:
  // A path effect: the count of elements it made, selected.
  void pathEffect(bool argumentsUsable, std::function<VXMStrings(const VXMStrings& selection)> command,
                  VXMCompletion<int64_t> done);
  // A path operation: the sync step after a change, no selecting.
  void pathOperation(std::function<VXMStrings(const VXMStrings& selection)> command, VXMDone done);

 public:
  // ===== Blends, appearance, crop marks, transparency and mesh seed (skia_engine_blends.cpp) =====
  // One model command each; without a drawing, or with an empty selection
  // where the command needs one, the default and no command. Blends and
  // Expand Appearance select what they made; the capability queries read a
  // missing or unreadable entry as false (steps: -1).
  // The steps given when the model made a blend, else 0.
  void js_blend_make_a(int64_t steps, VXMCompletion<int64_t> done) override;
  void js_blend_set_steps_a(int64_t steps, VXMCompletion<int64_t> done) override;
  // The number of elements released or expanded.
  void js_blend_release_a(VXMCompletion<int64_t> done) override;
  void js_blend_caps_a(VXMCompletion<VXMBlendCaps> done) override;
  void js_expand_appearance_a(VXMCompletion<int64_t> done) override;
  void js_can_expand_appearance_a(VXMCompletion<bool> done) override;
  void js_crop_marks_make_a(VXMCompletion<bool> done) override;
  // On the whole drawing (no selection needed); the sync step with the
  // selection the model leaves.
  void js_crop_marks_release_a(VXMCompletion<bool> done) override;
  // Asks the model also with nothing selected.
  void js_crop_marks_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) override;
  void js_flatten_transparency_a(const std::string& background, VXMCompletion<bool> done) override;
  void js_can_flatten_transparency_a(VXMCompletion<bool> done) override;
  // A query: no sync step.
  void js_mesh_seed_fill_a(VXMCompletion<std::string> done) override;

 private:
  // A query of the non-empty selection: `empty` without one.
  template <class T>
  void selectionQuery(VXMCompletion<T> done, T empty, std::function<T(const VXMStrings& selection)> query);

 public:
  // ===== Brushes and hatches (skia_engine_brushes.cpp) =====
  // The brushes and hatch palettes' operations on the selection. A brush or
  // hatch goes to the model as the JSON text of all its fields; one without
  // artwork (empty markup), with a number that is not finite or with text
  // that is not UTF-8 is refused before the drawing is looked at. Apply and
  // update run the sync step; remove and the hatch's apply then select the
  // elements the model answered (onApplySelectionNids). The definitions read
  // from the selection go to the palettes' stores through the ports below and
  // change neither the document nor its history.
  //
  // The brushes store: adds a user brush built from a definition object
  // ("markup", "markups", "defs", "x", "y", "w", "h") and answers whether it
  // did. Unset: nothing is added.
  std::function<bool(const nlohmann::json& definition)> addBrushFromDefinition;
  // The hatch store: adopts a definition object as the palette's current
  // hatch (ignored there without a non-empty "markup").
  std::function<void(const nlohmann::json& definition)> adoptHatchDefinition;
  // The freehand tool's brush; none, or empty artwork, clears it. No step.
  void js_set_active_brush_a(const std::optional<VXMBrushDef>& brush, VXMDone done) override;
  // The selection (after giving unmarked elements node ids when it is empty)
  // described by the model and handed to addBrushFromDefinition.
  void js_define_brush_a(VXMCompletion<bool> done) override;
  void js_apply_brush_to_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) override;
  void js_update_brush_on_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) override;
  void js_remove_brush_from_selection_a(VXMCompletion<bool> done) override;
  void js_define_hatch_a(VXMCompletion<bool> done) override;
  void js_apply_hatch_to_selection_a(const VXMHatchDef& hatch, VXMCompletion<bool> done) override;
  void js_remove_hatch_from_selection_a(VXMCompletion<bool> done) override;
  void js_hatch_def_for_selection_a(VXMCompletion<std::optional<VXMHatchDef>> done) override;

 private:
  // The selection's command answered ids: nothing (false), else the sync
  // step and, when `reselect`, the answered ids selected.
  void assetCommand(std::function<std::optional<VXMStrings>(const VXMStrings& selection)> command, bool reselect,
                    VXMCompletion<bool> done);
  // The model's definition text of the selection as a JSON object, or none.
  std::optional<nlohmann::json> selectionDefinition(bool hatch, bool seedWhenEmpty);

 public:
  // ===== In-place text style commands (skia_engine_text_edited.cpp) =====
  // The canvas's style keys while a text element (nid) is edited in place.
  // Each offers the change to the canvas text editor first (textEditCharStyle,
  // textEditParaStyle); only when it declines does the element change through
  // the model, as one step followed by the sync step and
  // onTransformPreviewRepaint. An empty nid, no drawing, a refusal or a delta
  // that is not finite change nothing.
  // style "bold" or "italic": toggled from the editor's or the model's state.
  void toggleEditedTextStyle(const std::string& nid, const std::string& style, VXMDone done);
  // metric "size" (6 to 288 points), "leading" (kept above 0) or "tracking".
  void nudgeEditedTextMetric(const std::string& nid, const std::string& metric, double delta, VXMDone done);
  void setEditedTextParaAlign(const std::string& nid, const std::string& code, VXMDone done);
  void resetEditedTextTracking(const std::string& nid, VXMDone done);
  // Offers a tracking value to the canvas text editor under "ts": taken when
  // the edited text already has it or the editor applied it; not taken
  // without text being edited or for a value that is not finite.
  bool offerTrackingToTextEditor(double value);
  // One text attribute on the nids with textOnly set, the model's answer:
  // "font-weight" bold or normal, "font-style" italic or normal, and a
  // spacing attribute as the number followed by "px".
  static bool setTargetFontWeight(VXMSkiaModelCommands& model, const VXMStrings& nids, bool bold);
  static bool setTargetFontStyle(VXMSkiaModelCommands& model, const VXMStrings& nids, bool italic);
  static bool setTargetLetterSpacing(VXMSkiaModelCommands& model, const VXMStrings& nids, double spacing);
  static bool setTargetWordSpacing(VXMSkiaModelCommands& model, const VXMStrings& nids, double spacing);
  static bool setTargetSpacing(VXMSkiaModelCommands& model, const VXMStrings& nids, const std::string& attribute,
                               double spacing);

 private:
  // The road of the four commands: nothing for an empty nid or without a
  // drawing; `command` answers whether the model changed the element.
  void editedTextCommand(const std::string& nid, std::function<bool(const VXMStrings& nids)> command, VXMDone done);

 public:
  // ===== Text size and metric nudges (skia_engine_text_nudge.cpp) =====
  // Both answer only `handled`.
  void js_nudge_font_size_a(double delta, VXMCompletion<VXMTextEditResult> done) override;
  void js_nudge_text_metric_a(const std::string& metric, bool absolute, double value,
                              VXMCompletion<VXMTextEditResult> done) override;
  // A font size stepped by delta: a current size of 0 or less counts as 16;
  // rounded to two decimals; a step up stops at 288 and a step down at 6,
  // a size already beyond the bound staying where it is; delta 0 keeps it.
  static double steppedFontSize(double current, double delta);

  // ===== Canvas gestures, edit commands, clipboard, history, page and tool settings =====
  // (skia_engine_frame.cpp, skia_engine_canvas.cpp, skia_engine_clipboard.cpp,
  // skia_engine_history.cpp, skia_engine_page.cpp, skia_engine_tool_settings.cpp,
  // skia_engine_idle.cpp)
  //
  // The document controller calls these from the canvas callbacks, its editor
  // actions and the menus. Each asynchronous member runs the command road with
  // no web fallback: the drawing (rebuilt when lost), the selection read when
  // the member runs, exactly one model command, and the sync step "commit"
  // after a change. No drawing, an empty selection, a refusal or a number that
  // is not finite change nothing, run no sync step and complete with the empty
  // answer.

  // A creation tool's box ("rect", "ellipse", "roundedrect"; any other kind a
  // rect) or line, in the current layer: the new element's nid, "" when refused.
  void js_create_shape_nid_a(const std::string& kind, double x, double y, double width, double height,
                             VXMCompletion<std::string> done) override;
  void js_create_line_nid_a(double x1, double y1, double x2, double y2, VXMCompletion<std::string> done) override;

  // Selection edits. The nudge moves by 10 × (dx, dy) with largeStep; the
  // background pick fills the selection white.
  void nudgeSelected(bool largeStep, double dx, double dy, VXMDone done);
  void deleteSelected(VXMDone done);
  void duplicateSelected(VXMDone done);
  void duplicateSelectedWithOffset(double x, double y, VXMDone done);
  // (switchPaint: with the paint colour commands.)
  void eyedropperApply(const std::string& sourceNid, VXMDone done);
  void eyedropperApplyBackground(VXMDone done);

  // Paint shortcuts on the paint targets of the selection. paintDefault sets
  // the stroke black, then the fill white (two steps); setPaintNone sets the
  // side gpu_active_paint_target named when it was called. Both remember the
  // colours as the current paint for new elements, also with nothing selected
  // (the panels are then told directly).
  void paintDefault(VXMDone done);
  void setPaintNone(VXMDone done);
  // A swatch dropped on an element: its fill takes the swatch (one step,
  // whatever is selected); nothing at all without a node id or a colour.
  void applySwatchToElement(const std::string& nid, const std::string& swatchId, const std::string& colour,
                            VXMDone done);

  // The element pasteboard (the `pasteboard` port; nothing without one). Copy
  // and cut write the selection's SVG under the three types (the plain text
  // from pdfPlainTextForNids when it gives one); paste inserts the
  // pasteboard's SVG text on top of the current layer, centred on the point
  // when one is given, and logs a warning when the text inserts nothing.
  void copySelection(VXMDone done);
  void cutSelection(VXMDone done);
  void pasteSVG(const std::optional<VXMPoint>& centre, VXMDone done);

  // Freehand tools, pen paths and guides, in the current layer. The spray and
  // eraser sizes come from `tool_sizes` after the drawing is there (absent:
  // the toolbox's defaults; negative: 0); the spray's other settings from
  // vxm_spray_parameters. The pencil and the pen wait for the model's path
  // commands: they complete without a change until those exist.
  void pencilStroke(const std::vector<VXMPoint>& points, const std::optional<std::vector<double>>& times, double zoom,
                    VXMDone done);
  void createPathFromPen(const std::string& pathData, bool select, VXMDone done);
  void sprayStroke(const std::vector<VXMPoint>& points, VXMDone done);
  void eraseStroke(const std::vector<VXMPoint>& points, VXMDone done);
  // orientation "v": a vertical guide, anything else horizontal.
  void addGuide(const std::string& orientation, double coord, VXMDone done);
  void moveGuide(const std::string& guideId, double coord, VXMDone done);
  // The spray and eraser sizes (user defaults in the application).
  std::shared_ptr<VXMToolSizeStore> tool_sizes;

  // Undo and redo of the drawing's history: done before they return (no
  // rebuild of a lost drawing); elements that come back get nids, and the sync
  // step ("undo", "redo") follows in a later turn of the main queue.
  void js_menu_undo_now() override;
  void js_menu_redo_now() override;
  // (undo label, redo label); two empty texts without a drawing.
  void js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) override;

  // The page size the drawing's root element states: its width and height
  // when both read as numbers above 0 (an optional "px" ignored), else the
  // third and fourth of a four-number viewBox above 0, else 612 by 792.
  // Synchronous, never rebuilds a lost drawing.
  struct PageSize {
    double width = 612;
    double height = 792;
    bool operator==(const PageSize&) const = default;
  };
  PageSize documentPageSize();
  // The number of a root attribute's value: trimmed of blanks and tabs, every
  // "px" removed, read in full; none otherwise (or when not finite).
  static std::optional<double> pageSizeNumber(std::string_view value);
  // Aligns the selection to the page ("l", "c", "r", "t", "m", "b").
  void js_align_page_a(const std::string& code, VXMDone done) override;

  // Tool settings and eyedropper options.
  void setActivePaintTarget(bool stroke) override;
  // Below 1 removes the size, else stores it; the canvas then hears of the
  // stored size (0 when none) through onBrushWidthChanged.
  void js_set_spray_params_a(int64_t size, VXMDone done) override;
  void js_set_eraser_params_a(int64_t size, VXMDone done) override;
  // The stored size above 0, else none.
  void js_brush_width_a(bool spray, VXMCompletion<std::optional<double>> done) override;
  // Reaches the model also without a drawing.
  void js_set_eyedropper_options_a(bool fill, bool stroke, bool strokeWeight, bool opacity, VXMDone done) override;
  // The Type on a Path options of the selection, and setting them. Wait for
  // the model's text-on-path commands: none and false until those exist.
  void textOnPathOptions(VXMCompletion<VXMOptJSON> done);
  void setTextOnPathOptions(const VXMJSON& options, VXMCompletion<bool> done);

  // The selection's nids (empty texts left out), without a rebuild.
  void js_get_selected_nids_a(VXMCompletion<VXMStrings> done) override;
  // Replays and copies an editor of its own would need: the canvas already
  // edited the model, so each answers its empty value at once, most after one
  // dead-path report per launch.
  void js_import_pdf_a(const VXMBytes& pdf, int64_t page, VXMDone done) override;
  void js_seed_node_ids_a(VXMCompletion<int64_t> done) override;
  void js_get_svg_string_nids_a(VXMCompletion<VXMOptString> done) override;
  void js_apply_native_move_a(const VXMStrings& nids, double dx, double dy, VXMCompletion<bool> done) override;
  void js_apply_native_resize_a(const VXMStrings& nids, double scaleX, double scaleY, double anchorX, double anchorY,
                                VXMCompletion<bool> done) override;
  void js_apply_native_rotate_a(const VXMStrings& nids, double angle, VXMCompletion<bool> done) override;
  void js_apply_native_path_edit_a(const std::string& nid, const std::string& segments, const std::string& pointKind,
                                   int64_t point, double dx, double dy, bool linked, const std::string& label,
                                   VXMCompletion<bool> done) override;
  void js_apply_native_path_op_a(const std::string& nid, const std::string& segments, const std::string& operation,
                                 double a, double b, VXMCompletion<bool> done) override;
  void js_gpu_text_edit_begin_a(const std::string& nid, int64_t caret, VXMCompletion<bool> done) override;
  void js_apply_native_text_edit_a(const std::string& nid, const std::string& text, int64_t caret,
                                   VXMCompletion<bool> done) override;
  void js_gpu_text_edit_end_a(const std::string& nid, VXMCompletion<bool> done) override;
  void js_apply_native_set_attr_a(const VXMStrings& nids, const std::string& name, const std::string& value,
                                  VXMCompletion<bool> done) override;
  void js_select_by_nids_a(const VXMStrings& nids, VXMCompletion<int64_t> done) override;

  // The frame's shared steps.
  // Model JSON text as an interface value: the parsed array or object; none
  // for no text, malformed text or any other top-level value (nothing logged).
  static VXMOptJSON modelJSON(const VXMOptString& text);
  // A synchronous operation's presence test: whether the drawing is there
  // (never rebuilt); without one the label, when given, is reported as a dead
  // path (once per launch).
  bool hasMasterForSyncOperation(std::string_view deadPathLabel = {});
  // After a live preview changed: onPreviewRepaintNow, else
  // onTransformPreviewRepaint, else nothing.
  void repaintPreviewNow();
  // The log line of a paste that inserted nothing: the text's length in
  // characters and its first 80 characters, control characters escaped.
  static std::string pasteInsertedNothingLine(std::string_view text);

 protected:
  // ===== The command road's helpers, shared by every family =====

  VXMSkiaModelCommands& model() { return *model_; }

  // Whether the engine is still there, for callbacks that may outlive it (an
  // engine not held by a std::shared_ptr counts as always there).
  struct Life {
    std::weak_ptr<VXMEditorEngine> weak;
    bool shared = false;
    bool gone() const { return shared && weak.expired(); }
  };
  Life life() { return Life{weak_from_this(), !weak_from_this().expired()}; }

  // Runs body on the main thread with the completion: at once when called
  // there, else posted; when a posted body finds the engine gone, the
  // completion gets `gone` (the operation's empty answer).
  void road(VXMDone done, std::function<void(VXMDone)> body);
  template <class T>
  void road(VXMCompletion<T> done, T gone, std::function<void(VXMCompletion<T>)> body) {
    auto shared = std::make_shared<VXMCompletion<T>>(std::move(done));
    onMainActor([shared, body = std::move(body)]() { body(std::move(*shared)); },
                [shared, gone = std::move(gone)]() { vxm_complete(*shared, gone); });
  }

  // The drawing after the recovery step.
  bool ensureMaster();
  // The model's selection.
  VXMStrings selectionNids();
  // The controller to tell: the web engine's own when it has one, else ours.
  std::shared_ptr<VXMDocManagerProtocol> controller() const;

  // Web fallback: evaluates the call in the web engine, dropping its value,
  // and passes its error on; without a web engine completes at once.
  void webEval(const std::string& script, VXMDone done);
  // The same for a call whose value answers: `convert` reads it; without a
  // web engine the answer is `empty`.
  template <class T>
  void webEvalValue(const std::string& script, VXMCompletion<T> done, T empty,
                    std::function<T(const VXMJSON&)> convert);
  // Hands the operation to the web engine's own answer, else completes with `empty`.
  template <class T>
  void webOwn(VXMCompletion<T> done, T empty, const std::function<void(VXMEditorJS&, VXMCompletion<T>)>& call) {
    if (!webview) return vxm_complete(done, std::move(empty));
    call(*webview, std::move(done));
  }
  void webOwn(VXMDone done, const std::function<void(VXMEditorJS&, VXMDone)>& call);

 private:
  // The drawing-engine refusal of the style operations.
  void refuseStyle(std::string_view message, VXMCompletion<VXMJSON> done);

  std::unique_ptr<VXMSkiaModelCommands> model_;
  VXMSkiaModel* skia_model_ = nullptr;
  // The last known text the model refused (its size and hash), not tried again.
  std::optional<std::pair<size_t, size_t>> refusedRecoveryText_;
};

// The number of characters (code points) of UTF-8 text.
size_t vxm_character_count(std::string_view text);
