// VXMPdfEngine: the editor engine of an open PDF document. It owns no
// document data: every operation loads the model (held weakly) and turns the
// request into model calls, or answers the operation's neutral value once
// the model is gone. Operations that have no meaning on PDF pages keep the
// shared defaults of VXMEngineDefaults.
//
// The engine also keeps the page the user is on, by position and by the
// page's stable identity, and the key of the last page layout it pushed to
// the document controller, so the pages sidebar is only rebuilt when the
// layout changed. Main thread only (asynchronous operations called elsewhere
// hop to the main queue first).
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/core/doc_manager.h"
#include "engines/core/engine_defaults.h"
#include "engines/core/info_panel_protocol.h"
#include "engines/core/pdf_page_navigation.h"
#include "engines/pdf/pdf_face_book.h"
#include "models/pdf/pdf_engine_calls.h"

class VXMPasteboard;
struct VXMLayoutSnapshot;

// The layout snapshot of a model's rows with that current page and facing
// flag: the value its JSON text decodes to. None when a size or side does
// not read.
std::optional<VXMLayoutSnapshot> vxm_layout_snapshot_of_rows(const VXMPdfLayoutRows& rows, int64_t currentPage,
                                                             bool facingPages);

class VXMPdfEngineCanvas;

class VXMPdfEngine : public VXMEngineDefaults, public VXMPdfPageNavigation, public SVGInfoPanelVMProtocol {
 public:
  // What a layout push was made from.
  struct LayoutKey {
    int64_t contentRevision = 0;
    bool facingPages = false;
    bool coverPage = false;
    int64_t gridColumns = 0;
    bool operator==(const LayoutKey&) const = default;
  };

  // The model, the controller and the error presenter are held weakly.
  static std::shared_ptr<VXMPdfEngine> create(std::weak_ptr<VXMPdfEngineCalls> model,
                                              std::weak_ptr<VXMDocManagerProtocol> controller,
                                              std::weak_ptr<HexErrorProtocol> errors = {});

  std::weak_ptr<VXMPdfEngineCalls> model;
  std::weak_ptr<VXMDocManagerProtocol> gui_delegatex_store;
  std::weak_ptr<HexErrorProtocol> error_delegatex_store;
  // Scrolls the canvas to a page; answers whether it did.
  std::function<bool(int64_t index)> on_goto_page;

  // ---- Tools and properties ----
  // Features asked about by a representative tool: the freehand and spray
  // tools, the rectangle, the text markups, the PDF eraser and the object tool.
  bool supportsTool(vxm_tool tool) const override;
  // The text, zoom, selection and hand tools and every PDF tool.
  bool isToolAvailable(vxm_tool tool) const override;
  // The PDF toolbox in its order (the selection tool is available, not listed).
  std::optional<std::vector<vxm_tool>> paletteTools() const override;
  bool supportsDrawingCommands() const override { return false; }
  bool isPdfDocument() const override { return true; }
  // The model's content revision; 1 once the model is gone.
  int64_t contentRevision() const override;

  // ---- Selection, clipboard and history (pdf_engine_history.cpp) ----
  // Where Copy as Text writes (the system pasteboard, installed by the boot).
  std::shared_ptr<VXMPasteboard> pasteboard;
  // Arrange: the model's reorder in that direction; a NO is a debug line.
  void js_move_up_a(VXMDone done) override;
  void js_move_down_a(VXMDone done) override;
  void js_move_to_front_a(VXMDone done) override;
  void js_move_to_back_a(VXMDone done) override;
  void js_move_selection_a(double dx, double dy, VXMDone done) override;
  void js_duplicate_selection_a(double dx, double dy, VXMDone done) override;
  // The selected text as a plain string; false (pasteboard untouched) when
  // there is none or it is empty. Glyphs without meaning are left out with a
  // warning line.
  void js_copy_selected_text_a(VXMCompletion<bool> done) override;
  // One step of the document's history; the text palettes re-read the
  // attributes in a later turn. Nothing to step is a debug line.
  void js_menu_undo_now() override;
  void js_menu_redo_now() override;
  bool canUndo() const override;
  bool canRedo() const override;
  void js_get_undo_names_a(VXMCompletion<VXMUndoNames> done) override;
  void js_document_inks_a(VXMCompletion<std::string> done) override;
  void js_detected_color_mode_a(VXMCompletion<std::string> done) override;

  // ---- Text targets, faces and attributes (pdf_engine_text.cpp) ----
  // What the character palette would format: nothing, the page's own text
  // (a selection or a caret), the text box typed on the canvas, or a text box
  // selected as an annotation (in that order of precedence, the canvas first).
  enum class PdfTextTarget { none, bakedPage, boxSession, freeTextSelected };
  static const char* text_target_name(PdfTextTarget target);
  using BoxFace = VXMPdfFaceBook::BoxFace;
  // Whether bold and italic can be switched, and why not.
  struct FaceAvailability {
    bool bold = false;
    bool italic = false;
    std::string boldWhy;
    std::string italicWhy;
  };
  // The installed faces the text commands choose from (the process's book
  // unless a test gives another).
  std::shared_ptr<VXMPdfFaceBook> faces = VXMPdfFaceBook::shared();

  PdfTextTarget text_target() const;
  // Style code (bold 1, italic 2) to PostScript name.
  const std::map<int, std::string>& family_faces(const std::string& family) const;
  std::optional<std::string> face_name(const std::string& family, bool bold, bool italic) const;
  std::optional<BoxFace> box_face(const std::string& name) const;
  // The family of the text box typed or selected; empty when none.
  std::string box_font_family() const;
  // The palette's dictionary of a text box set in that family, size and colour.
  VXMJSON text_box_attributes(const std::optional<std::string>& family, std::optional<double> size,
                              const std::optional<std::string>& colour) const;
  // The palette's dictionary of the current target, in a later main-queue turn.
  void js_text_get_attrs_now(std::function<void(const VXMJSON& attributes)> completion) override;
  // "#RRGGBB" of sRGB components (a component below 1 rounds max(c, 0) x 255,
  // others give 255).
  static std::string rgb_hex(double red, double green, double blue);

  // ---- Which character controls act, and why not (pdf_engine_text.cpp) ----
  bool text_attr_available(const std::string& control) const override;
  std::string text_attr_unavailable_reason(const std::string& control) const override;
  // No live font preview, only some text attributes, and a text colour row.
  bool is_bridge_ready() const override { return false; }
  bool text_attrs_all_available() const override { return false; }
  bool text_color_available() const override { return true; }
  FaceAvailability page_face_availability() const;
  FaceAvailability box_face_availability() const;
  static std::string missing_face_message(const std::string& family, bool bold, bool italic);
  static std::string unknown_font_message(const std::string& family);
  static std::string page_text_control_reason(const std::string& control);
  static std::string box_text_control_reason(const std::string& control);

  // ---- Restyles (pdf_engine_restyle.cpp) ----
  // Each takes the road of the target: the canvas's text box draft, the
  // selected text box rewritten by the model, or the page's own text
  // restyled by the model. A refusal is one alert on the canvas; most end by
  // moving text_sel_tick so the palettes read the attributes again.
  void set_text_size(double points);
  void set_font_family(const std::string& family);
  // word: "font" or "style" (the alert's wording).
  void set_page_text_face(const std::string& face, const std::string& word);
  void bold_italic_request(bool bold, bool italic);
  void set_page_bold_italic(bool bold, bool italic);
  void set_box_bold_italic(bool bold, bool italic);
  // The selected text box in a new size, family or fill (each optional).
  bool change_text_box(std::optional<double> size, const std::optional<std::string>& family,
                       const std::optional<std::string>& fill);
  bool apply_paint_request(const std::string& paintJSON);
  bool apply_paint(const std::string& paintJSON);
  // "#RRGGBB" of a DeviceRGB fill request, none otherwise.
  static std::optional<std::string> paint_json_fill_hex(const std::string& paintJSON);
  // Components 0..1 of "#RRGGBB" or "RRGGBB"; none for anything else.
  static std::optional<std::array<double, 3>> hex_to_rgb(const std::optional<std::string>& hex);
  // The palette's family (the other keys are ignored).
  void js_text_set_char_a(const VXMJSON& options, VXMDone done) override;
  void js_set_pdf_text_color_a(const std::string& paint, VXMCompletion<bool> done) override;

  // ---- The selection panels' delegate: only the character palette's family,
  //      size and bold/italic act on a PDF document (each in a later turn) ----
  void svg_set_font_family(const std::string& family) override;
  void svg_set_font_size(int64_t points) override;
  void svg_set_font_bold_italic(bool bold, bool italic) override;
  void svg_begin_undo(const std::string&) override {}
  void svg_end_undo() override {}
  void svg_change_attribute(const std::string&, double, bool) override {}
  void svg_change_angle(int64_t) override {}
  void svg_change_blur(double) override {}
  void svg_align_element(const std::string&) override {}
  void svg_distribute(const std::string&) override {}
  void svg_change_stroke_style(const std::string&) override {}
  void svg_set_text_anchor(const std::string&) override {}
  void svg_set_stroke_attr(const std::string&, const std::string&) override {}
  void svg_set_stroke_align(const std::string&) override {}
  void svg_set_marker(const std::string&, const std::string&) override {}
  void svg_set_marker_scale(double) override {}
  void svg_set_blend_mode(const std::string&) override {}
  void svg_set_nonscaling_stroke(bool) override {}
  void svg_open_color_picker(const std::string&, SVGPanelEnumColorType) override {}
  void svg_switch_paint() override {}
  void svg_set_paint(const std::string&, const std::string&) override {}
  void svg_set_segtype(VXMPPointEnum) override {}
  void svg_nudge_font_size(double) override {}
  void svg_node_clone() override {}
  void svg_node_delete() override {}
  void svg_open_close_path() override {}
  void svg_round_selected_corners() override {}

  // ---- Page layout and page commands ----
  void js_layout_snapshot_a(VXMCompletion<VXMOptString> done) override;
  void js_page_duplicate_a(int64_t index, VXMCompletion<bool> done) override;
  void js_page_move_a(int64_t from, int64_t to, VXMCompletion<bool> done) override;
  void js_pages_move_a(const std::vector<int64_t>& indexes, int64_t gap, VXMCompletion<bool> done) override;
  void js_pages_duplicate_a(const std::vector<int64_t>& indexes, VXMCompletion<bool> done) override;
  void js_goto_page_a(int64_t index, VXMCompletion<bool> done) override;
  // Rendered on the process's one serial thumbnail queue, answered on the
  // main queue in the order asked; the model is kept alive until then.
  void js_page_thumbnail_a(int64_t index, int64_t longSidePx, VXMCompletion<std::optional<VXMBytes>> done) override;
  void js_page_thumbnail_image_a(int64_t index, int64_t longSidePx,
                                 VXMCompletion<std::shared_ptr<const gfx::Image>> done) override;

  // Hands the model's layout to the controller and records its key.
  void push_layout_snapshot();
  // Only when the key changed, or when the controller cannot move its page
  // marker by itself.
  void push_layout_if_changed();
  // Scrolls to the page and makes it current; false outside the document,
  // without a model or scroller, or when the scroll did not happen.
  bool goto_page(int64_t index);
  // A page the canvas already shows becomes current; false when it already is.
  bool note_current_page(int64_t index);
  // Finds the current page again by its identity after pages changed, else
  // keeps its position (clamped) and takes the identity found there; pushes.
  void refresh_after_page_change();

  // VXMPdfPageNavigation.
  int64_t current_page_index() const override { return _currentPageIndex; }
  void goToPage(int64_t index, VXMDone done) override;
  const std::optional<std::string>& current_page_self() const { return _currentPageSelf; }
  const std::optional<LayoutKey>& pushed_layout_key() const { return _pushedLayoutKey; }

 protected:
  VXMPdfEngine() = default;

 private:
  // Runs the page command on the main thread with the model; false without one.
  void pageCommand(VXMCompletion<bool> done, std::function<bool(VXMPdfEngineCalls&)> command);
  std::optional<LayoutKey> layoutKey() const;
  void arrangeSelection(const std::string& direction, VXMDone done);
  void stepHistory(bool undo);
  void setCurrentPage(VXMPdfEngineCalls& m, int64_t index);
  // The document's main canvas through the controller; null when gone.
  VXMPdfEngineCanvas* canvas() const;
  // An alert on the canvas (none without one).
  void alert(const std::string& title, const std::string& message) const;
  static void bump_text_tick();

  int64_t _currentPageIndex = 0;
  std::optional<std::string> _currentPageSelf;
  std::optional<LayoutKey> _pushedLayoutKey;
};
