// Launch modes, the port rule and the order of the launch sequence.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "app/shell/app_delegate.h"
#include "app/shell/launch_mode.h"
#include "canvas/core/text_boxes.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/render/text_runs.h"
#include "scene/structure/symbols.h"
#include "platform/tolvendi/app_info.h"
#include "platform/core/main_queue.h"

namespace {

// Covers how a launch is decided and carried out: vxmParseCommandLine turns arguments into an
// action, a mode, an optional port and files, and VXMAppDelegate turns the mode into an ordered
// run of steps. RecordingDelegate notes step names in place of running them, so the sequence tests
// can compare the early steps from awakeFromNib and the later ones from finishLaunching. The last
// two tests run real code: the step that installs the text measurer, and the work held for the
// launch frame, which goes through the main queue.
TEST(LaunchMode, ModesAndThePortRule) {
  struct Case {
    std::vector<std::string> args;
    VXMLaunchMode mode;
    // Empty when --mcp-http is not given, 8722 when it is given without a port. Stdio wins over
    // http but the port is still kept, and of two valid ports the first counts: 9001 then 9002
    // gives 9001.
    std::optional<std::uint16_t> port;
    std::vector<std::string> files;
  } const cases[] = {
      {{}, VXMLaunchMode::gui, std::nullopt, {}},
      {{"a.svg", "b.pdf"}, VXMLaunchMode::gui, std::nullopt, {"a.svg", "b.pdf"}},
      {{"--mcp-stdio"}, VXMLaunchMode::stdio, std::nullopt, {}},
      {{"x", "--mcp-stdio", "y"}, VXMLaunchMode::stdio, std::nullopt, {"x", "y"}},
      {{"--mcp-stdio", "--mcp-http", "9000"}, VXMLaunchMode::stdio, 9000, {}},
      {{"--mcp-http"}, VXMLaunchMode::http, 8722, {}},
      {{"--mcp-http", "65535"}, VXMLaunchMode::http, 65535, {}},
      {{"--mcp-http", "1"}, VXMLaunchMode::http, 1, {}},
      {{"--mcp-http", "+9000"}, VXMLaunchMode::http, 9000, {}},
      {{"--mcp-http=9100"}, VXMLaunchMode::http, 9100, {}},
      // Without a port (an option next, or "--"): the default.
      {{"--mcp-http", "--verbose"}, VXMLaunchMode::http, 8722, {}},
      {{"--mcp-http", "--", "-odd.pdf"}, VXMLaunchMode::http, 8722, {"-odd.pdf"}},
      {{"--mcp-http", "9001", "--mcp-http", "9002"}, VXMLaunchMode::http, 9001, {}},
      // Qt's own options and their values are no files.
      {{"-platform", "offscreen", "-style=fusion", "-reverse", "a.svg"}, VXMLaunchMode::gui, std::nullopt, {"a.svg"}},
      {{"a.svg", "--", "-odd.svg", "--mcp-stdio"},
       VXMLaunchMode::gui,
       std::nullopt,
       {"a.svg", "-odd.svg", "--mcp-stdio"}},
      {{"file:///tmp/b.pdf", "--verbose"}, VXMLaunchMode::gui, std::nullopt, {"file:///tmp/b.pdf"}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const VXMCommandLine line = vxmParseCommandLine(c.args);
    ASSERT_EQ(line.action, VXMCommandLine::Action::run) << line.text;
    EXPECT_EQ(line.values.mode, c.mode);
    EXPECT_EQ(line.values.mcpHTTPPortArgument, c.port);
    EXPECT_EQ(line.files, c.files);
    // The shorter entry point has to agree with the full parser on the mode.
    EXPECT_EQ(vxmLaunchValues(c.args).mode, c.mode);
  }
  EXPECT_TRUE(vxmParseCommandLine({"--verbose", "a.svg"}).verbose);
  EXPECT_FALSE(vxmParseCommandLine({"a.svg"}).verbose);
}

// A wrong command line is refused with one line naming what is wrong, never
// run with a default in its place.
TEST(LaunchMode, WrongCommandLinesAreRefusedWithOneLine) {
  // A dash followed by digits is read as a bad port, while --verbose in the same place leaves the
  // default port. Every port given is checked, even one that would not be used: 9000 followed by
  // "oops" is refused.
  struct Case {
    std::vector<std::string> args;
    std::string names;  // what the line must name
  } const cases[] = {
      {{"--mcp-http", "0"}, "not '0'"},
      {{"--mcp-http", "-0"}, "not '-0'"},
      {{"--mcp-http", "-5"}, "not '-5'"},
      {{"--mcp-http", "65536"}, "not '65536'"},
      {{"--mcp-http", "70000"}, "not '70000'"},
      {{"--mcp-http", "abc"}, "not 'abc'"},
      {{"--mcp-http", " 9000"}, "not ' 9000'"},
      {{"--mcp-http", ""}, "not ''"},
      {{"--mcp-http=x"}, "not 'x'"},
      {{"--mcp-http", "9000", "--mcp-http", "oops"}, "not 'oops'"},
      {{"--mcp-stdio=1"}, "mcp-stdio"},
      {{"--frobnicate", "a.svg"}, "frobnicate"},
      {{"-x"}, "'x'"},
      {{"--help=yes"}, "help"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    const VXMCommandLine line = vxmParseCommandLine(c.args);
    EXPECT_EQ(line.action, VXMCommandLine::Action::error);
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(line.text.rfind("vxm: ", 0), 0u) << line.text;
    EXPECT_NE(line.text.find(c.names), std::string::npos) << line.text;
    EXPECT_EQ(std::count(line.text.begin(), line.text.end(), '\n'), 1) << line.text;
    // vxmLaunchValues has no error to return here; for a refused line its mode is gui.
    EXPECT_EQ(vxmLaunchValues(c.args).mode, VXMLaunchMode::gui);
  }
}

// Help wins wherever it stands, even before "--mcp-http abc", which is an error by itself.
TEST(LaunchMode, HelpAndVersionWinOverEverythingElse) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"a.svg", "--mcp-stdio", "--help"}, {"--help", "--mcp-http", "abc"}}) {
    const VXMCommandLine line = vxmParseCommandLine(args);
    EXPECT_EQ(line.action, VXMCommandLine::Action::help) << args.front();
    EXPECT_EQ(line.text, vxmUsageText());
  }
  // The usage names every option the program takes.
  for (const char* option : {"--help", "--version", "--verbose", "--mcp-stdio", "--mcp-http [PORT]", "FILE",
                             "VXM_VERBOSE", "-platform"})
    EXPECT_NE(vxmUsageText().find(option), std::string::npos) << option;
  const VXMCommandLine version = vxmParseCommandLine({"--version", "a.svg"});
  EXPECT_EQ(version.action, VXMCommandLine::Action::version);
  const tolvendi::TLBundle& bundle = tolvendi::TLBundle::main();
  EXPECT_EQ(version.text, "vxm " + *bundle.releaseVersionNumber() + " (build " + *bundle.buildVersionNumber() + ")\n");
}

// A stored port outside 1 to 65535 falls back to 8722, where the same number on the command line
// is refused. The range has to be tested before narrowing to 16 bits, since 65536 would become 0.
TEST(LaunchMode, StoredPort) {
  EXPECT_EQ(vxmStoredMCPPort(std::nullopt), 8722);
  EXPECT_EQ(vxmStoredMCPPort(0), 8722);
  EXPECT_EQ(vxmStoredMCPPort(-3), 8722);
  EXPECT_EQ(vxmStoredMCPPort(65536), 8722);
  EXPECT_EQ(vxmStoredMCPPort(1), 1);
  EXPECT_EQ(vxmStoredMCPPort(9100), 9100);
}

// Records the steps instead of running them.
class RecordingDelegate : public VXMAppDelegate {
 public:
  using VXMAppDelegate::VXMAppDelegate;
  std::vector<std::string> steps;
  // The answers the overrides below give the launch sequence. A recorded markSampleOpened does not
  // change sampleOpened, so a test sets both before finishLaunching.
  bool http = false, sampleOpened = false;

 protected:
  void runStep(VXMLaunchStep step) override { steps.push_back(vxmLaunchStepName(step)); }
  bool httpAutoStartEnabled() const override { return http; }
  bool sampleDocumentOpened() const override { return sampleOpened; }
};

TEST(LaunchSequence, GuiOrderAsTheStubsRecordIt) {
  int argc = 1;
  char name[] = "app_shell_tests";
  char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  // These come from awakeFromNib and are the same in both cases; neither the listener setting nor
  // the launch files change them.
  const std::vector<std::string> early = {"setLoggerEnvironment", "logStarted",        "logFileLaunch",
                                          "logDebugLogPath",      "installCrashCapture", "createFolders",
                                          "installMenus"};
  // The two lists differ in three places: the listener starts before everything else, the sample
  // is marked and opened only while it has not been opened before, and launch files are opened
  // last. Marking comes before opening.
  struct Case {
    const char* name;
    bool http, sampleOpened, files;
    std::vector<std::string> launch;
  } const cases[] = {
      {"first launch",
       false,
       false,
       false,
       {"setAppearance", "presentWelcome", "retargetAboutItem", "fixOpenRecentInMainMenu", "installNumericFieldObservers",
        "loadSettings", "probeParagraphEngine", "installCanvasTextEngine", "reportPreviousLaunchCrash",
        "startFeedbackOutbox", "scheduleHealthCheck", "scheduleSettingsPrebuild", "startSync", "markSampleOpened",
        "openSampleDocument", "refreshSampleCopies"}},
      {"later launch with the listener and files",
       true,
       true,
       true,
       {"startHTTPListenerFromDefaults", "setAppearance", "presentWelcome", "retargetAboutItem", "fixOpenRecentInMainMenu",
        "installNumericFieldObservers", "loadSettings", "probeParagraphEngine", "installCanvasTextEngine",
        "reportPreviousLaunchCrash", "startFeedbackOutbox", "scheduleHealthCheck", "scheduleSettingsPrebuild",
        "startSync", "refreshSampleCopies", "openLaunchFiles"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDelegate d(vxmLaunchValues({}), c.files ? std::vector<std::string>{"a.svg"} : std::vector<std::string>{});
    d.http = c.http;
    d.sampleOpened = c.sampleOpened;
    d.awakeFromNib();
    EXPECT_EQ(d.steps, early);
    // Emptied so that the next comparison sees the steps of finishLaunching alone.
    d.steps.clear();
    d.finishLaunching();
    EXPECT_EQ(d.steps, c.launch);
  }
  // A document already open at the welcome step: no welcome window.
  RecordingDelegate d(vxmLaunchValues({}), {});
  d.sampleOpened = true;
  d.documentCount = [] { return 1; };
  d.finishLaunching();
  EXPECT_EQ(std::count(d.steps.begin(), d.steps.end(), "presentWelcome"), 0);
}

// The mode alone starts the server here: the recorder's http flag stays false, and the step is
// startHTTPListener, not the startHTTPListenerFromDefaults of a gui launch. Both headless modes
// install the text engine before they begin to serve.
TEST(LaunchSequence, HeadlessModesStartNothingOfTheGui) {
  RecordingDelegate http(vxmLaunchValues({"--mcp-http", "9000"}), {});
  http.awakeFromNib();
  EXPECT_TRUE(http.steps.empty());
  http.finishLaunching();
  // The text measurer only: the server's edits read text boxes as the window's do.
  EXPECT_EQ(http.steps,
            (std::vector<std::string>{"installCanvasTextEngine", "setAccessoryPolicy", "startHTTPListener"}));

  RecordingDelegate stdio(vxmLaunchValues({"--mcp-stdio"}), {});
  stdio.awakeFromNib();
  EXPECT_TRUE(stdio.steps.empty());
  stdio.finishLaunching();
  EXPECT_EQ(stdio.steps, (std::vector<std::string>{"installCanvasTextEngine", "runStdio"}));
}

// The step installs the text measurer the scene's geometry reads: a text's
// transform-box, the transform commands and arrange take the box its glyphs
// are laid out in.
TEST(LaunchSequence, TheTextEngineStepInstallsTheTextMeasurer) {
  if (!svgscene::shared_usable_text_engine()) GTEST_SKIP() << "no usable font";
  // The using declaration makes the protected runStep public, so the test can run one real step
  // without the rest of the launch.
  struct Stepper : VXMAppDelegate {
    using VXMAppDelegate::VXMAppDelegate;
    using VXMAppDelegate::runStep;
  };
  const svgscene::Scene scene(svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><text id="t" x="20" y="50" font-size="20">Hello</text></svg>)"));
  const svgscene::Node& text = *svgscene::find_element_by_id(scene, "t");
  // The hook is shared by the whole process and an earlier test may have left one set. Clearing it
  // proves that the box found later comes from the step.
  svgscene::set_text_bbox_hook(nullptr);
  svgscene::Rect box;
  ASSERT_FALSE(svgscene::text_bbox(scene, text, box));
  Stepper(vxmLaunchValues({"--mcp-stdio"}), {}).runStep(VXMLaunchStep::installCanvasTextEngine);
  ASSERT_TRUE(svgscene::text_bbox(scene, text, box));
  // Removed again so that later tests do not inherit it; box already holds the result to compare.
  svgscene::set_text_bbox_hook(nullptr);
  svgscene::Rect laid;
  ASSERT_TRUE(vxm_text_local_box(scene.root(), text, svgscene::shared_usable_text_engine(), &laid));
  EXPECT_EQ(box, laid);
  // Two equal but empty boxes would pass the comparison above, so the width must also exceed 20,
  // the size of the font.
  EXPECT_GT(box.width(), 20);
}

// Launch work held for the launch's first frame runs once, on the turn after
// the frame is told, and at once when asked for after it.
TEST(LaunchSequence, WorkForTheLaunchFrameRunsOnTheTurnAfterIt) {
  const auto drain = [] {
    // Drains until a turn runs nothing, since work may queue more work. The limit of 100 turns
    // keeps work that queues itself again from hanging the test.
    for (int i = 0; i < 100 && platform::MainQueue::shared().drain() > 0;) ++i;
  };
  std::vector<std::string> ran;
  VXMAppDelegate::afterLaunchFrame([&ran] { ran.push_back("monitor"); });
  VXMAppDelegate::afterLaunchFrame([&ran] { ran.push_back("second"); });
  drain();
  // Draining the queue is not enough to start held work; it waits for noteLaunchFrameShown.
  EXPECT_TRUE(ran.empty());
  VXMAppDelegate::noteLaunchFrameShown();
  EXPECT_TRUE(ran.empty());  // the frame goes out first
  drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"monitor", "second"}));
  // Telling the frame a second time must not run the same work again.
  VXMAppDelegate::noteLaunchFrameShown();
  drain();
  EXPECT_EQ(ran.size(), 2u);
  // No drain follows: once the frame has been shown, the work runs before afterLaunchFrame
  // returns.
  VXMAppDelegate::afterLaunchFrame([&ran] { ran.push_back("late"); });
  EXPECT_EQ(ran.back(), "late");
}

}  // namespace
