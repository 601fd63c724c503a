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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/core/doc_manager.h"
#include "engines/core/engine_defaults.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_engine_calls.h"

class VXMPasteboard;

class VXMPdfEngine : public VXMEngineDefaults, public VXMPdfPageNavigation {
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

  int64_t _currentPageIndex = 0;
  std::optional<std::string> _currentPageSelf;
  std::optional<LayoutKey> _pushedLayoutKey;
};
