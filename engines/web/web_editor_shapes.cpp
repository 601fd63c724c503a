// The web editor engine's shape, path, native-mirror and text calls: one page
// call each, texts of ids and edits as Base64 the page decodes.
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "engines/web/editor_calls.h"
#include "engines/web/web_editor_engine.h"
#include "engines/web/web_editor_messages.h"

namespace {

using vxmcalls::base64Text;
using vxmcalls::number;

// A Boolean, or a number other than 0.
bool web_editor_shapes_flag(const VXMJSON& answer) {
  // The boolean test has to come first, because is_number() is false for a JSON boolean and true
  // would otherwise read as false. So true and 1 give true, 0 gives false, and null, a string or
  // an object also gives false.
  if (answer.is_boolean()) return answer.get<bool>();
  return answer.is_number() && answer.get<double>() != 0;
}

// Returns a JavaScript expression rather than a value: callers splice it in as an argument without
// quotes of their own. For the text abc the result is wkutil.b64DecodeUnicode('YWJj'). The Base64
// alphabet has no quote, backslash or line break, so the text cannot close the literal whatever it
// holds.
std::string web_editor_shapes_decoded(const std::string& text) {
  return "wkutil.b64DecodeUnicode('" + base64Text(text) + "')";
}

// Common path of the calls that report a value: evaluates the script, then passes the answer
// through decode. Callers name T explicitly, since it cannot be deduced from a lambda or function
// name given where a std::function is expected.
template <class T>
void web_editor_shapes_call(VXMWebEditorEngine& engine, const std::string& script, VXMCompletion<T> done,
                            std::function<T(const VXMJSON&)> decode) {
  // The closure owns both done and decode, so it needs nothing from the caller's frame when the
  // answer arrives.
  engine.run_editor_jsx(script, [done = std::move(done), decode = std::move(decode)](VXMResult<VXMJSON> r) {
    // An evaluation error goes to done as it is and decode is never called, so decoders only have
    // to deal with real answers.
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done, decode(r.value()));
  });
}

// Counterpart of web_editor_shapes_call for operations without a result: whatever the page returns
// is ignored, and done learns only whether the evaluation failed.
void web_editor_shapes_drop(VXMWebEditorEngine& engine, const std::string& script, VXMDone done) {
  engine.run_editor_jsx(script, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

// An answer that is neither a boolean nor a number completes with false, while an evaluation error
// fails the completion. A caller therefore must not treat false and failure as the same outcome.
void web_editor_shapes_flag_call(VXMWebEditorEngine& engine, const std::string& script, VXMCompletion<bool> done) {
  web_editor_shapes_call<bool>(engine, script, std::move(done), web_editor_shapes_flag);
}

// Narrows decodeText to the one-argument form that web_editor_shapes_call expects of a decoder.
std::string web_editor_shapes_text(const VXMJSON& answer) { return vxmcalls::decodeText(answer, ""); }

// Builds the script (a JSON writer's error fails the call, nothing is
// evaluated) and runs it.
template <class Run>
void web_editor_shapes_built(const std::function<std::string()>& build, const std::function<void(std::exception_ptr)>& fail,
                             Run run) {
  // The script is declared outside the try so that only build is guarded. The callers' run lambdas
  // move done away; if run stood inside the try, an exception from it would lead fail to a
  // completion that has already been moved from.
  std::string script;
  try {
    script = build();
  } catch (...) {
    // Returning here keeps fail and run mutually exclusive, which is what lets both lambdas of a
    // caller refer to the same done.
    return fail(std::current_exception());
  }
  run(script);
}

}  // namespace

// The kind goes through jsQuoted, so a quote or backslash in it stays inside the literal, and the
// four numbers follow in the order x, y, width, height. The page's answer is not passed on;
// js_create_shape_nid_a is the variant that hands it back.
void VXMWebEditorEngine::js_create_shape_a(const std::string& kind, double x, double y, double width, double height,
                                           VXMDone done) {
  web_editor_shapes_drop(*this,
                         "main.js_create_shape(" + jsQuoted(kind) + ", " + number(x) + ", " + number(y) + ", " +
                             number(width) + ", " + number(height) + ")",
                         std::move(done));
}
// Takes the same arguments in the same order as js_create_shape_a, but calls a different page
// function and completes with its answer as text.
void VXMWebEditorEngine::js_create_shape_nid_a(const std::string& kind, double x, double y, double width,
                                               double height, VXMCompletion<std::string> done) {
  web_editor_shapes_call<std::string>(*this,
                                      "main.js_create_shape_nid(" + jsQuoted(kind) + ", " + number(x) + ", " +
                                          number(y) + ", " + number(width) + ", " + number(height) + ")",
                                      std::move(done), web_editor_shapes_text);
}
// Sends two points, x1, y1 and x2, y2, where the shape calls send a position and a size. A caller
// that holds a width and height has to add them to the start point first.
void VXMWebEditorEngine::js_create_line_nid_a(double x1, double y1, double x2, double y2,
                                              VXMCompletion<std::string> done) {
  web_editor_shapes_call<std::string>(*this,
                                      "main.js_create_line_nid(" + number(x1) + ", " + number(y1) + ", " +
                                          number(x2) + ", " + number(y2) + ")",
                                      std::move(done), web_editor_shapes_text);
}
// The operation name is passed on without being checked against a list here, so an unknown name is
// left to the page to handle.
void VXMWebEditorEngine::js_pathfinder_a(const std::string& operation, VXMDone done) {
  web_editor_shapes_drop(*this, "main.js_pathfinder(" + jsQuoted(operation) + ")", std::move(done));
}
void VXMWebEditorEngine::js_can_outline_stroke_a(VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, "main.js_can_outline_stroke()", std::move(done));
}
// The distance goes first and unquoted, the join second as a string literal. The page's answer
// becomes the bool by the rule of web_editor_shapes_flag.
void VXMWebEditorEngine::js_offset_path_a(double distance, const std::string& join, VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, "main.js_offset_path(" + number(distance) + ", " + jsQuoted(join) + ")",
                              std::move(done));
}
void VXMWebEditorEngine::js_smooth_path_a(VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, "main.js_smooth_path()", std::move(done));
}
void VXMWebEditorEngine::js_can_reset_bounding_box_a(VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, "main.js_can_reset_bounding_box()", std::move(done));
}
void VXMWebEditorEngine::js_has_selected_points_a(VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, "main.js_has_selected_points()", std::move(done));
}
// Only the offsets are sent, because the page works on its own point selection;
// js_has_selected_points_a asks the page about that selection.
void VXMWebEditorEngine::js_move_selected_points_a(double dx, double dy, VXMDone done) {
  web_editor_shapes_drop(*this, "main.js_move_selected_points(" + number(dx) + ", " + number(dy) + ")",
                         std::move(done));
}
// Reads an object of id to SVG text. The result is all or nothing: an answer such as {"a":
// "<svg/>", "b": 5} gives an empty map, not a map with only a in it.
void VXMWebEditorEngine::js_mesh_previews_a(VXMCompletion<std::map<std::string, std::string>> done) {
  web_editor_shapes_call<std::map<std::string, std::string>>(
      *this, "main.js_mesh_previews()", std::move(done), [](const VXMJSON& answer) {
        std::map<std::string, std::string> out;
        // The decoded object needs a name of its own: items() only refers to the object it is
        // called on, so iterating over a temporary would leave the loop with a dangling reference.
        const VXMJSON parsed = vxmcalls::decodeObjectText(answer);
        for (const auto& [id, svg] : parsed.items()) {
          // The return type is spelled out because both returns of the lambda must agree on one
          // type.
          if (!svg.is_string()) return std::map<std::string, std::string>();
          out.emplace(id, svg.get<std::string>());
        }
        return out;
      });
}
// The ids travel as one encoded list text, so their number does not change the argument positions:
// the page function gets the list, dx and dy, in that order.
void VXMWebEditorEngine::js_apply_native_move_a(const VXMStrings& nids, double dx, double dy, VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this,
                              "main.js_apply_native_move(" + web_editor_shapes_decoded(vxmcalls::jsonIdList(nids)) +
                                  ", " + number(dx) + ", " + number(dy) + ")",
                              std::move(done));
}
// Same id encoding as js_apply_native_move_a, followed by the angle alone. No centre is sent and
// no unit is converted here, so the angle reaches the page in the caller's unit.
void VXMWebEditorEngine::js_apply_native_rotate_a(const VXMStrings& nids, double angle, VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this,
                              "main.js_apply_native_rotate(" + web_editor_shapes_decoded(vxmcalls::jsonIdList(nids)) +
                                  ", " + number(angle) + ")",
                              std::move(done));
}
// Mixes both text forms: the name is a quoted literal, while the value goes as Base64 and is
// decoded in the page, so it may hold line breaks or any other characters.
void VXMWebEditorEngine::js_apply_native_set_attr_a(const VXMStrings& nids, const std::string& name,
                                                    const std::string& value, VXMCompletion<bool> done) {
  // The attribute name as quoted text: a name the page did not choose cannot
  // end the call early.
  web_editor_shapes_flag_call(*this,
                              "main.js_apply_native_set_attr(" + web_editor_shapes_decoded(vxmcalls::jsonIdList(nids)) +
                                  ", " + jsQuoted(name) + ", " + web_editor_shapes_decoded(value) + ")",
                              std::move(done));
}
// The caret is written by std::to_string as a plain whole number and is not clamped, so a negative
// value or one past the end of the text reaches the page as given.
void VXMWebEditorEngine::js_gpu_text_edit_begin_a(const std::string& nid, int64_t caret, VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(
      *this, "main.js_gpu_text_edit_begin(" + web_editor_shapes_decoded(nid) + ", " + std::to_string(caret) + ")",
      std::move(done));
}
// Carries the nid again, as the begin and end calls do, because nothing on this side remembers
// which text is being edited. Both the nid and the text are encoded, so typed quotes and line
// breaks arrive unchanged; the caret goes last.
void VXMWebEditorEngine::js_apply_native_text_edit_a(const std::string& nid, const std::string& text, int64_t caret,
                                                     VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this,
                              "main.js_apply_native_text_edit(" + web_editor_shapes_decoded(nid) + ", " +
                                  web_editor_shapes_decoded(text) + ", " + std::to_string(caret) + ")",
                              std::move(done));
}
void VXMWebEditorEngine::js_gpu_text_edit_end_a(const std::string& nid, VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, "main.js_gpu_text_edit_end(" + web_editor_shapes_decoded(nid) + ")",
                              std::move(done));
}
// Like the leading and word spacing setters below, sends the bare number without a range check or
// unit conversion, and reports only whether the evaluation worked.
void VXMWebEditorEngine::js_set_text_tracking_a(double tracking, VXMDone done) {
  web_editor_shapes_drop(*this, "main.js_set_text_tracking(" + number(tracking) + ")", std::move(done));
}
void VXMWebEditorEngine::js_set_text_leading_a(double leading, VXMDone done) {
  web_editor_shapes_drop(*this, "main.js_set_text_leading(" + number(leading) + ")", std::move(done));
}
void VXMWebEditorEngine::js_set_text_word_spacing_a(double spacing, VXMDone done) {
  web_editor_shapes_drop(*this, "main.js_set_text_word_spacing(" + number(spacing) + ")", std::move(done));
}
// The mode is a word and not a number, hence the quoting that the neighbouring setters do without.
void VXMWebEditorEngine::js_set_text_case_a(const std::string& mode, VXMDone done) {
  web_editor_shapes_drop(*this, "main.js_set_text_case(" + jsQuoted(mode) + ")", std::move(done));
}
// Both halves of the exchange come from vxmcalls, nudgeFontSize for the script and
// decodeTextEditReply for the reply. js_nudge_text_metric_a reads its answer with the same
// decoder, so a change to the reply format affects both.
void VXMWebEditorEngine::js_nudge_font_size_a(double delta, VXMCompletion<VXMTextEditResult> done) {
  web_editor_shapes_call<VXMTextEditResult>(*this, vxmcalls::nudgeFontSize(delta), std::move(done),
                                            vxmcalls::decodeTextEditReply);
}
// The argument order differs on the two sides: this method takes metric, absolute, value, but the
// page function takes metric, value, absolute. Swapping them in the script would hand the page a
// boolean where it reads the number.
void VXMWebEditorEngine::js_nudge_text_metric_a(const std::string& metric, bool absolute, double value,
                                                VXMCompletion<VXMTextEditResult> done) {
  web_editor_shapes_call<VXMTextEditResult>(
      *this,
      "main.js_nudge_text_metric(" + jsQuoted(metric) + ", " + number(value) + ", " + vxmcalls::boolean(absolute) +
          ")",
      std::move(done), vxmcalls::decodeTextEditReply);
}
void VXMWebEditorEngine::js_is_area_text_a(VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, "main.js_is_area_text()", std::move(done));
}

// ---- paint, gradients, meshes, transform each, path capabilities ----

void VXMWebEditorEngine::js_set_scale_strokes_a(bool on, VXMDone done) {
  web_editor_shapes_drop(*this, vxmcalls::setScaleStrokes(on), std::move(done));
}
void VXMWebEditorEngine::js_set_transform_pattern_tiles_a(bool on, VXMDone done) {
  web_editor_shapes_drop(*this, vxmcalls::setTransformPatternTiles(on), std::move(done));
}
void VXMWebEditorEngine::js_transform_each_a(double scaleH, double scaleV, double moveH, double moveV, double angle,
                                             bool random, bool copy, VXMCompletion<bool> done) {
  // The builder may throw, so it runs under web_editor_shapes_built. Capturing by reference is
  // sound because the helper calls its lambdas before it returns; done is moved only in the last
  // one, once the script exists.
  web_editor_shapes_built(
      [&] { return vxmcalls::transformEach(scaleH, scaleV, moveH, moveV, angle, random, copy); },
      [&](std::exception_ptr e) { vxm_fail(done, e); },
      [&](const std::string& script) { web_editor_shapes_flag_call(*this, script, std::move(done)); });
}
void VXMWebEditorEngine::js_clip_caps_a(VXMCompletion<VXMMakeReleaseCaps> done) {
  web_editor_shapes_call<VXMMakeReleaseCaps>(*this, "main.js_clip_caps()", std::move(done), vxmcalls::decodeClipCaps);
}
// The answer is turned into a typed value by a decoder from vxmcalls, as with the clip and outline
// stroke calls around it, so the page's key names stay out of this class.
void VXMWebEditorEngine::js_pathfinder_operands_a(VXMCompletion<VXMPathfinderOperands> done) {
  web_editor_shapes_call<VXMPathfinderOperands>(*this, "main.js_pathfinder_operands()", std::move(done),
                                                vxmcalls::decodePathfinderOperands);
}
void VXMWebEditorEngine::js_outline_stroke_a(VXMCompletion<VXMOutlineStrokeResult> done) {
  web_editor_shapes_call<VXMOutlineStrokeResult>(*this, "main.js_outline_stroke()", std::move(done),
                                                 vxmcalls::decodeOutlineStroke);
}
// The parameters come second here but last in createShapeEx, after the position. Since building
// may fail on a value that cannot be written as JSON, the script is made first and nothing is
// evaluated on an error.
void VXMWebEditorEngine::js_create_shape_ex_a(const std::string& kind, const std::map<std::string, double>& params,
                                              double x, double y, VXMDone done) {
  web_editor_shapes_built([&] { return vxmcalls::createShapeEx(kind, x, y, params); },
                          [&](std::exception_ptr e) { vxm_fail(done, e); },
                          [&](const std::string& script) { web_editor_shapes_drop(*this, script, std::move(done)); });
}
void VXMWebEditorEngine::js_set_color_a(const std::string& target, const std::optional<VXMColor>& color,
                                        VXMDone done) {
  // The builder has three outcomes, which web_editor_shapes_built cannot express: an exception
  // fails done, an empty optional completes it without a page call, and a script is evaluated.
  std::optional<std::string> script;
  try {
    script = vxmcalls::setColorx(target, color);
  } catch (...) {
    return vxm_fail(done, std::current_exception());
  }
  if (!script) return vxm_complete(done);  // no colour, or none in device RGB: nothing to send
  web_editor_shapes_drop(*this, *script, std::move(done));
}
// The payload is handed to the page function as a whole, without its contents being looked at
// here. If it cannot be serialised, done fails and the page keeps its current fill.
void VXMWebEditorEngine::js_set_gradient_fill_a(const VXMJSON& payload, VXMDone done) {
  web_editor_shapes_built([&] { return vxmcalls::base64JSONCall("js_set_gradient_fill", payload); },
                          [&](std::exception_ptr e) { vxm_fail(done, e); },
                          [&](const std::string& script) { web_editor_shapes_drop(*this, script, std::move(done)); });
}
// Completes with an optional JSON value, so a caller should be ready for a success that carries no
// gradient as well as for a failure. The lambda supplies the key and the flag that
// decodeObjectWith needs besides the answer.
void VXMWebEditorEngine::js_get_gradient_fill_a(const std::string& target, VXMCompletion<VXMOptJSON> done) {
  web_editor_shapes_call<VXMOptJSON>(*this, vxmcalls::getGradientFill(target), std::move(done),
                                     [](const VXMJSON& a) { return vxmcalls::decodeObjectWith(a, "type", true); });
}
void VXMWebEditorEngine::js_set_pattern_fill_a(const VXMJSON& payload, VXMDone done) {
  web_editor_shapes_built([&] { return vxmcalls::base64JSONCall("js_set_pattern_fill", payload); },
                          [&](std::exception_ptr e) { vxm_fail(done, e); },
                          [&](const std::string& script) { web_editor_shapes_drop(*this, script, std::move(done)); });
}
// Same build and failure path as the gradient and pattern fills, but the page's answer matters
// here, so the script runs through the decoding helper and done receives a text.
void VXMWebEditorEngine::js_apply_mesh_gradient_a(const VXMJSON& payload, VXMCompletion<std::string> done) {
  web_editor_shapes_built([&] { return vxmcalls::base64JSONCall("js_apply_mesh_gradient", payload); },
                          [&](std::exception_ptr e) { vxm_fail(done, e); },
                          [&](const std::string& script) {
                            web_editor_shapes_call<std::string>(*this, script, std::move(done), web_editor_shapes_text);
                          });
}
// Differs from js_get_gradient_fill_a in the key it names, rows in place of type, and in the final
// flag. The two decoders are therefore not interchangeable.
void VXMWebEditorEngine::js_get_mesh_gradient_a(const std::string& target, VXMCompletion<VXMOptJSON> done) {
  web_editor_shapes_call<VXMOptJSON>(*this, vxmcalls::getMeshGradient(target), std::move(done),
                                     [](const VXMJSON& a) { return vxmcalls::decodeObjectWith(a, "rows", false); });
}
// Row and column are passed on without a bounds check, since the size of the mesh is not known
// here; js_get_mesh_gradient_a is the call that reads the mesh.
void VXMWebEditorEngine::js_set_mesh_corner_color_a(int64_t row, int64_t column, const std::string& color,
                                                    const std::string& target, VXMDone done) {
  web_editor_shapes_drop(*this, vxmcalls::setMeshCornerColor(row, column, color, target), std::move(done));
}
void VXMWebEditorEngine::js_set_text_align_a(const std::string& code, VXMDone done) {
  web_editor_shapes_drop(*this, vxmcalls::textSetParaAlign(code), std::move(done));
}

// ---- native mirrors and import ----

void VXMWebEditorEngine::js_apply_native_resize_a(const VXMStrings& nids, double scaleX, double scaleY,
                                                  double anchorX, double anchorY, VXMCompletion<bool> done) {
  // The two scale factors come before the anchor point. All four are doubles, so the compiler
  // would not notice a mix-up of the order.
  web_editor_shapes_flag_call(*this, vxmcalls::applyNativeResize(nids, scaleX, scaleY, anchorX, anchorY),
                              std::move(done));
}
// Forwards the edit in the order of its own parameters. The segments text goes along with the nid
// and the point index, so the call does not depend on an earlier one having sent the path.
void VXMWebEditorEngine::js_apply_native_path_edit_a(const std::string& nid, const std::string& segments,
                                                     const std::string& pointKind, int64_t point, double dx,
                                                     double dy, bool linked, const std::string& label,
                                                     VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(
      *this, vxmcalls::applyNativePathEdit(nid, segments, pointKind, point, dx, dy, linked, label), std::move(done));
}
void VXMWebEditorEngine::js_apply_native_path_op_a(const std::string& nid, const std::string& segments,
                                                   const std::string& operation, double a, double b,
                                                   VXMCompletion<bool> done) {
  web_editor_shapes_flag_call(*this, vxmcalls::applyNativePathOp(nid, segments, operation, a, b), std::move(done));
}
// The document's bytes become part of the script text, so the whole script is held in memory and
// grows with the size of the PDF.
void VXMWebEditorEngine::js_import_pdf_a(const VXMBytes& pdf, int64_t page, VXMDone done) {
  web_editor_shapes_drop(*this, vxmcalls::importPdf(pdf, page), std::move(done));
}

// Pushes the host's current preferences to the page. They are read at the time of the call, so a
// later change needs another call.
void VXMWebEditorEngine::js_update_preferences_a(VXMDone done) {
  std::optional<std::string> settings;
  try {
    // The lock holds the host alive while its preferences are read. If the host is already gone,
    // settings stays empty.
    if (auto hostNow = host.lock()) settings = hostNow->preferencesJSON();
  } catch (...) {
    return vxm_fail(done, std::current_exception());
  }
  // Without settings there is nothing to push, and that counts as success: done completes and the
  // page keeps the preferences it has.
  if (!settings) return vxm_complete(done);
  // The argument is the Base64 itself, with no decode call around it as web_editor_shapes_decoded
  // would add, so the page function has to do the decoding.
  web_editor_shapes_drop(*this, "main.js_update_preferencesx('" + base64Text(*settings) + "')", std::move(done));
}
// The image and the options are put into one script, and a failure while building it reaches done
// before the page has been asked to do anything.
void VXMWebEditorEngine::js_trace_image_a(const std::string& image, const VXMTraceOptions& options, VXMDone done) {
  web_editor_shapes_built([&] { return vxmcalls::traceImage(image, options); },
                          [&](std::exception_ptr e) { vxm_fail(done, e); },
                          [&](const std::string& script) { web_editor_shapes_drop(*this, script, std::move(done)); });
}
// The bool has no name because it takes no part in the call: the script is the same for true and
// false. The answer is read as a count.
void VXMWebEditorEngine::js_expand_selection_a(bool, VXMCompletion<int64_t> done) {
  web_editor_shapes_call<int64_t>(*this, "main.js_expand_selection()", std::move(done), vxmcalls::decodeCount);
}
