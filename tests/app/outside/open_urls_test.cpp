// URIs handed over by the desktop: the handlers first, then files sorted by
// name and classified; two or more raster images become one document. On
// the real shared controller, a link of the application's own scheme never
// reaches the file system.
#include <QUrl>

#include "app/controller/controller_test_util.h"
#include "app/document/document_window_util.h"
#include "app/shell/open_urls.h"

namespace ctltest {
namespace {

struct Roads {
  std::vector<std::string> calls;
  VXMOpenURLRoads roads;
  Roads() {
    // Notes each URI it is asked about, including those it declines; returning true means the link
    // is consumed.
    roads.scheme = [this](const std::string& u) {
      calls.push_back("scheme " + u);
      return u.rfind("tq-quirnel:", 0) == 0;
    };
    // Notes only the links it takes: the comma expression records the call and yields true, and
    // other URIs stop at the prefix test.
    roads.cloudLink = [this](const std::string& u) { return u.rfind("cloud-doc:", 0) == 0 && (calls.push_back("cloud " + u), true); };
    // Judges by the path text alone, so the /d/ files in these tests need not exist.
    roads.rasterByContent = [](const std::string& p) { return p.find("photo-without-extension") != std::string::npos || p.size() > 1000; };
    roads.combineImages = [this](const std::vector<std::string>& paths) {
      std::string line = "combine";
      for (const std::string& p : paths) line += " " + p;
      calls.push_back(line);
      return true;
    };
    roads.open = [this](const std::string& p) { calls.push_back("open " + p); };
  }
  // Runs one batch from an empty list and returns the calls without the scheme handler's lines,
  // which would otherwise appear for ordinary files too. The full list stays in `calls`.
  std::vector<std::string> opened(const std::vector<std::string>& uris) {
    calls.clear();
    vxmOpenURLs(uris, roads);
    std::vector<std::string> out;
    for (const std::string& c : calls)
      if (c.rfind("scheme", 0) != 0) out.push_back(c);
    return out;
  }
};

using Lines = std::vector<std::string>;

TEST(OpenURLs, FilesAreSortedClassifiedAndCombined) {
  Roads r;
  EXPECT_EQ(r.opened({"file:///d/b.png", "file:///d/a.png", "file:///d/c.pdf"}),
            (Lines{"combine /d/a.png /d/b.png", "open /d/c.pdf"}));
  // Digit runs compare as numbers: 9 comes before 10, where plain text order would put page10
  // first.
  EXPECT_EQ(r.opened({"file:///d/page10.jpg", "file:///d/page9.jpg"}), (Lines{"combine /d/page9.jpg /d/page10.jpg"}));
  EXPECT_EQ(r.opened({"file:///d/one.png", "file:///d/two.pdf"}), (Lines{"open /d/one.png", "open /d/two.pdf"}))
      << "one raster image opens on its own";
  // Only y.PNG counts as raster, so nothing is combined. Were the svg judged by content, it would
  // pair up with y.PNG. The order p, x, y ignores letter case.
  EXPECT_EQ(r.opened({"file:///d/x.SVG", "file:///d/photo-without-extension.svg", "file:///d/y.PNG"}),
            (Lines{"open /d/photo-without-extension.svg", "open /d/x.SVG", "open /d/y.PNG"}))
      << "an svg is never a raster image, whatever its content";
  EXPECT_EQ(r.opened({"file:///d/photo-without-extension", "file:///d/B.gif"}),
            (Lines{"combine /d/B.gif /d/photo-without-extension"}));
  r.roads.combineImages = nullptr;
  EXPECT_EQ(r.opened({"file:///d/b.png", "file:///d/a.png"}), (Lines{"open /d/a.png", "open /d/b.png"}))
      << "without the combiner each image opens";
}

TEST(OpenURLs, LinksGoToTheirHandlersAndOthersAreLogged) {
  Roads r;
  // Limits the log checks below to lines written after this point.
  const size_t mark = logMark();
  EXPECT_EQ(r.opened({"tq-quirnel://account", "cloud-doc://x/y", "https://example.com/a.pdf", "file:///d/a.svg"}),
            (Lines{"cloud cloud-doc://x/y", "open /d/a.svg"}));
  EXPECT_EQ(r.calls.front(), "scheme tq-quirnel://account");
  EXPECT_EQ(logLinesWith("open: ignoring the non-file url https://example.com/a.pdf handed to the app", mark), 1);
  EXPECT_EQ(logLinesWith("tq-quirnel", mark), 0) << "a consumed link is not logged";
  EXPECT_EQ(logLinesWith("cloud-doc", mark), 0);
}

TEST(OpenURLs, FileNameOrder) {
  // Covers numbers inside a name (x2y before x10y), leading zeros (007 is 7, before 8), a name
  // before its own extension (a before a1), and letters compared without case.
  const std::vector<std::pair<std::string, std::string>> ordered = {
      {"page9", "page10"}, {"a", "B"}, {"B", "c"}, {"x2y", "x10y"}, {"file007", "file8"}, {"a", "a1"}, {"Abc", "abd"}};
  for (const auto& [a, b] : ordered) {
    EXPECT_TRUE(vxmFileNameLess(a, b)) << a << " < " << b;
    EXPECT_FALSE(vxmFileNameLess(b, a)) << b << " < " << a;
  }
  // Names that differ only in case are equivalent: neither comes before the other.
  EXPECT_FALSE(vxmFileNameLess("abc", "ABC"));
  EXPECT_FALSE(vxmFileNameLess("ABC", "abc"));
  // Slashes after the colon are not needed, as mailto shows. A single letter before the colon, a
  // leading digit, or a slash ahead of the colon makes it a path.
  for (const char* uri : {"tq-quirnel://account", "https://a.b", "file:///x", "mailto:x@y"}) EXPECT_TRUE(vxmLooksLikeURI(uri)) << uri;
  for (const char* path : {"/tmp/a.svg", "a.svg", "C:x", "dir/a:b", "9p:x"}) EXPECT_FALSE(vxmLooksLikeURI(path)) << path;
}

// The real controller: the scheme's link reaches its handler and no file
// open is tried; a file named like a link stays a file.
TEST(OpenURLs, TheCommandLineHandsLinksToTheSchemeHandler) {
  docwin::menu();
  docwin::TempDir dir;
  std::vector<std::string> alerts, schemes, batches;
  auto& presenter = VXMNewDocumentController::errorPresenter();
  // The three hooks belong to the whole process and are replaced by lambdas that refer to this
  // test's locals. Each old value is kept and put back, or a later test would call into variables
  // that are gone.
  const auto savedPresenter = presenter;
  presenter = [&](const std::string& text) { alerts.push_back(text); };
  const auto savedScheme = vxmOpenSchemeHandler();
  vxmOpenSchemeHandler() = [&](const std::string& u) {
    schemes.push_back(u);
    return u.rfind("tq-quirnel:", 0) == 0;
  };
  auto& batch = VXMNewDocumentController::imageBatchRoute();
  const auto savedBatch = batch;
  // Keeps file names only, since the temporary folder's path varies. Returning true marks the
  // batch as handled, so the two png files, which hold no real picture, are not opened one by one.
  batch = [&](const std::vector<std::string>& paths) {
    for (const std::string& p : paths) batches.push_back(std::filesystem::path(p).filename().string());
    return true;
  };
  docwin::spit(dir.path / "b.png", "png");
  docwin::spit(dir.path / "a.png", "png");
  docwin::spit(dir.path / "c.pdf", docwin::one_page_pdf());
  // The controller is shared between tests and may already hold documents, so the check is for one
  // more than before.
  const size_t before = VXMNewDocumentController::shared().documents().size();
  auto uri = [&](const char* name) {
    return QUrl::fromLocalFile(QString::fromStdString((dir.path / name).string())).toString().toStdString();
  };
  VXMNewDocumentController::shared().openFiles({"tq-quirnel://account", uri("b.png"), uri("a.png"), uri("c.pdf")},
                                               dir.path.string());
  // Pending work has to finish while the test's hooks are still in place; they are restored only
  // afterwards.
  docwin::settle();
  presenter = savedPresenter;
  vxmOpenSchemeHandler() = savedScheme;
  batch = savedBatch;
  EXPECT_EQ(schemes.front(), "tq-quirnel://account");
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(batches, (std::vector<std::string>{"a.png", "b.png"}));
  const auto& docs = VXMNewDocumentController::shared().documents();
  ASSERT_EQ(docs.size(), before + 1) << "c.pdf opened on its own";
  EXPECT_EQ(docs.back()->fileURL().value_or(""), (dir.path / "c.pdf").string());
  // Closes the document again so that the shared controller does not carry it into later tests.
  docs.back()->close();
  docwin::settle();
}

}  // namespace
}  // namespace ctltest
