// The controller's menu actions by selector name, as menu items and chords
// send them along the responder chain. Actions whose name ends in ":" take
// the sending menu item's represented object (its data()).
#include <QAction>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/controller/doc_manager.h"

namespace {

using Action = void (*)(VXMDocManager& ctl, const QVariant& represented);

// Stringizing the method name gives the key, so key and call can't drift apart:
// VXM_MENU_ACTION(x_group) becomes {"x_group", a lambda calling c.x_group()}. The lambda captures
// nothing, which is what lets it convert to the plain function pointer Action; a capture here
// would not compile. The represented object is dropped.
#define VXM_MENU_ACTION(name) {#name, [](VXMDocManager& c, const QVariant&) { c.name(); }}
// The literal ":" is joined to the stringized name, so x_text_align is keyed as "x_text_align:".
// Lookups match the whole string, so the name without its colon finds nothing.
#define VXM_MENU_ACTION_ARG(name) {#name ":", [](VXMDocManager& c, const QVariant& v) { c.name(v); }}

// Built on the first call and constant afterwards. The transparent comparator std::less<> lets
// callers look up a std::string_view without first building a std::string. If a name were listed
// twice, the map would keep the first entry and silently drop the second. Entries written out by
// hand are those where key and call differ: "x_toggle_pixel_perfect:" carries a colon but ignores
// its argument, and the wireframe and preview names both end in setWireframe, with true and false.
const std::map<std::string, Action, std::less<>>& actions() {
  static const std::map<std::string, Action, std::less<>> table = {
      // Selection-state commands.
      VXM_MENU_ACTION(x_paste_in_front),
      VXM_MENU_ACTION(x_paste_in_back),
      VXM_MENU_ACTION(x_paste_illustrator),
      VXM_MENU_ACTION(x_hide_selection),
      VXM_MENU_ACTION(x_show_all),
      VXM_MENU_ACTION(x_lock_selection),
      VXM_MENU_ACTION(x_unlock_all),
      VXM_MENU_ACTION(x_select_all),
      // Find.
      VXM_MENU_ACTION(x_find_text),
      VXM_MENU_ACTION(x_find_next),
      VXM_MENU_ACTION(x_find_previous),
      VXM_MENU_ACTION(x_find_close),
      // Object commands.
      VXM_MENU_ACTION(x_object_join),
      VXM_MENU_ACTION(x_compound_make),
      VXM_MENU_ACTION(x_compound_release),
      VXM_MENU_ACTION(x_mask_make),
      VXM_MENU_ACTION(x_mask_release),
      VXM_MENU_ACTION(x_group),
      VXM_MENU_ACTION(x_ungroup),
      VXM_MENU_ACTION(x_convert_to_path),
      VXM_MENU_ACTION(x_blend_make),
      VXM_MENU_ACTION(x_blend_release),
      VXM_MENU_ACTION(x_crop_marks_make),
      VXM_MENU_ACTION(x_crop_marks_release),
      VXM_MENU_ACTION(x_object_average),
      VXM_MENU_ACTION(x_blend_options),
      VXM_MENU_ACTION(x_reset_bounding_box),
      VXM_MENU_ACTION(x_expand),
      VXM_MENU_ACTION(x_rasterize),
      VXM_MENU_ACTION(x_flatten_transparency),
      VXM_MENU_ACTION(x_create_gradient_mesh),
      VXM_MENU_ACTION(x_expand_appearance),
      VXM_MENU_ACTION_ARG(x_pathfinder),
      VXM_MENU_ACTION(x_create_outlines),
      VXM_MENU_ACTION(x_transform_again),
      VXM_MENU_ACTION(x_transform_again_copy),
      VXM_MENU_ACTION_ARG(x_pathfinder_ex),
      VXM_MENU_ACTION(x_add_anchor_points),
      VXM_MENU_ACTION(x_subdivide_path),
      VXM_MENU_ACTION(x_round_selected_corners),
      // Type commands.
      VXM_MENU_ACTION_ARG(x_text_align),
      VXM_MENU_ACTION(x_text_tracking),
      VXM_MENU_ACTION(x_text_leading),
      VXM_MENU_ACTION(x_text_word_spacing),
      VXM_MENU_ACTION_ARG(x_change_case),
      VXM_MENU_ACTION(x_area_type_options),
      VXM_MENU_ACTION(x_type_on_path_options),
      VXM_MENU_ACTION(x_text_thread_create),
      VXM_MENU_ACTION(x_text_thread_release),
      VXM_MENU_ACTION(x_text_thread_remove),
      // Path and text commands.
      VXM_MENU_ACTION(x_reorient_path),
      VXM_MENU_ACTION(x_fit_rect_to_text),
      VXM_MENU_ACTION(x_type_fit_headline),
      VXM_MENU_ACTION(x_type_wrap_make),
      VXM_MENU_ACTION(x_type_wrap_release),
      VXM_MENU_ACTION_ARG(x_insert_special_char),
      VXM_MENU_ACTION_ARG(x_set_font_size_menu),
      // View and Window commands.
      VXM_MENU_ACTION(x_view_rulers),
      VXM_MENU_ACTION(x_toggle_show_transparency),
      VXM_MENU_ACTION(x_toggle_show_grid),
      VXM_MENU_ACTION(x_toggle_snap_grid),
      VXM_MENU_ACTION(x_toggle_snap_point),
      VXM_MENU_ACTION(x_toggle_artboard),
      VXM_MENU_ACTION(x_toggle_page_tiling),
      VXM_MENU_ACTION(x_toggle_bounding_box),
      VXM_MENU_ACTION(x_toggle_hide_edges),
      VXM_MENU_ACTION(x_toggle_hide_guides),
      VXM_MENU_ACTION(x_toggle_outline),
      VXM_MENU_ACTION(x_make_guides),
      VXM_MENU_ACTION(x_outline_stroke),
      VXM_MENU_ACTION(x_offset_path),
      VXM_MENU_ACTION(x_smooth_path),
      VXM_MENU_ACTION(x_roughen_path),
      VXM_MENU_ACTION(x_trim_path),
      VXM_MENU_ACTION(x_hatch_fill),
      VXM_MENU_ACTION(x_pattern_along_path),
      VXM_MENU_ACTION(x_move),
      VXM_MENU_ACTION(x_transform_each),
      VXM_MENU_ACTION_ARG(x_transform_dialog),
      VXM_MENU_ACTION(x_rendering_test),
      VXM_MENU_ACTION(x_compare_documents),
      VXM_MENU_ACTION(x_toggle_auto_rendering_test),
      VXM_MENU_ACTION(x_toggle_pdfkit_compare),
      VXM_MENU_ACTION(x_clear_guides),
      {"x_toggle_pixel_perfect:", [](VXMDocManager& c, const QVariant&) { c.x_toggle_pixel_perfect(); }},
      {"x_view_wire_frame", [](VXMDocManager& c, const QVariant&) { c.setWireframe(true); }},
      {"x_view_preview", [](VXMDocManager& c, const QVariant&) { c.setWireframe(false); }},
      VXM_MENU_ACTION(x_zoom_fit),
      VXM_MENU_ACTION(x_zoom_in),
      VXM_MENU_ACTION(x_zoom_out),
      VXM_MENU_ACTION(x_actual_size),
      VXM_MENU_ACTION(x_view_pages_sidebar),
      VXM_MENU_ACTION(x_first_page),
      VXM_MENU_ACTION(x_prev_page),
      VXM_MENU_ACTION(x_next_page),
      VXM_MENU_ACTION(x_last_page),
      // Pages of a PDF document (doc_manager_layout_pages.cpp).
      VXM_MENU_ACTION(x_goto_page),
      VXM_MENU_ACTION(x_fit_spread),
      VXM_MENU_ACTION(x_layout_organize_pages),
      VXM_MENU_ACTION(x_layout_rotate_pages_cw),
      VXM_MENU_ACTION(x_layout_rotate_pages_ccw),
      VXM_MENU_ACTION(x_layout_rotate_pages_180),
      VXM_MENU_ACTION(x_layout_insert_pages_from_file),
      VXM_MENU_ACTION(x_layout_extract_pages),
      VXM_MENU_ACTION(x_layout_delete_pages),
      VXM_MENU_ACTION(x_layout_crop_pages),
      VXM_MENU_ACTION(x_layout_apply_master),
      VXM_MENU_ACTION(x_keyboard_shortcuts),
      // Arrange.
      VXM_MENU_ACTION(x_bring_to_front),
      VXM_MENU_ACTION(x_bring_forward),
      VXM_MENU_ACTION(x_send_backward),
      VXM_MENU_ACTION(x_send_to_back),
      // Placing, tracing, signing.
      VXM_MENU_ACTION(x_place_image),
      VXM_MENU_ACTION(x_trace_image),
      VXM_MENU_ACTION(x_sign_all_spots),
  };
  return table;
}

#undef VXM_MENU_ACTION
#undef VXM_MENU_ACTION_ARG

using Registered = std::map<std::string, std::function<void(VXMDocManager&)>, std::less<>>;

// Commands added at run time, one table for the whole process and so shared by every controller.
// Being a local static, it exists as soon as someone registers, even from another static's
// initializer. No lock guards it, so registering and looking up must not overlap on different
// threads.
Registered& registered_actions() {
  static Registered table;
  return table;
}

}  // namespace

// An empty function is ignored, so passing one does not remove an earlier command. Registering a
// name again replaces its function. A name the built-in table already holds is stored but never
// run by performMenuAction, which asks the built-in table first. The function gets the controller
// as an argument when it runs, because the table belongs to no single document.
void VXMDocManager::registerMenuAction(const std::string& action, std::function<void(VXMDocManager& self)> perform) {
  if (perform) registered_actions()[action] = std::move(perform);
}

// Has to know the same three sources as performMenuAction, or a name would be answered here and
// refused there. The guide lock is named separately because it sits in neither table. The colon
// counts: "x_pathfinder:" is answered, "x_pathfinder" is not.
bool VXMDocManager::answersMenuAction(std::string_view action) {
  return action == "x_toggle_lock_guides:" || actions().count(action) > 0 || registered_actions().count(action) > 0;
}

std::vector<std::string> VXMDocManager::menuActionNames(bool registeredOnly) {
  std::vector<std::string> names;
  if (!registeredOnly) {
    names.push_back("x_toggle_lock_guides:");
    for (const auto& [name, perform] : actions()) names.push_back(name);
  }
  // A registered name that the built-in table also holds is left out, since its function can't be
  // reached by that name and the full list would show it twice.
  for (const auto& [name, perform] : registered_actions())
    if (!actions().count(name)) names.push_back(name);
  // Needed because the list is made of separately ordered runs: the guide lock, then the built-in
  // names, then the registered ones.
  std::sort(names.begin(), names.end());
  return names;
}

// The result tells whether the name was known, not whether the command changed anything: a command
// that finds nothing to do still gives true. The order is guide lock, built-in table, registered
// commands, so a registration can add names but not override existing ones.
bool VXMDocManager::performMenuAction(std::string_view action, QObject* sender) {
  // The guide lock retitles the item that sent it.
  if (action == "x_toggle_lock_guides:") {
    // The cast gives null when there is no sender or it is not a QAction, and the method is then
    // called with null.
    x_toggle_lock_guides(qobject_cast<QAction*>(sender));
    return true;
  }
  auto it = actions().find(action);
  if (it == actions().end()) {
    auto added = registered_actions().find(action);
    if (added == registered_actions().end()) return false;
    // A copy: the command may register or replace actions while it runs.
    std::function<void(VXMDocManager&)> perform = added->second;
    perform(*this);
    return true;
  }
  // Without a menu item as sender, the command receives an invalid QVariant. Commands with an
  // argument must therefore check its type, as x_pathfinder_ex does by returning unless it holds a
  // QString.
  const auto* item = qobject_cast<const QAction*>(sender);
  it->second(*this, item ? item->data() : QVariant());
  return true;
}
