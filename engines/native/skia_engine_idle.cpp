// The selection's nids, and the operations that only an editor keeping its
// own copy of the drawing needs (replays of the canvas's edits, its nids, a
// PDF page imported into it). The canvas edits the model itself, so these
// answer their empty values at once, without touching the model; the
// controller calls them after every edit of the second canvas window, so each
// reports a dead path only once per launch (the resize, path edit and path
// operation replays not at all).
#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"

void VXMSkiaEngine::js_get_selected_nids_a(VXMCompletion<VXMStrings> done) {
  road<VXMStrings>(std::move(done), VXMStrings(), [this](VXMCompletion<VXMStrings> done) {
    VXMStrings nids = selectionNids();
    std::erase_if(nids, [](const std::string& nid) { return nid.empty(); });
    vxm_complete(done, std::move(nids));
  });
}

void VXMSkiaEngine::js_import_pdf_a(const VXMBytes&, int64_t, VXMDone done) {
  reportDeadPath("skia:js_import_pdf_a(_:page:)");
  answer(std::move(done));
}

void VXMSkiaEngine::js_seed_node_ids_a(VXMCompletion<int64_t> done) {
  reportDeadPath("skia:js_seed_node_ids_a()");
  answer(std::move(done), int64_t(0));
}

void VXMSkiaEngine::js_get_svg_string_nids_a(VXMCompletion<VXMOptString> done) {
  reportDeadPath("skia:js_get_svg_string_nids_a()");
  answer(std::move(done), VXMOptString());
}

void VXMSkiaEngine::js_apply_native_move_a(const VXMStrings&, double, double, VXMCompletion<bool> done) {
  reportDeadPath("skia:js_apply_native_move_a(_:_:_:)");
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_apply_native_resize_a(const VXMStrings&, double, double, double, double,
                                             VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_apply_native_rotate_a(const VXMStrings&, double, VXMCompletion<bool> done) {
  reportDeadPath("skia:js_apply_native_rotate_a(_:_:)");
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_apply_native_path_edit_a(const std::string&, const std::string&, const std::string&, int64_t,
                                                double, double, bool, const std::string&, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_apply_native_path_op_a(const std::string&, const std::string&, const std::string&, double,
                                              double, VXMCompletion<bool> done) {
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_gpu_text_edit_begin_a(const std::string&, int64_t, VXMCompletion<bool> done) {
  reportDeadPath("skia:js_gpu_text_edit_begin_a(_:_:)");
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_apply_native_text_edit_a(const std::string&, const std::string&, int64_t,
                                                VXMCompletion<bool> done) {
  reportDeadPath("skia:js_apply_native_text_edit_a(_:_:_:)");
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_gpu_text_edit_end_a(const std::string&, VXMCompletion<bool> done) {
  reportDeadPath("skia:js_gpu_text_edit_end_a(_:)");
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_apply_native_set_attr_a(const VXMStrings&, const std::string&, const std::string&,
                                               VXMCompletion<bool> done) {
  reportDeadPath("skia:js_apply_native_set_attr_a(_:_:_:)");
  answer(std::move(done), false);
}

void VXMSkiaEngine::js_select_by_nids_a(const VXMStrings&, VXMCompletion<int64_t> done) {
  reportDeadPath("skia:js_select_by_nids_a(_:)");
  answer(std::move(done), int64_t(0));
}
