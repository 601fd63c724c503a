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
#include <memory>
#include <string>

#include "gfx/canvas.h"
#include "models/pdf/pdf_model.h"
#include "pdf/project/links.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"
#include "tests/tools/page_tool.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    page_tool::Args args;
    std::string bytes;
    if (const int failed = page_tool::start(argc, argv, &args, &bytes))
        return failed;
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(std::move(bytes), args.password, &error);
    if (!model) {
        std::fprintf(stderr, "%s: %s: error %lld: %s %s\n", argv[0], args.file.c_str(),
                     static_cast<long long>(error.code), error.description.c_str(), error.debugDescription.c_str());
        return 1;
    }
    if (!page_tool::fit_pages(&args, model->pageCount(), argv[0]))
        return 1;
    LinkPictures pictures;
    int drawn = 0;
    for (int page = args.first; page <= args.last; ++page) {
        const pdfp::PageBand band = model->bands()[static_cast<size_t>(page - 1)];
        if (!model->pageProjected(band.page_id))
            model->vxm_materializePages({band.page_id});
        std::shared_ptr<svgscene::Scene> scene = model->masterScene();
        const double w = band.page.width, h = band.page.height;
        double scale = 1;
        std::unique_ptr<gfx::Surface> surface = page_tool::page_surface(w, h, args.dpi, &scale);
        if (!surface || !scene)
            continue;
        gfx::Canvas* c = surface->getCanvas();
        c->scale(scale, scale);
        c->translate(-band.page.x, -band.page.y);
        svgscene::SceneRenderer renderer(scene.get());
        renderer.placedGraphics = &pictures;
        renderer.strokeUnit = 1 / scale;
        renderer.draw(c, svgscene::Rect{band.page.x, band.page.y, band.page.x + w, band.page.y + h});
        if (page_tool::write_page(*surface, args.outdir, page))
            ++drawn;
    }
    return drawn > 0 ? 0 : 1;
}
