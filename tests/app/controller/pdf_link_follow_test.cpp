// Following the links the canvas reports: a go-to link brings its page into
// view, a web link reaches the opener only with an http, https or mailto
// address, and everything else is only logged.
#include <gtest/gtest.h>

#include <QUrl>
#include <QVariantMap>

#include "app/controller/controller_test_util.h"
#include "app/controller/pdf_link_follow.h"
#include "canvas/view/skia_view.h"
#include "engines/core/pdf_page_navigation.h"

namespace ctltest {

class PdfLinkFollowPages : public RecordingEngine, public VXMPdfPageNavigation {
 public:
  std::vector<int64_t> pages;
  int64_t current_page_index() const override { return 0; }
  void goToPage(int64_t index, VXMDone done) override {
    pages.push_back(index);
    vxm_complete(done);
  }
};

QVariantMap pdfLinkFollowLink(const char* action, const char* uri, int destPage = -1) {
  QVariantMap link{{"action", action}, {"summary", QString("link ") + action}};
  if (uri) link["uri"] = uri;
  if (destPage >= 0) link["destPage"] = destPage;
  return link;
}

TEST(PdfLinkFollow, GoToLinksShowTheirPageAndOnlyWebAddressesOpen) {
  Fixture f;
  auto pages = std::make_shared<PdfLinkFollowPages>();
  f.ctl->current_pdf_engine = pages;
  std::vector<std::string> opened;
  const std::function<bool(const QUrl&)> kept = vxmPdfLinkOpener();
  vxmPdfLinkOpener() = [&](const QUrl& url) {
    opened.push_back(url.toString().toStdString());
    return true;
  };
  // The canvas's report reaches the controller once its callbacks are installed.
  VXMSkiaView canvas;
  f.ctl->installEngineCallbacks(&canvas);
  ASSERT_TRUE(canvas.onNativePdfLinkFollow);
  const size_t mark = logMark();
  canvas.onNativePdfLinkFollow(pdfLinkFollowLink("goto", nullptr, 2));
  drain();
  EXPECT_EQ(pages->pages, (std::vector<int64_t>{2})) << "page 3 comes into view";
  for (const char* uri : {"http://example.org/a", "HTTPS://example.org/b", "mailto:someone@example.org"})
    vxmFollowPdfLink(*f.ctl, pdfLinkFollowLink("web", uri));
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], "http://example.org/a");
  for (const char* uri : {"file:///etc/passwd", "javascript:alert(1)", "vxm-helper://run", "../other.pdf", ""})
    vxmFollowPdfLink(*f.ctl, pdfLinkFollowLink("web", uri));
  EXPECT_EQ(opened.size(), 3u) << "nothing else is opened";
  EXPECT_EQ(logLinesWith("Link: a web link carried no usable URL \u2014 link web", mark), 5);
  vxmFollowPdfLink(*f.ctl, pdfLinkFollowLink("none", nullptr));
  EXPECT_EQ(logLinesWith("Link: nothing to follow \u2014 link none", mark), 1);
  vxmPdfLinkOpener() = kept;
}

}  // namespace ctltest
