// Menu validation: whether each item of the main menu is enabled for this
// document, with the View items' titles and check marks. Seven validators are
// asked in turn (PDF tools; pages, export and engine features; arrange and
// path objects; view; object; text; selection); the first that claims the
// item decides, and an item none claims is enabled. It runs for every item of
// an opening menu and every tried chord, so it only reads flags and counts
// that other steps keep up to date; the only calls that do work are the PDF
// model's count queries.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

#include "app/controller/doc_manager.h"
#include "app/controller/document_host.h"
#include "app/controller/menu_services.h"
#include "app/controller/palette_manager.h"
#include "app/controller/palette_models.h"
#include "app/pdfui/pdf_find_bar.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/pages_sidebar_state.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/core/pasteboard.h"
#include "engines/core/text_edit_state.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/qt/user_defaults.h"

namespace {

// One validator's answer: enabled, disabled, or not its item.
enum class Answer { enabled, disabled, notMine };
// Both results claim the item and end the search; a validator that wants later ones to be asked
// has to return notMine itself.
Answer answer(bool enabled) { return enabled ? Answer::enabled : Answer::disabled; }

// The engine feature each action needs (the engine's supportsTool ordinals).
const std::map<std::string, int, std::less<>>& featureCodes() {
  // Built on the first call and kept. The transparent comparator lets a string_view be looked up
  // without making a string for each item.
  static const std::map<std::string, int, std::less<>> table = [] {
    std::map<std::string, int, std::less<>> t;
    const std::pair<int, std::vector<const char*>> rows[] = {
        {4, {"x_bring_to_front", "x_bring_forward", "x_send_backward", "x_send_to_back"}},
        {8, {"x_outline_stroke"}},
        {9, {"x_offset_path"}},
        {10, {"x_mask_make", "x_mask_release"}},
        {12, {"x_pathfinder:"}},
        {13, {"x_pathfinder_ex:"}},
        {14, {"x_convert_to_path"}},
        {15, {"x_add_anchor_points", "x_subdivide_path"}},
        {16, {"x_change_case:"}},
        {17, {"x_text_align:", "x_text_tracking", "x_text_leading", "x_text_word_spacing"}},
        {18, {"x_create_outlines"}},
        {19, {"x_area_type_options", "x_type_on_path_options"}},
        {20, {"x_text_thread_create", "x_text_thread_release", "x_text_thread_remove"}},
        {21, {"x_rasterize"}},
        {22, {"x_expand"}},
        {23, {"x_fit_rect_to_text"}},
        {24, {"x_type_fit_headline"}},
        {25, {"x_type_wrap_make", "x_type_wrap_release"}},
        {26, {"x_blend_make", "x_blend_release", "x_blend_options"}},
        {27, {"x_crop_marks_make", "x_crop_marks_release"}},
        {28, {"x_expand_appearance"}},
        {29, {"x_flatten_transparency"}},
        {30, {"x_create_gradient_mesh"}},
        {32, {"x_reset_bounding_box"}},
        {37, {"x_group", "x_ungroup"}},
        {38, {"x_layout_apply_master", "x_layout_margins_columns", "x_goto_page", "x_first_page", "x_prev_page",
              "x_next_page", "x_last_page", "x_fit_spread"}},
        {43, {"x_find_text", "x_find_next", "x_find_previous"}},
    };
    // The rows are turned round, from code to actions into action to code. With emplace, an action
    // listed under two codes would keep the first.
    for (const auto& [code, actions] : rows)
      for (const char* a : actions) t.emplace(a, code);
    return t;
  }();
  return table;
}

// The pathfinder items are sent with their operation as data; they also
// appear without the colon in menus built elsewhere.
std::string_view bare(std::string_view action) {
  // Only these two names are mapped. Any other action has to match with its exact spelling, colon
  // included, or it is claimed by no validator and stays enabled.
  if (action == "x_pathfinder") return "x_pathfinder:";
  if (action == "x_pathfinder_ex") return "x_pathfinder_ex:";
  return action;
}

bool is(std::string_view action, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (action == n) return true;
  return false;
}

// What the validators read, gathered once per item.
struct Context {
  VXMDocManager& c;
  QAction* item;
  // A view into the string held by validateMenuItem, so a Context must not outlive that call.
  std::string_view action;
  // Null when the document has no PDF model. The panel and the canvas below can be null too, so
  // each test checks the pointer before it reads through it.
  VXMPdfControllerCalls* pdf;
  const SVGSelectedPanel* panel;
  VXMSkiaView* canvas;
  platform::UserDefaults& defaults;

  // The document's engine: the PDF engine, else the native one (made on first use).
  std::shared_ptr<VXMEditorEngine> engine() const { return c.activeEngine(); }
  // False without an engine as well. The feature table check in pagesExportFeatures differs there:
  // it lets an item pass when there is no engine to ask.
  bool supports(int code) const {
    std::shared_ptr<VXMEditorEngine> e = engine();
    return e && e->supportsTool(static_cast<vxm_tool>(code));
  }
  // A PDF document's scene selection, else the drawing's panel selection.
  bool hasSelection() const { return pdf ? pdf->sceneSelectionCount() > 0 : panelSelection(); }
  // Looks at the panel alone, even on a PDF; hasSelection above is the one that switches to the
  // PDF model's scene selection.
  bool panelSelection() const { return panel && panel->has_selection; }
  bool tagIs(const char* tag) const { return panel && panel->tagName && *panel->tagName == tag; }
  // The second argument is the answer for a key that was never stored, so a setting that starts
  // switched on has to pass true.
  bool flag(const char* key, bool absent = false) const { return defaults.boolean(key).value_or(absent); }
  bool textEditing() const { return VXMTextEditState::shared().is_text_editing(); }
  // Data of another type, or none, gives nullopt, which equals no string. A comparison such as the
  // one with "divide" is then simply false.
  std::optional<std::string> representedString() const {
    const QVariant v = item->data();
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
  }
  void title(const char* text) const { item->setText(QString::fromUtf8(text)); }
  // The action must be checkable for a mark to show, and it stays so after check(false). Setting
  // the mark emits toggled but not triggered, so a handler connected to triggered does not run
  // during validation.
  void check(bool on) const {
    item->setCheckable(true);
    item->setChecked(on);
  }
};

Answer pdfTools(const Context& x) {
  const std::string_view a = x.action;
  if (is(a, {"x_add_note", "x_show_notes", "x_record_sound", "x_add_stamp_approved", "x_add_stamp_draft",
             "x_add_stamp_confidential", "x_add_stamp_custom", "x_layout_crop_pages",
             "x_layout_insert_pages_from_file"}))
    return answer(x.pdf != nullptr);
  // Asked ahead of the feature table, which knows feature 43 but not the hits: with a supporting
  // engine and an empty hit list the table alone would let both items through.
  if (is(a, {"x_find_next", "x_find_previous"})) return answer(x.supports(43) && !x.c.find_vm().hits.empty());
  // The walk counts its stops only when there is a PDF model, since the left side is tested first.
  if (a == "x_sign_all_spots") return answer(x.pdf && vxm_menu_services::signWalk().stopCount(x.c) > 0);
  if (is(a, {"x_edit_redact_selection", "x_edit_redact_mark_selection"}))
    return answer(x.pdf && x.pdf->hasTextSelection());
  // The current page itself must allow redaction; one redactable page elsewhere in the document
  // does not enable these items.
  if (is(a, {"x_edit_redact_area", "x_edit_redact_mark_area"}))
    return answer(x.pdf && x.pdf->pageCount() >= 1 && x.pdf->canRedactPageIndex(x.c.menuCurrentPage()));
  if (is(a, {"x_edit_redact_apply", "x_edit_redact_unmark_all"}))
    return answer(x.pdf && x.pdf->pageCount() >= 1 && x.pdf->redactionMarkCount() > 0);
  if (is(a, {"x_layout_rotate_pages_cw", "x_layout_rotate_pages_ccw", "x_layout_rotate_pages_180",
             "x_layout_delete_pages"}))
    // The sidebar's selection, else the current page.
    return answer(x.pdf && x.c.menuPageCount() > 0);
  if (is(a, {"x_layout_bates_numbering", "x_layout_header_footer", "x_layout_watermark", "x_layout_recognize_text",
             "x_layout_extract_pages"}))
    return answer(x.pdf && x.pdf->pageCount() > 0);
  if (a == "x_layout_remove_watermarks") return answer(x.pdf && x.pdf->removableWatermarkCount() > 0);
  // File ▸ Place…: a graphic on a PDF page when the engine places graphics;
  // on a drawing, images, SVG and PDF pages as vectors.
  if (a == "x_place") {
    // Any one of three signs makes this a PDF: the host's type, a PDF engine or a PDF model. Such
    // a document needs feature 39 even while its model is absent; a drawing needs just an engine.
    std::shared_ptr<VXMDocumentHost> doc = x.c.xdoc.lock();
    const bool pdfDocument = (doc && doc->is_pdf_document()) || x.c.current_pdf_engine || x.pdf;
    return answer(pdfDocument ? x.supports(39) : x.engine() != nullptr);
  }
  if (a == "x_layout_organize_pages") {
    // The mark is set before the answer is returned, so an item that becomes disabled also loses
    // the mark it had from an earlier opening.
    const bool enabled = x.pdf && x.pdf->pageCount() > 0;
    x.check(enabled && x.c.current_vc && x.c.pageState().organize_grid_world.has_value());
    return answer(enabled);
  }
  return Answer::notMine;
}

Answer pagesExportFeatures(const Context& x) {
  const std::string_view a = x.action;
  // With five pages and index 4, first and previous are on (4 > 0) and next and last are off (4 <
  // 4 fails). A count of zero or less returns before the clamp, whose upper bound would otherwise
  // fall below its lower one.
  if (is(a, {"x_first_page", "x_prev_page", "x_next_page", "x_last_page"})) {
    if (!x.supports(38)) return Answer::disabled;
    const int64_t count = x.c.menuPageCount();
    if (count <= 0) return Answer::enabled;
    const int64_t page = std::clamp<int64_t>(x.c.menuCurrentPage(), 0, count - 1);
    return answer(is(a, {"x_first_page", "x_prev_page"}) ? page > 0 : page < count - 1);
  }
  // A drawing can always export these. A PDF document needs its model, and for TIFF and PNG at
  // least one page as well; PDF export does without the page test.
  if (is(a, {"x_export_pdf", "x_export_tiff", "x_export_png"})) {
    std::shared_ptr<VXMDocumentHost> doc = x.c.xdoc.lock();
    const bool pdfDocument = (doc && doc->is_pdf_document()) || x.c.current_pdf_engine || x.pdf;
    if (!pdfDocument) return Answer::enabled;
    return answer(x.pdf && (a == "x_export_pdf" || x.pdf->pageCount() > 0));
  }
  if (is(a, {"x_export_compressed", "x_export_docx", "x_export_jpeg", "x_sign_document"}))
    return answer(x.pdf && x.pdf->pageCount() > 0);
  const auto code = featureCodes().find(bare(a));
  // The table can only switch an item off. A supported feature falls through, so that later
  // validators still test the selection: x_expand passes here with feature 22 and is then decided
  // in object by the panel's selection.
  if (code != featureCodes().end()) {
    std::shared_ptr<VXMEditorEngine> e = x.engine();
    if (e && !e->supportsTool(static_cast<vxm_tool>(code->second))) return Answer::disabled;
  }
  // While text is edited the item means the text, so an empty text disables it. Otherwise no later
  // validator claims it and it ends as enabled.
  if (a == "x_select_all") {
    if (x.textEditing()) return answer(VXMTextEditState::shared().text_length() > 0);
    return Answer::notMine;
  }
  if (a == "x_toggle_tools_palette") {
    x.check(VXMPaletteManager::shared().isPaletteVisible("Tools"));
    return Answer::enabled;
  }
  if (a == "x_layout_margins_columns") return Answer::disabled;
  return Answer::notMine;
}

Answer arrangeAndPaths(const Context& x) {
  const std::string_view a = x.action;
  // The argument is the direction, true for forward and false for backward. A PDF object that
  // cannot move further one way can therefore still enable the other pair, provided hasSelection
  // is false.
  if (is(a, {"x_bring_to_front", "x_bring_forward"})) return answer(x.hasSelection() || x.c.pdfObjectCanMove(true));
  if (is(a, {"x_send_backward", "x_send_to_back"})) return answer(x.hasSelection() || x.c.pdfObjectCanMove(false));
  if (a == "x_ungroup") return answer(x.c.selectionHasGroupOrLink());
  if (is(a, {"x_group", "x_convert_to_path", "x_add_anchor_points", "x_subdivide_path", "x_roughen_path",
             "x_trim_path", "x_hatch_fill", "x_pattern_along_path"}))
    return answer(x.hasSelection());
  // Each operand must be boolable, and "divide" takes exactly two. Three operands, all boolable,
  // enable the other operations but not divide; three with two boolable disable them all.
  if (is(bare(a), {"x_pathfinder:", "x_pathfinder_ex:"})) {
    const int64_t total = x.c.menuState().caps.pathfinder_operand_total;
    if (x.representedString() == "divide")
      return answer(total == 2 && total == x.c.menuState().caps.pathfinder_operand_boolable);
    return answer(total > 1 && total == x.c.menuState().caps.pathfinder_operand_boolable);
  }
  // Averaging needs two or more selected anchors. Without a canvas, this item and the two below
  // are disabled.
  if (a == "x_object_average") return answer(x.canvas && x.canvas->pathEditSelectedCount() > 1);
  // The target is a segment index, so 0 is a valid one and a negative value means there is none.
  if (a == "x_reorient_path") return answer(x.canvas && x.canvas->pathEditReorientTargetSeg() >= 0);
  if (a == "x_round_selected_corners") return answer(x.canvas && x.canvas->pathEditActive());
  return Answer::notMine;
}

Answer view(const Context& x) {
  const std::string_view a = x.action;
  // For items that tell their state by title alone: any check mark is cleared and the item stays
  // enabled. The first title goes with a true condition.
  auto titled = [&](bool first, const char* whenFirst, const char* otherwise) {
    x.title(first ? whenFirst : otherwise);
    x.check(false);
    return Answer::enabled;
  };
  // The comma runs the void call first and then yields the answer, which keeps each of these items
  // to one return. Wire frame and preview read the same flag with opposite signs, so exactly one
  // is marked.
  if (a == "x_view_wire_frame") return x.check(x.c.canvasState().is_wireframe), Answer::enabled;
  if (a == "x_view_preview") return x.check(!x.c.canvasState().is_wireframe), Answer::enabled;
  if (a == "x_toggle_outline") return x.title(x.c.canvasState().is_wireframe ? "Preview" : "Outline"), Answer::enabled;
  // The stored flag says hidden, so true offers "Show". Flags that say shown, such as
  // vxm_show_grid below, pass their titles the other way round; swapping a pair would make the
  // menu name the state instead of the action.
  if (a == "x_toggle_artboard") return titled(x.flag("vxm_hide_artboard"), "Show Artboard", "Hide Artboard");
  if (a == "x_toggle_page_tiling")
    return titled(x.flag("vxm_hide_page_tiling"), "Show Page Tiling", "Hide Page Tiling");
  if (a == "x_toggle_bounding_box")
    return titled(VXMDocManager::boundingBoxHidden(), "Show Bounding Box", "Hide Bounding Box");
  if (a == "x_toggle_hide_edges") return titled(x.flag("vxm_hide_edges"), "Show Edges", "Hide Edges");
  if (a == "x_toggle_hide_guides") return titled(x.flag("vxm_hide_guides"), "Show Guides", "Hide Guides");
  // The title stays the same in both states here, so the check mark carries the state.
  if (a == "x_toggle_lock_guides:") {
    x.title("Lock Guides");
    x.check(x.flag("vxm_lock_guides"));
    return Answer::enabled;
  }
  // Either sign of a selection is enough, since the panel keeps its multiple-selection count apart
  // from has_selection.
  if (a == "x_make_guides") return answer(x.panel && (x.panel->has_selection || x.panel->multiselected > 0));
  // Guides are a drawing's: a PDF's engine keeps none to clear.
  if (a == "x_clear_guides") return answer(!x.pdf);
  // A drawing has no pages, so no pages sidebar to show.
  if (a == "x_view_pages_sidebar" && !x.pdf) return x.title("Show Pages Sidebar"), x.check(false), Answer::disabled;
  // Reached only with a PDF model, because the line above has already answered for a drawing. The
  // order of the two tests matters.
  if (a == "x_view_pages_sidebar")
    return titled(VXMPagesSidebarState::shared().visible(), "Hide Pages Sidebar", "Show Pages Sidebar");
  if (a == "x_view_rulers") return titled(x.c.prefs().settings().view_rulers, "Hide Rulers", "Show Rulers");
  if (is(a, {"x_toggle_pixel_perfect:", "x_toggle_pdfkit_compare"})) return x.check(false), Answer::disabled;
  if (a == "x_toggle_show_transparency")
    return titled(x.flag("vxm_show_transparency"), "Hide Transparency Grid", "Show Transparency Grid");
  if (a == "x_toggle_show_grid") return titled(x.flag("vxm_show_grid"), "Hide Grid", "Show Grid");
  if (a == "x_toggle_snap_grid") return x.check(x.flag("vxm_snap_grid")), Answer::enabled;
  // Read only after the items above have returned. It decides both rendering-test items, while
  // comparing documents depends on the PDF alone.
  const bool tools = x.c.renderCompareTools();
  if (a == "x_rendering_test") return answer(tools && x.pdf);
  if (a == "x_compare_documents") return answer(x.pdf && x.pdf->pageCount() > 0);
  if (a == "x_toggle_auto_rendering_test") {
    x.check(tools && x.flag("vxm_auto_rendering_test"));
    return answer(tools);
  }
  // Snapping to points counts as on until the user has stored a choice, hence the true for an
  // absent key.
  if (a == "x_toggle_snap_point") return x.check(x.flag("vxm_snap_point", true)), Answer::enabled;
  // The items of this group share one action and differ by their data; the one whose string equals
  // the stored display mode gets the mark. The mark is set even when the engine lacks feature 38
  // and the item is disabled.
  if (a == "x_set_page_display:") {
    x.check(x.representedString() == VXMDocManager::storedPageDisplay(x.defaults));
    return answer(x.supports(38));
  }
  // The cover option applies only to the facing display. In another mode it is disabled but still
  // shows its stored choice.
  if (a == "x_toggle_facing_cover:") {
    x.check(VXMDocManager::storedFacingCoverPage(x.defaults));
    return answer(x.supports(38) && VXMDocManager::storedPageDisplay(x.defaults) == "facing");
  }
  // With nothing stored, the item carrying "typical" is marked. An item without string data gets
  // no mark.
  if (a == "x_set_display_performance:") {
    const std::optional<std::string> want = x.representedString();
    x.check(want && *want == x.defaults.string("VXMDisplayPerformance").value_or("typical"));
    return Answer::enabled;
  }
  return Answer::notMine;
}

// Whether the clipboard holds drawing elements of our own type.
bool clipboardHasElements() {
  // The clipboard may offer no data object at all, and a format that is announced but empty does
  // not count. The type's length is passed along because a string view need not end in a zero
  // byte.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const QString type = QString::fromLatin1(kVXMElementsPasteboardType.data(), int(kVXMElementsPasteboardType.size()));
  return data && data->hasFormat(type) && !data->data(type).isEmpty();
}

Answer object(const Context& x) {
  const std::string_view a = x.action;
  const VXMCommandCaps& caps = x.c.menuState().caps;
  if (is(a, {"x_paste_in_front", "x_paste_in_back"})) return answer(clipboardHasElements());
  // One action serves all the selection kinds, told apart by the item's data. "again" needs a
  // remembered kind as well as its flag; masks, stray and inverse can start from nothing; other
  // kinds, and an item without data, need a selection or a path being edited.
  if (a == "x_select_advanced:") {
    const std::optional<std::string> kind = x.representedString();
    if (kind == "again")
      return answer(x.c.menuState().select_again_available && x.c.menuState().last_select_kind.has_value());
    if (kind == "masks" || kind == "stray" || kind == "inverse") return Answer::enabled;
    return answer(x.c.hasSelectionOrPathEdit());
  }
  if (a == "x_convert_to_vector") return answer(x.tagIs("image"));
  // The engine's features 22, 21 and 9 were checked by the table earlier, so only the selection is
  // left to test.
  if (is(a, {"x_expand", "x_rasterize", "x_offset_path"})) return answer(x.panelSelection());
  if (a == "x_expand_appearance") return answer(caps.expand_appearance_available);
  if (a == "x_flatten_transparency") return answer(caps.flatten_transparency_available);
  if (a == "x_create_gradient_mesh") return answer(!caps.create_gradient_mesh_seed.empty());
  if (a == "x_crop_marks_make") return answer(caps.crop_marks_make_available);
  if (a == "x_crop_marks_release") return answer(caps.crop_marks_release_available);
  if (a == "x_blend_make") return answer(caps.blend_make_available);
  if (a == "x_blend_release") return answer(caps.blend_release_available);
  if (a == "x_blend_options") return Answer::enabled;
  // The flag alone is not enough: the panel must also hold a selection, here and for the outline
  // stroke below.
  if (a == "x_reset_bounding_box") return answer(x.panelSelection() && caps.reset_bounding_box_available);
  if (a == "x_outline_stroke") return answer(x.panelSelection() && caps.outline_stroke_available);
  if (a == "x_mask_make") return answer(caps.clip_make_available);
  if (a == "x_mask_release") return answer(caps.clip_release_available);
  if (a == "x_fit_rect_to_text") return answer(caps.fit_rect_to_text_available);
  if (a == "x_type_fit_headline") return answer(caps.fit_headline_available);
  if (a == "x_type_wrap_make") return answer(caps.text_wrap_make_available);
  if (a == "x_type_wrap_release") return answer(caps.text_wrap_release_available);
  // While anchors are edited, the anchor count replaces the object selection as the test for the
  // two items that follow.
  const bool anchorEditing = x.canvas && x.canvas->pathEditActive();
  // Exactly two anchors can be joined: with three selected the item is off, even if the object
  // itself is selected.
  if (a == "x_object_join") return answer(anchorEditing ? x.canvas->pathEditSelectedCount() == 2 : x.hasSelection());
  // One anchor is enough for smoothing. Outside anchor editing the selected element must be a path
  // under either of its two tag names.
  if (a == "x_smooth_path")
    return answer(anchorEditing ? x.canvas->pathEditSelectedCount() >= 1 : x.tagIs("path") || x.tagIs("edit_path"));
  return Answer::notMine;
}

Answer text(const Context& x) {
  const std::string_view a = x.action;
  const VXMCommandCaps& caps = x.c.menuState().caps;
  if (a == "x_create_outlines") return answer(x.tagIs("text"));
  // Needs a place to insert: a text being edited, or a text that the canvas names as its edit
  // target.
  if (a == "x_insert_special_char:")
    return answer(x.textEditing() || (x.canvas && x.canvas->textEditTargetNid().has_value()));
  if (a == "x_change_case:") return answer(x.textEditing() || x.tagIs("text"));
  if (is(a, {"x_text_align:", "x_text_tracking", "x_text_leading", "x_text_word_spacing"}))
    return answer(x.textEditing() || x.c.textCommandsAvailable());
  // Text being edited comes first. After that a PDF is asked for its text selection and a drawing
  // for text among its selected objects, so a selected PDF object without selected text does not
  // enable the sizes.
  if (a == "x_set_font_size_menu:") {
    if (x.textEditing()) return Answer::enabled;
    return answer(x.pdf ? x.pdf->hasTextSelection() : x.c.selectionHasText());
  }
  // The canvas keeps no area-text snapshot yet, so the selection's flag decides.
  if (a == "x_area_type_options") return answer(caps.area_type_options_available);
  if (a == "x_type_on_path_options") return answer(caps.type_on_path_options_available);
  if (a == "x_text_thread_create") return answer(caps.text_thread_create_available);
  if (a == "x_text_thread_release") return answer(caps.text_thread_release_available);
  if (a == "x_text_thread_remove") return answer(caps.text_thread_remove_available);
  return Answer::notMine;
}

Answer selection(const Context& x) {
  const std::string_view a = x.action;
  // A PDF can hold several things to deselect: scene objects, selected text, a bare caret (index 0
  // or above) or a picked object. Any one of them enables the item; a drawing has only its panel
  // selection.
  if (a == "x_deselect_all") {
    if (x.hasSelection()) return Answer::enabled;
    return answer(x.pdf && (x.pdf->hasTextSelection() || x.pdf->textCaretIndex() >= 0 ||
                            x.c.pdfToolState().pdf_object_pick.has_value()));
  }
  // The PDF test comes on top of the panel's selection, so these two stay off on a PDF even when
  // the panel reports one.
  if (is(a, {"x_hide_selection", "x_lock_selection"})) return answer(!x.pdf && x.panelSelection());
  if (is(a, {"x_unlock_all", "x_show_all"})) return answer(!x.pdf);
  if (is(a, {"x_move", "x_transform_again", "x_transform_again_copy", "x_transform_each", "x_transform_dialog",
             "x_transform_dialog:", "x_compound_make", "x_compound_release"}))
    return answer(x.hasSelection());
  if (a == "x_trace_image") return Answer::enabled;
  return Answer::notMine;
}

}  // namespace

int64_t VXMDocManager::menuPageCount() const { return pdf_model ? pdf_model->pageCount() : pageState().page_count; }

// The index counts from zero. A negative answer from the PDF model means no current page, and the
// page state's index is used instead.
int64_t VXMDocManager::menuCurrentPage() const {
  if (pdf_model) {
    const int64_t page = pdf_model->currentPageIndex();
    if (page >= 0) return page;
  }
  return pageState().current_page_index;
}

// Returns whether the item is enabled; its title and check mark are changed on the way. A null
// item is disabled.
bool VXMDocManager::validateMenuItem(QAction* item) {
  if (!item) return false;
  // The action's object name is the key for each test. The string has to stay alive here because
  // the context only views it.
  const std::string action = item->objectName().toStdString();
  const Context x{*this, item, action, pdf_model.get(), panelState().svg_info_panel_sui_vm.svg_panel().get(),
                  main_skia_view.data(), userDefaults()};
  // The order is part of the result. The feature table in the second validator must run before
  // those that test selections, or an item could be enabled for an engine that cannot do it.
  // Moving an action to another validator can change its answer.
  for (Answer (*validator)(const Context&) : {pdfTools, pagesExportFeatures, arrangeAndPaths, view, object, text,
                                               selection}) {
    const Answer a = validator(x);
    if (a != Answer::notMine) return a == Answer::enabled;
  }
  // An action passed by the feature table and claimed by no validator also ends here: x_find_text
  // depends on its engine feature alone.
  return true;
}
