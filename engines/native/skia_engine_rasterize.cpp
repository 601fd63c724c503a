// Rasterize Selection: the selection is replaced by one image element that
// shows it as painted, embedded as a PNG data URI, in one "Rasterize" step.
//
// On the main thread the model plans the raster (a standalone SVG document of
// the selection and the box it covers); the picture is drawn, flattened onto
// white when asked and Base64-encoded on a background thread, so a large
// raster does not hold up the window; back on the main thread the selection
// is swapped for the image, but only when the drawing is still as planned
// (same undo position, same selection): the user may edit meanwhile.
//
// No web fallback: without a drawing or a selection the command does nothing.
#include <cmath>

#include "engines/native/skia_engine_road.h"
#include "export/engine/skia_export.h"
#include "gfx/codec.h"
#include "gfx/surface.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

constexpr const char* kNoPaintedBox = "rasterize: no measurable painted box for the selection";
constexpr const char* kNoPNG = "rasterize: the native renderer produced no PNG for the selection";
constexpr const char* kChanged = "rasterize: the drawing changed while its picture was drawn; nothing was replaced";

void warn(const std::string& message) { tolvendi::ALog.generic_log(message, tolvendi::tlog_level::warning); }

struct Plan {
  std::string svg;
  double x = 0, y = 0, width = 0, height = 0;
};

std::optional<Plan> read_plan(const VXMJSON& plan) {
  if (!plan.is_object()) return std::nullopt;
  for (const char* key : {"x", "y", "width", "height"})
    if (!plan.contains(key) || !plan[key].is_number()) return std::nullopt;
  if (!plan.contains("svg") || !plan["svg"].is_string()) return std::nullopt;
  Plan p{plan["svg"].get<std::string>(), plan["x"].get<double>(), plan["y"].get<double>(),
         plan["width"].get<double>(), plan["height"].get<double>()};
  if (!(p.width > 0) || !(p.height > 0) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.width) ||
      !std::isfinite(p.height))
    return std::nullopt;
  return p;
}

// The picture as a data URI, drawn at the resolution; none when the renderer
// gave nothing.
std::optional<std::string> draw_picture(const std::string& svg, double ppi, bool white) {
  std::optional<std::vector<uint8_t>> png = VXMSkiaExport::pngDataForSVG(svg, ppi);
  if (!png) return std::nullopt;
  if (white) {
    // A picture that cannot be flattened stays transparent.
    if (std::optional<std::vector<uint8_t>> flat = VXMSkiaEngine::pngFlattenedOnWhite(*png)) png = std::move(flat);
  }
  return "data:image/png;base64," +
         tolvendi::to_base64(std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

}  // namespace

double VXMSkiaEngine::rasterizeResolution(double ppi) {
  if (!std::isfinite(ppi) || ppi < 1) return 144;
  return std::min(ppi, 2400.0);
}

std::optional<std::vector<uint8_t>> VXMSkiaEngine::pngFlattenedOnWhite(const std::vector<uint8_t>& png) {
  gfx::ImageRef image = gfx::Image::MakeFromEncoded(gfx::Data::MakeWithCopy(png.data(), png.size()));
  if (!image || image->width() <= 0 || image->height() <= 0) return std::nullopt;
  gfx::PixmapView decoded;
  if (!image->peekPixels(&decoded)) return std::nullopt;
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(image->width(), image->height());
  if (!surface) return std::nullopt;
  gfx::Canvas* canvas = surface->getCanvas();
  canvas->clear(0xFFFFFFFF);
  canvas->drawImage(image, 0, 0);
  std::vector<uint8_t> out;
  if (!gfx::encodePNG(surface->peekPixels(), &out)) return std::nullopt;
  return out;
}

void VXMSkiaEngine::js_rasterize_selection_a(bool whiteBackground, double ppi, VXMDone done) {
  road(std::move(done), [this, whiteBackground, ppi](VXMDone done) {
    if (!ensureMaster()) return vxm_complete(done);
    const VXMStrings selection = selectionNids();
    if (selection.empty()) return vxm_complete(done);
    std::optional<Plan> plan = read_plan(model().masterRasterizePlan(selection));
    if (!plan) {
      warn(kNoPaintedBox);
      return vxm_complete(done);
    }
    const double resolution = rasterizeResolution(ppi);
    const double scale = resolution / 72;
    const double pixels =
        std::max(1.0, std::round(plan->width * scale)) * std::max(1.0, std::round(plan->height * scale));
    if (!(pixels <= double(VXMSkiaExport::kMaxPixels))) {
      warn("rasterize: the picture of the selection would need more than " +
           std::to_string(VXMSkiaExport::kMaxPixels) + " pixels at " + vxm_js_number(resolution) +
           " ppi; nothing was replaced");
      return vxm_complete(done);
    }

    // What the drawing must still be when the picture is ready.
    const int64_t cursor = model().undoCursor();
    auto replace = [this, life = life(), selection, cursor, box = *plan, done = std::move(done)](
                       std::optional<std::string> href) {
      if (life.gone()) return vxm_complete(done);
      if (!href) {
        warn(kNoPNG);
        return vxm_complete(done);
      }
      if (!model().hasMaster() || model().undoCursor() != cursor || model().masterSelectionNids() != selection) {
        warn(kChanged);
        return vxm_complete(done);
      }
      const VXMStrings inserted =
          model().masterReplaceSelectionWithImage(selection, href, box.x, box.y, box.width, box.height);
      if (inserted.empty()) return vxm_complete(done);
      finishNativeEdit(inserted, [this, life, done](VXMResult<void> r) {
        if (!r.ok()) return vxm_fail(done, r.error());
        // The image list of the palettes follows; what it answers is dropped.
        if (!life.gone()) js_list_images_a(nullptr);
        vxm_complete(done);
      });
    };

    std::string svg = std::move(plan->svg);
    if (!life().shared) {
      // Background work needs an owner that outlives this call.
      return replace(draw_picture(svg, resolution, whiteBackground));
    }
    auto job = std::make_shared<decltype(replace)>(std::move(replace));
    platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
        .async([job, svg = std::move(svg), resolution, whiteBackground]() {
          std::optional<std::string> href = draw_picture(svg, resolution, whiteBackground);
          platform::MainQueue::shared().post(
              [job, href = std::move(href)]() mutable { (*job)(std::move(href)); });
        });
  });
}
