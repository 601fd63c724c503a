// A PDF opened read-only shows its pages on the canvas: the scene's page
// links are drawn by the page renderer through the baker the application
// registers.
#include <gtest/gtest.h>

#include "canvas/core/placed_graphics.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/pdf_document.h"
#include "gfx/surface.h"
#include "models/pdf/readonly_pdf_model.h"
#include "canvas/view/view_test_support.h"

namespace {

std::string one_red_page() {
  auto doc = gfx::PdfDocument::Make();
  gfx::Canvas* c = doc->beginPage(600, 400);
  c->drawRect(gfx::Rect::WH(600, 400), gfx::Paint(0xFFFFFFFFu));
  c->drawRect(gfx::Rect::XYWH(100, 100, 400, 200), gfx::Paint(0xFFFF0000u));
  doc->endPage();
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}

TEST(ReadonlyPdfView, PagesAppearThroughTheRegisteredBaker) {
  vxmTestApp();
  HostPlacedGraphics::shared().setPdfPageBaker(&VXMReadonlyPdfModel::bakePageLink);
  VXMPdfModelError error;
  std::shared_ptr<VXMReadonlyPdfModel> model = VXMReadonlyPdfModel::openData(one_red_page(), {}, &error);
  ASSERT_TRUE(model) << error.description;

  VXMSkiaView view;
  view.resize(600, 400);
  view.setSceneMode(true);
  view.setProxyMasterModel(model);
  view.show();
  view.bindMasterScene();
  view.fitPage();
  vxmDrainMainQueue();
  view.renderNow();
  gfx::Surface* s = view.frameSurface();
  ASSERT_TRUE(s);
  // The middle of the view shows the middle of the page: red.
  const uint32_t mid = s->getPixel(s->width() / 2, s->height() / 2);
  EXPECT_EQ(mid, 0xFFFF0000u);
  HostPlacedGraphics::shared().setPdfPageBaker({});
}

}  // namespace
