// Renders chosen pages of a PDF file as the canvas shows them: opened through
// the PDF document model, each page projected into the model's scene and its
// page group drawn by the scene renderer, baked pictures resolved through the
// link registries. For scoring the projection against the page renderer and
// other readers (../shared/tools/pdfscore.py).
//
//   pdf_model_view [--dpi D] [--pages F-L] [--password P] FILE OUTDIR
//
// Writes OUTDIR/page-N.png (N from 1) for each page drawn; exits 0 when at
// least one page was drawn. Pages are white underneath.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_model.h"
#include "pdf/project/links.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace {

// Pages larger than this many pixels are drawn at a lower resolution.
constexpr double kMaxPagePixels = 200e6;

int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s [--dpi D] [--pages F-L] [--password P] FILE OUTDIR\n", self);
    return 2;
}

// Placed pictures of the projection: "pdfobj://" and "pdfpage://" links,
// without the renderer's key suffix (a unit separator and the zoom level).
class LinkPictures : public svgscene::PlacedGraphicProvider {
public:
    gfx::ImageRef provide(const std::string& key, double scale) override
    {
        const std::string link = key.substr(0, key.find('\x1F'));
        if (pdfp::is_object_url(link))
            return pdfp::resolve_object_url(link, scale);
        if (pdfp::is_page_url(link))
            return pdfp::resolve_page_url(link, scale);
        return nullptr;
    }
};

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    double dpi = 150;
    int first = 1, last = -1;
    std::string password, file, outdir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--dpi" && i + 1 < argc) {
            dpi = std::atof(argv[++i]);
        } else if (a == "--pages" && i + 1 < argc) {
            const std::string r = argv[++i];
            const size_t dash = r.find('-');
            first = std::atoi(r.substr(0, dash).c_str());
            last = dash == std::string::npos ? first : std::atoi(r.substr(dash + 1).c_str());
        } else if (a == "--password" && i + 1 < argc) {
            password = argv[++i];
        } else if (file.empty()) {
            file = a;
        } else if (outdir.empty()) {
            outdir = a;
        } else {
            return usage(argv[0]);
        }
    }
    if (file.empty() || outdir.empty() || !(dpi > 0) || dpi > 10000)
        return usage(argv[0]);
    std::error_code made;
    std::filesystem::create_directories(outdir, made);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(bytes, password, &error);
    if (!model) {
        std::fprintf(stderr, "%s: %s: error %lld: %s %s\n", argv[0], file.c_str(), static_cast<long long>(error.code),
                     error.description.c_str(), error.debugDescription.c_str());
        return 1;
    }
    const int count = model->pageCount();
    first = std::max(first, 1);
    if (last < 0 || last > count)
        last = count;
    if (first > last) {
        std::fprintf(stderr, "%s: no pages in range\n", argv[0]);
        return 1;
    }
    LinkPictures pictures;
    int drawn = 0;
    for (int page = first; page <= last; ++page) {
        const pdfp::PageBand band = model->bands()[static_cast<size_t>(page - 1)];
        if (!model->pageProjected(band.page_id))
            model->vxm_materializePages({band.page_id});
        std::shared_ptr<svgscene::Scene> scene = model->masterScene();
        const double w = band.page.width, h = band.page.height;
        double scale = dpi / 72.0;
        if (w * h * scale * scale > kMaxPagePixels)
            scale = std::sqrt(kMaxPagePixels / (w * h));
        const int W = std::max(1, static_cast<int>(std::ceil(w * scale - 0.01)));
        const int H = std::max(1, static_cast<int>(std::ceil(h * scale - 0.01)));
        auto surface = gfx::Surface::MakeRaster(W, H);
        if (!surface || !scene)
            continue;
        gfx::Canvas* c = surface->getCanvas();
        c->clear(gfx::kColorWhite);
        c->scale(scale, scale);
        c->translate(-band.page.x, -band.page.y);
        svgscene::SceneRenderer renderer(scene.get());
        renderer.placedGraphics = &pictures;
        renderer.strokeUnit = 1 / scale;
        renderer.draw(c, svgscene::Rect{band.page.x, band.page.y, band.page.x + w, band.page.y + h});
        std::vector<uint8_t> png;
        gfx::PngEncodeOptions enc;
        enc.zlibLevel = 1;
        if (!gfx::encodePNG(surface->peekPixels(), &png, enc))
            continue;
        if (write_file(outdir + "/page-" + std::to_string(page) + ".png", png))
            ++drawn;
    }
    return drawn > 0 ? 0 : 1;
}
