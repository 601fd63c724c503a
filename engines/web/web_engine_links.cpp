// The web editor engine's image operations: the page calls of the Links
// palette, placing and tracing, each one string handed to the page.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engines/core/web_engine.h"
#include "scene/core/base64.h"

namespace {

// The strict handler makes dump throw on bytes that are not UTF-8 instead of replacing them, so
// callers run this inside a try. The function name is inserted bare and must be a plain
// identifier. For an empty object and the name f the result is main.f('e30=').
std::string web_engine_links_call(const char* function, const nlohmann::json& object) {
  const std::string text = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  return std::string("main.") + function + "('" + svgscene::base64_encode(text) + "')";
}

// Evaluates the call; the page's answer is dropped, its error reaches done.
void web_engine_links_run(VXMEditorJS& engine, const std::string& script, VXMDone done) {
  engine.run_editor_jsx(script, [done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) return vxm_fail(done, r.error());
    vxm_complete(done);
  });
}

// A serialisation error (text that is not UTF-8) fails the operation before anything is evaluated.
template <class Build>
void web_engine_links_build_and_run(VXMEditorJS& engine, VXMDone done, Build build) {
  // Build runs before this function returns, so the callers' lambdas may capture by reference.
  // Done is moved only after the build succeeded, which keeps it usable in the catch.
  std::string script;
  try {
    script = build();
  } catch (...) {
    return vxm_fail(done, std::current_exception());
  }
  web_engine_links_run(engine, script, std::move(done));
}

}  // namespace

std::string VXMWebImageCalls::listImages() { return "main.js_list_images()"; }

// The id goes as a quoted literal and not as JSON, so there is no serialisation step that could
// fail.
std::string VXMWebImageCalls::selectImage(const std::string& elementId) {
  return "main.js_select_image(" + jsQuoted(elementId) + ")";
}

std::string VXMWebImageCalls::embedImage(const std::string& elementId) {
  return "main.js_embed_image(" + jsQuoted(elementId) + ")";
}

std::string VXMWebImageCalls::updateImage(const std::string& elementId, const std::string& href,
                                          const std::string& link, const std::string& name, bool proxy,
                                          bool restore, const VXMOptString& orig, std::optional<bool> preview) {
  // Only id and href are always sent. An empty link or name and a false proxy or restore leave
  // their key out, so the page cannot tell an empty link from one that was not given.
  nlohmann::json o = {{"id", elementId}, {"href", href}};
  if (!link.empty()) o["link"] = link;
  if (!name.empty()) o["name"] = name;
  if (proxy) o["proxy"] = true;
  if (restore) o["restore"] = true;
  // Orig is tested for presence and not for content: an empty text is still sent.
  if (orig) o["orig"] = *orig;
  // Preview has three states: unset omits the key, while true and false are both written.
  if (preview) o["preview"] = *preview;
  return web_engine_links_call("js_update_image", o);
}

std::string VXMWebImageCalls::extractImage(const std::string& elementId, const std::string& href,
                                           const std::string& link, const std::string& name) {
  // Goes to the same page function as updateImage and gives the payload that updateImage would
  // with proxy and restore false and neither orig nor preview set. A change to that function's
  // keys has to suit both.
  nlohmann::json o = {{"id", elementId}, {"href", href}};
  if (!link.empty()) o["link"] = link;
  if (!name.empty()) o["name"] = name;
  return web_engine_links_call("js_update_image", o);
}

std::string VXMWebImageCalls::traceSelectedImage(const VXMTraceOptions& t) {
  const nlohmann::json o = {{"mode", t.mode}, {"colors", t.colors}, {"pathomit", t.pathomit},
                            {"blur", t.blur}, {"ltres", t.ltres},   {"qtres", t.qtres}};
  return web_engine_links_call("js_trace_selected_image", o);
}

// Link and name are always present here, as empty texts when unset, whereas updateImage omits
// them.
std::string VXMWebImageCalls::placeImage(const VXMPlacedImage& image) {
  nlohmann::json o = {{"href", image.href},
                      {"width", image.width},
                      {"height", image.height},
                      {"link", image.linkHref.value_or("")},
                      {"name", image.linkName.value_or("")}};
  if (image.origHref) o["orig"] = *image.origHref;
  if (image.preview) o["preview"] = true;
  // The position is sent as a pair or not at all, so the page never sees an x without a y.
  if (image.center) {
    o["x"] = image.center->x;
    o["y"] = image.center->y;
  }
  return web_engine_links_call("js_place_image", o);
}

// Reverses web_engine_links_call: main.f('e30=') has its opening mark at 6 and its closing mark at
// 12, so the 4 characters from 8 on are decoded, giving {}. A call without a quoted argument, such
// as listImages, gives nullopt.
std::optional<std::string> VXMWebImageCalls::payloadOf(const std::string& call) {
  const size_t open = call.find("('"), close = call.rfind("')");
  // In a text like (') the two marks overlap, with open at 0 and close at 1. The length close -
  // open - 2 would then wrap round to a huge unsigned number, so the case is rejected first.
  if (open == std::string::npos || close == std::string::npos || close < open + 2) return std::nullopt;
  bool ok = false;
  std::string text = svgscene::base64_decode(call.substr(open + 2, close - open - 2), ok);
  if (!ok) return std::nullopt;
  return text;
}

// Skips the build step, as the select and embed calls do, because no JSON is written for it.
void VXMEditorJS::js_list_images_a(VXMDone done) {
  web_engine_links_run(*this, VXMWebImageCalls::listImages(), std::move(done));
}

void VXMEditorJS::js_select_image_a(const std::string& elementId, VXMDone done) {
  web_engine_links_run(*this, VXMWebImageCalls::selectImage(elementId), std::move(done));
}

void VXMEditorJS::js_embed_image_a(const std::string& elementId, VXMDone done) {
  web_engine_links_run(*this, VXMWebImageCalls::embedImage(elementId), std::move(done));
}

void VXMEditorJS::js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                                    const std::string& name, bool proxy, bool restore, const VXMOptString& orig,
                                    std::optional<bool> preview, VXMDone done) {
  // Done is moved into the helper by value, so the lambda must not touch it; it captures only the
  // arguments of the operation.
  web_engine_links_build_and_run(*this, std::move(done), [&] {
    return VXMWebImageCalls::updateImage(elementId, href, link, name, proxy, restore, orig, preview);
  });
}

void VXMEditorJS::js_extract_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                                     const std::string& name, VXMDone done) {
  web_engine_links_build_and_run(*this, std::move(done),
                                 [&] { return VXMWebImageCalls::extractImage(elementId, href, link, name); });
}

void VXMEditorJS::js_trace_selected_image_a(const VXMTraceOptions& options, VXMDone done) {
  web_engine_links_build_and_run(*this, std::move(done), [&] { return VXMWebImageCalls::traceSelectedImage(options); });
}

void VXMEditorJS::js_place_image_a(const VXMPlacedImage& image, VXMDone done) {
  web_engine_links_build_and_run(*this, std::move(done), [&] { return VXMWebImageCalls::placeImage(image); });
}
