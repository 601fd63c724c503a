// The document controller's menus and validation: what the selection
// allows (the command capability refresh), the Select Again criterion, the
// Undo and Redo labels and the automatic rendering test's key, as the menu
// validation reads them. Written by the menu commands' files
// (doc_manager_capabilities.cpp, doc_manager_selection_menu.cpp,
// doc_manager_undo_titles.cpp, the object, text and editor commands, and
// app/commands/); every other area only reads it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class DelayedPost;
}

// What the selection allows, refreshed by the command capability refresh.
struct VXMCommandCaps {
  bool outline_stroke_available = false;
  bool reset_bounding_box_available = false;
  int64_t pathfinder_operand_total = 0;
  int64_t pathfinder_operand_boolable = 0;
  bool pathfinder_operand_expanded = false;
  bool clip_make_available = false;
  bool clip_release_available = false;
  bool blend_make_available = false;
  bool blend_release_available = false;
  int64_t blend_selected_steps = -1;
  bool crop_marks_make_available = false;
  bool crop_marks_release_available = false;
  bool expand_appearance_available = false;
  bool flatten_transparency_available = false;
  std::string create_gradient_mesh_seed;
  bool area_type_options_available = false;
  bool type_on_path_options_available = false;
  bool text_thread_create_available = false;
  bool text_thread_release_available = false;
  bool text_thread_remove_available = false;
  bool text_wrap_make_available = false;
  bool text_wrap_release_available = false;
  bool fit_rect_to_text_available = false;
  bool fit_headline_available = false;

  bool operator==(const VXMCommandCaps&) const = default;
};

struct VXMDocMenuState {
  // Fields of the command capability refresh.
  VXMCommandCaps caps;
  // The native engine's selection colour sync of a running capability refresh.
  bool in_capability_colour_sync_ = false;
  // Engine queries the refreshes made (benchmarks and tests read it).
  int64_t capability_engine_queries = 0;
  // The capability refresh's pending selection colour sync (a newer selection replaces it).
  std::shared_ptr<platform::DelayedPost> sync_selection_color_task;
  // The last advanced selection criterion that ran (never "again"), and
  // whether Select Again may run.
  std::optional<std::string> last_select_kind;
  bool select_again_available = false;
  // The document's Undo and Redo labels, and the debounced refresh of them.
  std::string undo_menu_label, redo_menu_label;
  std::shared_ptr<platform::DelayedPost> refresh_undo_titles_task;
  // The key of the last automatic rendering test started.
  std::optional<std::string> auto_render_test_key;
};
