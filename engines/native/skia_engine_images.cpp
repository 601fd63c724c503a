// Placed images, SVG import and tracing: placing an image (embedded or
// linked) as a one-element SVG text pasted on top, importing SVG text, tracing
// an image or the selected one, and the Links palette's list, select, embed,
// update and extract.
//
//   operation            no drawing           model inserts / YES                    nothing / NO
//   place, place linked  nothing              sync "commit", select it, image list   nothing
//   import SVG           nothing              sync "commit"                          nothing
//   trace image          nothing              sync "commit", select the new paths    nothing
//   trace selected       nothing              finish with the paths, image list      nothing
//   list images          an empty list        -                                      -
//   select image         nothing              onApplySelectionNids                   -
//   embed/update/extract nothing              sync "commit"                          nothing
//
// A size or centre that is not finite sends no command.
#include <charconv>
#include <cmath>
#include <limits>

#include "engines/core/xml_scan.h"
#include "engines/native/finite_values.h"
#include "engines/native/skia_engine_road.h"
#include "models/vector/skia_model.h"
#include "scene/core/node.h"
#include "scene/core/scene.h"

namespace {

void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

void appendOptional(std::string& out, std::string_view name, const VXMOptString& value) {
  if (value && !value->empty()) appendAttribute(out, name, vxm_attribute_text(*value));
}

// A listed width or height: the whole value read as a C-locale number and
// taken toward zero; 0 when absent, not a number in full, not finite or
// beyond 64 bits.
int64_t listedSize(const std::map<std::string, std::string>& attrs, const char* key) {
  auto it = attrs.find(key);
  if (it == attrs.end()) return 0;
  std::string_view text = it->second;
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  const double whole = std::trunc(value);
  // 2^63 is the first double beyond int64_t.
  if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0) return 0;
  return static_cast<int64_t>(whole);
}

// Moves a placement's markup, written at (0, 0), to (x, y).
void place_at(std::string& markup, double x, double y) {
  static const std::string kAtOrigin = "<image x=\"0\" y=\"0\"";
  const size_t at = markup.find(kAtOrigin);
  if (at == std::string::npos) return;
  markup.replace(at, kAtOrigin.size(), "<image x=\"" + vxm_js_number(x) + "\" y=\"" + vxm_js_number(y) + "\"");
}

}  // namespace

void vxm_append_attribute_text(std::string& out, std::string_view value) {
  for (char c : value) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
}

std::string vxm_attribute_text(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 16);
  vxm_append_attribute_text(out, value);
  return out;
}

std::string VXMSkiaEngine::placeImageSVG(const std::string& href, double x, double y, double width, double height,
                                         const VXMOptString& linkHref, const VXMOptString& linkName,
                                         const VXMOptString& origHref, bool preview) {
  std::string out;
  out.reserve(href.size() + 400);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:se=\"";
  out += svgscene::kSeNamespaceUri;
  out += "\"><image";
  appendAttribute(out, "x", vxm_js_number(x));
  appendAttribute(out, "y", vxm_js_number(y));
  appendAttribute(out, "width", vxm_js_number(width));
  appendAttribute(out, "height", vxm_js_number(height));
  appendAttribute(out, "id", "vxm_place_tmp");
  appendAttribute(out, "preserveAspectRatio", "none");
  // Escaped straight into the text: a 20 MB data URI is copied once here.
  out += " xlink:href=\"";
  vxm_append_attribute_text(out, href);
  out += '"';
  appendOptional(out, "se:link-href", linkHref);
  appendOptional(out, "se:link-name", linkName);
  appendOptional(out, "se:orig-href", origHref);
  if (preview) appendAttribute(out, "se:preview-scaled", "1");
  out += "/></svg>";
  return out;
}

namespace {

// The entry of an image whose attributes `get` reads (null: absent).
template <class Get>
VXMJSON image_entry(const Get& get) {
  static const std::string kEmpty;
  auto text = [&](const char* key, const std::string& fallback) -> const std::string& {
    const std::string* v = get(key);
    return v ? *v : fallback;
  };
  const std::string& link = text("se:link-href", kEmpty);
  const std::string& href = text("xlink:href", text("href", kEmpty));
  auto size = [&](const char* key) -> int64_t {
    const std::string* v = get(key);
    return v ? listedSize({{key, *v}}, key) : 0;
  };
  return VXMJSON{{"id", text("id", kEmpty)},
                 {"name", text("se:link-name", "image")},
                 {"linked", !link.empty()},
                 {"link", link},
                 {"href", href},
                 {"orig", text("se:orig-href", href)},
                 {"w", size("width")},
                 {"h", size("height")},
                 {"preview", get("se:preview-scaled") != nullptr}};
}

}  // namespace

VXMJSON VXMSkiaEngine::imageListEntry(const std::map<std::string, std::string>& attrs) {
  return image_entry([&](const char* key) -> const std::string* {
    auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : &it->second;
  });
}

VXMJSON VXMSkiaEngine::imageListEntries(std::string_view svg) {
  VXMJSON entries = VXMJSON::array();
  for (const auto& attrs : VXMXMLScan::tags("image", svg)) entries.push_back(imageListEntry(attrs));
  return entries;
}

VXMJSON VXMSkiaEngine::drawingImageEntries() {
  // The drawing model's tree gives the entries a scan of its text gives,
  // without writing the text; another implementation is scanned.
  if (VXMSkiaModel* m = skia_model()) {
    VXMJSON entries = VXMJSON::array();
    // Read through the const tree: the non-const way in counts as a change
    // and would move the drawing's revision.
    if (const std::shared_ptr<const svgscene::Scene> scene = m->hasMaster() ? m->masterScene() : nullptr)
      vxm_each_element_named(scene->root(), "image", [&](const svgscene::Node& image) {
        // Read in place (a placed image's data is not copied for the lookup).
        entries.push_back(image_entry([&](const char* key) -> const std::string* {
          const std::string* found = nullptr;
          for (const svgscene::Attr& a : image.attrs)
            if (a.hasValue && a.quote != 0 && a.name == key) found = &a.value;  // the last one, as a scan reads
          return found;
        }));
        return true;
      });
    return entries;
  }
  const VXMOptString text = model().hasMaster() ? model().serializeMaster() : std::nullopt;
  return text ? imageListEntries(*text) : VXMJSON::array();
}

// ---- placing, importing and tracing ---------------------------------------------------------

void VXMSkiaEngine::js_place_image_a(const VXMPlacedImage& image, VXMDone done) {
  // The embedded placement carries no link, whatever the value holds.
  placeImage(image, false, std::move(done));
}

void VXMSkiaEngine::js_place_image_element_a(const VXMPlacedImage& image, VXMDone done) {
  placeImage(image, true, std::move(done));
}

void VXMSkiaEngine::placeImage(const VXMPlacedImage& image, bool linked, VXMDone done) {
  // Only the markup holds the image's reference while the placement waits
  // for the main thread (a data URI can be tens of megabytes); the centre is
  // chosen there, from the page size of that moment.
  if (!vxm_all_finite(image.width, image.height) ||
      (image.center && !vxm_all_finite(image.center->x, image.center->y)))
    return road(std::move(done), [](VXMDone d) { vxm_complete(d); });
  const double width = image.width > 0 ? image.width : 100;
  const double height = image.height > 0 ? image.height : 100;
  const VXMOptString none;
  auto markup = std::make_shared<VXMOptString>(placeImageSVG(image.href, 0, 0, width, height,
                                                             linked ? image.linkHref : none,
                                                             linked ? image.linkName : none, image.origHref,
                                                             image.preview));
  road(std::move(done), [this, markup, center = image.center, width, height](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    double cx = 0, cy = 0;
    if (center) {
      cx = center->x;
      cy = center->y;
    } else {
      const PageSize page = documentPageSize();
      cx = page.width / 2;
      cy = page.height / 2;
    }
    place_at(**markup, cx - width / 2, cy - height / 2);
    const VXMStrings inserted = model().masterPasteSVG(*markup, std::nullopt, std::string("top"), std::nullopt,
                                                       std::nullopt, "Place Image");
    markup->reset();  // the drawing holds the image now
    if (inserted.empty()) return vxm_complete(done);
    resyncFromMaster("commit", [this, life = life(), inserted, done = std::move(done)](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      if (life.gone()) return vxm_complete(done);
      // The placed image is the selection, as on the canvas after any paste.
      if (onApplySelectionNids) onApplySelectionNids(inserted);
      js_list_images_a(std::move(done));
    });
  });
}

void VXMSkiaEngine::js_import_svg_a(const std::string& svg, VXMDone done) {
  road(std::move(done), [this, svg](VXMDone done) {
    if (!ensureMaster() || svg.empty()) return vxm_complete(done);
    const VXMStrings inserted =
        model().masterPasteSVG(svg, std::nullopt, std::string("top"), std::nullopt, std::nullopt, "Import SVG");
    if (inserted.empty()) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::js_replace_svg_a(int64_t width, int64_t height, const std::string& svg, VXMDone done) {
  road(std::move(done), [this, width, height, svg](VXMDone done) {
    if (!ensureMaster() || svg.empty()) return vxm_complete(done);
    const VXMStrings inserted = model().masterReplaceWithSVG(width, height, svg, std::string("Import SVG"));
    if (inserted.empty()) return vxm_complete(done);
    resyncFromMaster("commit", std::move(done));
  });
}

void VXMSkiaEngine::js_trace_image_a(const std::string& image, const VXMTraceOptions& o, VXMDone done) {
  road(std::move(done), [this, image, o](VXMDone done) {
    if (!ensureMaster() || !vxm_all_finite(o.ltres, o.qtres)) return vxm_complete(done);
    const PageSize page = documentPageSize();
    const VXMStrings traced =
        model().masterTraceImage(image, o.mode, o.colors, o.pathomit, o.blur, o.ltres, o.qtres, o.engine,
                                 o.colorPrecision, o.filterSpeckle, o.cornerThreshold,
                                 VXMPoint{page.width / 2, page.height / 2});
    if (traced.empty()) return vxm_complete(done);
    resyncFromMaster("commit", [this, life = life(), traced, done = std::move(done)](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      if (!life.gone() && onApplySelectionNids) onApplySelectionNids(traced);
      vxm_complete(done);
    });
  });
}

void VXMSkiaEngine::js_trace_selected_image_a(const VXMTraceOptions& o, VXMDone done) {
  road(std::move(done), [this, o](VXMDone done) {
    if (!ensureMaster() || !vxm_all_finite(o.ltres, o.qtres)) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return vxm_complete(done);
    const VXMStrings traced =
        model().masterTraceSelectedImage(selection, o.mode, o.colors, o.pathomit, o.blur, o.ltres, o.qtres, o.engine,
                                         o.colorPrecision, o.filterSpeckle, o.cornerThreshold);
    if (traced.empty()) return vxm_complete(done);
    finishNativeEdit(traced, [this, life = life(), done = std::move(done)](VXMResult<void> r) {
      if (!r.ok()) return vxm_fail(done, r.error());
      if (life.gone()) return vxm_complete(done);
      js_list_images_a(std::move(done));
    });
  });
}

// ---- the Links palette ----------------------------------------------------------------------------

void VXMSkiaEngine::js_list_images_a(VXMDone done) {
  road(std::move(done), [this](VXMDone done) {
    // A failed recovery does not end the listing: it delivers an empty list.
    ensureMaster();
    const VXMJSON entries = drawingImageEntries();
    if (std::shared_ptr<VXMDocManagerProtocol> c = controller()) c->deliverImageList(entries);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_select_image_a(const std::string& elementId, VXMDone done) {
  road(std::move(done), [this, elementId](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings nids = model().masterNidsForElementIds({elementId});
    if (!nids.empty() && onApplySelectionNids) onApplySelectionNids(nids);
    vxm_complete(done);
  });
}

void VXMSkiaEngine::js_embed_image_a(const std::string& elementId, VXMDone done) {
  commitCommand(std::move(done),
               [=](VXMSkiaModelCommands& m) { return m.masterEmbedImageWithElementId(elementId); });
}

void VXMSkiaEngine::js_update_image_a(const std::string& elementId, const std::string& href, const std::string& link,
                                      const std::string& name, bool proxy, bool restore, const VXMOptString& orig,
                                      std::optional<bool> preview, VXMDone done) {
  commitCommand(std::move(done), [=](VXMSkiaModelCommands& m) {
    return m.masterUpdateImageWithElementId(elementId, href, link, name, proxy, restore, orig, preview);
  });
}

void VXMSkiaEngine::js_extract_image_a(const std::string& elementId, const std::string&, const std::string& link,
                                       const std::string& name, VXMDone done) {
  commitCommand(std::move(done),
               [=](VXMSkiaModelCommands& m) { return m.masterExtractImageWithElementId(elementId, link, name); });
}
