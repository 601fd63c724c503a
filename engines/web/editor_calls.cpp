// The editor page's call texts and answer decoders (editor_calls.h).
#include "engines/web/editor_calls.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "scene/paint/color_values.h"

#include "engines/core/web_engine.h"
#include "platform/core/whole_number.h"
#include "platform/tolvendi/text.h"

namespace vxmcalls {

namespace {
// Writes the script texts that drive the editor page and turns the page's answers back into C++
// values; nothing here runs a script. Arguments reach a text by one of a few routes: quoted by
// jsQuoted, coded as base64, or pasted bare when they are numbers or booleans. Some builders
// return no text when there is nothing to act on, and the caller then has no call to make. Many
// answers are strings that hold JSON, so those decoders share one parser that doesn't throw and
// fall back to an empty or default result when the shape is wrong. No state is shared between
// calls.
nlohmann::json editor_calls_parse(const nlohmann::json& answer, std::string_view fallback) {
  // Only a string answer is parsed. Anything else, a null or even a ready-made object, is replaced
  // by the fallback text.
  const std::string text = answer.is_string() ? answer.get<std::string>() : std::string(fallback);
  // The last argument turns exceptions off. Malformed text gives a discarded value, which is
  // neither an object nor an array, so the type tests in the decoders catch it.
  return nlohmann::json::parse(text, nullptr, false);
}

// A JSON writer refuses a number that is not finite (it would write null).
void editor_calls_require_finite(const nlohmann::json& value) {
  // Only floating values can be infinite or NaN; integers, strings and booleans pass without a
  // look.
  if (value.is_number_float() && !std::isfinite(value.get<double>()))
    throw std::invalid_argument("A number that is not finite cannot be written as JSON.");
  // Goes down into arrays and objects at any depth; iterating an object visits its values. For
  // {"a":[1.0,NaN]} the inner array is reached and the call throws.
  if (value.is_structured())
    for (const auto& item : value) editor_calls_require_finite(item);
}

// Gives a script expression, not a value: the page decodes the base64 while it evaluates the
// call's arguments. Quotes, line breaks and other characters in the text therefore need no
// escaping.
std::string editor_calls_decoded(std::string_view text) {
  return "wkutil.b64DecodeUnicode('" + tolvendi::to_base64(text) + "')";
}

// An object whose values are all integers (a JSON true counts as 1), else none.
std::optional<std::map<std::string, int64_t>> editor_calls_integers(const nlohmann::json& answer) {
  // Malformed text and a missing object differ here: a non-string answer becomes "{}" and gives an
  // empty map, while broken JSON gives none.
  const nlohmann::json parsed = editor_calls_parse(answer, "{}");
  if (!parsed.is_object()) return std::nullopt;
  std::map<std::string, int64_t> out;
  for (const auto& [key, value] : parsed.items()) {
    // Booleans need their own branch, because the JSON library doesn't count them as integers. A
    // float is refused even when it is whole, and one refused value drops the whole map:
    // {"done":1.0,"skipped":2} gives none.
    if (value.is_boolean())
      out[key] = value.get<bool>() ? 1 : 0;
    else if (value.is_number_integer())
      out[key] = value.get<int64_t>();
    else
      return std::nullopt;
  }
  return out;
}
}  // namespace

// The result stands unquoted in the script, so it has to read as a number there. Doubles inside
// JSON payloads don't come this way; dump() writes them.
std::string number(double value) { return vxmShortestDecimal(value); }
std::string boolean(bool value) { return value ? "true" : "false"; }
// The 1/0 form of a boolean, used by selectElementIds and setPixelPerfect; the other calls write
// true or false.
std::string flag(bool value) { return value ? "1" : "0"; }
std::string base64Text(std::string_view text) { return tolvendi::to_base64(text); }

std::string jsonIdList(const std::vector<std::string>& ids) {
  try {
    // dump() throws on text that is not UTF-8, so a single bad id turns the whole list into an
    // empty one and not just that entry.
    return nlohmann::json(ids).dump();
  } catch (const nlohmann::json::exception&) {
    return "[]";  // an id that is not UTF-8
  }
}

// Makes a script array of quoted strings, where jsonIdList makes JSON text that the page still has
// to parse. The two are not interchangeable in a call.
std::string listLiteral(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    // A comma goes before each entry but the first, so there is no trailing comma and an empty
    // list gives "[]".
    if (i) out += ',';
    out += jsQuoted(ids[i]);
  }
  return out + "]";
}

std::string setSvgString(std::string_view svg, int64_t mode) {
  // One text of the call's size: a drawing may be megabytes.
  const std::string coded = base64Text(svg), tail = "'," + std::to_string(mode) + ")";
  constexpr std::string_view head = "main.js_set_svgstring('";
  std::string call;
  // Base64 turns 3 bytes into 4 characters, so a drawing of 3,000,000 bytes becomes 4,000,000.
  // Reserving the sum of the three parts keeps the appends from growing the buffer step by step.
  call.reserve(head.size() + coded.size() + tail.size());
  return call.append(head).append(coded).append(tail);
}
std::string getSvgString() { return "main.js_get_svgstring(1)"; }
std::string getSvgStringNids() { return "main.js_get_svgstring(0)"; }
std::string seedNodeIds() { return "main.js_seed_node_ids()"; }
std::string setCanvasSize(double width, double height, bool fit) {
  return "main.js_set_canvas_size(" + number(width) + ", " + number(height) + ", " + boolean(fit) + ")";
}
std::string getUndoNames() { return "main.js_get_undo_names()"; }
std::string importSvg(std::string_view svg) { return "main.js_import_svg('" + base64Text(svg) + "')"; }

std::string pasteTarget() { return "main.js_paste_target()"; }
std::string pasteSmart(std::string_view own, std::string_view system, std::optional<bool> prefer) {
  // Three states reach the page: true, false, or undefined when the caller has no preference. The
  // parentheses are needed because + binds tighter than the conditional operator.
  return "main.js_paste_smart('" + base64Text(own) + "','" + base64Text(system) + "'," +
         (prefer ? boolean(*prefer) : std::string("undefined")) + ")";
}
std::string pasteIn(std::string_view mode) { return "main.js_paste_in(" + jsQuoted(mode) + ")"; }

std::string selectByNids(const std::vector<std::string>& nids) {
  // An empty list still makes a call, with "[]" coded in it, unlike selectElementIds below.
  return "main.js_select_by_nids(wkutil.b64DecodeUnicode('" + base64Text(jsonIdList(nids)) + "'))";
}
std::string getSelectedNids() { return "main.js_get_selected_nids()"; }
std::optional<std::string> selectElementIds(const std::vector<std::string>& ids, bool extend) {
  if (ids.empty()) return std::nullopt;
  // Quoted twice on purpose of the format: the ids become JSON text, and that text becomes one
  // script string. The page receives a string, not an array.
  return "main.js_select_element_ids(" + jsQuoted(jsonIdList(ids)) + ", " + flag(extend) + ")";
}
std::string moveSelected(double dx, double dy) { return "editor.moveSelected(" + number(dx) + ", " + number(dy) + ")"; }
std::string reorder(std::string_view direction, int64_t steps) {
  return "main.js_reorder(" + jsQuoted(direction) + ", " + std::to_string(steps) + ")";
}
std::string distribute(std::string_view code) { return "main.js_distribute(" + jsQuoted(code) + ")"; }
std::string makeGuides() { return "main.js_make_guides()"; }

std::string getLayers() { return "main.js_get_layers()"; }
std::string layerBboxes() { return "main.js_layer_bboxes()"; }
std::string layerSetOptions(std::string_view name, std::string_view newName, std::string_view hex, bool visible,
                            bool locked) {
  return "main.js_layer_set_options(" + jsQuoted(name) + ", " + jsQuoted(newName) + ", " + jsQuoted(hex) + ", " +
         boolean(visible) + ", " + boolean(locked) + ")";
}
std::string layerSetLocked(std::string_view name, bool locked) {
  return "main.js_layer_set_locked(" + jsQuoted(name) + ", " + boolean(locked) + ")";
}
std::string layerSelect(std::string_view name) { return "main.js_layer_select(" + jsQuoted(name) + ")"; }
std::string layerSetVisible(std::string_view name, bool visible) {
  return "main.js_layer_set_visible(" + jsQuoted(name) + ", " + boolean(visible) + ")";
}
std::optional<std::string> elementSetVisible(const std::vector<std::string>& ids, bool visible) {
  if (ids.empty()) return std::nullopt;
  return "main.js_element_set_visible(" + listLiteral(ids) + ", " + boolean(visible) + ")";
}
std::optional<std::string> elementSetLocked(const std::vector<std::string>& ids, bool locked) {
  if (ids.empty()) return std::nullopt;
  return "main.js_element_set_locked(" + listLiteral(ids) + ", " + boolean(locked) + ")";
}
std::string layerCreate(std::string_view name) { return "main.js_layer_create(" + jsQuoted(name) + ")"; }
std::string layerDelete(std::string_view name) { return "main.js_layer_delete(" + jsQuoted(name) + ")"; }
std::string layerMove(std::string_view name, int64_t delta) {
  return "main.js_layer_move(" + jsQuoted(name) + ", " + std::to_string(delta) + ")";
}
std::string selectAllInLayer(std::string_view name) {
  // The canvas function takes no layer name and works on the current layer, so the layer has to be
  // selected first. The result is two statements, not one expression; cloneLayer and
  // mergeLayerDown follow the same pattern.
  return layerSelect(name) + "; svgCanvas.selectAllInCurrentLayer();";
}
std::string cloneLayer(std::string_view name, std::string_view newName) {
  return layerSelect(name) + "; svgCanvas.cloneLayer(" + jsQuoted(newName) + ");";
}
std::string mergeLayerDown(std::string_view name) { return layerSelect(name) + "; svgCanvas.mergeLayer();"; }

std::string reverseLayers() {
  // Only direct children that are g elements count as layers; with fewer than two it returns
  // before touching the history. Appending from last to first reverses them: A,B,C stays A,B,C
  // after C, becomes A,C,B after B and C,B,A after A. The next sibling is read before each append,
  // because the undo command needs the old place. All moves go into one batch, so one undo
  // restores the order, and the layers are identified again only after the last move.
  return "(function(){"
         "var content=document.getElementById('svgcontent');if(!content)return;"
         "var layers=[];for(var i=0;i<content.childNodes.length;i++){var n=content.childNodes[i];"
         "if(n.nodeType===1&&n.tagName.toLowerCase()==='g')layers.push(n);}"
         "if(layers.length<2)return;"
         "var H=svgCanvas.history;var batch=new H.BatchCommand('Reverse Layer Order');"
         "for(var j=layers.length-1;j>=0;j--){var layer=layers[j];var next=layer.nextSibling;"
         "content.appendChild(layer);batch.addSubCommand(new H.MoveElementCommand(layer,next,content));}"
         "svgCanvas.undoMgr.addCommandToHistory(batch);svgCanvas.identifyLayers();"
         "svgCanvas.call('changed',[content]);})()";
}

std::string vxmDebug(std::string_view message) {
  // Line feeds become blanks; any other line break is escaped, so the call
  // always parses.
  std::string text(message);
  for (char& c : text)
    if (c == '\n') c = ' ';
  // Evaluates to 0 when the page has no vxm_debug, so a message sent too early does not raise an
  // error.
  return "(window.vxm_debug ? vxm_debug(" + jsQuoted(text) + ") : 0)";
}
// This text is a statement, not an expression, so it can't be nested inside another call.
std::string setHostName(std::string_view name) { return "try{window.vxm_host_name=" + jsQuoted(name) + "}catch(_){}"; }
std::string setDiagnosticsEnabled(bool enabled) { return "try{window.vxm_diag_enabled=" + boolean(enabled) + "}catch(_){}"; }
std::string setPixelPerfect(bool on) {
  // Tests for the function before calling it, so a page without it yields undefined. The object
  // main itself must exist, or the test already throws. setNativeRulers and setCursorUris use the
  // same guard.
  return "(main.js_set_pixel_perfect ? main.js_set_pixel_perfect(" + flag(on) + ") : void 0)";
}
std::string setNativeRulers(bool on) {
  return "(main.js_set_native_rulers ? main.js_set_native_rulers(" + boolean(on) + ") : void 0)";
}
std::optional<std::string> setCursorUris(const std::map<std::string, std::string>& uris) {
  if (uris.empty()) return std::nullopt;
  // The map becomes a JSON object keyed by the same names. Names and values must be UTF-8, since
  // dump() throws otherwise and nothing here catches it.
  return "(main.js_set_cursor_uris ? main.js_set_cursor_uris('" + base64Text(nlohmann::json(uris).dump()) +
         "') : void 0)";
}
std::string setCompactMode(int64_t mode) { return "main.js_set_compact_mode(" + std::to_string(mode) + ")"; }
std::string setPaintFamily(std::string_view family) {
  // Any family other than "text" becomes "shape". Only these two fixed words can reach the script,
  // which is why no quoting is needed.
  return std::string("main.js_set_paint_family('") + (family == "text" ? "text" : "shape") + "')";
}
// The page gets the number as a string: type 4 gives js_set_segtype('4').
std::string setSegType(int64_t type) { return "main.js_set_segtype('" + std::to_string(type) + "')"; }
std::string menuAction(std::string_view command) {
  // Drops one leading "tool_" and leaves other commands as they are, so "tool_undo" is sent as
  // "undo".
  if (command.starts_with("tool_")) command.remove_prefix(5);
  return "main.js_menu_action(" + jsQuoted(command) + ")";
}
std::string menuItem(std::string_view id) {
  // Drops only the "#" of a selector and keeps the rest: "#tool_undo" is sent as "tool_undo",
  // whereas menuAction would shorten that further.
  if (id.starts_with("#")) id.remove_prefix(1);
  return "main.js_menu_action(" + jsQuoted(id) + ")";
}
std::string traceImage(const std::string& href, const VXMTraceOptions& o) {
  // A list of pairs that each start with a string becomes a JSON object, not an array. The keys
  // are the names sent to the page, so renaming a field of the options must not change them.
  const nlohmann::json request = {{"href", href},         {"mode", o.mode},   {"colors", o.colors},
                                  {"pathomit", o.pathomit}, {"blur", o.blur}, {"ltres", o.ltres},
                                  {"qtres", o.qtres}};
  return "main.js_trace_image('" + base64Text(request.dump()) + "')";
}

std::string beginUndo(std::string_view label) { return "main.js_begin_undo(" + jsQuoted(label) + ")"; }
std::string changeAttribute(std::string_view name, double value, bool flag) {
  // The parameter flag hides the function flag() inside this body; boolean() is what writes it, as
  // true or false.
  return "main.js_change_attribute(" + jsQuoted(name) + ", " + number(value) + ", " + boolean(flag) + ")";
}
std::string changeAngle(int64_t angle) { return "main.js_change_angle(" + std::to_string(angle) + ")"; }
std::string changeBlur(double deviation) { return "main.js_change_blur(" + number(deviation) + ")"; }
std::string alignElement(std::string_view code) { return "main.js_align_element(" + jsQuoted(code) + ")"; }
std::string changeStrokeStyle(std::string_view style) { return "main.js_change_stroke_style(" + jsQuoted(style) + ")"; }
std::string setStrokeAttr(std::string_view name, std::string_view value) {
  return "main.js_set_stroke_attr(" + jsQuoted(name) + ", " + jsQuoted(value) + ")";
}
std::string setBlendMode(std::string_view mode) { return "main.js_set_blend_mode(" + jsQuoted(mode) + ")"; }
std::string setNonscalingStroke(bool on) { return "main.js_set_nonscaling_stroke(" + boolean(on) + ")"; }
std::string setFontFamily(std::string_view family) { return "main.js_set_font_family(" + jsQuoted(family) + ")"; }
std::string setFontSize(int64_t size) { return "main.js_set_font_size(" + std::to_string(size) + ")"; }
std::string setFontBoldItalic(bool bold, bool italic) {
  return "main.js_set_font_bold_italic(" + boolean(bold) + "," + boolean(italic) + ")";
}
std::string setTextAnchor(std::string_view anchor) { return "main.js_set_text_anchor(" + jsQuoted(anchor) + ")"; }
std::string setMarker(std::string_view position, std::string_view type) {
  return "main.js_set_marker(" + jsQuoted(position) + ", " + jsQuoted(type) + ")";
}
std::string setMarkerScale(double percent) { return "main.js_set_marker_scale(" + number(percent) + ")"; }
std::string setPaint(std::string_view target, std::string_view paint) {
  return "main.js_set_paint(" + jsQuoted(target) + ", " + jsQuoted(paint) + ")";
}
std::string nudgeFontSize(double step) { return "main.js_nudge_font_size(" + number(step) + ")"; }

namespace {
// Line feeds become blanks before quoting, the same treatment that vxmDebug gives its message.
// Both font preview calls pass the family through here, so they hand the page the same spelling of
// a name.
std::string editor_calls_family(std::string_view family) {
  std::string text(family);
  for (char& c : text)
    if (c == '\n') c = ' ';
  return jsQuoted(text);
}
}  // namespace

std::string fontPreviewApply(std::string_view family) {
  return "main.js_font_preview_apply(" + editor_calls_family(family) + ")";
}
std::string fontPreviewEnd(const std::optional<std::string>& family) {
  // Ending a preview without a family still makes a call; it is not skipped as the calls with
  // empty id lists are.
  return "main.js_font_preview_end(" + editor_calls_family(family.value_or("")) + ")";
}

std::string duplicateMove(double dx, double dy) {
  // Two statements: the copy is made first, then the same offsets are stored on the window as the
  // last transform. Both parts must be given the same dx and dy.
  return "svgCanvas.cloneSelectedElements(" + number(dx) + ", " + number(dy) +
         "); window.vxm_last_transform={kind:'duplicate_move',dx:" + number(dx) + ",dy:" + number(dy) + "}";
}
std::string previewMove(double dx, double dy) {
  // While path points are being edited and some are selected, the preview is cleared instead of
  // moved. The mode is tested first, so the question about selected points is asked only in path
  // editing.
  return "(svgCanvas.getMode()==='pathedit'&&main.js_has_selected_points())?svgCanvas.vxmClearPreviewTransform():"
         "svgCanvas.vxmPreviewMove(" + number(dx) + "," + number(dy) + ")";
}
std::string clearPreviewTransform() { return "svgCanvas.vxmClearPreviewTransform()"; }
std::string setBrushParams(bool spray, int64_t width) {
  // The flag chooses the page function, not a field of the payload. Width 12 with spray set calls
  // js_set_spray_params with {"width":12} as base64. The JSON can be written by hand because an
  // integer needs no escaping.
  return std::string("main.") + (spray ? "js_set_spray_params" : "js_set_eraser_params") + "('" +
         base64Text("{\"width\":" + std::to_string(width) + "}") + "')";
}
std::string brushWidth(bool spray) { return spray ? "svgCanvas.sprayWidth" : "svgCanvas.eraserWidth"; }
std::string setEyedropperOptions(bool fill, bool stroke, bool strokeWeight, bool opacity) {
  // The words written by boolean() are valid JSON as well as valid script, so this object needs no
  // JSON writer.
  return "main.js_set_eyedropper_options('" +
         base64Text("{\"fill\":" + boolean(fill) + ",\"stroke\":" + boolean(stroke) + ",\"strokeWeight\":" +
                    boolean(strokeWeight) + ",\"opacity\":" + boolean(opacity) + "}") +
         "')";
}
std::string base64JSONCall(std::string_view function, const nlohmann::json& value) {
  // Checked before anything is written, so a bad number throws std::invalid_argument and no call
  // text comes out. setColorx, createShapeEx and transformEach all depend on this check.
  editor_calls_require_finite(value);
  // The function name is pasted as it stands and must be a plain member name of main.
  return "main." + std::string(function) + "('" + base64Text(value.dump()) + "')";
}
std::optional<double> decodePositiveNumber(const nlohmann::json& answer) {
  if (!answer.is_number()) return std::nullopt;
  const double v = answer.get<double>();
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  if (!(v > 0)) return std::nullopt;
  return v;
}
nlohmann::json decodeObjectText(const nlohmann::json& answer) {
  const nlohmann::json parsed = editor_calls_parse(answer, "{}");
  // The caller always gets an object, empty when the answer is malformed or of another type, so it
  // can look up keys without testing the type first.
  return parsed.is_object() ? parsed : nlohmann::json::object();
}

// ---- paint, gradients, meshes, transforms ----

std::optional<std::string> setColorx(std::string_view target, const std::optional<VXMColor>& color) {
  // No colour and a colour with a component that is not finite are treated alike: there is no call
  // to make.
  if (!color || !std::isfinite(color->red) || !std::isfinite(color->green) || !std::isfinite(color->blue))
    return std::nullopt;
  // Components are scaled from a range of 0 to 1 up to 0 to 255, so 1.0 becomes 255 and 0.5
  // becomes 127.5.
  const std::string hex =
      svgscene::color_to_hex({color->red * 255.0, color->green * 255.0, color->blue * 255.0});
  // substr(1) drops the first character of the hex text, so "#ff0000" would be sent as "ff0000".
  return base64JSONCall("js_set_colorx", {{"type", std::string(target)}, {"newColor", hex.substr(1)}});
}
std::string createShapeEx(std::string_view kind, double x, double y, const std::map<std::string, double>& extra) {
  nlohmann::json o = {{"kind", std::string(kind)}, {"x", x}, {"y", y}};
  // Written after the fixed fields, so an extra named "x", "y" or "kind" replaces the value set
  // above.
  for (const auto& [name, value] : extra) o[name] = value;
  return base64JSONCall("js_create_shape_ex", o);
}
std::string transformEach(double scaleH, double scaleV, double moveH, double moveV, double angle, bool random,
                          bool copy) {
  return base64JSONCall("js_transform_each", {{"scaleH", scaleH},
                                              {"scaleV", scaleV},
                                              {"moveH", moveH},
                                              {"moveV", moveV},
                                              {"angle", angle},
                                              {"random", random},
                                              {"copy", copy}});
}
std::string getGradientFill(std::string_view target) {
  return "main.js_get_gradient_fill(" + jsQuoted(target) + ")";
}
std::string getMeshGradient(std::string_view target) {
  return "main.js_get_mesh_gradient(" + jsQuoted(target) + ")";
}
std::string setMeshCornerColor(int64_t row, int64_t column, std::string_view color, std::string_view target) {
  return "main.js_set_mesh_corner_color(" + std::to_string(row) + ", " + std::to_string(column) + ", " +
         jsQuoted(color) + ", " + jsQuoted(target) + ")";
}
std::string setScaleStrokes(bool on) { return "main.js_set_scale_strokes(" + boolean(on) + ")"; }
std::string setTransformPatternTiles(bool on) { return "main.js_set_transform_pattern_tiles(" + boolean(on) + ")"; }
std::string textSetParaAlign(std::string_view code) {
  // The code is pasted into the JSON without escaping, so it must hold no quote or backslash. The
  // base64 text is then passed as a string, and the page has to decode it before parsing.
  return "main.js_text_set_para(" + jsQuoted(base64Text("{\"align\":\"" + std::string(code) + "\"}")) + ")";
}

// ---- edits mirrored from the native canvas ----

std::string applyNativeResize(const std::vector<std::string>& ids, double scaleX, double scaleY, double anchorX,
                              double anchorY) {
  // The page receives the ids as decoded JSON text, and then scale before anchor, horizontal
  // before vertical. All four numbers are bare, so swapping two of them would still parse.
  return "main.js_apply_native_resize(" + editor_calls_decoded(jsonIdList(ids)) + ", " + number(scaleX) + ", " +
         number(scaleY) + ", " + number(anchorX) + ", " + number(anchorY) + ")";
}
std::string applyNativePathEdit(std::string_view nid, std::string_view segments, std::string_view pointKind,
                                int64_t point, double dx, double dy, bool linked, std::string_view label) {
  // The four texts travel as decoded base64, so path data and labels may hold any character; the
  // index, the offsets and the flag are pasted bare.
  return "main.js_apply_native_path_edit(" + editor_calls_decoded(nid) + ", " + editor_calls_decoded(segments) +
         ", " + editor_calls_decoded(pointKind) + ", " + std::to_string(point) + ", " + number(dx) + ", " +
         number(dy) + ", " + boolean(linked) + ", " + editor_calls_decoded(label) + ")";
}
std::string applyNativePathOp(std::string_view nid, std::string_view segments, std::string_view operation, double a,
                              double b) {
  return "main.js_apply_native_path_op(" + editor_calls_decoded(nid) + ", " + editor_calls_decoded(segments) + ", " +
         editor_calls_decoded(operation) + ", " + number(a) + ", " + number(b) + ")";
}

// ---- import ----

std::string importPdf(const std::vector<uint8_t>& pdf, int64_t page) {
  // A view over the caller's bytes, not a copy; it only has to last until the next line. The data
  // is binary, so the page gets plain base64 and not the Unicode decoding used for texts.
  const std::string_view bytes(reinterpret_cast<const char*>(pdf.data()), pdf.size());
  return "main.js_import_pdf('" + tolvendi::to_base64(bytes) + "', " + std::to_string(page) + ")";
}

// ---- decoders ----

bool decodeBoolean(const nlohmann::json& answer) { return answer.is_boolean() && answer.get<bool>(); }

int64_t decodeCount(const nlohmann::json& answer) {
  if (answer.is_number_integer()) return answer.get<int64_t>();
  if (answer.is_number_float()) {
    const double v = answer.get<double>();
    // The limits span the whole int64_t range. A float for which no number comes back counts as 0,
    // the same as an answer that is not a number.
    return platform::truncatedNumber(v, INT64_MIN, INT64_MAX).value_or(0);
  }
  return 0;
}

std::optional<std::string> decodeOptionalText(const nlohmann::json& answer) {
  if (!answer.is_string()) return std::nullopt;
  return answer.get<std::string>();
}
std::optional<std::string> decodeOptionalText(nlohmann::json&& answer) {
  if (!answer.is_string()) return std::nullopt;
  // Takes the string out of the answer instead of copying it, which matters when the answer is a
  // whole drawing. The caller must not read the answer's text afterwards.
  return std::move(answer.get_ref<std::string&>());
}

std::string decodeText(const nlohmann::json& answer, std::string_view fallback) {
  return answer.is_string() ? answer.get<std::string>() : std::string(fallback);
}

std::vector<VXMLayer> decodeLayers(const nlohmann::json& answer) {
  return decodeLayersJSON(answer.is_string() ? answer.get<std::string>() : std::string("[]"));
}

std::map<std::string, std::vector<double>> decodeLayerBboxes(const nlohmann::json& answer) {
  const nlohmann::json parsed = editor_calls_parse(answer, "{}");
  std::map<std::string, std::vector<double>> out;
  if (!parsed.is_object()) return out;
  for (const auto& [name, box] : parsed.items()) {
    // One bad entry empties the whole result, so a caller never sees a partial set:
    // {"a":[0,0,5,5],"b":null} gives no boxes at all. The number of values in a box is not checked
    // here.
    if (!box.is_array()) return {};
    std::vector<double> numbers;
    for (const auto& v : box) {
      if (!v.is_number()) return {};
      numbers.push_back(v.get<double>());
    }
    out.emplace(name, std::move(numbers));
  }
  return out;
}

std::vector<std::string> decodeStringList(const nlohmann::json& answer) {
  const nlohmann::json parsed = editor_calls_parse(answer, "[]");
  std::vector<std::string> out;
  if (!parsed.is_array()) return out;
  for (const auto& v : parsed) {
    // All or nothing as well: ["a",1] gives an empty list, not a list with "a" alone.
    if (!v.is_string()) return {};
    out.push_back(v.get<std::string>());
  }
  return out;
}

VXMUndoNames decodeUndoNames(const nlohmann::json& answer) {
  const nlohmann::json parsed = editor_calls_parse(answer, "{}");
  VXMUndoNames names;
  if (!parsed.is_object()) return names;
  // Every value is tested, even under keys that are not used, before any is read. The reads below
  // can then take strings without a type test; {"undo":"Move","redo":null} leaves both names at
  // their defaults.
  for (const auto& [key, value] : parsed.items())
    if (!value.is_string()) return names;
  if (auto u = parsed.find("undo"); u != parsed.end()) names.undo = u->get<std::string>();
  if (auto r = parsed.find("redo"); r != parsed.end()) names.redo = r->get<std::string>();
  return names;
}

VXMTextEditResult decodeTextEditReply(const nlohmann::json& answer) {
  VXMTextEditResult result;
  if (!answer.is_string()) return result;
  const nlohmann::json parsed = nlohmann::json::parse(answer.get<std::string>(), nullptr, false);
  if (!parsed.is_object()) return result;
  // A boolean "handled" decides, even when it is false; "editing" is consulted only when "handled"
  // is missing or not a boolean. {"editing":true} gives handled, while
  // {"handled":false,"editing":true} does not.
  if (auto h = parsed.find("handled"); h != parsed.end() && h->is_boolean())
    result.handled = h->get<bool>();
  else if (auto e = parsed.find("editing"); e != parsed.end() && e->is_boolean())
    result.handled = e->get<bool>();
  if (auto t = parsed.find("text"); t != parsed.end() && t->is_string()) result.text = t->get<std::string>();
  if (auto s = parsed.find("has_selection"); s != parsed.end() && s->is_boolean()) result.has_selection = s->get<bool>();
  // Each field is judged alone, so a wrong type leaves just that field at its default. A length of
  // 5.0 is a float and is ignored.
  if (auto l = parsed.find("length"); l != parsed.end() && l->is_number_integer()) result.length = l->get<int64_t>();
  return result;
}

VXMMakeReleaseCaps decodeClipCaps(const nlohmann::json& answer) {
  VXMMakeReleaseCaps caps;
  const auto values = editor_calls_integers(answer);
  if (!values) return caps;
  // Any integer but 0 counts as yes. {"make":1,"release":false} allows make only, and a value of
  // another type anywhere in the object leaves both at their defaults.
  if (auto m = values->find("make"); m != values->end()) caps.make = m->second != 0;
  if (auto r = values->find("release"); r != values->end()) caps.release = r->second != 0;
  return caps;
}

VXMPathfinderOperands decodePathfinderOperands(const nlohmann::json& answer) {
  VXMPathfinderOperands operands;
  const nlohmann::json parsed = editor_calls_parse(answer, "");
  if (!parsed.is_object()) return operands;
  auto integer = [&](const char* key) -> int64_t {
    auto it = parsed.find(key);
    if (it == parsed.end()) return 0;
    // Booleans are handled before decodeCount, which would turn a JSON true into 0. A missing key
    // also gives 0, and unlike decodeClipCaps a bad value spoils only its own field.
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    return decodeCount(*it);
  };
  operands.total = integer("total");
  operands.boolable = integer("boolable");
  operands.expanded = integer("expanded") != 0;
  return operands;
}

VXMOutlineStrokeResult decodeOutlineStroke(const nlohmann::json& answer) {
  VXMOutlineStrokeResult result;
  const auto values = editor_calls_integers(answer);
  if (!values) return result;
  // The two counts are read separately, so a missing one keeps its default while the other is
  // still taken.
  if (auto d = values->find("done"); d != values->end()) result.done = d->second;
  if (auto s = values->find("skipped"); s != values->end()) result.skipped = s->second;
  return result;
}

int64_t decodeWholeNumber(const nlohmann::json& answer) {
  if (answer.is_number_integer()) return answer.get<int64_t>();
  if (answer.is_number_float()) {
    const double v = answer.get<double>();
    // Takes a float only when it is whole: 3.0 gives 3 and 3.5 gives 0. The bound stays just under
    // the int64_t limit of about 9.22e18, so the cast can't overflow; NaN fails the first test and
    // infinity the second.
    if (v == std::floor(v) && std::abs(v) < 9.2e18) return int64_t(v);
  }
  return 0;
}

std::map<std::string, int64_t> decodeSwatchUsage(const nlohmann::json& answer) {
  const nlohmann::json parsed = editor_calls_parse(answer, "{}");
  std::map<std::string, int64_t> usage;
  if (!parsed.is_object()) return {};
  for (const auto& [id, count] : parsed.items()) {
    if (count.is_number_integer()) {
      usage[id] = count.get<int64_t>();
    } else if (count.is_number_float() && count.get<double>() == std::floor(count.get<double>()) &&
               std::abs(count.get<double>()) < 9.2e18) {
      usage[id] = int64_t(count.get<double>());
    } else {
      return {};
    }
  }
  return usage;
}

std::optional<nlohmann::json> decodeObjectWith(const nlohmann::json& answer, std::string_view key, bool stringKey) {
  const nlohmann::json parsed = editor_calls_parse(answer, "{}");
  if (!parsed.is_object()) return std::nullopt;
  auto it = parsed.find(std::string(key));
  // The key is a condition, not a selection: the result is the whole object. For {"id":5} and the
  // key "id", it is returned when stringKey is false and refused when it is true.
  if (it == parsed.end() || (stringKey && !it->is_string())) return std::nullopt;
  return parsed;
}

}  // namespace vxmcalls
