// The rendering-test and comparison launchers: the tools flag read once per
// launch (off: the log line and a beep), the document key, the registry
// bringing an open window forward, the automatic scan, the stand-in windows,
// and Compare Documents (its password loop, its refusals and the reveal).
#include <QFile>

#include "app/commands/render_test_windows.h"
#include "engines/core/pdf_page_navigation.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Replaces the real windows and writes each request down as one line of text. It remembers which
// keys were opened, so a test can follow the launcher from its first window to bringing that
// window forward.
class RecordingWindows : public VXMRenderTestWindows {
 public:
  std::vector<std::string> calls;
  // The keys of the windows opened so far. openRenderTest adds to it and bringRenderTestForward
  // answers from it, which is enough to make a second launch find the first window.
  std::set<std::string> registry;
  // Kept from the last comparison so that a test can call it later, as the window would.
  Reveal reveal;
  bool bringRenderTestForward(const std::string& key) override {
    // The question is recorded whatever the answer, so a launch that opens a window shows it too.
    calls.push_back("forward? " + key);
    return registry.count(key) > 0;
  }
  void openRenderTest(const std::string& data, const std::string& name, const std::string& key,
                      const std::optional<std::string>& url, double scale) override {
    registry.insert(key);
    calls.push_back("open " + data + " | " + name + " | " + key + " | " + url.value_or("-") + " | " +
                    std::to_string(scale));
  }
  void cancelAutoScan(const std::string& key) override { calls.push_back("cancel " + key); }
  void startAutoScan(const std::string& data, const std::string& name, const std::string& key,
                     const std::optional<std::string>& url) override {
    calls.push_back("scan " + data + " | " + name + " | " + key + " | " + url.value_or("-"));
  }
  void presentComparison(const std::string& oldData, const std::string& oldName, const std::string& newData,
                         const std::string& newName, double scale, const std::optional<std::string>& password,
                         const std::string& key, Reveal r) override {
    reveal = std::move(r);
    // The second document comes from a real file, so only its size is written, not its bytes. An
    // absent password is shown as a dash.
    calls.push_back("compare " + oldData + " | " + oldName + " | " + std::to_string(newData.size()) + " | " + newName +
                    " | " + std::to_string(scale) + " | " + password.value_or("-") + " | " + key);
  }
};

// The windows, the flag, the beep and the panels of one test.
struct Launch : Fixture {
  std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
  // Initialised before the constructor body installs the recording windows, so it holds what was
  // installed before.
  std::shared_ptr<VXMRenderTestWindows> saved = VXMRenderTestWindows::installed();
  std::shared_ptr<FakePdfModel> pdf = std::make_shared<FakePdfModel>();
  PalettesScope palettes;
  int beeps = 0;
  // Log entries are counted from here on, which leaves out those of earlier tests.
  size_t logStart = tolvendi::ALog.retrieve_log_entries().size();
  std::optional<std::string> chosen;
  std::vector<std::optional<std::string>> passwords;  // answers in turn
  std::vector<bool> prompts;                         // alreadyTried of each prompt
  std::vector<std::string> alerts;

  // Sets up one launch of the application: the remembered flag is forgotten, the new value stored,
  // and the static hooks for beeps, files, passwords and alerts are pointed at this object.
  explicit Launch(bool tools, bool withPdf = true) {
    // The flag is remembered after its first reading. Without this reset the value of an earlier
    // test would win over the one stored on the next line.
    VXMDocManager::renderCompareToolsAtLaunch().reset();
    defaults.set_boolean("vxm_render_compare_tools", tools);
    VXMRenderTestWindows::installed() = windows;
    VXMDocManager::beeper() = [this] { ++beeps; };
    VXMDocManager::comparisonFileChooser() = [this](QWidget*) { return chosen; };
    VXMDocManager::pdfPasswordPrompter() = [this](bool tried, QWidget*) {
      prompts.push_back(tried);
      std::optional<std::string> answer;
      // The prompt has just been counted, so the first one reads answer 0. When the answers run
      // out the result is empty, which means cancel, so a password loop cannot go on for ever.
      if (prompts.size() <= passwords.size()) answer = passwords[prompts.size() - 1];
      return answer;
    };
    VXMDocManager::warningAlertPresenter() = [this](VXMDocManager&, const std::string& m, const std::string& info) {
      alerts.push_back(m + " / " + info);
    };
    if (withPdf) ctl->pdf_model = pdf;
  }
  // Launches in one test are destroyed in reverse order, so each puts back the windows it found
  // and the last one restores those from before the test.
  ~Launch() {
    VXMRenderTestWindows::installed() = saved;
    VXMDocManager::renderCompareToolsAtLaunch().reset();
  }
  int logged(const std::string& part) const { return logLinesWith(part, logStart); }
};

// The setting is changed in the middle of the test, and only forgetting the remembered value,
// which stands for a new launch, makes the change count.
TEST(RenderTestLaunchers, WithTheToolsOffTheyOnlyLogAndBeepUntilTheNextLaunch) {
  Launch l(false);
  l.ctl->x_rendering_test();
  l.ctl->x_toggle_auto_rendering_test();
  EXPECT_EQ(l.beeps, 2);
  EXPECT_EQ(l.logged("CO-1060: the rendering comparison tools are disabled in this launch — View ▸ Rendering Test… "
                     "does nothing. Turn on Settings ▸ Debug ▸ \"Enable rendering comparison tools\""),
            1);
  EXPECT_EQ(l.logged("View ▸ Automatic Rendering Test stays off (UserDefaults vxm_render_compare_tools)."), 1);
  // The refused toggle must not leave its own setting behind, or the scan would start once the
  // tools are enabled.
  EXPECT_FALSE(l.defaults.contains("vxm_auto_rendering_test"));
  // Turned on in Settings: nothing changes in this launch.
  l.defaults.set_boolean("vxm_render_compare_tools", true);
  l.ctl->x_rendering_test();
  EXPECT_EQ(l.beeps, 3);
  EXPECT_TRUE(l.windows->calls.empty());
  // The next launch reads it anew.
  VXMDocManager::renderCompareToolsAtLaunch().reset();
  l.ctl->x_rendering_test();
  EXPECT_EQ(l.beeps, 3);
  EXPECT_FALSE(l.windows->calls.empty());
}

// The key decides whether a window is already open. An unsaved document gets one of its own
// starting with "doc:", a saved one uses its file URL.
TEST(RenderTestLaunchers, RenderingTestOpensOneWindowPerDocument) {
  Launch l(true);
  l.ctl->x_rendering_test();
  const std::string key = l.ctl->documentKey();
  EXPECT_EQ(key.rfind("doc:", 0), 0u) << key;
  // The order matters: first the question whether a window is open, then the end of a running
  // automatic scan for the same key, and only then the new window.
  EXPECT_EQ(l.windows->calls, (std::vector<std::string>{"forward? " + key, "cancel " + key,
                                                          "open %PDF-1.7 saved | Untitled | " + key + " | - | 2.000000"}));
  l.windows->calls.clear();
  l.ctl->x_rendering_test();
  EXPECT_EQ(l.windows->calls, std::vector<std::string>{"forward? " + key}) << "brought forward, no second sweep";

  // Another unsaved document has its own key; a saved one is keyed by its URL.
  Launch other(true);
  EXPECT_NE(other.ctl->documentKey(), key);
  other.doc->path = "/tmp/some folder/a.pdf";
  // The space stays as it is in the key; it is not percent-encoded.
  EXPECT_EQ(other.ctl->documentKey(), "file:///tmp/some folder/a.pdf");
  other.ctl->x_rendering_test();
  EXPECT_EQ(other.windows->calls.back(),
            "open %PDF-1.7 saved | a | file:///tmp/some folder/a.pdf | /tmp/some folder/a.pdf | 2.000000");
  // Creating this second Launch pointed the static beeper at it, so its own counter is the one to
  // check.
  EXPECT_EQ(other.beeps, 0);
}

// Having no PDF model gives only a beep, while a model whose bytes cannot be produced gives an
// alert with the error's text. Neither opens a window.
TEST(RenderTestLaunchers, RenderingTestRefusals) {
  Launch drawing(true, false);
  drawing.ctl->x_rendering_test();
  EXPECT_EQ(drawing.beeps, 1) << "no PDF model";
  EXPECT_TRUE(drawing.windows->calls.empty());

  Launch unreadable(true);
  unreadable.pdf->data.reset();
  // With no stored data the model has to assemble it, and this error is what that attempt reports.
  unreadable.pdf->assemble_error = std::make_exception_ptr(tolvendi::TLGenericError::errorWithMessage("disk gone"));
  unreadable.ctl->x_rendering_test();
  EXPECT_EQ(unreadable.alerts, std::vector<std::string>{"Rendering Test could not read this document / disk gone"});
  EXPECT_TRUE(unreadable.windows->calls.empty());
}

// The scan needs the tools flag and its own setting. The first run has only the tools flag and
// does nothing; after the toggle it starts.
TEST(RenderTestLaunchers, AutomaticScanFollowsBothSwitches) {
  Launch l(true);
  l.ctl->runAutomaticRenderingTest();
  EXPECT_TRUE(l.windows->calls.empty()) << "the scan on open is off by default";
  l.ctl->x_toggle_auto_rendering_test();
  EXPECT_EQ(l.defaults.boolean("vxm_auto_rendering_test"), true);
  EXPECT_EQ(l.logged("Rendering Test (auto): the automatic scan on open is now ON"), 1);
  l.ctl->runAutomaticRenderingTest();
  const std::string key = l.ctl->documentKey();
  EXPECT_EQ(l.windows->calls, std::vector<std::string>{"scan %PDF-1.7 saved | Untitled | " + key + " | -"});
  // The controller keeps the key of the scan it started.
  EXPECT_EQ(l.ctl->menuState().auto_render_test_key, key);
  l.ctl->x_toggle_auto_rendering_test();
  EXPECT_EQ(l.logged("Rendering Test (auto): the automatic scan on open is now OFF"), 1);

  Launch unreadable(true);
  unreadable.defaults.set_boolean("vxm_auto_rendering_test", true);
  unreadable.pdf->data.reset();
  unreadable.ctl->runAutomaticRenderingTest();
  EXPECT_EQ(unreadable.logged("Rendering Test (auto): could not read the document's bytes — "), 1);
  // A scan that never started leaves no key, and the failure goes to the log and not to an alert,
  // since nobody asked for the scan.
  EXPECT_FALSE(unreadable.ctl->menuState().auto_render_test_key);
}

TEST(RenderTestLaunchers, TheStandInWindowsWarnAndBeep) {
  Launch l(true);
  // Puts back the windows that were installed before the fixture replaced them.
  VXMRenderTestWindows::installed() = l.saved;
  l.ctl->x_rendering_test();
  EXPECT_EQ(l.beeps, 1);
  EXPECT_EQ(l.logged("the rendering-test and comparison windows are not built"), 1);
  l.ctl->x_toggle_pdfkit_compare();
  EXPECT_EQ(l.logged("CO-1050: the platform PDF preview is disabled in this build — View ▸ Platform Preview "
                     "Compare does nothing"),
            1);
  // Still the beep from the rendering test: the preview command only logs.
  EXPECT_EQ(l.beeps, 1);
}

std::string fixture(const char* name) { return std::string(VXM_FIXTURES_DIR) + "/pdf/" + name; }

// Each row lists the answers given and the prompts expected. A prompt carries false the first time
// and true after a wrong password, and cancelling ends the loop with neither a comparison nor an
// error.
TEST(CompareDocuments, AsksForThePasswordUntilItOpensOrTheUserCancels) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> answers;
    std::vector<bool> prompts;
    bool compared;
  } const cases[] = {
      {"right at once", {"user"}, {false}, true},
      {"wrong, then right", {"nope", "user"}, {false, true}, true},
      {"cancelled", {std::nullopt}, {false}, false},
      {"wrong, then cancelled", {"nope", std::nullopt}, {false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch l(false);  // comparing does not need the tools flag
    l.chosen = fixture("pdfbox__PasswordSample-40bit.pdf");
    l.passwords = c.answers;
    l.ctl->x_compare_documents();
    EXPECT_EQ(l.prompts, c.prompts);
    EXPECT_TRUE(l.vc->errors.empty()) << "a cancelled prompt ends quietly";
    // The pair is recorded once in each row, however many prompts there were and whether or not
    // the user cancelled.
    EXPECT_EQ(l.palettes.palettes->calls, (std::vector<std::string>{"beginOpenHide", "endOpenHide"}));
    // An ASSERT, because the next block reads the first call.
    ASSERT_EQ(l.windows->calls.size(), c.compared ? 1u : 0u);
    if (c.compared) {
      const std::string url = "file://" + fixture("pdfbox__PasswordSample-40bit.pdf");
      // Only the end of the line is searched for, since the start holds the file's size. The
      // comparison's key joins the document's key and the chosen file's URL with "|cmp|", so each
      // pair has its own.
      EXPECT_NE(l.windows->calls[0].find("| pdfbox__PasswordSample-40bit.pdf | 2.000000 | user | " +
                                         l.ctl->documentKey() + "|cmp|" + url),
                std::string::npos)
          << l.windows->calls[0];
    }
  }
}

TEST(CompareDocuments, RefusalsAndTheReveal) {
  Launch noModel(false, false);
  noModel.chosen = fixture("pdfbox__PasswordSample-40bit.pdf");
  noModel.ctl->x_compare_documents();
  EXPECT_EQ(noModel.beeps, 1);
  // The refusal comes before the file chooser, so the palettes are never told to step aside for
  // it.
  EXPECT_TRUE(noModel.palettes.palettes->calls.empty()) << "no panel";

  Launch unreadable(false);
  unreadable.pdf->data.reset();
  unreadable.ctl->x_compare_documents();
  ASSERT_EQ(unreadable.alerts.size(), 1u);
  EXPECT_EQ(unreadable.alerts[0].rfind("Compare Documents could not read this document / ", 0), 0u);

  Launch notPdf(false);
  const std::string path = "/tmp/vxm-compare-test-notes.txt";
  {
    // The inner block closes the file, so its text is on disk before the comparison reads it.
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some notes");
  }
  notPdf.chosen = path;
  notPdf.ctl->x_compare_documents();
  QFile::remove(QString::fromStdString(path));
  ASSERT_EQ(notPdf.vc->errors.size(), 1u);
  // Only the start is compared, because the reason after the colon comes from elsewhere and may be
  // worded differently.
  EXPECT_EQ(notPdf.vc->errors[0].rfind("vxm-compare-test-notes.txt cannot be compared: ", 0), 0u)
      << notPdf.vc->errors[0];
  EXPECT_TRUE(notPdf.windows->calls.empty());

  Launch missing(false);
  missing.chosen = "/tmp/vxm-compare-test-missing.pdf";
  missing.ctl->x_compare_documents();
  EXPECT_EQ(missing.vc->errors.size(), 1u) << "a read error is presented";

  // The reveal selects and shows a range; an empty one still goes to the page.
  class Pages : public RecordingEngine, public VXMPdfPageNavigation {
   public:
    std::vector<int64_t> pages;
    int64_t current_page_index() const override { return 0; }
    void goToPage(int64_t index, VXMDone done) override {
      // Completes at once, so the navigation never holds up what the reveal does next.
      pages.push_back(index);
      vxm_complete(done);
    }
  };
  class SelectingModel : public FakePdfModel {
   public:
    void setTextSelectionPageIndex(int64_t page, int64_t location, int64_t length) override {
      calls.push_back("select " + std::to_string(page) + " " + std::to_string(location) + " " +
                      std::to_string(length));
    }
  };
  Launch ok(false);
  auto model = std::make_shared<SelectingModel>();
  auto engine = std::make_shared<Pages>();
  ok.ctl->pdf_model = model;
  ok.ctl->current_pdf_engine = engine;
  ok.chosen = fixture("pdfbox__PasswordSample-40bit.pdf");
  ok.passwords = {"user"};
  ok.ctl->x_compare_documents();
  ASSERT_TRUE(ok.windows->reveal);
  // The arguments are page, start and length. The other two calls have a length of 0 and a start
  // of -1: both still go to their page, but neither selects.
  ok.windows->reveal(3, 10, 4);
  ok.windows->reveal(2, 10, 0);
  ok.windows->reveal(1, -1, 5);
  drain();
  EXPECT_EQ(engine->pages, (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ(std::count(model->calls.begin(), model->calls.end(), "select 3 10 4"), 1);
  // The exact text was found once and only one entry starts with "select", so the empty and the
  // negative range added none.
  EXPECT_EQ(std::count_if(model->calls.begin(), model->calls.end(),
                          [](const std::string& c) { return c.rfind("select", 0) == 0; }),
            1);
}

}  // namespace
