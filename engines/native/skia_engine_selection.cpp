// Selection, guides, visibility, lock and paste commands: the menu commands
// that act on the whole selection or the whole drawing.
//
//   operation          no drawing        empty selection   model YES          model NO
//   make guides        web's own / 0     0, no model call  finish, the count  the count
//   clear guides       web twin          -                 finish             nothing
//   hide, lock         web twin          web twin          finish with sel    web twin
//   show all, unlock   web twin          -                 finish             nothing
//   paste in           nothing           (not needed)      resync "commit"    nothing
#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"

// The model's count decides the path: 3 is answered only after the edit has finished, while 0 or a
// negative count is returned as it came, with no finishing step, since nothing in the drawing
// changed.
void VXMSkiaEngine::js_make_guides_a(VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this](VXMCompletion<int64_t> done) {
    if (!ensureMaster())
      return webOwn<int64_t>(std::move(done), 0, [](VXMEditorJS& web, VXMCompletion<int64_t> d) {
        web.js_make_guides_a(std::move(d));
      });
    const VXMStrings selection = selectionNids();
    // Ending here keeps the model from being asked with an empty id list; 0 is also the fallback
    // given to road and to the web call.
    if (selection.empty()) return vxm_complete(done, int64_t(0));
    const int64_t count = model().masterMakeGuidesFromSelection(selection);
    if (count < 1) return vxm_complete(done, count);
    // The finishing step gets an empty id list here, unlike hide and lock, which pass the
    // selection. The count is captured by value because it must outlive this body, and a failed
    // finish answers its error in place of the count.
    finishNativeEdit(VXMStrings(), [done = std::move(done), count](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      vxm_complete(done, count);
    });
  });
}

void VXMSkiaEngine::js_clear_guides_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return webEval("main.js_clear_guides()", std::move(done));
    // A false answer means the model changed nothing, so the command completes without a finishing
    // step and without trying the web script, which serves only the case of no drawing.
    if (!model().masterClearGuides()) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_deselect_all_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    // Deselecting makes no model call and needs no drawing: it hands an empty list to the hook.
    // The hook is optional, and the command completes whether or not it is set.
    if (onApplySelectionNids) onApplySelectionNids({});
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_select_all_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    // The call is reported before it is handed on, and the model is not consulted even when a
    // drawing exists. The two paste commands that follow work in the same way.
    reportDeadPath("skia:js_select_all_a()");
    webEval("svgCanvas.selectAllInCurrentLayer()", std::move(done));
  });
}

void VXMSkiaEngine::js_paste_target_a(VXMCompletion<std::string> done) {
  road<std::string>(std::move(done), std::string(), [this](VXMCompletion<std::string> done) {
    reportDeadPath("skia:js_paste_target_a()");
    webOwn<std::string>(std::move(done), std::string(), [](VXMEditorJS& web, VXMCompletion<std::string> d) {
      web.js_paste_target_a(std::move(d));
    });
  });
}

void VXMSkiaEngine::js_paste_smart_a(const std::string& text, const std::string& system_svg,
                                     std::optional<bool> prefer_system, VXMDone done) {
  road(std::move(done), [this, text, system_svg, prefer_system](VXMDone done) {
    reportDeadPath("skia:js_paste_smart_a(_:system_svg:prefer_system:)");
    // This callback borrows the strings captured by the enclosing one, so it has to run before
    // that body returns; a deferred call would need its own copies.
    webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) {
      web.js_paste_smart_a(text, system_svg, prefer_system, std::move(d));
    });
  });
}

void VXMSkiaEngine::js_paste_in_a(const std::string& place, VXMDone done) {
  road(std::move(done), [this, place](VXMDone done) {
    // Both a drawing and a pasteboard are needed. If either is missing, or the pasteboard gives no
    // SVG text, the command completes quietly with no web attempt.
    if (!ensureMaster() || !pasteboard) return vxm_complete(done);
    std::optional<std::string> svg = pasteboardSVGText(*pasteboard);
    if (!svg) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    // The last id of the selection is the anchor: for a, b, c it is c. With nothing selected the
    // paste still goes ahead, without an anchor.
    const VXMOptString anchor = selection.empty() ? VXMOptString() : VXMOptString(selection.back());
    // Any place other than "front" gets the "Paste in Back" label, while the model still receives
    // the place text unchanged.
    const std::string label = place == "front" ? "Paste in Front" : "Paste in Back";
    const VXMStrings pasted = model().masterPasteSVG(*svg, std::nullopt, place, anchor, std::nullopt, label);
    if (pasted.empty()) return vxm_complete(done);
    // The model made the pasted elements the selection: the panels receive them.
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::js_hide_selection_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    // The empty list stands for both no drawing and nothing selected, so the single test below
    // sends either case to the web script. The selection is read only after ensureMaster has
    // succeeded.
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    if (selection.empty() || !model().masterHideSelection(selection))
      return webEval("main.js_hide_selection()", std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::js_show_all_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return webEval("main.js_show_all()", std::move(done));
    if (!model().masterShowAll()) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}

void VXMSkiaEngine::js_lock_selection_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    const VXMStrings selection = ensureMaster() ? selectionNids() : VXMStrings();
    // The order of this test matters: the model is asked only with a non-empty selection, and its
    // refusal leads to the same web script as an empty one.
    if (selection.empty() || !model().masterLockSelection(selection))
      return webEval("main.js_lock_selection()", std::move(done));
    finishNativeEdit(selection, std::move(done));
  });
}

void VXMSkiaEngine::js_unlock_all_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    if (!ensureMaster()) return webEval("main.js_unlock_all()", std::move(done));
    // Unlocking takes no selection, so the finishing step is called without ids; when the model
    // reports no change it is skipped.
    if (!model().masterUnlockAll()) return vxm_complete(done);
    finishNativeEdit(std::move(done));
  });
}
