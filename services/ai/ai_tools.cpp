/*
 * Builds the fixed table of drawing tools offered to the AI models and turns it into the tool
 * lists of three provider APIs. A table entry pairs a name, a summary and a JSON schema with
 * either a script body or the native flag, except svg_run_jsx, which has neither. The table is
 * built on the first call of vxmAIToolTable and then shared unchanged by the name lookup and the
 * list builders. Script bodies read their arguments from A and leave the answer in R, an object
 * with ok and, on failure, error. The Gemini list goes through geminiFunctionDeclaration and
 * geminiSchema, which rewrite each schema; the other two send it as it stands.
 */
#include "services/ai/ai_tools.h"

#include <cctype>

namespace {

using nlohmann::json;
using Props = std::vector<std::pair<std::string, json>>;

// The functions every script body starts with: the selection, an element's
// id, the selection's ids and base64 of a string's UTF-8 bytes.
constexpr const char* kAIToolPrologue = R"JS(function __sel() {
  try { var s = app.activeDocument.selection; return s ? s : []; } catch (e) { return []; }
}
function __id(el) {
  try { return (el && el.getAttribute) ? (el.getAttribute("id") || "") : ""; } catch (e) { return ""; }
}
function __selIds() {
  var s = __sel(), out = [];
  for (var i = 0; i < s.length; i++) out.push(__id(s[i]._el));
  return out;
}
function __b64e(str) {
  if (typeof wkutil !== "undefined" && wkutil && typeof wkutil.b64EncodeUnicode === "function")
    return wkutil.b64EncodeUnicode(str);
  str = String(str);
  var bytes = [];
  for (var i = 0; i < str.length; i++) {
    var c = str.charCodeAt(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < str.length) {
      var d = str.charCodeAt(i + 1);
      if (d >= 0xDC00 && d <= 0xDFFF) { c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00); i++; }
    }
    if (c < 0x80) bytes.push(c);
    else if (c < 0x800) bytes.push(0xC0 | (c >> 6), 0x80 | (c & 63));
    else if (c < 0x10000) bytes.push(0xE0 | (c >> 12), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
    else bytes.push(0xF0 | (c >> 18), 0x80 | ((c >> 12) & 63), 0x80 | ((c >> 6) & 63), 0x80 | (c & 63));
  }
  var T = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", out = "";
  for (var j = 0; j < bytes.length; j += 3) {
    var n = (bytes[j] << 16) | ((bytes[j + 1] || 0) << 8) | (bytes[j + 2] || 0);
    out += T.charAt((n >> 18) & 63) + T.charAt((n >> 12) & 63) +
           (j + 1 < bytes.length ? T.charAt((n >> 6) & 63) : "=") + (j + 2 < bytes.length ? T.charAt(n & 63) : "=");
  }
  return out;
}
)JS";

// Short names that keep the table readable. The description comes first here and the type second;
// both are strings, so a swapped pair compiles and yields a wrong schema. The function called is
// defined further down and reaches this point through its declaration in the header.
json aiToolsP(const std::string& d, const std::string& t) { return aiToolProperty(d, t); }
// Takes the list of values first and the description second, unlike aiToolsP, which starts with
// the description.
json aiToolsE(const std::vector<std::string>& v, const std::string& d) { return aiToolEnumProperty(v, d); }

// Makes one table entry. props and required become the schema, statements the script. Names in
// required must match keys of props, since nothing compares the two lists. Entries that run no
// script pass empty statements, and those meant for native handling also set native, which
// defaults to false.
VXMAITool aiToolsMake(std::string name, std::string summary, const Props& props, const std::vector<std::string>& required,
                      const std::string& statements, bool native = false) {
  VXMAITool tool;
  tool.name = std::move(name);
  tool.summary = std::move(summary);
  // The schema is a nlohmann::json object, which keeps its keys sorted, so the models see the
  // properties in alphabetical order and not in the order written in the table.
  tool.schema = aiToolObjectSchema(props, required);
  // The prologue goes in front of the statements, so each script carries its own copies of __sel,
  // __id, __selIds and __b64e and depends on no earlier run. Empty statements leave the body empty
  // instead of holding the prologue alone, so an empty body reliably means that there is no script
  // to run.
  tool.body = statements.empty() ? std::string() : std::string(kAIToolPrologue) + statements;
  tool.native = native;
  return tool;
}

// Runs once, from vxmAIToolTable. Summaries and property descriptions are text the model reads
// when it chooses and fills a tool, so a change in what a script does needs the matching change in
// its summary, and new arguments must be added to the schema to be known to the model.
std::vector<VXMAITool> aiToolsBuild() {
  // The order of the entries is the order of the lists sent to the providers. Names must be
  // unique, because vxmAITool returns the first match and would hide a second entry of the same
  // name.
  std::vector<VXMAITool> t;
  // The test that M and its function exist comes before the call, so a missing function gives an
  // answer with ok false instead of a script exception; many scripts below start the same way.
  // Only a real boolean true strips the metadata: the text "true" or a 1 counts as false.
  t.push_back(aiToolsMake(
      "svg_get_document",
      "Return the current document's full SVG source. Not available in this build (the tool reports an honest error).",
      {{"strip", aiToolsP("Strip editor metadata attributes", "boolean")}}, {}, R"JS(
if (!M || typeof M.js_get_svgstring !== "function") R = {ok: false, error: "get_document is not available in this build"};
else R = {ok: true, svg: String(M.js_get_svgstring(A.strip === true))};
)JS"));
  // Walks three collections one after the other, so the list is ordered by kind (paths, then
  // texts, then groups) and does not show the stacking order. A collection that throws counts as
  // empty. Each property is read in its own try, so an element without, say, readable bounds is
  // still listed with its other fields. c and n are reset in each round because var variables live
  // for the whole script and would otherwise carry over from the previous kind.
  t.push_back(aiToolsMake(
      "svg_list_elements",
      "List the document's elements (paths/shapes, texts, groups) with id, kind, name, bounds [left,top,right,bottom], "
      "fill and stroke. Works natively.",
      {}, {}, R"JS(
var doc = app.activeDocument, out = [];
var kinds = [["pathItems", "path"], ["textFrames", "text"], ["groupItems", "group"]];
for (var k = 0; k < kinds.length; k++) {
  var c = null, n = 0;
  try { c = doc[kinds[k][0]]; n = c.length; } catch (e) { n = 0; }
  for (var i = 0; i < n; i++) {
    var it = c[i];
    if (!it) continue;
    var rec = {kind: kinds[k][1]};
    try { rec.id = __id(it._el); } catch (e1) {}
    try { if (it.name) rec.name = it.name; } catch (e2) {}
    try { rec.bounds = it.geometricBounds; } catch (e3) {}
    try { rec.fill = it._el.getAttribute("fill"); } catch (e4) {}
    try { rec.stroke = it._el.getAttribute("stroke"); } catch (e5) {}
    out.push(rec);
  }
}
R = {ok: true, elements: out, count: out.length};
)JS"));
  // The markup travels as base64 of its UTF-8 bytes, so quotes, line ends and non-ASCII text
  // arrive unchanged. Without wkutil, __b64e encodes by itself: "é" is U+00E9, becomes the bytes
  // C3 A9 and then "w6k=". It joins surrogate pairs into one code point first, or an emoji would
  // become two invalid three-byte sequences. Only a returned false counts as failure; a function
  // that returns nothing is reported as ok.
  t.push_back(aiToolsMake(
      "svg_import",
      "Import (add) SVG markup into the current document; the content is centered on the page. Use it to drop in a "
      "whole ready-made fragment. Not available in this build (the tool reports an honest error).",
      {{"svg", aiToolsP("SVG markup (a full <svg> or a fragment)", "string")}}, {"svg"}, R"JS(
if (!M || typeof M.js_import_svg !== "function") R = {ok: false, error: "import is not available in this build"};
else R = {ok: M.js_import_svg(__b64e(String(A.svg))) !== false};
)JS"));
  // The schema requires width and height even when fit_content is set. The width and height in the
  // answer are the arguments repeated, not a size read back from the canvas.
  t.push_back(aiToolsMake("svg_set_canvas_size",
                          "Set the canvas/artboard size in px. Not available in this build (the tool reports an honest "
                          "error).",
                          {{"width", aiToolsP("Canvas width in px", "number")},
                           {"height", aiToolsP("Canvas height in px", "number")},
                           {"fit_content", aiToolsP("Fit the canvas to the artwork", "boolean")}},
                          {"width", "height"}, R"JS(
if (!M || typeof M.js_set_canvas_size !== "function") R = {ok: false, error: "canvas size is not available in this build"};
else { M.js_set_canvas_size(A.width, A.height, A.fit_content === true); R = {ok: true, width: A.width, height: A.height}; }
)JS"));
  // A missing, zero or non-numeric times becomes 1 through the || operator, so a plain undo needs
  // no count. With action "redo" and times 3 the redo function runs three times. The first test
  // looks for the undo function alone; redo is taken to exist beside it.
  t.push_back(aiToolsMake("svg_undo",
                          "Undo or redo the last edit(s). Each tool call is one undo step. Not available in this build "
                          "(the tool reports an honest error).",
                          {{"action", aiToolsE({"undo", "redo"}, "undo or redo")},
                           {"times", aiToolsP("How many steps (1-20, default 1)", "integer")}},
                          {"action"}, R"JS(
if (!M || typeof M.js_menu_undo !== "function") R = {ok: false, error: "undo is not available in this build"};
else {
  var n = Number(A.times) || 1;
  for (var i = 0; i < n; i++) { if (A.action === "redo") M.js_menu_redo(); else M.js_menu_undo(); }
  R = {ok: true, action: A.action, times: n};
}
)JS"));
  // x and y are the top-left corner of the bounding box for ellipses and circles too, so the
  // centre has to be computed: a circle at x 10, y 20 with radius 30 gets w and h 60, cx 40, cy
  // 50, rx and ry 30. A circle ignores height, and width wins over radius. A rect size of 0 or
  // none becomes 100, while an ellipse replaces only a missing size and keeps a 0. A line without
  // an end point runs 100 to the right, and gets a black stroke when none is given, since a line
  // has no area that a fill could show.
  t.push_back(aiToolsMake(
      "svg_create_shape",
      "Create a shape (rect, ellipse, circle or line) at SVG coordinates (y grows downward). Optionally style it in "
      "the same call. Works natively. Returns the element id.",
      {{"kind", aiToolsE({"rect", "ellipse", "circle", "line"}, "Shape kind")},
       {"x", aiToolsP("Top-left x (rect/ellipse/circle) or line start x", "number")},
       {"y", aiToolsP("Top-left y or line start y", "number")},
       {"width", aiToolsP("Required for rect/ellipse", "number")},
       {"height", aiToolsP("Required for rect/ellipse", "number")},
       {"radius", aiToolsP("circle radius (alternative to width/height)", "number")},
       {"x2", aiToolsP("line end x", "number")},
       {"y2", aiToolsP("line end y", "number")},
       {"fill", aiToolsP("CSS color or 'none'", "string")},
       {"stroke", aiToolsP("CSS color or 'none'", "string")},
       {"stroke_width", aiToolsP("Stroke width in px", "number")},
       {"opacity", aiToolsP("0..1", "number")}},
      {"kind", "x", "y"}, R"JS(
var x = Number(A.x) || 0, y = Number(A.y) || 0, tag, at = {};
if (A.kind === "line") {
  tag = "line";
  at.x1 = x; at.y1 = y;
  at.x2 = A.x2 != null ? Number(A.x2) : x + 100;
  at.y2 = A.y2 != null ? Number(A.y2) : y;
  if (A.stroke == null || A.stroke === "") at.stroke = "#000000";
} else if (A.kind === "rect") {
  tag = "rect";
  at.x = x; at.y = y; at.width = Number(A.width) || 100; at.height = Number(A.height) || 100;
} else {
  tag = "ellipse";
  var w = A.width != null ? Number(A.width) : (A.radius != null ? 2 * Number(A.radius) : 100);
  var h = A.kind === "circle" ? w : (A.height != null ? Number(A.height) : w);
  at.cx = x + w / 2; at.cy = y + h / 2; at.rx = w / 2; at.ry = h / 2;
}
if (A.fill != null) at.fill = A.fill; else if (tag !== "line") at.fill = "#000000";
if (A.stroke != null && A.stroke !== "") at.stroke = A.stroke;
if (A.stroke_width != null) at["stroke-width"] = A.stroke_width;
if (A.opacity != null) at.opacity = A.opacity;
var el = AI.create(tag, at);
R = {ok: !!el, id: el ? __id(el) : ""};
)JS"));
  // The size checks are written as !(value > 0) because a missing argument is undefined, and every
  // comparison with undefined is false, so absent, zero and negative sizes are all refused. The
  // spec uses shorter keys than the schema (w, h, rx, r, r2), and optional fields are left out
  // when not given, so that their defaults apply on the other side. The id is taken from the
  // selection afterwards, which works because the new shape is left selected.
  t.push_back(aiToolsMake(
      "svg_create_shape_ex",
      "Create a parametric shape the basic one cannot: 'roundedrect' (x/y = top-left, width, height, corner_radius), "
      "'polygon' (x/y = CENTER, radius, sides) or 'star' (x/y = CENTER, radius = outer, inner_radius, points). Not "
      "available in this build (the tool reports an honest error). The shape is left selected.",
      {{"kind", aiToolsE({"roundedrect", "polygon", "star"}, "Shape kind")},
       {"x", aiToolsP("roundedrect: top-left x. polygon/star: CENTER x", "number")},
       {"y", aiToolsP("roundedrect: top-left y. polygon/star: CENTER y", "number")},
       {"width", aiToolsP("roundedrect only (> 0)", "number")},
       {"height", aiToolsP("roundedrect only (> 0)", "number")},
       {"corner_radius", aiToolsP("roundedrect corner radius, default 0", "number")},
       {"radius", aiToolsP("polygon: circumscribed radius. star: OUTER radius", "number")},
       {"sides", aiToolsP("polygon sides, default 6", "integer")},
       {"points", aiToolsP("star points (spikes), default 5", "integer")},
       {"inner_radius", aiToolsP("star inner radius, default radius/2", "number")}},
      {"kind", "x", "y"}, R"JS(
if (!M || typeof M.js_create_shape_ex !== "function") R = {ok: false, error: "create_shape_ex is not available in this build"};
else if (A.kind === "roundedrect" && !(A.width > 0 && A.height > 0)) R = {ok: false, error: "roundedrect needs width and height > 0"};
else if (A.kind !== "roundedrect" && !(A.radius > 0)) R = {ok: false, error: A.kind + " needs radius > 0"};
else {
  var spec = {kind: A.kind, x: A.x, y: A.y};
  if (A.kind === "roundedrect") { spec.w = A.width; spec.h = A.height; if (A.corner_radius != null) spec.rx = A.corner_radius; }
  else if (A.kind === "polygon") { spec.r = A.radius; if (A.sides != null) spec.sides = A.sides; }
  else { spec.r = A.radius; if (A.inner_radius != null) spec.r2 = A.inner_radius; if (A.points != null) spec.points = A.points; }
  if (M.js_create_shape_ex(__b64e(JSON.stringify(spec))) === false) R = {ok: false, error: "create_shape_ex failed (invalid parameters?)"};
  else { var ids = __selIds(); R = {ok: true, kind: A.kind, id: ids.length ? ids[0] : ""}; }
}
)JS"));
  // Without a fill the path gets "none", and a path with fill "none" and no stroke gets a black
  // stroke, as it would otherwise be invisible. A path with fill "red" and no stroke therefore
  // stays without an outline. An explicit stroke "none" is kept, because only a missing one is
  // replaced.
  t.push_back(aiToolsMake(
      "svg_create_path",
      "Create a <path> from an SVG path 'd' string (absolute SVG user units). The preferred tool for real vector "
      "artwork (B\u00e9zier C/S/Q/T/A). Works natively. Returns the element id.",
      {{"d", aiToolsP("SVG path data, e.g. 'M 10 10 C 40 0, 60 20, 90 10 Z'", "string")},
       {"fill", aiToolsP("CSS color or 'none'", "string")},
       {"stroke", aiToolsP("CSS color or 'none'", "string")},
       {"stroke_width", aiToolsP("Stroke width in px", "number")}},
      {"d"}, R"JS(
var at = {d: String(A.d), fill: A.fill != null ? A.fill : "none"};
if (A.stroke != null) at.stroke = A.stroke; else if (at.fill === "none") at.stroke = "#000000";
if (A.stroke_width != null) at["stroke-width"] = A.stroke_width;
var el = AI.create("path", at);
R = {ok: !!el, id: el ? __id(el) : ""};
)JS"));
  // Two routes. When M has a text function it receives all arguments as one base64 JSON text, and
  // the id is read from the selection, so that route relies on the new text being selected.
  // Otherwise a text element is created here with defaults: size 24 when missing or 0, Helvetica,
  // black. The content is set after the creation through textContent, with setText as the fallback
  // when that assignment throws.
  t.push_back(aiToolsMake(
      "svg_create_text",
      "Create a text element at SVG coordinates (y = baseline). Works natively. Returns the element id.",
      {{"text", aiToolsP("The text content", "string")},
       {"x", aiToolsP("x", "number")},
       {"y", aiToolsP("Baseline y", "number")},
       {"font_family", aiToolsP("CSS font-family", "string")},
       {"size", aiToolsP("Font size in px", "number")},
       {"fill", aiToolsP("CSS color", "string")},
       {"anchor", aiToolsE({"start", "middle", "end"}, "text-anchor")}},
      {"text", "x", "y"}, R"JS(
if (M && typeof M.js_create_text === "function") {
  var nid = M.js_create_text(__b64e(JSON.stringify(A)));
  if (nid === false) R = {ok: false, error: "create_text failed"};
  else { var ids = __selIds(); R = {ok: true, nid: String(nid), id: ids.length ? ids[0] : ""}; }
} else {
  var at = {x: Number(A.x) || 0, y: Number(A.y) || 0, "font-size": A.size || 24,
            "font-family": A.font_family || "Helvetica", fill: A.fill || "#000000"};
  if (A.anchor) at["text-anchor"] = A.anchor;
  var el = AI.create("text", at);
  if (el) { try { el.textContent = String(A.text); } catch (e) { el.setText(String(A.text)); } }
  R = {ok: !!el, id: el ? __id(el) : ""};
}
)JS"));
  // Without a mode, given ids mean "set"; with neither, nothing changes and the script only
  // reports the selection, which therefore works even when there is no canvas to change it.
  // Elements are looked up before the old selection is cleared. Ids that match nothing are skipped
  // without an error, so for ids a and b where only a exists the selection becomes a alone, and
  // when none exists it ends up empty. The caller has to compare the returned ids with those it
  // asked for.
  t.push_back(aiToolsMake(
      "svg_select",
      "Select elements by id (mode 'set'), select all, or clear the selection. Style/transform/boolean tools act on "
      "the SELECTION. Returns the resulting selection.",
      {{"ids", aiToolArrayProperty({{"type", "string"}}, "Element ids (from svg_list_elements or the create tools)")},
       {"mode", aiToolsE({"set", "all", "none"}, "Default 'set' when ids are given")}},
      {}, R"JS(
var cv = null;
try { cv = AI.canvas(); } catch (e) { cv = null; }
var mode = A.mode || (A.ids ? "set" : null);
if (mode && !(cv && typeof cv.clearSelection === "function")) {
  R = {ok: false, error: "changing the selection is not available in this build"};
} else {
  if (mode === "none") cv.clearSelection();
  else if (mode === "all") { cv.clearSelection(); cv.selectAllInCurrentLayer(); }
  else if (mode === "set") {
    var found = [], want = A.ids || [];
    for (var i = 0; i < want.length; i++) { var el = document.getElementById(String(want[i])); if (el) found.push(el); }
    cv.clearSelection();
    if (found.length) cv.addToSelection(found);
  }
  R = {ok: true, count: __sel().length, ids: __selIds()};
}
)JS"));
  // Delete is handled first because it is the one operation with a fallback: without M's function
  // each element is removed singly, and an element that refuses does not stop the rest. The other
  // operations need M. The last else stands for move_to_back, so a new operation needs its own
  // branch before it as well as a value in the enum.
  t.push_back(aiToolsMake(
      "svg_edit_selected",
      "Edit the selected elements: delete, duplicate, group, ungroup, move_to_front, move_to_back. delete works "
      "natively; the rest are not available in this build.",
      {{"op", aiToolsE({"delete", "duplicate", "group", "ungroup", "move_to_front", "move_to_back"}, "Operation")}},
      {"op"}, R"JS(
var s = __sel();
if (!s.length) R = {ok: false, error: "nothing selected"};
else if (A.op === "delete") {
  if (M && typeof M.js_delete_selected === "function") M.js_delete_selected();
  else for (var i = 0; i < s.length; i++) { try { s[i].remove(); } catch (e) {} }
  R = {ok: true, deleted: s.length};
} else if (!M) R = {ok: false, error: A.op + " is not available in this build"};
else {
  if (A.op === "duplicate") M.js_duplicate_selected();
  else if (A.op === "group") M.js_group();
  else if (A.op === "ungroup") M.js_ungroup();
  else if (A.op === "move_to_front") M.js_move_to_front();
  else M.js_move_to_back();
  R = {ok: true};
}
)JS"));
  // Each element is moved, then rotated, then scaled. The tool's y points down, so dy changes its
  // sign when the script layer is set to a bottom-up coordinate system; without that, a move down
  // would go up. scale_x and scale_y each take precedence over scale on their own axis. resize
  // expects percentages, hence the factor 100: scale 1.5 gives 150 and 150, and scale_x 2 alone
  // gives 200 and 100, since an axis without a factor stays unchanged. A rotation of 0 is skipped.
  t.push_back(aiToolsMake(
      "svg_transform_selected",
      "Transform the selected elements: translate by dx/dy (SVG units, y down), rotate (degrees) and/or scale. Works "
      "natively.",
      {{"dx", aiToolsP("Horizontal translation", "number")},
       {"dy", aiToolsP("Vertical translation (y down)", "number")},
       {"rotate", aiToolsP("Degrees, counter-clockwise", "number")},
       {"scale", aiToolsP("Uniform scale factor, 1 = unchanged", "number")},
       {"scale_x", aiToolsP("Horizontal scale factor", "number")},
       {"scale_y", aiToolsP("Vertical scale factor", "number")}},
      {}, R"JS(
var s = __sel();
if (!s.length) R = {ok: false, error: "nothing selected"};
else {
  var dx = Number(A.dx) || 0, dy = Number(A.dy) || 0;
  if (typeof AIConfig !== "undefined" && AIConfig.coordinateSystem === "bottomup") dy = -dy;
  var sx = A.scale_x != null ? A.scale_x : A.scale, sy = A.scale_y != null ? A.scale_y : A.scale;
  for (var i = 0; i < s.length; i++) {
    if (dx || dy) s[i].translate(dx, dy);
    if (Number(A.rotate)) s[i].rotate(Number(A.rotate));
    if (sx != null || sy != null) s[i].resize((sx != null ? Number(sx) : 1) * 100, (sy != null ? Number(sy) : 1) * 100);
  }
  R = {ok: true, transformed: s.length};
}
)JS"));
  // The keys of codes and the values of the enum must stay the same list: a mode that is missing
  // from codes would pass undefined to the align function.
  t.push_back(aiToolsMake(
      "svg_align_selected",
      "Align the selected elements: left, center, right, top, middle, bottom. Not available in this build (the tool "
      "reports an honest error).",
      {{"mode", aiToolsE({"left", "center", "right", "top", "middle", "bottom"}, "Alignment")}}, {"mode"}, R"JS(
if (!M || typeof M.js_align_element !== "function") R = {ok: false, error: "align is not available in this build"};
else {
  var codes = {left: "l", center: "c", right: "r", top: "t", middle: "m", bottom: "b"};
  M.js_align_element(codes[A.mode]);
  R = {ok: true, mode: A.mode};
}
)JS"));
  // The existence test stands before the count test, so the model learns that the tool is
  // unavailable before it is told to select more elements. At least three are needed because the
  // outer two fix the span in which the others are spaced.
  t.push_back(aiToolsMake(
      "svg_distribute",
      "Distribute the SELECTED elements (3+ required): 'hl'/'hc'/'hr' horizontal by left edges/centers/right edges, "
      "'vt'/'vm'/'vb' vertical, 'hg'/'vg' equal gaps. Not available in this build (the tool reports an honest "
      "error).",
      {{"type", aiToolsE({"hl", "hc", "hr", "vt", "vm", "vb", "hg", "vg"}, "Distribution mode")}}, {"type"}, R"JS(
if (!M || typeof M.js_distribute !== "function") R = {ok: false, error: "distribute is not available in this build"};
else if (__sel().length < 3) R = {ok: false, error: "distribute needs at least 3 selected elements"};
else { M.js_distribute(A.type); R = {ok: true, type: A.type}; }
)JS"));
  // map pairs each argument name with its SVG attribute name, such as stroke_width with
  // stroke-width; a further flat attribute needs only a new pair and its schema property. The test
  // is against null and not for truth, so opacity 0 is written, while an argument left out keeps
  // the element's present value. Blur and blend mode go through M, once for the whole selection.
  // Without M they are skipped and the answer stays ok with a warning, as the other styles have
  // been applied.
  t.push_back(aiToolsMake(
      "svg_set_style",
      "Set flat style on the selected elements: fill / stroke color ('none' allowed), stroke width, dash array, "
      "opacity. Works natively; blur and blend_mode are not available in this build.",
      {{"fill", aiToolsP("CSS color or 'none'", "string")},
       {"stroke", aiToolsP("CSS color or 'none'", "string")},
       {"stroke_width", aiToolsP("Stroke width in px", "number")},
       {"stroke_dasharray", aiToolsP("e.g. '4,2' or 'none'", "string")},
       {"opacity", aiToolsP("0..1", "number")},
       {"blur", aiToolsP("Blur amount (not available in this build)", "number")},
       {"blend_mode", aiToolsP("CSS mix-blend-mode (not available in this build)", "string")}},
      {}, R"JS(
var s = __sel();
if (!s.length) R = {ok: false, error: "nothing selected"};
else {
  var map = [["fill", "fill"], ["stroke", "stroke"], ["stroke_width", "stroke-width"],
             ["stroke_dasharray", "stroke-dasharray"], ["opacity", "opacity"]];
  for (var i = 0; i < s.length; i++)
    for (var k = 0; k < map.length; k++) if (A[map[k][0]] != null) AI._setAttr(s[i]._el, map[k][1], A[map[k][0]]);
  var warning = null;
  if (A.blur != null || A.blend_mode != null) {
    if (M) {
      if (A.blur != null && typeof M.js_change_blur === "function") M.js_change_blur(A.blur);
      if (A.blend_mode != null && typeof M.js_set_blend_mode === "function") M.js_set_blend_mode(A.blend_mode);
    } else warning = "blur/blend_mode are not available in this build (skipped)";
  }
  R = {ok: true, styled: s.length};
  if (warning) R.warning = warning;
}
)JS"));
  // Offsets and opacities come in as 0..1 while the gradient objects take percentages, so an
  // offset of 0.25 becomes a rampPoint of 25. The stop count is checked before anything is built,
  // so a refused call leaves the elements untouched. One GradientColor is built and assigned to
  // each selected element. A type other than "radial" gives a linear gradient and a target other
  // than "stroke" the fill, which are the documented defaults. degraded tells the model whether to
  // expect the flat color.
  t.push_back(aiToolsMake(
      "svg_set_gradient",
      "Apply a linear or radial gradient to the selected elements' fill (or stroke). On the native drawing engine (engine \"skia\") it "
      "degrades to the first stop's flat color.",
      {{"target", aiToolsE({"fill", "stroke"}, "Default 'fill'")},
       {"type", aiToolsE({"linear", "radial"}, "Default 'linear'")},
       {"angle", aiToolsP("Degrees: 0 = left to right, 90 = bottom to top", "number")},
       {"stops", aiToolArrayProperty(aiToolObjectSchema({{"offset", aiToolsP("0..1", "number")},
                                                         {"color", aiToolsP("CSS color", "string")},
                                                         {"opacity", aiToolsP("0..1", "number")}},
                                                        {"offset", "color"}),
                                     "At least 2 gradient stops")}},
      {"stops"}, R"JS(
var s = __sel();
if (!s.length) R = {ok: false, error: "nothing selected"};
else if (!A.stops || !(A.stops.length >= 2)) R = {ok: false, error: "a gradient needs at least 2 stops"};
else {
  var g = new Gradient();
  g.type = A.type === "radial" ? GradientType.RADIAL : GradientType.LINEAR;
  for (var i = 0; i < A.stops.length; i++) {
    var st = g.gradientStops.add(), src = A.stops[i];
    st.rampPoint = Number(src.offset) * 100;
    st.color = AI.cssToRGB(src.color);
    if (src.opacity != null) st.opacity = Number(src.opacity) * 100;
  }
  var gc = new GradientColor();
  gc.gradient = g;
  gc.angle = Number(A.angle) || 0;
  for (var j = 0; j < s.length; j++) { if (A.target === "stroke") s[j].strokeColor = gc; else s[j].fillColor = gc; }
  R = {ok: true, applied: s.length, degraded: !M};
}
)JS"));
  // Options that are empty or 0 are left unset, so the defaults of the Pattern object apply;
  // background is tested against null instead, so an empty text is passed on. width and height are
  // used only together with href. scale is a percentage here (100 is unchanged) and is passed
  // through as it is, unlike the factor of svg_transform_selected, where 1 is unchanged.
  t.push_back(aiToolsMake(
      "svg_set_pattern",
      "Apply a pattern fill to the selected elements: procedural vector tiles (dots, stripes, stripes-h, stripes-d, "
      "checker, grid, crosshatch) or a raster tile via href. On the native drawing engine (engine \"skia\") it degrades to the tile color.",
      {{"target", aiToolsE({"fill", "stroke"}, "Default 'fill'")},
       {"tile", aiToolsE({"dots", "stripes", "stripes-h", "stripes-d", "checker", "grid", "crosshatch"},
                         "Procedural tile")},
       {"color", aiToolsP("Tile ink color", "string")},
       {"background", aiToolsP("Tile background color", "string")},
       {"size", aiToolsP("Tile edge px, default 12", "number")},
       {"repeat", aiToolsE({"repeat", "repeat-x", "repeat-y", "no-repeat"}, "Tiling mode")},
       {"rotation", aiToolsP("Degrees", "number")},
       {"scale", aiToolsP("Percent, 100 = unchanged", "number")},
       {"href", aiToolsP("Raster tile URL/data: (needs width/height)", "string")},
       {"width", aiToolsP("Raster tile width", "number")},
       {"height", aiToolsP("Raster tile height", "number")}},
      {}, R"JS(
var s = __sel();
if (!s.length) R = {ok: false, error: "nothing selected"};
else {
  var p = new Pattern();
  if (A.tile) p.tile = A.tile;
  if (A.color) p.color = A.color;
  if (A.size) p.size = A.size;
  if (A.repeat) p.repeat = A.repeat;
  if (A.background != null) p.background = A.background;
  if (A.href != null) { p.href = A.href; p.width = A.width; p.height = A.height; }
  var pc = new PatternColor();
  pc.pattern = p;
  if (Number(A.rotation)) pc.rotation = Number(A.rotation);
  if (A.scale != null) pc.scaleFactor = Number(A.scale);
  for (var j = 0; j < s.length; j++) { if (A.target === "stroke") s[j].strokeColor = pc; else s[j].fillColor = pc; }
  R = {ok: true, applied: s.length, degraded: !M};
}
)JS"));
  // One text element in the selection is enough to go on. Bold and italic are set by a single call
  // that takes both, so when only one is given the other is read from the current font state
  // first: bold true on an italic text calls it with true and true. If that state cannot be read,
  // the missing one counts as false. applied collects the fields in the order they were set, and
  // an empty list turns into an error, so a call without any style field is not reported as a
  // success.
  t.push_back(aiToolsMake(
      "svg_text_style",
      "Style the SELECTED <text> element(s): font_family, size, bold/italic, anchor, leading, tracking, "
      "word_spacing, text_case. Not available in this build (the tool reports an honest error).",
      {{"font_family", aiToolsP("CSS font-family", "string")},
       {"size", aiToolsP("Font size in px", "number")},
       {"bold", aiToolsP("Bold", "boolean")},
       {"italic", aiToolsP("Italic", "boolean")},
       {"anchor", aiToolsE({"start", "middle", "end"}, "text-anchor")},
       {"leading", aiToolsP("Line spacing in px", "number")},
       {"tracking", aiToolsP("Letter-spacing in px", "number")},
       {"word_spacing", aiToolsP("Extra space between words in px", "number")},
       {"text_case", aiToolsE({"upper", "lower", "title", "sentence"}, "Rewrite the letter case")}},
      {}, R"JS(
if (!M || typeof M.js_set_font_family !== "function") R = {ok: false, error: "text_style is not available in this build"};
else {
  var s = __sel(), hasText = false;
  for (var i = 0; i < s.length; i++) { try { if (s[i]._el.tagName === "text") hasText = true; } catch (e) {} }
  if (!hasText) R = {ok: false, error: "select a <text> element first"};
  else {
    var applied = [];
    if (A.font_family != null) { M.js_set_font_family(A.font_family); applied.push("font_family"); }
    if (A.size != null) { M.js_set_font_size(A.size); applied.push("size"); }
    if (A.bold != null || A.italic != null) {
      var cur = {};
      try { cur = M.js_get_font_state ? (M.js_get_font_state() || {}) : {}; } catch (e2) { cur = {}; }
      M.js_set_font_bold_italic(A.bold != null ? A.bold : !!cur.bold, A.italic != null ? A.italic : !!cur.italic);
      if (A.bold != null) applied.push("bold");
      if (A.italic != null) applied.push("italic");
    }
    if (A.anchor != null) { M.js_set_text_anchor(A.anchor); applied.push("anchor"); }
    if (A.leading != null) { M.js_set_text_leading(A.leading); applied.push("leading"); }
    if (A.tracking != null) { M.js_set_text_tracking(A.tracking); applied.push("tracking"); }
    if (A.word_spacing != null) { M.js_set_text_word_spacing(A.word_spacing); applied.push("word_spacing"); }
    if (A.text_case != null) { M.js_set_text_case(A.text_case); applied.push("text_case"); }
    R = applied.length ? {ok: true, applied: applied} : {ok: false, error: "no style field given"};
  }
}
)JS"));
  // The operations are split between two functions: divide, trim, merge and crop go to
  // js_pathfinder_ex, the others to js_pathfinder. The function is picked first so that the
  // existence test covers the one really needed. It is called through fn.call(M, ...) because a
  // function taken out of its object loses its this. result_ids is read from the selection after
  // the operation, as the ids from before may no longer exist.
  t.push_back(aiToolsMake(
      "svg_pathfinder",
      "Boolean/pathfinder operation on the 2+ SELECTED elements: unite, subtract (top from bottom), intersect, "
      "exclude, subtract_back, divide, trim, merge, crop. Not available in this build (the tool reports an honest "
      "error).",
      {{"op", aiToolsE({"unite", "subtract", "intersect", "exclude", "subtract_back", "divide", "trim", "merge", "crop"},
                       "Operation")}},
      {"op"}, R"JS(
var ex = A.op === "divide" || A.op === "trim" || A.op === "merge" || A.op === "crop";
var fn = M ? (ex ? M.js_pathfinder_ex : M.js_pathfinder) : null;
if (typeof fn !== "function") R = {ok: false, error: "pathfinder is not available in this build"};
else if (__sel().length < 2) R = {ok: false, error: "pathfinder needs at least 2 selected elements"};
else { fn.call(M, A.op); R = {ok: true, op: A.op, result_ids: __selIds()}; }
)JS"));
  // amount is 5 when it is missing, 0 or not a number, and only round_corners and offset use it.
  // The last else stands for join, so a new operation has to be added before it.
  t.push_back(aiToolsMake(
      "svg_modify_path",
      "Modify the selected path(s): smooth, round_corners (amount = radius), offset (amount = distance), "
      "outline_stroke, join. Not available in this build (the tool reports an honest error).",
      {{"op", aiToolsE({"smooth", "round_corners", "offset", "outline_stroke", "join"}, "Operation")},
       {"amount", aiToolsP("Radius/distance where the op takes one", "number")}},
      {"op"}, R"JS(
if (!M) R = {ok: false, error: "modify_path is not available in this build"};
else if (!__sel().length) R = {ok: false, error: "nothing selected"};
else {
  var amount = Number(A.amount) || 5;
  if (A.op === "smooth") M.js_smooth_path();
  else if (A.op === "round_corners") M.js_round_corners(amount);
  else if (A.op === "offset") M.js_offset_path(amount, "round");
  else if (A.op === "outline_stroke") M.js_outline_stroke();
  else M.js_path_join();
  R = {ok: true, op: A.op};
}
)JS"));
  // The defaults are filled in here, so the spec always carries all six fields. Opacity runs from
  // 0 to 100 in this tool, while svg_set_style and the gradient stops use 0..1. Success needs an
  // explicit true from the function, which is stricter than svg_import and svg_create_shape_ex,
  // where only false means failure. remove uses the same call, and removed in the answer repeats
  // it.
  t.push_back(aiToolsMake(
      "svg_drop_shadow",
      "Apply a real SVG drop shadow (feDropShadow) to the SELECTED elements, or remove it with remove:true. Not "
      "available in this build (the tool reports an honest error).",
      {{"dx", aiToolsP("Horizontal offset px, default 0", "number")},
       {"dy", aiToolsP("Vertical offset px, default 0", "number")},
       {"blur", aiToolsP("Blur stdDeviation px, default 3", "number")},
       {"color", aiToolsP("Shadow color '#rrggbb', default '#000000'", "string")},
       {"opacity", aiToolsP("Shadow opacity 0-100, default 50", "number")},
       {"remove", aiToolsP("true = strip the drop shadow", "boolean")}},
      {}, R"JS(
if (!M || typeof M.js_filter_drop_shadow !== "function") R = {ok: false, error: "drop shadow is not available in this build"};
else if (!__sel().length) R = {ok: false, error: "nothing selected"};
else {
  var spec = {dx: A.dx != null ? A.dx : 0, dy: A.dy != null ? A.dy : 0, blur: A.blur != null ? A.blur : 3,
              color: A.color != null ? A.color : "#000000", opacity: A.opacity != null ? A.opacity : 50,
              remove: A.remove != null ? A.remove : false};
  if (M.js_filter_drop_shadow(__b64e(JSON.stringify(spec))) === true) R = {ok: true, removed: spec.remove};
  else R = {ok: false, error: "drop shadow failed (is anything selected?)"};
}
)JS"));
  // The order of the branches matters: list and create come before the name check because list
  // takes no name and create falls back to "Layer". The others need one to find their layer. The
  // layer list is parsed when it is JSON text and passed on as received when parsing fails.
  // visible and locked count as true unless they are exactly false, so set_locked with just a name
  // locks the layer. The last else stands for set_visible.
  t.push_back(aiToolsMake(
      "svg_layers",
      "Manage layers: list, create, delete, rename, select (make current), set_visible, set_locked. Not available in "
      "this build (the tool reports an honest error).",
      {{"op", aiToolsE({"list", "create", "delete", "rename", "select", "set_visible", "set_locked"}, "Operation")},
       {"name", aiToolsP("Layer name (all ops but list)", "string")},
       {"new_name", aiToolsP("rename only: the new name", "string")},
       {"visible", aiToolsP("set_visible only", "boolean")},
       {"locked", aiToolsP("set_locked only", "boolean")}},
      {"op"}, R"JS(
if (!M || typeof M.js_get_layers !== "function") R = {ok: false, error: "layers are not available in this build"};
else if (A.op === "list") {
  var raw = M.js_get_layers(), layers = raw;
  try { layers = JSON.parse(raw); } catch (e) { layers = raw; }
  R = {ok: true, layers: layers};
} else if (A.op === "create") { M.js_layer_create(A.name || "Layer"); R = {ok: true}; }
else if (!A.name) R = {ok: false, error: "name required"};
else if (A.op === "delete") { M.js_layer_delete(A.name); R = {ok: true}; }
else if (A.op === "rename") { M.js_layer_rename(A.name, A.new_name || A.name); R = {ok: true}; }
else if (A.op === "select") { M.js_layer_select(A.name); R = {ok: true}; }
else if (A.op === "set_locked") { var lk = A.locked !== false; M.js_layer_set_locked(A.name, lk); R = {ok: true, locked: lk}; }
else { M.js_layer_set_visible(A.name, A.visible !== false); R = {ok: true}; }
)JS"));
  // The first of three entries with empty statements and the native flag. Their body stays empty,
  // so they have to be answered by name in C++ and not by running a script.
  t.push_back(aiToolsMake(
      "svg_list_scripts",
      "List the scripts of the Scripts palette (Window \u25b8 Scripts): the bundled 'demo' ones and the user's "
      "'imported' ones. Returns name (file name), display_name and kind. Use it before svg_read_script or before "
      "overwriting a script.",
      {}, {}, "", true));
  // The name may be a file name or a display name, so whatever answers this tool has to match both
  // forms that svg_list_scripts returns.
  t.push_back(aiToolsMake(
      "svg_read_script",
      "Return the source of ONE script from the Scripts palette library, by file name or display name (see "
      "svg_list_scripts). Only library scripts are readable \u2014 no arbitrary file paths. Use it to modify an "
      "existing script and save it back with svg_save_script.",
      {{"name", aiToolsP("Script file name ('duplicate-selection.jsx') or display name ('Duplicate Selection')",
                         "string")}},
      {"name"}, "", true));
  // The schema can only demand that name and source are strings, so the rules on the ES5 dialect,
  // the permitted characters and the scripting API are given to the model in the summary.
  // overwrite is not among the required arguments, so its absence has to be treated as false.
  t.push_back(aiToolsMake(
      "svg_save_script",
      "Save a script into the user library of the Scripts palette (the same folder the palette's Import\u2026 uses); "
      "the palette list refreshes at once and the user can select it and press Run. Use this when the user asks you "
      "to WRITE/CREATE/SAVE a script instead of performing the edit yourself. `source` must be a standalone .jsx "
      "file in ES5 ExtendScript (var/function only \u2014 NO let/const, arrow functions, template literals or "
      "classes: it runs through the Illustrator compatibility layer), written against the app's Illustrator "
      "scripting API exactly like the bundled demo scripts: `var doc = app.activeDocument;`, "
      "doc.pathItems.rectangle(top,left,w,h) / .ellipse / .add() with setEntirePath, doc.textFrames.add(), "
      "doc.selection, item.translate/rotate/resize/duplicate/remove, colors via `var c = new RGBColor(); c.red = "
      "\u2026`, `app.redraw();` and `$.writeln(\"\u2026\")` for the palette's output pane. Read a demo script with "
      "svg_read_script first if you need the exact conventions. Names may only contain letters, digits, spaces, '-' "
      "and '_' (the .jsx extension is added).",
      {{"name", aiToolsP("Script name, e.g. 'Duplicate Selection' (no path, no slashes)", "string")},
       {"source", aiToolsP("The full ES5 .jsx source of the script", "string")},
       {"overwrite", aiToolsP("Replace an existing script with the same name (default false)", "boolean")}},
      {"name", "source"}, "", true));
  // The one entry with neither a body nor the native flag: its script is the code argument itself.
  // A caller that looks only at body would find nothing to run, so this tool has to be told apart
  // from the native ones by the flag and from the scripted ones by the empty body.
  t.push_back(aiToolsMake(
      "svg_run_jsx",
      "ADVANCED escape hatch: run raw ExtendScript/JS in the editor's script context (Illustrator DOM: app, "
      "activeDocument, pathItems, \u2026; the Illustrator DOM only \u2014 `main` / `svgCanvas` no longer exist). The "
      "value of the LAST expression is returned. Prefer the dedicated svg_* tools; use this for anything they do not "
      "cover.",
      {{"code", aiToolsP("ES5 ExtendScript source; the last expression is the result", "string")}}, {"code"}, ""));
  return t;
}

}  // namespace

// Builds the JSON schema of an object, used for a tool's arguments and also for nested items such
// as a gradient stop. A property name given twice keeps its last schema.
json aiToolObjectSchema(const Props& properties, const std::vector<std::string>& required) {
  // Starting from json::object() makes a tool without arguments carry an empty object under
  // "properties"; a default json value would be written as null.
  json props = json::object();
  for (const auto& [name, schema] : properties) props[name] = schema;
  json schema = {{"type", "object"}, {"properties", props}};
  // Left out when empty, so a schema without the key means that every argument is optional.
  if (!required.empty()) schema["required"] = required;
  return schema;
}

// A braced list in which each element is a pair starting with a string becomes a JSON object in
// nlohmann::json; the schema helpers below rely on the same rule. type must be a lower-case JSON
// schema type name; geminiSchema makes the upper-case form.
json aiToolProperty(const std::string& description, const std::string& type) {
  return {{"type", type}, {"description", description}};
}

// The type is fixed to "string", so the choices are always texts. The enum only informs the model;
// the scripts do not check a value against it, and several handle an unlisted one in their last
// else.
json aiToolEnumProperty(const std::vector<std::string>& values, const std::string& description) {
  return {{"type", "string"}, {"enum", values}, {"description", description}};
}

// items is the complete schema of one element: a plain {"type": "string"} for the ids of
// svg_select, a whole object schema for the stops of svg_set_gradient.
json aiToolArrayProperty(const json& items, const std::string& description) {
  return {{"type", "array"}, {"items", items}, {"description", description}};
}

// Gives access to the one shared table.
const std::vector<VXMAITool>& vxmAIToolTable() {
  // A function-local static is built on the first call, and C++ makes other threads wait until it
  // is done. The vector is const, so references and pointers into it stay valid until the program
  // ends.
  static const std::vector<VXMAITool> table = aiToolsBuild();
  return table;
}

// Looks a tool up by its exact, case-sensitive name, as a model sends it back in a tool call.
const VXMAITool* vxmAITool(std::string_view name) {
  for (const VXMAITool& tool : vxmAIToolTable())
    if (tool.name == name) return &tool;
  // Models can ask for tools that do not exist, so callers must handle null. A pointer that is
  // returned belongs to the table and must not be deleted.
  return nullptr;
}

// Here the schema goes under "input_schema", directly beside the name and the description.
json aiToolsForAnthropic() {
  // Created as an array so that the braced push_back below appends one object per tool, and so
  // that an empty table would give [] and not null.
  json list = json::array();
  for (const VXMAITool& t : vxmAIToolTable())
    list.push_back({{"name", t.name}, {"description", t.summary}, {"input_schema", t.schema}});
  return list;
}

// Each tool is wrapped twice: an outer object of type "function" and an inner one with the name,
// the description and the schema under "parameters".
json aiToolsForOpenAI() {
  json list = json::array();
  for (const VXMAITool& t : vxmAIToolTable())
    list.push_back({{"type", "function"},
                    {"function", {{"name", t.name}, {"description", t.summary}, {"parameters", t.schema}}}});
  return list;
}

// Unlike the other two lists, each entry is converted, since the schema has to be rewritten for
// this API.
json aiToolsForGemini() {
  json list = json::array();
  for (const VXMAITool& t : vxmAIToolTable()) list.push_back(geminiFunctionDeclaration(t));
  return list;
}

// The declaration of one tool: name and description as they are, the arguments only when there are
// some.
json geminiFunctionDeclaration(const VXMAITool& tool) {
  json decl = {{"name", tool.name}, {"description", tool.summary}};
  const auto props = tool.schema.find("properties");
  // A tool without arguments gets no "parameters" key at all. In this table that applies to
  // svg_list_elements and svg_list_scripts, whose "properties" object is empty; the other two
  // lists still send that empty object.
  if (props != tool.schema.end() && props->is_object() && !props->empty()) decl["parameters"] = geminiSchema(tool.schema);
  return decl;
}

// Copies a schema into the form used for Gemini by picking known keys: type, description, enum,
// required, items and properties. Anything else is dropped, so a new schema keyword in the table
// does not reach this provider until it is added here. A known key whose value has the wrong shape
// is skipped too, without an error.
json geminiSchema(const json& schema) {
  json out = json::object();
  // A value that is no object gives an empty schema; the recursive calls below test for this
  // themselves and never pass one.
  if (!schema.is_object()) return out;
  // True for an array that holds nothing but strings, an empty one included. It guards enum and
  // required, which are copied whole or not at all.
  const auto stringList = [](const json& v) {
    if (!v.is_array()) return false;
    for (const json& e : v)
      if (!e.is_string()) return false;
    return true;
  };
  if (const auto t = schema.find("type"); t != schema.end() && t->is_string()) {
    // A copy, because the table's schema is shared and must not change. The type names become
    // upper case: "string" turns into "STRING", "array" into "ARRAY".
    std::string upper = t->get<std::string>();
    // std::toupper is defined only for values of unsigned char and EOF, hence the cast before the
    // call; a negative char would be undefined behaviour.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out["type"] = upper;
  }
  if (const auto d = schema.find("description"); d != schema.end() && d->is_string()) out["description"] = *d;
  if (const auto e = schema.find("enum"); e != schema.end() && stringList(*e)) out["enum"] = *e;
  if (const auto r = schema.find("required"); r != schema.end() && stringList(*r)) out["required"] = *r;
  // The recursion reaches nested schemas. For the stops of svg_set_gradient it turns the outer
  // "array" into "ARRAY", its items into "OBJECT" and, through the properties of that object,
  // offset into "NUMBER". Its depth is that of the schema, which is small and fixed by the table.
  if (const auto i = schema.find("items"); i != schema.end() && i->is_object()) out["items"] = geminiSchema(*i);
  if (const auto p = schema.find("properties"); p != schema.end() && p->is_object()) {
    json props = json::object();
    // Property names are kept exactly as they are, since the model's arguments come back under
    // them and the scripts read them by those names; only the schema behind each name is
    // converted.
    for (const auto& [key, value] : p->items())
      if (value.is_object()) props[key] = geminiSchema(value);
    out["properties"] = props;
  }
  return out;
}
