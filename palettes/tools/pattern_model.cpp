/*
 * Turns the pattern palette's values into JSON requests and hands them to the active document's
 * engine. The view model builds a request from its current values, and the palette model captures
 * that finished request in a main-actor task. Colour picks and image imports first change the
 * values, then notify the view, then send. Seeding the colour and cancelling a pick only change
 * values and notify.
 */
#include "palettes/tools/pattern_model.h"

#include <algorithm>
#include <cmath>

#include "app/controller/links/link_payload.h"
#include "app/controller/placed_image_data.h"
#include "app/values/colour/colour_values.h"
#include "engines/core/editor_engine.h"
#include "gfx/data.h"
#include "palettes/patterns/pattern_fills.h"
#include "platform/core/main_actor.h"
#include "scene/geometry/numfmt.h"

namespace vxm::palettes {

const std::vector<VXMPatternPreset>& VXMPatternPreset::classic() {
  static const std::vector<VXMPatternPreset> presets = {
      {"dots", "Dots"},       {"stripes-h", "Stripes (horizontal)"}, {"stripes", "Stripes (vertical)"},
      {"stripes-d", "Stripes (diagonal)"}, {"checker", "Checker"}, {"grid", "Grid"},
      {"crosshatch", "Crosshatch"}};
  return presets;
}

nlohmann::json VXMPatternVM::patternRequest(const std::string& target) const {
  // A size below 1 is lifted to 1 in both request forms, so the scale below stays positive.
  const double wanted = std::max(size, 1.0);
  if (const VXMPatternFills::Preset* preset = VXMPatternFills::fromTileType(tile)) {
    nlohmann::json children = nlohmann::json::array();
    for (const VXMPatternFills::TileElement& e :
         VXMPatternFills::tileElements(*preset, color, background, useBackground ? background : std::string())) {
      // An element is one flat array: its name, then attribute names and values in turn, such as
      // ["rect", "x", "0", "y", "0"].
      nlohmann::json element = nlohmann::json::array({e.name});
      for (const auto& [name, value] : e.attributes) {
        element.push_back(name);
        element.push_back(value);
      }
      children.push_back(std::move(element));
    }
    nlohmann::json out = {{"target", target}, {"children", children}, {"cellW", preset->tile}, {"cellH", preset->tile}};
    // The children keep the preset's own units and the transform brings them to the wanted size: a
    // preset tile of 24 at size 12 gives "scale(0.5)". A scale within 0.0001 of 1 is left out.
    const double scale = wanted / preset->tile;
    if (std::abs(scale - 1) > 0.0001) out["patternTransform"] = "scale(" + svgscene::fmt_g6(scale) + ")";
    return out;
  }
  nlohmann::json out = {{"target", target}, {"tile", tile}, {"color", color}, {"size", wanted}};
  if (useBackground) out["background"] = background;
  return out;
}

int64_t VXMPatternVM::imageTileHeight() const {
  // An aspect of 0.5 at width 64 gives 32. A very flat image, say aspect 0.004, would round to 0
  // and is lifted to 1.
  return std::max<int64_t>(std::llround(std::max(imageTileW, 1.0) * imageAspect), 1);
}

std::optional<nlohmann::json> VXMPatternVM::imageRequest(const std::string& target) const {
  if (!imageHref) return std::nullopt;
  // The width has the same lower limit of 1 that imageTileHeight uses, so both sides of the tile
  // describe the same size.
  return nlohmann::json{{"target", target},
                        {"href", *imageHref},
                        {"width", std::max(imageTileW, 1.0)},
                        {"height", double(imageTileHeight())}};
}

// Reads the file, then its pixel size, then builds the data URI; the first step that fails ends
// the attempt with no result.
std::optional<VXMPatternImage> vxmPatternImage(const std::string& path) {
  // Image files beyond 256 MiB are refused rather than read whole.
  const gfx::DataRef data = gfx::Data::MakeFromFileName(path, size_t(256) << 20);
  if (!data || data->empty()) return std::nullopt;
  const std::optional<std::pair<int, int>> px = vxmImagePixelSize(data);
  if (!px) return std::nullopt;
  // The picture at its own size, as a linked image's full copy is kept.
  std::optional<std::string> href = imageDataURI(path);
  if (!href) return std::nullopt;
  return VXMPatternImage{std::move(*href), px->first, px->second};
}

VXMPatternPaletteModel::VXMPatternPaletteModel(EngineLookup engine) : engine_(std::move(engine)) {}

void VXMPatternPaletteModel::send(const std::function<void(VXMEditorEngine&)>& request) {
  std::shared_ptr<VXMEditorEngine> engine = engine_ ? engine_() : nullptr;
  if (!engine) return;
  // The task holds its own copy of the request and a shared pointer to the engine, so both last
  // until it runs, even if the document switches meanwhile.
  platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [engine, request] { request(*engine); });
}

void VXMPatternPaletteModel::applyCurrent() {
  // Built now rather than in the task, so later edits to the values cannot change a request
  // already on its way.
  const nlohmann::json request = vm.patternRequest(target);
  send([request](VXMEditorEngine& e) { e.js_set_pattern_fill_a(request, {}); });
}

void VXMPatternPaletteModel::sendPattern(const nlohmann::json& request) {
  send([request](VXMEditorEngine& e) { e.js_set_pattern_fill_a(request, {}); });
}

void VXMPatternPaletteModel::applyImagePattern() {
  const std::optional<nlohmann::json> request = vm.imageRequest(target);
  if (!request) return;
  send([r = *request](VXMEditorEngine& e) { e.js_set_pattern_fill_a(r, {}); });
}

void VXMPatternPaletteModel::sendTransformTiles(bool on) {
  send([on](VXMEditorEngine& e) { e.js_set_transform_pattern_tiles_a(on, {}); });
}

void VXMPatternPaletteModel::seedColorFromFill(const std::string& fillHex) {
  // The flag is set only after a usable colour, so an empty or non-"#" fill leaves a later attempt
  // open.
  if (vm.seededFromFill || fillHex.empty() || fillHex[0] != '#') return;
  const VXMColorValue c = rgbFromHex(fillHex);
  vm.color = hexStringFromRGB(c.r, c.g, c.b);
  vm.seededFromFill = true;
  notify();
}

bool VXMPatternPaletteModel::loadImage(const std::string& path) {
  const std::optional<VXMPatternImage> image = vxmPatternImage(path);
  if (!image) return false;
  // A width of at least 1 keeps the aspect division defined. An image of 640 × 480 gets aspect
  // 0.75 and a tile 128 wide and 96 high; one 50 wide keeps its 50.
  const int w = std::max(image->width, 1);
  vm.imagePath = path;
  vm.imageHref = image->href;
  vm.imageAspect = double(std::max(image->height, 1)) / w;
  vm.imageTileW = std::min(w, 128);
  notify();
  applyImagePattern();
  return true;
}

void VXMPatternPaletteModel::pickColor(bool background, const std::string& hex) {
  if (background) {
    vm.background = hex;
    // Picking a background colour also switches the background on; otherwise patternRequest would
    // leave the colour out.
    vm.useBackground = true;
  } else {
    vm.color = hex;
  }
  notify();
  applyCurrent();
}

void VXMPatternPaletteModel::finishColor(bool background, bool committed, const Captured& captured) {
  // A committed pick needs nothing more, since pickColor has already stored and sent it.
  if (committed) return;
  if (background) {
    vm.background = captured.background;
    // Restored together with the colour because pickColor may have switched the background on.
    vm.useBackground = captured.useBackground;
  } else {
    vm.color = captured.color;
  }
  notify();
}

}  // namespace vxm::palettes
