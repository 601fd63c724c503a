// Links clicked on the canvas of a real document window: a go-to link with
// a mode takes the view to its page, zoom and position; a web link opens
// through the opener only for an http address, while file: and javascript:
// addresses are logged and opened nowhere.
#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>

#include "app/controller/pdf_destination.h"
#include "app/controller/pdf_link_follow.h"
#include "navigation_test_util.h"
#include "navigation_window_util.h"

namespace {

using navwin::NavWindow;
using navwin::until;

// Three pages; page 1 holds four links, one above the other from the top: to
// page 3 (XYZ 100 500, zoom 1.5), to http://example.org/, to a file and to
// a script.
std::string lnw_links_pdf() {
  auto uri = [](const char* address) { return std::string("/A << /S /URI /URI (") + address + ") >>"; };
  auto link = [](int top, const std::string& action) {
    return "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [72 " + std::to_string(top - 50) + " 300 " +
           std::to_string(top) + "] " + action + " >>";
  };
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      link(700, "/Dest [5 0 R /XYZ 100 500 1.5]"),
      link(600, uri("http://example.org/")),
      link(500, uri("file:///etc/passwd")),
      link(400, uri("javascript:alert(1)")),
  });
}

struct LinksWindow : NavWindow {
  std::vector<std::string> opened;
  std::function<bool(const QUrl&)> kept = vxmPdfLinkOpener();
  LinksWindow() : NavWindow("links.pdf", lnw_links_pdf()) {
    vxmPdfLinkOpener() = [this](const QUrl& url) {
      opened.push_back(url.toString().toStdString());
      return true;
    };
  }
  ~LinksWindow() { vxmPdfLinkOpener() = kept; }
  // Clicks the canvas in the middle of the link whose top edge is at `top`
  // (PDF units on page 1).
  void clickLink(int top) {
    const std::optional<VXMDestPageFrame> page = vxmDestinationPageFrame(ctl(), 0);
    ASSERT_TRUE(page);
    VXMSkiaView& c = *canvas();
    const gfx::Point world{page->x + 186, page->y + (792 - (top - 25))};
    const gfx::Point device = c.cameraMatrix().mapPoint(world);
    const double scale = c.backingScale() > 0 ? c.backingScale() : 1;
    const QPoint at(int(device.x / scale), int(device.y / scale));
    QTest::mouseMove(&c, at);
    docwin::settle();
    QTest::mouseClick(&c, Qt::LeftButton, {}, at);
    docwin::settle();
  }
};

TEST(LinksWindow, AGoToLinkAppliesItsViewAndOnlyAWebAddressOpens) {
  LinksWindow w;
  ASSERT_TRUE(w.doc);
  w.ctl().goToLayoutPage(0, "page 1");
  ASSERT_TRUE(until([&] { return w.currentPage() == 0; }));
  w.canvas()->setZoomPercent(100);
  w.ctl().scrollToPage(0);
  w.settleFor(0.3);
  const size_t mark = ctltest::logMark();

  w.clickLink(600);
  EXPECT_EQ(w.opened, (std::vector<std::string>{"http://example.org/"}));
  w.clickLink(500);
  w.clickLink(400);
  EXPECT_EQ(w.opened.size(), 1u) << "file: and javascript: open nowhere";
  EXPECT_EQ(ctltest::logLinesWith("Link: a web link carried no usable URL \u2014 ", mark), 2);

  w.clickLink(700);
  ASSERT_TRUE(until([&] { return w.currentPage() == 2; }));
  w.settleFor(0.3);
  const VXMDocManager::NavigatorGeometry g = w.geometry();
  const std::optional<VXMDestPageFrame> page = vxmDestinationPageFrame(w.ctl(), 2);
  ASSERT_TRUE(page);
  EXPECT_NEAR(g.pointsPerUnit, 1.5, 0.01) << "the link's zoom";
  EXPECT_NEAR(g.visible.left, page->x + 100, 1) << "its point at the view's top-left corner";
  EXPECT_NEAR(g.visible.top, page->y + (792 - 500), 1);
  EXPECT_NEAR(w.ctl().canvasState().current_zoom, 150, 0.5);
}

}  // namespace
