// The separations palette in a real document window, shown from Window ▸
// Separations and driven with QTest on a corpus file with separation colour
// spaces: with the preview on, or one plate soloed by an Alt-click on its
// eye, the canvas's pixels on the page are the model's separation preview
// at the canvas's scale; with it off the frame is the normal page again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "gfx/surface.h"
#include "navigation_test_util.h"
#include "navigation_window_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdfui/separations/separations_view.h"

namespace {

using navwin::NavWindow;
using navwin::until;
using vxm::pdfui::VXMSeparationsPaletteView;
using vxm::pdfui::VXMSeparationsRow;

// Every pixel of the frame, once the page's pictures arrived.
std::vector<uint32_t> sepw_frame(VXMSkiaView& canvas) {
  pdfuitest::PdfWindow::settleFor(0.5);
  canvas.renderNow();
  gfx::Surface* s = canvas.frameSurface();
  std::vector<uint32_t> out;
  if (!s) return out;
  for (int y = 0; y < s->height(); ++y)
    for (int x = 0; x < s->width(); ++x) out.push_back(s->getPixel(x, y));
  return out;
}

// The frame once the page's tiles have come in: three frames alike, 150 ms
// apart (a loaded machine draws the tiles late).
std::vector<uint32_t> sepw_settled_frame(VXMSkiaView& canvas) {
  std::vector<uint32_t> last = sepw_frame(canvas);
  int alike = 0;
  for (int i = 0; i < 200 && alike < 2; ++i) {
    QTest::qWait(150);
    std::vector<uint32_t> next = sepw_frame(canvas);
    alike = next == last ? alike + 1 : 0;
    last = std::move(next);
  }
  return last;
}

// The pixels of page 0 on the canvas that differ from the model's separation
// preview of that page at the canvas's scale (-1 when nothing was compared).
int64_t sepw_differences(VXMSkiaView& canvas, VXMPdfModel& model) {
  canvas.renderNow();
  const gfx::Matrix m = canvas.cameraMatrix();
  std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> chrome = model.pageChromeList();
  if (!chrome || chrome->empty()) return -1;
  const VXMPdfPageChromeEntry& page = chrome->front();
  const gfx::ImageRef image = model.separationPreviewImageForPageIndex(0, m.a);
  gfx::PixmapView pixels;
  if (!image || !image->peekPixels(&pixels)) return -1;
  gfx::Surface* frame = canvas.frameSurface();
  const double x0 = m.a * page.x + m.e, y0 = m.d * page.y + m.f;
  const double sx = (m.a * page.w) / pixels.width, sy = (m.d * page.h) / pixels.height;
  int64_t compared = 0, differing = 0;
  // The page chrome's outline lies on the page's last row and column.
  for (int y = 0; y + 1 < pixels.height; ++y)
    for (int x = 0; x + 1 < pixels.width; ++x) {
      const int fx = int(std::floor(x0 + (x + 0.5) * sx)), fy = int(std::floor(y0 + (y + 0.5) * sy));
      if (fx < 0 || fy < 0 || fx >= frame->width() || fy >= frame->height()) continue;
      ++compared;
      if (frame->getPixel(fx, fy) != pixels.row(y)[x]) ++differing;
    }
  return compared > 1000 ? differing : -1;
}

// Clicks a check box on its box, as a user does.
void sepw_click_box(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

struct SeparationsWindow : NavWindow {
  VXMSeparationsPaletteView* view = nullptr;
  explicit SeparationsWindow(const std::string& bytes) : NavWindow("plates.pdf", bytes) {
    // One view point a unit, the page on whole pixels: the preview's picture
    // lands on the frame pixel for pixel.
    VXMSkiaView& c = *canvas();
    c.setZoomPercent(100);
    const gfx::Matrix m = c.cameraMatrix();
    const std::shared_ptr<const std::vector<VXMPdfPageChromeEntry>> chrome = model()->pageChromeList();
    if (chrome && !chrome->empty()) {
      const double x = m.a * chrome->front().x + m.e, y = m.d * chrome->front().y + m.f;
      c.panByViewDelta({std::round(x) - x, std::round(y) - y});
    }
    docwin::settle();
    view = show<VXMSeparationsPaletteView>("Separations");
    docwin::settle();
  }
  VXMSeparationsVM& vm() const { return view->vm(); }
};

TEST(SeparationsWindow, TheCanvasDrawsTheModelsPreviewAndTheNormalPageWhenOff) {
  const std::string file = pdftest::corpus_dir() + "pdfjs__function_based_shading_cmyk.pdf";
  if (!docwin::fs::exists(file)) GTEST_SKIP() << "no corpus";
  SeparationsWindow w(docwin::slurp(file));
  ASSERT_TRUE(w.view);
  EXPECT_EQ(w.view->content(), "plates");
  ASSERT_GE(w.vm().plates.size(), 2u);
  EXPECT_EQ(w.view->statusLine()->fullText(), "Separation preview off \u2014 normal render.");
  EXPECT_FALSE(w.view->singleSwitch()->isEnabled()) << "dimmed while the preview is off";
  EXPECT_FALSE(w.view->menuAction("Single Plate (Print View)")->isEnabled());
  const int64_t first = w.vm().plates.front().index;
  VXMSeparationsRow* row = w.view->rowView(first);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->eye()->isVisible()) << "blank space stands for the eyes";
  const std::vector<uint32_t> normal = sepw_settled_frame(*w.canvas());
  ASSERT_FALSE(normal.empty());

  sepw_click_box(w.view->previewSwitch());
  docwin::settle();
  EXPECT_TRUE(w.vm().previewEnabled);
  EXPECT_TRUE(w.model()->separationPreviewActive());
  EXPECT_EQ(sepw_differences(*w.canvas(), *w.model()), 0) << "the composite of every plate";
  EXPECT_FALSE(sepw_frame(*w.canvas()) == normal);
  EXPECT_EQ(w.view->statusLine()->fullText().toStdString(),
            "Separation preview on \u2014 all " + std::to_string(w.vm().plates.size()) + " plates (composite).");

  // Alt-click solos a plate; a plain click on another eye then toggles it.
  row = w.view->rowView(first);
  ASSERT_TRUE(row && row->eye()->isVisible());
  EXPECT_EQ(row->eye()->property("vxm_symbol").toString(), "eye");
  QTest::mouseClick(row->eye(), Qt::LeftButton, Qt::AltModifier);
  docwin::settle();
  EXPECT_EQ(w.vm().hidden.size(), w.vm().plates.size() - 1) << "every other plate hidden";
  EXPECT_EQ(sepw_differences(*w.canvas(), *w.model()), 0) << "the soloed plate";
  const int64_t second = w.vm().plates[1].index;
  EXPECT_EQ(w.view->rowView(second)->eye()->property("vxm_symbol").toString(), "eye.slash");
  QTest::mouseClick(w.view->rowView(second)->eye(), Qt::LeftButton);
  docwin::settle();
  EXPECT_FALSE(w.vm().hidden.count(second));
  EXPECT_EQ(w.view->statusLine()->fullText().toStdString(),
            "Separation preview: 2 of " + std::to_string(w.vm().plates.size()) + " plates.");

  // Single plate: the picked plate alone, the other rows faded.
  sepw_click_box(w.view->singleSwitch());
  docwin::settle();
  EXPECT_TRUE(w.vm().singleMode);
  EXPECT_EQ(w.vm().selected, first);
  EXPECT_EQ(sepw_differences(*w.canvas(), *w.model()), 0) << "one plate, dark ink on white";
  EXPECT_DOUBLE_EQ(w.view->rowView(second)->contentOpacity(), 0.55);
  EXPECT_DOUBLE_EQ(w.view->rowView(first)->contentOpacity(), 1);
  QTest::mouseClick(w.view->rowView(second), Qt::LeftButton);
  docwin::settle();
  EXPECT_EQ(w.vm().selected, second);
  EXPECT_EQ(sepw_differences(*w.canvas(), *w.model()), 0);

  // Hiding the palette keeps the preview on the canvas.
  w.choose({"Window", "Separations"});
  EXPECT_FALSE(w.manager->isPaletteVisible("Separations"));
  EXPECT_TRUE(w.model()->separationPreviewActive());
  w.view = w.show<VXMSeparationsPaletteView>("Separations");
  ASSERT_TRUE(w.view);
  EXPECT_TRUE(w.view->previewSwitch()->isChecked());

  w.chooseOption("Separations", "Separation Preview");
  EXPECT_FALSE(w.vm().previewEnabled);
  EXPECT_FALSE(w.model()->separationPreviewActive());
  // The normal page's tiles come back from the projection, which takes its
  // time on a loaded machine.
  EXPECT_TRUE(until([&] { return sepw_frame(*w.canvas()) == normal; }, 20)) << "the normal page again";
}

TEST(SeparationsWindow, ADrawingHasNoPlates) {
  NavWindow w("drawing.svg", docwin::kDrawing);
  auto* view = w.show<VXMSeparationsPaletteView>("Separations");
  ASSERT_TRUE(view);
  docwin::settle();
  EXPECT_EQ(view->content(), "unsupported");
  EXPECT_FALSE(view->menuAction("Reload Plates from Document")->isEnabled());
  EXPECT_FALSE(view->menuAction("Separation Preview")->isEnabled());
}

}  // namespace
