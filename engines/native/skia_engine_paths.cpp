// Object and path commands: reset bounding box, expand, outlines, convert to
// path, join, compound paths, clipping masks, pathfinder, outline stroke,
// offset, smooth, group and ungroup, the capability queries the menus ask,
// and Reset Transformation. Each is one model command on the selection.
//
//   command                                 cannot run (no drawing, nothing selected)  model did nothing
//   reset bbox, join, compound, clip,       web twin / nothing                         web twin / nothing
//     pathfinder
//   outline stroke                          web twin / (0, 0)                          web twin / (0, 0)
//   offset path, smooth                     web twin / false                           web twin / false
//   expand                                  no drawing: dead path, web twin / 0;       0
//                                           nothing selected: 0
//   outlines, convert, group, ungroup,      0 or false                                 0 or false
//     reset transform
//
// Reset bounding box, group and ungroup make the canvas select their result.
// The queries ask the model even for an empty selection; without a drawing
// they ask the web twin.
#include <cmath>
#include <limits>

#include "engines/core/reporting.h"
#include "engines/native/skia_engine_road.h"

namespace {

// What the web page answered as a JSON object: the object itself or JSON
// text holding one; a null value otherwise.
VXMJSON page_object(const VXMJSON& value) {
  if (value.is_object()) return value;
  if (!value.is_string()) return VXMJSON();
  VXMJSON parsed = VXMJSON::parse(value.get<std::string>(), nullptr, false);
  return parsed.is_object() ? parsed : VXMJSON();
}

// A page's flag: true, or a number other than 0.
bool page_flag(const VXMJSON& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  return false;
}

// A whole number read from a JSON value (a flag reads as 0 or 1, other
// numbers toward zero); 0 for anything else or a number beyond 64 bits.
int64_t json_integer(const VXMJSON& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_unsigned())
    return value.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()) ? int64_t(value.get<uint64_t>())
                                                                                 : 0;
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) return int64_t(d);
  }
  return 0;
}

int64_t key_integer(const VXMJSON& object, const char* key) {
  return object.is_object() && object.contains(key) ? json_integer(object[key]) : 0;
}

VXMPathfinderOperands operands_of(const VXMJSON& object) {
  return {key_integer(object, "total"), key_integer(object, "boolable"), key_integer(object, "expanded") != 0};
}

}  // namespace

void VXMSkiaEngine::runPathCommand(const std::function<VXMStrings(const VXMStrings&)>& command, bool selectResult,
                                   std::function<void(PathRun, const VXMStrings&, VXMResult<void>)> then) {
  if (!ensureMaster()) return then(PathRun::NoDrawing, {}, VXMResult<void>());
  const VXMStrings selection = selectionNids();
  if (selection.empty()) return then(PathRun::NothingSelected, {}, VXMResult<void>());
  const VXMStrings result = command(selection);
  if (result.empty()) return then(PathRun::NothingDone, {}, VXMResult<void>());
  finishNativeEdit(result, [this, life = life(), result, selectResult, then = std::move(then)](VXMResult<void> r) {
    if (r.ok() && selectResult && !life.gone() && onApplySelectionNids) onApplySelectionNids(result);
    then(PathRun::Changed, result, std::move(r));
  });
}

// ---- commands without an answer: the web twin when nothing happened ---------------------------------

void VXMSkiaEngine::pathCommandOrTwin(VXMStrings (VXMSkiaModelCommands::*command)(const VXMStrings&),
                                      bool selectResult, std::string twin, VXMDone done) {
  road(std::move(done), [this, command, selectResult, twin = std::move(twin)](VXMDone done) {
    runPathCommand([this, command](const VXMStrings& sel) { return (model().*command)(sel); }, selectResult,
                   [this, twin, done = std::move(done)](PathRun run, const VXMStrings&, VXMResult<void> sync) {
                     if (run != PathRun::Changed) return webEval(twin, done);
                     if (!sync.ok()) return vxm_fail(done, sync.error());
                     vxm_complete(done);
                   });
  });
}

void VXMSkiaEngine::js_reset_bounding_box_a(VXMDone done) {
  pathCommandOrTwin(&VXMSkiaModelCommands::masterResetBoundingBox, true, "main.js_reset_bounding_box()",
                    std::move(done));
}
void VXMSkiaEngine::js_path_join_a(VXMDone done) {
  pathCommandOrTwin(&VXMSkiaModelCommands::masterJoinPaths, false, "main.js_path_join()", std::move(done));
}
void VXMSkiaEngine::js_compound_make_a(VXMDone done) {
  pathCommandOrTwin(&VXMSkiaModelCommands::masterCompoundMake, false, "main.js_compound_make()", std::move(done));
}
void VXMSkiaEngine::js_compound_release_a(VXMDone done) {
  pathCommandOrTwin(&VXMSkiaModelCommands::masterCompoundRelease, false, "main.js_compound_release()",
                    std::move(done));
}
void VXMSkiaEngine::js_clip_make_a(VXMDone done) {
  pathCommandOrTwin(&VXMSkiaModelCommands::masterClipMake, false, "main.js_clip_make()", std::move(done));
}
void VXMSkiaEngine::js_clip_release_a(VXMDone done) {
  pathCommandOrTwin(&VXMSkiaModelCommands::masterClipRelease, false, "main.js_clip_release()", std::move(done));
}

void VXMSkiaEngine::js_pathfinder_a(const std::string& operation, VXMDone done) {
  road(std::move(done), [this, operation](VXMDone done) {
    runPathCommand([this, &operation](const VXMStrings& sel) { return model().masterPathfinder(sel, operation); },
                   false,
                   [this, operation, done = std::move(done)](PathRun run, const VXMStrings&, VXMResult<void> sync) {
                     if (run != PathRun::Changed) return webEval("main.js_pathfinder(" + jsQuoted(operation) + ")", done);
                     if (!sync.ok()) return vxm_fail(done, sync.error());
                     vxm_complete(done);
                   });
  });
}

// ---- commands with an answer ---------------------------------------------------------------------------------

void VXMSkiaEngine::js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) {
  road<VXMOutlineStrokeResult>(std::move(done), {}, [this](VXMCompletion<VXMOutlineStrokeResult> done) {
    runPathCommand([this](const VXMStrings& sel) { return model().masterOutlineStroke(sel); }, false,
                   [this, done = std::move(done)](PathRun run, const VXMStrings&, VXMResult<void> sync) {
                     if (run == PathRun::Changed) {
                       if (!sync.ok()) return vxm_fail(done, sync.error());
                       // Done whatever the number outlined: callers read 0 as a refusal.
                       return vxm_complete(done, VXMOutlineStrokeResult{1, 0});
                     }
                     webEvalValue<VXMOutlineStrokeResult>(
                         "main.js_outline_stroke()", done, {}, [](const VXMJSON& value) {
                           const VXMJSON o = page_object(value);
                           if (!o.is_object()) return VXMOutlineStrokeResult{};
                           // The page's answer counts only when every value is a whole number.
                           for (const auto& [key, v] : o.items())
                             if (!v.is_number_integer() && !v.is_number_unsigned()) return VXMOutlineStrokeResult{};
                           return VXMOutlineStrokeResult{key_integer(o, "done"), key_integer(o, "skipped")};
                         });
                   });
  });
}

void VXMSkiaEngine::js_offset_path_a(double distance, const std::string& join, VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, distance, join](VXMCompletion<bool> done) {
    runPathCommand(
        [this, distance, &join](const VXMStrings& sel) {
          // A distance that is not finite counts as the model's refusal.
          return std::isfinite(distance) ? model().masterOffsetPath(sel, distance, join) : VXMStrings();
        },
        false,
        [this, distance, join, done = std::move(done)](PathRun run, const VXMStrings&, VXMResult<void> sync) {
          if (run == PathRun::Changed) {
            if (!sync.ok()) return vxm_fail(done, sync.error());
            return vxm_complete(done, true);
          }
          webEvalValue<bool>("main.js_offset_path(" + vxm_js_number(distance) + ", " + jsQuoted(join) + ")", done,
                             false, page_flag);
        });
  });
}

void VXMSkiaEngine::js_smooth_path_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    // The model answers a flag: the sync step gets the selection it was given.
    runPathCommand(
        [this](const VXMStrings& sel) { return model().masterSmoothPaths(sel) ? sel : VXMStrings(); }, false,
        [this, done = std::move(done)](PathRun run, const VXMStrings&, VXMResult<void> sync) {
          if (run == PathRun::Changed) {
            if (!sync.ok()) return vxm_fail(done, sync.error());
            return vxm_complete(done, true);
          }
          webEvalValue<bool>("main.js_smooth_path()", done, false, page_flag);
        });
  });
}

void VXMSkiaEngine::js_expand_selection_a(bool outlineStroke, VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this, outlineStroke](VXMCompletion<int64_t> done) {
    runPathCommand(
        [this, outlineStroke](const VXMStrings& sel) { return model().masterExpandSelection(sel, outlineStroke); },
        false, [this, done = std::move(done)](PathRun run, const VXMStrings& result, VXMResult<void> sync) {
          if (run == PathRun::NoDrawing) {
            reportDeadPath("skia:js_expand_selection_a(outlineStroke:)");
            return webEvalValue<int64_t>("main.js_expand_selection()", done, 0, json_integer);
          }
          if (run != PathRun::Changed) return vxm_complete(done, int64_t(0));
          if (!sync.ok()) return vxm_fail(done, sync.error());
          vxm_complete(done, int64_t(result.size()));
        });
  });
}

void VXMSkiaEngine::js_create_outlines_a(VXMCompletion<int64_t> done) {
  road<int64_t>(std::move(done), 0, [this](VXMCompletion<int64_t> done) {
    runPathCommand([this](const VXMStrings& sel) { return model().masterCreateOutlines(sel); }, false,
                   [done = std::move(done)](PathRun run, const VXMStrings& result, VXMResult<void> sync) {
                     if (run != PathRun::Changed) return vxm_complete(done, int64_t(0));
                     if (!sync.ok()) return vxm_fail(done, sync.error());
                     vxm_complete(done, int64_t(result.size()));
                   });
  });
}

void VXMSkiaEngine::flagCommand(VXMStrings (VXMSkiaModelCommands::*command)(const VXMStrings&), bool selectResult,
                                VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this, command, selectResult](VXMCompletion<bool> done) {
    runPathCommand([this, command](const VXMStrings& sel) { return (model().*command)(sel); }, selectResult,
                   [done = std::move(done)](PathRun run, const VXMStrings&, VXMResult<void> sync) {
                     if (run != PathRun::Changed) return vxm_complete(done, false);
                     if (!sync.ok()) return vxm_fail(done, sync.error());
                     vxm_complete(done, true);
                   });
  });
}

void VXMSkiaEngine::js_convert_to_path_a(VXMCompletion<bool> done) {
  flagCommand(&VXMSkiaModelCommands::masterConvertToPath, false, std::move(done));
}
void VXMSkiaEngine::js_ungroup_a(VXMCompletion<bool> done) {
  flagCommand(&VXMSkiaModelCommands::masterUngroup, true, std::move(done));
}
void VXMSkiaEngine::resetTransform(VXMCompletion<bool> done) {
  flagCommand(&VXMSkiaModelCommands::masterResetTransform, false, std::move(done));
}

void VXMSkiaEngine::js_group_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    // No layer: where the group goes is the model's rule.
    runPathCommand([this](const VXMStrings& sel) { return model().masterGroup(sel, std::nullopt); }, true,
                   [done = std::move(done)](PathRun run, const VXMStrings&, VXMResult<void> sync) {
                     if (run != PathRun::Changed) return vxm_complete(done, false);
                     if (!sync.ok()) return vxm_fail(done, sync.error());
                     vxm_complete(done, true);
                   });
  });
}

// ---- capability queries: the model's verdict, also for an empty selection ----------------------------------

void VXMSkiaEngine::js_can_reset_bounding_box_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    if (!ensureMaster()) return webEvalValue<bool>("main.js_can_reset_bounding_box()", done, false, page_flag);
    vxm_complete(done, model().masterCanResetBoundingBox(selectionNids()));
  });
}

void VXMSkiaEngine::js_can_outline_stroke_a(VXMCompletion<bool> done) {
  road<bool>(std::move(done), false, [this](VXMCompletion<bool> done) {
    if (!ensureMaster()) return webEvalValue<bool>("main.js_can_outline_stroke()", done, false, page_flag);
    vxm_complete(done, model().masterCanOutlineStroke(selectionNids()));
  });
}

void VXMSkiaEngine::js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) {
  road<VXMMakeReleaseCaps>(std::move(done), {}, [this](VXMCompletion<VXMMakeReleaseCaps> done) {
    if (!ensureMaster())
      return webEvalValue<VXMMakeReleaseCaps>("main.js_clip_caps()", done, {}, [](const VXMJSON& value) {
        const VXMJSON o = page_object(value);
        return VXMMakeReleaseCaps{key_integer(o, "make") != 0, key_integer(o, "release") != 0};
      });
    VXMMakeReleaseCaps caps;
    model().masterClipCaps(selectionNids(), &caps.make, &caps.release);
    vxm_complete(done, caps);
  });
}

void VXMSkiaEngine::js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) {
  road<VXMPathfinderOperands>(std::move(done), {}, [this](VXMCompletion<VXMPathfinderOperands> done) {
    if (!ensureMaster())
      return webEvalValue<VXMPathfinderOperands>("main.js_pathfinder_operands()", done, {},
                                                 [](const VXMJSON& value) { return operands_of(page_object(value)); });
    // The model counts its own selection.
    vxm_complete(done, operands_of(model().masterPathfinderOperands()));
  });
}
