// Paste SVG from a link: recognising links in the pasteboard's text, and the
// download against a small local server (tests/fixtures/app/svg_link_server.py):
// the import, the answers refused with their log lines, and the mends (only
// http and https, certificates checked, no fall from https to http, the
// 64 MiB cap, the time limit).
#include <QProcess>
#include <chrono>
#include <thread>

#include "engines/core/engine_defaults.h"
#include "platform/core/pasteboard.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

TEST(SvgLink, RecognisedLinks) {
  struct Case {
    const char* text;
    std::optional<std::string> url;
  } const cases[] = {
      {"  HTTP://127.0.0.1:8080/a.SVG\n", "http://127.0.0.1:8080/a.SVG"},
      {"https://example.org/art/logo.svg?v=2#top", "https://example.org/art/logo.svg?v=2#top"},
      {"https://example.org/logo.svg?format=png", "https://example.org/logo.svg?format=png"},
      {"ftp://example.org/logo.svg", std::nullopt},
      {"https://example.org/logo.svgz", std::nullopt},
      {"https:///logo.svg", std::nullopt},
      {"file:///tmp/logo.svg", std::nullopt},
      {"https://example.org/logo.png", std::nullopt},
      {"https://example.org/?file=logo.svg", std::nullopt},
      {"   \n", std::nullopt},
      {"logo.svg", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VXMMemoryPasteboard pasteboard;
    pasteboard.clearAndWrite({{std::string(kVXMPlainStringPasteboardType), c.text}});
    EXPECT_EQ(VXMDocManager::svgLinkOnPasteboard(pasteboard), c.url);
  }
  // Nothing was ever written here, unlike the case of blank text above: a pasteboard without a
  // string entry must give no link as well.
  VXMMemoryPasteboard empty;
  EXPECT_EQ(VXMDocManager::svgLinkOnPasteboard(empty), std::nullopt);
}

// The local server, started once for the program.
class Server {
 public:
  // The first caller starts the process and later ones get the same ports. The object is held by
  // pointer and never deleted, so its destructor does not run at exit.
  static Server& shared() {
    static Server* s = new Server;
    return *s;
  }
  // Stays 0 when python3 does not start or prints no number, which is why the tests assert on it
  // before they build a URL.
  int port = 0;
  int securePort = 0;       // the HTTPS server's, 0 without one
  std::string certificate;  // its certificate's file
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  std::string secureURL(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(securePort) + path;
  }

 private:
  QProcess process;
  // Reads two lines in a fixed order: the http port, then the HTTPS port and the certificate's
  // path parted by one space. A second line that does not split into exactly two parts with a
  // positive number leaves securePort at 0, and the HTTPS test is then skipped.
  Server() {
    process.start("python3", {VXM_FIXTURES_DIR "/app/svg_link_server.py"});
    if (!process.waitForStarted(5000)) return;
    // canReadLine is asked before waiting because both lines may arrive in one read; waiting first
    // could then sit out the 10 seconds. With nothing to read the result is empty and toInt makes
    // it 0.
    auto line = [this] {
      while (!process.canReadLine() && process.waitForReadyRead(10000)) {
      }
      return QString::fromUtf8(process.readLine()).trimmed();
    };
    port = line().toInt();
    const QStringList secure = line().split(' ');
    if (secure.size() == 2 && secure[0].toInt() > 0) {
      securePort = secure[0].toInt();
      certificate = secure[1].toStdString();
    }
  }
};

class ImportingEngine : public RecordingEngine {
 public:
  std::vector<std::string> imported;
  // Completes done before returning, so an import is over as soon as it is recorded.
  void js_import_svg_a(const std::string& svg, VXMDone done) override {
    imported.push_back(svg);
    vxm_complete(done);
  }
};

// One document with a recording engine and a recording alert presenter. The presenter, the time
// limit and the authorities are reached through static functions and outlive the fixture, so the
// destructor has to put them back for the next test.
struct LinkPaste : Fixture {
  std::shared_ptr<ImportingEngine> engine = std::make_shared<ImportingEngine>();
  std::vector<std::string> alerts;
  // Initialised before the constructor's body runs, so it holds the presenter that was there
  // before the replacement below.
  std::function<void(VXMDocManager&, const std::string&, const std::string&)> saved =
      VXMDocManager::warningAlertPresenter();
  LinkPaste() {
    ctl->current_pdf_engine = engine;
    // The lambda captures this and must not stay installed after the fixture is gone. Message and
    // info are joined with " | ", the form kAlert is written in.
    VXMDocManager::warningAlertPresenter() = [this](VXMDocManager&, const std::string& message,
                                                    const std::string& info) { alerts.push_back(message + " | " + info); };
  }
  ~LinkPaste() {
    VXMDocManager::warningAlertPresenter() = saved;
    VXMDocManager::svgLinkTimeoutSeconds() = 15;
    VXMDocManager::svgLinkAuthorities().clear();
  }
  // Pastes the URL and turns the main queue until the paste is over.
  void paste(const std::string& url) {
    bool over = false;
    ctl->pasteSVGFromLink(url, [&over] { over = true; });
    // Longer than the 15 seconds the destructor restores as the download limit, so a download that
    // runs into that limit can still report its end here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (!over && std::chrono::steady_clock::now() < until) {
      // The completion is delivered through the main queue, so without draining it over would stay
      // false until the deadline.
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(over) << "the paste never finished";
  }
};

// The same text for refusals of different kinds: the user is not told the cause, only the log line
// tells them apart.
const char* kAlert =
    "Could not load SVG from URL. | The pasted link could not be downloaded, or it does not point to an SVG file.";

// Imported bodies are compared byte for byte. "/redirect.svg" must give the body of its target,
// and "/latin1.svg" must reach the engine as UTF-8, with é as the two bytes c3 a9.
TEST(SvgLink, DownloadedAnswersImportedOrRefusedWithTheirLines) {
  ASSERT_GT(Server::shared().port, 0) << "the local server did not start";
  struct Case {
    const char* path;
    std::optional<std::string> imported;  // the text the engine gets; none: refused
    const char* line;                     // the warning line, "" for none
  } const cases[] = {
      {"/a.SVG?v=2&x=%20y", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="10" height="10"/></svg>)", ""},
      {"/redirect.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="10" height="10"/></svg>)", ""},
      {"/missing.svg", std::nullopt, "paste SVG URL: HTTP 404 for "},
      {"/xml.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"10\" height=\"10\"/></svg>",
       ""},
      {"/html.svg", std::nullopt, "paste SVG URL: content is not SVG (mime=text/plain) for "},
      {"/charset.svg",
       R"(not svg at first <svg xmlns="http://www.w3.org/2000/svg"><rect width="10" height="10"/></svg>)", ""},
      {"/latin1.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>caf\xc3\xa9</text></svg>", ""},
      {"/space.svg", std::nullopt, "paste SVG URL: content is not SVG (mime=text/plain) for "},
      {"/tofile.svg", std::nullopt, "paste SVG URL: download failed — "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LinkPaste f;
    // Taken before the paste so that only this case's lines are counted: "/html.svg" and
    // "/space.svg" expect the same line, and without the mark the second would find two.
    const size_t mark = logMark();
    f.paste(Server::shared().url(c.path));
    if (c.imported) {
      // ASSERT rather than EXPECT, because the next line reads element 0.
      ASSERT_EQ(f.engine->imported.size(), 1u);
      EXPECT_EQ(f.engine->imported[0], *c.imported) << "the body as received";
      EXPECT_TRUE(f.alerts.empty());
    } else {
      EXPECT_TRUE(f.engine->imported.empty());
      EXPECT_EQ(f.alerts, std::vector<std::string>{kAlert});
      EXPECT_EQ(logLinesWith(c.line, mark), 1);
    }
    if (std::string(c.line).find("HTTP 404") != std::string::npos) {
      EXPECT_EQ(logLinesWith(Server::shared().url(c.path), mark), 1) << "the line names the URL";
    }
  }
}

// The first two cases ask for the same URL and differ only in the authorities, so the certificate
// alone decides between refusal and import.
TEST(SvgLink, HttpsChecksTheCertificateAndNeverFallsBackToPlainHttp) {
  const Server& server = Server::shared();
  ASSERT_GT(server.port, 0);
  if (server.securePort == 0) GTEST_SKIP() << "no openssl to make the HTTPS server's certificate";
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="10" height="10"/></svg>)";
  struct Case {
    const char* path;
    bool trusted;  // the server's certificate is among the trusted ones
    bool imported;
  } const cases[] = {
      {"/a.SVG?v=2&x=%20y", false, false},  // a certificate nobody vouches for
      {"/a.SVG?v=2&x=%20y", true, true},
      {"/redirect.svg", true, true},        // https to https is followed
      {"/tohttp.svg", true, false},         // https to plain http is not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.trusted ? " trusted" : " untrusted"));
    LinkPaste f;
    // Set after the fixture is built and cleared by its destructor, so an untrusted case never
    // inherits the certificate from an earlier one.
    if (c.trusted) VXMDocManager::svgLinkAuthorities() = server.certificate;
    const size_t mark = logMark();
    f.paste(server.secureURL(c.path));
    if (c.imported) {
      EXPECT_EQ(f.engine->imported, std::vector<std::string>{svg});
      EXPECT_TRUE(f.alerts.empty());
    } else {
      EXPECT_TRUE(f.engine->imported.empty());
      EXPECT_EQ(f.alerts, std::vector<std::string>{kAlert});
      // A refused certificate and a redirect down to http both end as a failed download, not as an
      // HTTP status or a content error.
      EXPECT_EQ(logLinesWith("paste SVG URL: download failed — ", mark), 1);
    }
  }
}

TEST(SvgLink, ABodyPast64MiBStopsTheTransferWithOneAlert) {
  ASSERT_GT(Server::shared().port, 0);
  LinkPaste f;
  const size_t mark = logMark();
  f.paste(Server::shared().url("/big.svg"));
  EXPECT_TRUE(f.engine->imported.empty());
  EXPECT_EQ(f.alerts.size(), 1u);
  // The line is searched with its whole URL. Together with the single alert it shows that stopping
  // the transfer is reported once, under its own cause.
  EXPECT_EQ(logLinesWith("paste SVG URL: body larger than 64 MiB for " + Server::shared().url("/big.svg"), mark), 1);
}

TEST(SvgLink, ASilentServerTimesOutAndTheMainThreadNeverWaits) {
  ASSERT_GT(Server::shared().port, 0);
  LinkPaste f;
  // A call that waited for the download would return only at the time-out.
  VXMDocManager::svgLinkTimeoutSeconds() = 3;
  const size_t mark = logMark();
  const auto start = std::chrono::steady_clock::now();
  bool over = false;
  f.ctl->pasteSVGFromLink(Server::shared().url("/silent.svg"), [&over] { over = true; });
  // The bound lies below the 3 second limit set above: a call that blocked until the time-out
  // would take at least 3 seconds and fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << "the call returned at once";
  // The main queue has not been drained since the call, so neither the failure line nor the
  // completion may have come yet.
  EXPECT_EQ(logLinesWith("paste SVG URL: download failed — ", mark), 0);
  EXPECT_FALSE(over);
  // A second paste starts while the first is still open. Its loop drains the shared queue, so the
  // first may finish in there too; the loop below covers the case where it has not.
  f.paste(Server::shared().url("/silent.svg"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!over && std::chrono::steady_clock::now() < until) {
    platform::MainQueue::shared().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(over);
  // Both pastes came after the same mark, so one line for each makes 2.
  EXPECT_EQ(logLinesWith("paste SVG URL: download failed — ", mark), 2);
  EXPECT_EQ(f.alerts.size(), 2u) << "both pastes timed out";
}

TEST(SvgLink, AClosedDocumentIgnoresTheAnswer) {
  ASSERT_GT(Server::shared().port, 0);
  std::vector<std::string> alerts;
  auto engine = std::make_shared<ImportingEngine>();
  // Declared outside the block because the completion writes to it after the fixture is destroyed.
  bool over = false;
  {
    LinkPaste f;
    f.ctl->pasteSVGFromLink(Server::shared().url("/a.SVG?v=2&x=%20y"), [&over] { over = true; });
    // Sharing ownership keeps the fixture's engine alive past the block, so its imports can still
    // be read below.
    engine = f.engine;
  }
  // The document is gone by now, yet the completion must still arrive; only the import is dropped.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!over && std::chrono::steady_clock::now() < until) {
    platform::MainQueue::shared().drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(over);
  EXPECT_TRUE(engine->imported.empty());
}

}  // namespace
