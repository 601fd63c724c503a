// Preferences, probes and canvas hooks. Most of these exist for the web
// editor: the drawing engine reports them as dead paths (once per key and
// run) and hands them to an attached web engine.
#include <cmath>

#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"
#include "platform/tolvendi/text.h"

void VXMSkiaEngine::js_init_probe_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    // The key is a fixed text, so repeated probes count as one dead path per run. The web script
    // runs after the report and takes over the completion.
    reportDeadPath("skia:js_init_probe_a()");
    webEval("main.js_init_probe()", std::move(done));
  });
}

void VXMSkiaEngine::js_vxm_debug_a(const std::string& text, VXMDone done) {
  // The text is captured by value because the parameter is only a reference to the caller's
  // string. The inner lambda borrows that copy by reference, so it must run before this step
  // returns.
  road(std::move(done), [this, text](VXMDone done) {
    reportDeadPath("skia:js_vxm_debug_a(_:)");
    webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) { web.js_vxm_debug_a(text, std::move(d)); });
  });
}

void VXMSkiaEngine::js_update_preferences_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    reportDeadPath("skia:js_update_preferences_a()");
    // Without a web view or a settings port there is nothing to push, and the call still completes
    // as a success. The dead path has been reported by then.
    if (!webview || !settings_port) return vxm_complete(done);
    std::string encoded;
    try {
      encoded = settings_port->encodedSettings();
    } catch (...) {
      // A throw while encoding becomes a failed completion, so it doesn't escape the step and
      // leave the caller without an answer.
      return vxm_fail(done, std::current_exception());
    }
    // Base64 text contains no quote or backslash, so it fits between single quotes without
    // escaping.
    webEval("main.js_update_preferencesx('" + tolvendi::to_base64(encoded) + "')", std::move(done));
  });
}

void VXMSkiaEngine::js_set_paint_family_a(const std::string& family, VXMDone done) {
  road(std::move(done), [this, family](VXMDone done) {
    // Handled natively: no dead path is reported and no web view is needed.
    setPaintFamily(family);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_set_host_name_a(const std::string& hostName, VXMDone done) {
  road(std::move(done), [this, hostName](VXMDone done) {
    reportDeadPath("skia:js_set_host_name_a(_:)");
    webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) { web.js_set_host_name_a(hostName, std::move(d)); });
  });
}

void VXMSkiaEngine::js_set_diagnostics_enabled_a(bool enabled, VXMDone done) {
  road(std::move(done), [this, enabled](VXMDone done) {
    reportDeadPath("skia:js_set_diagnostics_enabled_a(_:)");
    webOwn(std::move(done),
           [&](VXMEditorJS& web, VXMDone d) { web.js_set_diagnostics_enabled_a(enabled, std::move(d)); });
  });
}

// The flag is unnamed because it is not used; the call is only answered.
void VXMSkiaEngine::js_set_pixel_perfect_a(bool, VXMDone done) { answer(std::move(done)); }

void VXMSkiaEngine::js_set_compact_mode_a(int64_t mode, VXMDone done) {
  road(std::move(done), [this, mode](VXMDone done) {
    reportDeadPath("skia:js_set_compact_mode_a(_:)");
    webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) { web.js_set_compact_mode_a(mode, std::move(d)); });
  });
}

void VXMSkiaEngine::js_set_scale_strokes_a(bool on, VXMDone done) {
  road(std::move(done), [this, on](VXMDone done) {
    // Only the model's setting changes: no drawing is required first, and no resync follows.
    model().masterSetScaleStrokes(on);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_set_transform_pattern_tiles_a(bool on, VXMDone done) {
  road(std::move(done), [this, on](VXMDone done) {
    model().masterSetTransformPatternTiles(on);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_set_cursor_uris_a(const std::map<std::string, std::string>& uris, VXMDone done) {
  road(std::move(done), [this, uris](VXMDone done) {
    reportDeadPath("skia:js_set_cursor_uris_a(_:)");
    webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) { web.js_set_cursor_uris_a(uris, std::move(d)); });
  });
}

void VXMSkiaEngine::js_set_canvas_size_a(double width, double height, bool, VXMDone done) {
  road(std::move(done), [this, width, height](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    // A size that is not finite never reaches the drawing nor the status bar.
    if (!std::isfinite(width) || !std::isfinite(height)) return vxm_complete(done);
    // The result is kept rather than returned on at once, because the controller gets the size
    // even when the model reports no change. Setting 800 by 600 twice can thus call setCanvasSize
    // twice but resync once.
    const bool changed = model().masterSetResolution(width, height);
    if (std::shared_ptr<VXMDocManagerProtocol> c = controller()) c->setCanvasSize(width, height);
    if (!changed) return vxm_complete(done);
    // The completion moves into the resync, so this path doesn't complete it here as the early
    // exits do.
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::js_zoom_fit_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    reportDeadPath("skia:js_zoom_fit_a()");
    webEval("main.js_zoom_fit()", std::move(done));
  });
}

void VXMSkiaEngine::js_set_native_rulers_a(bool shown, VXMDone done) {
  road(std::move(done), [this, shown](VXMDone done) {
    // The hook is optional; without it the request still completes as a success.
    if (onSetNativeRulers) onSetNativeRulers(shown);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_exec_command_a(const std::string& command, VXMDone done) {
  road(std::move(done), [this, command](VXMDone done) {
    // The key leaves out the command, so different commands share one report per run.
    reportDeadPath("skia:js_exec_command_a(_:)");
    webOwn(std::move(done), [&](VXMEditorJS& web, VXMDone d) { web.js_exec_command_a(command, std::move(d)); });
  });
}

void VXMSkiaEngine::menu_selected_js(const std::string& entry) {
  reportDeadPath("skia:menu_selected_js(_:)");
  // There is no completion here, so without a web view the entry is dropped after the report.
  if (webview) webview->menu_selected_js(entry);
}
