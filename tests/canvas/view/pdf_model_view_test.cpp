// The canvas bound to a real PDF model: what it shows of a projected page is
// what the page renderer draws of it, baked pictures included; a nudge and
// its undo show at once.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "canvas/pixel_diff.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/view_test_support.h"
#include "gfx/surface.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/writeback/plan.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/project/fixture_page.h"
#include "pdf/render/render.h"
#include "platform/core/main_queue.h"
#include "scene/core/scene.h"

namespace {

// The chrome the document controller hands the canvas, from the model's list.
std::vector<VXMPageChromeInput> chrome_of(VXMPdfModel& model)
{
    std::vector<VXMPageChromeInput> out;
    for (const VXMPdfPageChromeEntry& e : *model.pageChromeList()) {
        VXMPageChromeInput in;
        in.x = e.x, in.y = e.y, in.w = e.w, in.h = e.h;
        in.columnsX = e.columnsX;
        in.spreadIndex = e.spreadIndex;
        in.pageSelf = e.pageSelf;
        in.pageName = e.pageName;
        in.spreadX = e.spreadX, in.spreadY = e.spreadY, in.spreadW = e.spreadW, in.spreadH = e.spreadH;
        out.push_back(in);
    }
    return out;
}

// The page renderer's picture of the laid-out pages under the view's camera.
std::unique_ptr<gfx::Surface> reference(VXMSkiaView& view, VXMPdfModel& model)
{
    const int w = int(view.camera().drawableW), h = int(view.camera().drawableH);
    auto s = gfx::Surface::MakeRaster(w, h);
    gfx::Canvas* c = s->getCanvas();
    c->clear(0xFFF0F0F0);
    c->concat(view.cameraMatrix());
    model.vxm_withDoc([&](pdfm::Doc& doc) {
        for (size_t i = 0; i < model.bands().size(); ++i) {
            const pdfp::PageBand& b = model.bands()[i];
            c->save();
            c->translate(b.page.x, b.page.y);
            c->drawRect(gfx::Rect::WH(b.page.width, b.page.height), gfx::Paint(0xFFFFFFFF));
            pdfi::RenderOptions options;
            options.draw_annotations = true;
            pdfi::render_page(doc, int(i), c, options);
            c->restore();
        }
    });
    return s;
}

// Shows the three-page fixture in a new view at 2 pixels per point, centred
// on page 1 with the translation on a whole pixel (baked pictures are made at
// powers of two: at this zoom they land pixel for pixel), page 1 projected.
// The view's own frames may already have projected the page in the
// background (then nothing new is installed by the call): either way it is
// shown once the view settles.
std::unique_ptr<VXMSkiaView> pdf_model_view_on_page_one(const std::shared_ptr<VXMPdfModel>& model) {
  auto view = std::make_unique<VXMSkiaView>();
  vxmShowProxied(*view, model, 640, 420);
  vxmHidePageChrome(*view);
  view->setPageChrome(chrome_of(*model));
  vxmDrainMainQueue();
  const VXMCamera& cam = view->camera();
  const double s = 2 * cam.backingScale;
  const gfx::Point centre = cam.pageCentre();
  const double tx = cam.drawableW / 2 - s * centre.x, ty = cam.drawableH / 2 - s * centre.y;
  view->setZoom(s / cam.fitPixelsPerUnit(),
                {(std::round(tx) - tx) / cam.backingScale, (std::round(ty) - ty) / cam.backingScale});
  const pdfp::PageBand& first = model->bands()[0];
  model->ensurePagesProjectedInWorldX(first.page.x, first.page.y, first.page.width, first.page.height, true);
  EXPECT_TRUE(model->pageProjected(first.page_id));
  vxmSettleAndRender(*view);
  return view;
}

}  // namespace

TEST(PdfModelView, ShowsTheProjectedPageAsTheRendererDrawsIt)
{
    vxmTestApp();
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(projtest::fixture_three_pages_pdf(), &error);
    ASSERT_TRUE(model) << error.debugDescription;
    std::unique_ptr<VXMSkiaView> view = pdf_model_view_on_page_one(model);
    ASSERT_DOUBLE_EQ(view->cameraMatrix().a, 2 * view->camera().backingScale);
    ASSERT_EQ(view->scene(), model->masterScene().get());
    auto ref = reference(*view, *model);
    const VXMPixelDiff d = vxmShownVersus(*view, ref.get());
    EXPECT_TRUE(d.acceptable()) << d.describe();
    if (getenv("VXM_DUMP")) {
        view->grab().toImage().save("/tmp/shown.png");
        QImage r(reinterpret_cast<const uchar*>(ref->pixels()), ref->width(), ref->height(), QImage::Format_ARGB32_Premultiplied);
        r.save("/tmp/ref.png");
    }
    view.reset();
    vxmDrainMainQueue();
}

TEST(PdfModelView, ANudgeAndItsUndoShowInTheView)
{
    vxmTestApp();
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(projtest::fixture_three_pages_pdf(), &error);
    ASSERT_TRUE(model) << error.debugDescription;
    std::unique_ptr<VXMSkiaView> view = pdf_model_view_on_page_one(model);
    const QImage before = view->grab().toImage();

    // The first live path of page 1, moved 30 points to the right as the
    // canvas's move tool would.
    svgscene::Scene& scene = *model->masterScene();
    const svgscene::Node* path = nullptr;
    for (const svgscene::Node* n : pdfp::collect_object_nodes(*pdfp::collect_page_groups(scene.root()).at(0)))
        if (svgscene::local_name(n->name) == "path") {
            path = n;
            break;
        }
    ASSERT_TRUE(path);
    svgscene::Transaction move = scene.begin("position");
    move.set_attr(path->nid, "transform", "translate(30 0) " + path->attr("transform"));
    scene.commit(move);
    ASSERT_EQ(model->writeBack()->stats().committed, 1) << model->writeBack()->last_refusal();

    const pdfp::PageBand& first = model->bands()[0];
    auto shown_like_the_pdf = [&](const char* when) {
        model->ensurePagesProjectedInWorldX(first.page.x, first.page.y, first.page.width, first.page.height, true);
        vxmDrainMainQueue();  // the scene's repaint reaches the view through the main queue
        vxmSettleAndRender(*view);
        auto ref = reference(*view, *model);
        const VXMPixelDiff d = vxmShownVersus(*view, ref.get());
        EXPECT_TRUE(d.acceptable()) << when << ": " << d.describe();
    };
    auto differing = [](const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return a.width() * a.height();
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    shown_like_the_pdf("after the nudge");
    EXPECT_GT(differing(before, view->grab().toImage()), 0) << "the nudge does not show";

    ASSERT_TRUE(model->undo());
    shown_like_the_pdf("after undo");
    EXPECT_EQ(differing(before, view->grab().toImage()), 0) << "undo does not show the object at its old place";
    view.reset();
    vxmDrainMainQueue();
}
