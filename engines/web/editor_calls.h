// The editor page's call texts and the decoders of its answers. Each builder
// writes one script from a fixed template; argument forms:
//   quoted text   jsQuoted (backslash, quote, line breaks and U+2028/U+2029 escaped)
//   Base64 text   standard Base64 of the UTF-8 bytes, between single quotes
//   Base64 JSON   Base64 of the compact JSON
//   number        vxmShortestDecimal (12.0, 1e-05, -0.0, inf, nan)
//   integer, Boolean ("true"/"false"), flag (1/0)
// Decoders never fail: a missing or mistyped answer gives the default.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/core/engine_values.h"
#include "engines/values/layer_rows.h"

namespace vxmcalls {

// ---- argument forms ----
std::string number(double value);
std::string boolean(bool value);
std::string flag(bool value);
std::string base64Text(std::string_view text);
// The compact JSON array of the ids ("[]" when it cannot be written).
std::string jsonIdList(const std::vector<std::string>& ids);
// "[" + each id quoted, joined by "," + "]".
std::string listLiteral(const std::vector<std::string>& ids);

// ---- document ----
std::string setSvgString(std::string_view svg, int64_t mode);
std::string getSvgString();       // "main.js_get_svgstring(1)"
std::string getSvgStringNids();   // "main.js_get_svgstring(0)"
std::string seedNodeIds();
std::string setCanvasSize(double width, double height, bool fit);
std::string getUndoNames();
std::string importSvg(std::string_view svg);
// ---- clipboard ----
std::string pasteTarget();
std::string pasteSmart(std::string_view own, std::string_view system, std::optional<bool> prefer);
std::string pasteIn(std::string_view mode);
// ---- selection, arrangement, guides ----
std::string selectByNids(const std::vector<std::string>& nids);
std::string getSelectedNids();
// None for an empty list: nothing is evaluated.
std::optional<std::string> selectElementIds(const std::vector<std::string>& ids, bool extend);
std::string moveSelected(double dx, double dy);
std::string reorder(std::string_view direction, int64_t steps);
std::string distribute(std::string_view code);
std::string makeGuides();
// ---- layers ----
std::string getLayers();
std::string layerBboxes();
std::string layerSetOptions(std::string_view name, std::string_view newName, std::string_view hex, bool visible,
                            bool locked);
std::string layerSetLocked(std::string_view name, bool locked);
std::string layerSelect(std::string_view name);
std::string layerSetVisible(std::string_view name, bool visible);
std::optional<std::string> elementSetVisible(const std::vector<std::string>& ids, bool visible);
std::optional<std::string> elementSetLocked(const std::vector<std::string>& ids, bool locked);
std::string layerCreate(std::string_view name);
std::string layerDelete(std::string_view name);
std::string layerMove(std::string_view name, int64_t delta);
std::string selectAllInLayer(std::string_view name);
std::string cloneLayer(std::string_view name, std::string_view newName);
std::string mergeLayerDown(std::string_view name);
// Reverses the layers of the drawing as one undo step "Reverse Layer Order".
std::string reverseLayers();
// ---- host settings, menus, text ----
std::string vxmDebug(std::string_view message);
std::string setHostName(std::string_view name);
std::string setDiagnosticsEnabled(bool enabled);
std::string setPixelPerfect(bool on);
std::string setNativeRulers(bool on);
// None for an empty map.
std::optional<std::string> setCursorUris(const std::map<std::string, std::string>& uris);
std::string setCompactMode(int64_t mode);
std::string setPaintFamily(std::string_view family);  // 'text' only for exactly "text"
std::string setSegType(int64_t type);                 // "main.js_set_segtype('4')"
// A menu action: "tool_" dropped from a command name.
std::string menuAction(std::string_view command);
// A menu item: one leading "#" dropped from its id.
std::string menuItem(std::string_view id);
std::string traceImage(const std::string& href, const VXMTraceOptions& options);

// ---- style, text and panel calls ----
std::string beginUndo(std::string_view label);
std::string changeAttribute(std::string_view name, double value, bool flag);
std::string changeAngle(int64_t angle);
std::string changeBlur(double deviation);
std::string alignElement(std::string_view code);
std::string changeStrokeStyle(std::string_view style);
std::string setStrokeAttr(std::string_view name, std::string_view value);
std::string setBlendMode(std::string_view mode);
std::string setNonscalingStroke(bool on);
std::string setFontFamily(std::string_view family);
std::string setFontSize(int64_t size);
std::string setFontBoldItalic(bool bold, bool italic);
std::string setTextAnchor(std::string_view anchor);
std::string setMarker(std::string_view position, std::string_view type);
std::string setMarkerScale(double percent);
std::string setPaint(std::string_view target, std::string_view paint);
std::string nudgeFontSize(double step);

// ---- paint, gradients, meshes, transforms (Base64 JSON builders throw when
// the value cannot be written: text that is not UTF-8, a number that is not
// finite) ----
// None without a colour or when a component is not finite: nothing is sent.
std::optional<std::string> setColorx(std::string_view target, const std::optional<VXMColor>& color);
std::string createShapeEx(std::string_view kind, double x, double y, const std::map<std::string, double>& extra);
std::string transformEach(double scaleH, double scaleV, double moveH, double moveV, double angle, bool random,
                          bool copy);
std::string getGradientFill(std::string_view target);
std::string getMeshGradient(std::string_view target);
std::string setMeshCornerColor(int64_t row, int64_t column, std::string_view color, std::string_view target);
std::string setScaleStrokes(bool on);
std::string setTransformPatternTiles(bool on);
// "main.js_text_set_para('<Base64 of {"align":"<code>"}>')", the code unescaped.
std::string textSetParaAlign(std::string_view code);
// ---- edits mirrored from the native canvas ----
std::string applyNativeResize(const std::vector<std::string>& ids, double scaleX, double scaleY, double anchorX,
                              double anchorY);
std::string applyNativePathEdit(std::string_view nid, std::string_view segments, std::string_view pointKind,
                                int64_t point, double dx, double dy, bool linked, std::string_view label);
std::string applyNativePathOp(std::string_view nid, std::string_view segments, std::string_view operation, double a,
                              double b);
// ---- import ----
std::string importPdf(const std::vector<uint8_t>& pdf, int64_t page);

// ---- font previews ----
// The family with line feeds as blanks, quoted (so any other line break is
// escaped too).
std::string fontPreviewApply(std::string_view family);
std::string fontPreviewEnd(const std::optional<std::string>& family);  // '' without a family

// ---- moves, brushes, eyedropper, text attributes ----
std::string duplicateMove(double dx, double dy);
std::string previewMove(double dx, double dy);
std::string clearPreviewTransform();
std::string setBrushParams(bool spray, int64_t width);  // js_set_spray_params / js_set_eraser_params
std::string brushWidth(bool spray);
std::string setEyedropperOptions(bool fill, bool stroke, bool strokeWeight, bool opacity);
// "main.<function>('<Base64 of the compact JSON>')"; throws when the value
// cannot be written as JSON (text that is not UTF-8).
std::string base64JSONCall(std::string_view function, const nlohmann::json& value);
// A number above 0, else none.
std::optional<double> decodePositiveNumber(const nlohmann::json& answer);
// The JSON object a text holds, else an empty object.
nlohmann::json decodeObjectText(const nlohmann::json& answer);

// ---- decoders ----
bool decodeBoolean(const nlohmann::json& answer);
int64_t decodeCount(const nlohmann::json& answer);  // a number read as an integer
std::optional<std::string> decodeOptionalText(const nlohmann::json& answer);
// The same, the text moved out of the answer (a drawing may be megabytes).
std::optional<std::string> decodeOptionalText(nlohmann::json&& answer);
std::string decodeText(const nlohmann::json& answer, std::string_view fallback);
std::vector<VXMLayer> decodeLayers(const nlohmann::json& answer);
std::map<std::string, std::vector<double>> decodeLayerBboxes(const nlohmann::json& answer);
std::vector<std::string> decodeStringList(const nlohmann::json& answer);
VXMUndoNames decodeUndoNames(const nlohmann::json& answer);
VXMTextEditResult decodeTextEditReply(const nlohmann::json& answer);
// The JSON-text records of path operations: each field from its key, the
// default when the text does not parse or has the wrong shape.
VXMMakeReleaseCaps decodeClipCaps(const nlohmann::json& answer);         // an object of integers
VXMPathfinderOperands decodePathfinderOperands(const nlohmann::json& answer);
VXMOutlineStrokeResult decodeOutlineStroke(const nlohmann::json& answer);  // an object of integers
// The object a JSON text holds when it has `key` (of any type, or a string
// when `stringKey`), else none.
std::optional<nlohmann::json> decodeObjectWith(const nlohmann::json& answer, std::string_view key, bool stringKey);
// A whole number (an integer, or a float without a fraction below 9.2e18 in
// size), else 0.
int64_t decodeWholeNumber(const nlohmann::json& answer);
// The JSON text of an object of whole numbers (swatch id to count); empty
// when it does not parse or one count is not a whole number.
std::map<std::string, int64_t> decodeSwatchUsage(const nlohmann::json& answer);


}  // namespace vxmcalls
