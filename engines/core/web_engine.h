// VXMEditorJS: the optional web editor engine, an editor engine over a
// JavaScript drawing editor in a web view. No document road attaches one;
// the native engine keeps one only as a fallback, so every fallback call
// below is part of the native engine's contract. Its own answers of the
// interface's operations are its overrides of VXMEngineDefaults.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/core/doc_manager.h"
#include "engines/core/engine_defaults.h"
#include "engines/values/asset_defs.h"

class VXMEditorJS : public VXMEngineDefaults {
 public:
  // Evaluates one JavaScript expression in the page once its bridge is ready;
  // completes with the value (a null value when there is none) or with the
  // evaluation's error.
  virtual void run_editor_jsx(const std::string& script, VXMCompletion<VXMJSON> done) = 0;
  // Replaces the web editor's document with the text.
  virtual void loadSVGQuietly(const std::string& svg, bool quiet, VXMDone done) = 0;
  // Selects these elements in the web editor.
  virtual void selectNids(const VXMStrings& nids, VXMDone done) = 0;
  // Whether the page's bridge reported ready.
  virtual bool bridge_ready() const = 0;
  // The font previews wait for the page's bridge.
  bool is_bridge_ready() const override { return bridge_ready(); }

  // The web editor's own panel methods: each evaluates its page call.
  virtual void alignElement(const std::string& code, VXMDone done) = 0;
  virtual void distribute(const std::string& type, VXMDone done) = 0;
  virtual void changeAngle(int64_t angle, VXMDone done) = 0;
  virtual void changeBlur(double stdDeviation, VXMDone done) = 0;
  virtual void changeAttribute(const std::string& name, double value, bool apply, VXMDone done) = 0;

  // A script run in the page (web_engine_script.cpp): one call
  // "main.js_run_jsx('<Base64 of the UTF-8 source>')"; the page's JSON answer
  // becomes the result (vxmWebScriptResult). A failing evaluation fails the
  // completion with its error.
  void js_run_jsx_a(const std::string& script, VXMCompletion<VXMScriptResult> done) override;

  // The web engine's own document controller, held weakly.
  std::weak_ptr<VXMDocManagerProtocol> gui_delegatex;

  // ---- page calls of their own (engines/web/web_engine_calls.cpp) ----
  // The web editor's paint preview around the colour picker: each starts a
  // later main-queue turn that evaluates "main.js_paint_preview_begin()" or
  // "main.js_paint_preview_end(true)" / "(false)" (nothing once the engine is
  // gone; the answer is not used).
  void paintPreviewBegin();
  void paintPreviewEnd(bool commit);
  // Aligns the selection to the page: "main.js_align_page(<code>)", the code
  // as a string literal; completes when the page answered, or with its error.
  void js_align_page_a(const std::string& code, VXMDone done) override;

  // ---- image operations (engines/web/web_engine_links.cpp) ----
  // Each evaluates the page call its builder below writes; the page's answer
  // is not used, its error fails the completion. The list comes back as the
  // page's "images" message.
  void js_list_images_a(VXMDone done) override;
  void js_select_image_a(const std::string& elementId, VXMDone done) override;
  void js_embed_image_a(const std::string& elementId, VXMDone done) override;
  void js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                         const std::string& name, bool proxy, bool restore, const VXMOptString& orig,
                         std::optional<bool> preview, VXMDone done) override;
  void js_extract_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                          const std::string& name, VXMDone done) override;
  void js_trace_selected_image_a(const VXMTraceOptions& options, VXMDone done) override;
  void js_place_image_a(const VXMPlacedImage& image, VXMDone done) override;

  // ---- named text styles (engines/web/web_engine_styles.cpp) ----
  // The page's editor holds no style resources: creating or editing a named
  // character or paragraph style is refused with the reason the palettes show.
  void js_char_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_char_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_para_style_create_a(const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  void js_para_style_edit_a(const std::string& styleId, const VXMJSON& style, VXMCompletion<VXMJSON> done) override;
  // ---- brush calls (engines/web/web_engine_brushes.cpp) ----
  // Brushes travel as Base64 of the compact JSON of their engine dictionary.
  // The library: "window.__vxm_brush_library = JSON.parse(atob('<payload>'))".
  void pushBrushLibrary(const std::string& base64Payload, VXMDone done = nullptr);
  // "main.js_set_active_brush('')" for none, else with the brush's payload.
  void js_set_active_brush_a(const std::optional<VXMBrushDef>& brush, VXMDone done) override;
  // "main.js_define_brush()"; true once the page ran it (the definition
  // comes back later as the page's message).
  void js_define_brush_a(VXMCompletion<bool> done) override;
  // "main.js_apply_brush_to_selection('<payload>')"; true once the page ran it.
  void js_apply_brush_to_selection_a(const VXMBrushDef& brush, VXMCompletion<bool> done) override;

  // ---- symbol calls (engines/web/web_engine_symbols.cpp) ----
  // "main.js_list_symbols()": the page's JSON text of {"id", "name",
  // "previewSvg"} objects; anything else reads as no symbols.
  void js_list_symbols_a(VXMCompletion<std::vector<VXMSymbolDef>> done) override;
  void js_create_symbol_from_selection_a(VXMDone done) override;
  // "main.js_place_symbol(<id>)" and "main.js_delete_symbol(<id>)", the id
  // as a string literal.
  void js_place_symbol_a(const std::string& symbolId, VXMDone done) override;
  void js_delete_symbol_a(const std::string& symbolId, VXMDone done) override;
  // "main.js_place_shape_path([\"<d>\"][0], <size>)", then
  // "main.js_create_symbol_from_selection()"; title and id are not used.
  void js_place_library_symbol_a(const std::string& pathData, const std::string& title, const std::string& libraryId,
                                 double size, VXMDone done) override;
};

// The page calls of the image operations. Ids are string literals
// (jsQuoted); the others pass one JSON object as standard base64, which needs
// no quoting, and leave out the keys whose condition does not hold.
struct VXMWebImageCalls {
  static std::string listImages();
  static std::string selectImage(const std::string& elementId);
  static std::string embedImage(const std::string& elementId);
  // "id", "href"; "link" and "name" when not empty; "proxy", "restore" when
  // set; "orig" and "preview" when given.
  static std::string updateImage(const std::string& elementId, const std::string& href, const std::string& link,
                                 const std::string& name, bool proxy, bool restore, const VXMOptString& orig,
                                 std::optional<bool> preview);
  // "id", "href"; "link" and "name" when not empty (through js_update_image).
  static std::string extractImage(const std::string& elementId, const std::string& href, const std::string& link,
                                  const std::string& name);
  // "mode", "colors", "pathomit", "blur", "ltres", "qtres" only.
  static std::string traceSelectedImage(const VXMTraceOptions& options);
  // "href", "width", "height", "link", "name"; "orig" when given, "preview"
  // when set, "x" and "y" with a centre.
  static std::string placeImage(const VXMPlacedImage& image);
  // The base64 text a call carries, decoded back to its JSON object (tests and
  // the page's own reading); none for text that is not such a payload.
  static std::optional<std::string> payloadOf(const std::string& call);
};

// The shortest decimal text that reads back as the number, whole numbers
// with ".0" (150 gives "150.0", -1.5 gives "-1.5").
std::string vxmShortestDecimal(double value);
// The symbols of the page's list text (see js_list_symbols_a).
std::vector<VXMSymbolDef> vxmWebSymbolList(const VXMJSON& answer);

// A JavaScript string literal of the text between single quotes: every
// backslash, single quote, line feed, carriage return, U+2028 and U+2029
// written as an escape, so the page receives the text unchanged whatever it
// holds.
std::string jsQuoted(std::string_view text);

// The page call of a script run, and the result of the page's answer: for a
// text holding a JSON object, ok (a Boolean, or the numbers 1 and 0), output,
// error and value (scriptValueText) member by member; for any other text or
// value a success printing the text; for no answer (the web view gone) the
// refusal "no webview".
std::string vxmWebScriptCall(const std::string& source);
VXMScriptResult vxmWebScriptResult(const VXMJSON& answer);
