// Roughen and Trim Path as commands: the dialog in the display unit, OK
// (and Hatch Fill, Pattern Along Path) closing at once and reaching the
// engine in a later turn, the warning when
// nothing was done or there is no engine, and dialogs side by side.
#include <QLineEdit>
#include <QTest>

#include "app/dialogs/floating_dialog.h"
#include "app/dialogs/number_fields.h"
#include "app/dialogs/path_effect_dialogs.h"
#include "tests/app/controller/controller_test_util.h"

namespace {

using namespace ctltest;

// Stands in for the engine behind the four effect commands. Each override first writes its
// arguments down as text, then hands the completion to reply(), which decides between a count and
// an error.
class PathEffectEngine : public RecordingEngine {
 public:
  // The number of items the engine claims to have changed. Zero is what makes the commands log
  // their warning.
  int64_t answer = 1;
  bool fail = false;
  std::vector<std::string> calls;
  void js_roughen_a(double seg, double dev, uint32_t seed, VXMCompletion<int64_t> done) override {
    char text[96];
    // Fifteen significant digits hide the last-bit noise of the unit conversion and still show
    // that points were sent: 2 mm reads 5.66929133858268.
    std::snprintf(text, sizeof text, "roughen %.15g %.15g %u", seg, dev, seed);
    calls.push_back(text);
    reply(std::move(done));
  }
  void js_trim_path_a(double start, double stop, bool complement, VXMCompletion<int64_t> done) override {
    calls.push_back("trim " + std::to_string(start) + " " + std::to_string(stop) + (complement ? " out" : " in"));
    reply(std::move(done));
  }
  void js_hatch_fill_a(double angle, double spacing, double width, VXMCompletion<int64_t> done) override {
    char text[96];
    std::snprintf(text, sizeof text, "hatch %.15g %.15g %.15g", angle, spacing, width);
    calls.push_back(text);
    reply(std::move(done));
  }
  void js_pattern_along_path_a(int64_t stamp, double size, double spacing, double phase, int64_t style,
                               VXMCompletion<int64_t> done) override {
    char text[128];
    std::snprintf(text, sizeof text, "pattern %lld %.15g %.15g %.15g %lld", static_cast<long long>(stamp), size,
                  spacing, phase, static_cast<long long>(style));
    calls.push_back(text);
    reply(std::move(done));
  }
  void reply(VXMCompletion<int64_t> done) {
    // The failure takes precedence over the answer, and the call has already been recorded by
    // then, so a failing engine still shows what it was asked.
    if (fail) return vxm_fail(done, std::make_exception_ptr(std::runtime_error("engine")));
    vxm_complete(done, answer);
  }
};

struct PathEffectDoc : Fixture {
  std::shared_ptr<PathEffectEngine> engine = std::make_shared<PathEffectEngine>();
  // The display unit goes into the settings here, before a test can open a dialog that reads it.
  explicit PathEffectDoc(const char* units = "pt") {
    ctl->current_pdf_engine = engine;
    vxm::KDSettings s = prefs.settings();
    s.units = units;
    prefs.setSettings(s);
  }
  // Open dialogs are kept in one list for the whole process, so those left over would be counted
  // by the next test.
  ~PathEffectDoc() {
    ctltest::closeOpenDialogs();
  }
  // The search is not tied to this document: it returns the open views of the given type whichever
  // controller opened them.
  template <class View>
  std::vector<View*> open() const {
    return ctltest::openDialogViews<View>();
  }
};

// Selects the old text so that typing replaces it. The closing key comes last because it acts on
// what was typed: Tab leaves the field, while Return accepts the dialog, after which the field
// should not be used.
void path_effect_cmd_type(QWidget* field, const QString& text, Qt::Key key) {
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
  QTest::keyClick(field, key);
}

// The command is run twice, and unlike Offset Path it gives two dialogs. One is accepted and the
// other cancelled, so the single engine call must come from the first.
TEST(PathEffectCommands, RoughenInMillimetresClosesThenReachesTheEngine) {
  PathEffectDoc doc("mm");
  doc.ctl->x_roughen_path();
  doc.ctl->x_roughen_path();
  std::vector<VXMRoughenDialogView*> views = doc.open<VXMRoughenDialogView>();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0]->units, VXMSetupUnits::millimeters);
  const size_t mark = logMark();
  VXMRoughenDialogView* first = views[0];
  path_effect_cmd_type(first->detailField(), "2", Qt::Key_Tab);
  path_effect_cmd_type(first->sizeField(), "1", Qt::Key_Tab);
  // The seed is a plain number and reaches the engine as 7, while the two lengths before it are
  // converted from millimetres.
  path_effect_cmd_type(first->seedField(), "7", Qt::Key_Return);
  EXPECT_EQ(doc.open<VXMRoughenDialogView>().size(), 1u) << "closed at once";
  EXPECT_TRUE(doc.engine->calls.empty()) << "in a later turn";
  drain();
  EXPECT_EQ(doc.engine->calls, std::vector<std::string>{"roughen 5.66929133858268 2.83464566929134 7"});
  // The second dialog, still at its defaults, closes on Escape: nothing sent.
  QTest::keyClick(doc.open<VXMRoughenDialogView>()[0]->detailField(), Qt::Key_Escape);
  drain();
  EXPECT_TRUE(doc.open<VXMRoughenDialogView>().empty());
  EXPECT_EQ(doc.engine->calls.size(), 1u);
  // The engine answered 1, so nothing may have been logged since the mark.
  EXPECT_EQ(logLinesWith("x_roughen_path", mark), 0);
}

// The warning depends on the count that comes back. Zero warns, and so does having no engine at
// all, but an engine error is dropped without it.
TEST(PathEffectCommands, NothingDoneLogsTheWarningOnce) {
  struct Case {
    const char* name;
    int64_t answer;
    bool fail, engine, trim;
    int warnings;
  } cases[] = {
      {"roughen, nothing eligible", 0, false, true, false, 1},
      {"trim, nothing eligible", 0, false, true, true, 1},
      {"trim, done", 3, false, true, true, 0},
      {"engine error: dropped", 0, true, true, false, 0},
      {"the drawing engine, nothing selected", 0, false, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathEffectDoc doc;
    doc.engine->answer = c.answer;
    doc.engine->fail = c.fail;
    if (!c.engine) doc.ctl->current_pdf_engine = nullptr;
    const size_t mark = logMark();
    if (c.trim) {
      doc.ctl->x_trim_path();
      // at() throws when no dialog opened, which fails the test here and avoids reading past an
      // empty vector.
      VXMTrimPathDialogView* view = doc.open<VXMTrimPathDialogView>().at(0);
      // The fields take percentages and the engine takes fractions, so 20 and 80 arrive as 0.2 and
      // 0.8.
      path_effect_cmd_type(view->startField(), "20", Qt::Key_Tab);
      path_effect_cmd_type(view->endField(), "80", Qt::Key_Return);
    } else {
      doc.ctl->x_roughen_path();
      doc.open<VXMRoughenDialogView>().at(0)->pressOK();
    }
    drain();
    EXPECT_TRUE(VXMFloatingDialog::openDialogs().empty());
    const char* warning = c.trim ? "x_trim_path: nothing eligible in the selection"
                                 : "x_roughen_path: nothing eligible in the selection";
    // Counting starts at this case's mark, so the same warning from an earlier case is not counted
    // again.
    EXPECT_EQ(logLinesWith(warning, mark), c.warnings);
    if (c.trim && c.engine) {
      EXPECT_EQ(doc.engine->calls, std::vector<std::string>{"trim 0.200000 0.800000 in"});
    }
  }
}

// The dialog is accepted while the controller exists, but the queued turn finds it gone. That must
// end like an empty selection, with the warning and no engine call.
TEST(PathEffectCommands, AControllerGoneBeforeTheTurnLogsTheWarning) {
  auto doc = std::make_unique<PathEffectDoc>();
  doc->ctl->x_trim_path();
  VXMTrimPathDialogView* view = doc->open<VXMTrimPathDialogView>().at(0);
  const size_t mark = logMark();
  view->pressOK();
  // Dropped between OK and the queued turn. The engine has its own owner in the fixture, so its
  // call list can still be read afterwards.
  doc->ctl.reset();
  drain();
  EXPECT_EQ(logLinesWith("x_trim_path: nothing eligible in the selection", mark), 1);
  EXPECT_TRUE(doc->engine->calls.empty());
}

// Lengths leave the dialogs in points: the untouched hatch width of 0.5 mm becomes 1.417, and the
// pattern's 6 mm and 12 mm become 17.008 and 34.016.
TEST(PathEffectCommands, HatchAndPatternSendPointsAndWarnWhenNothingWasMade) {
  struct Case {
    const char* name;
    bool hatch;
    int64_t answer;
    const char* call;
    int warnings;
  } cases[] = {
      {"hatch, spacing 0: nothing hatchable", true, 0, "hatch 45 0 1.41732283464567", 1},
      {"hatch made", true, 2, "hatch 45 0 1.41732283464567", 0},
      {"pattern, nothing eligible", false, 0, "pattern 0 17.007874015748 34.0157480314961 0 1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PathEffectDoc doc("mm");
    doc.engine->answer = c.answer;
    const size_t mark = logMark();
    if (c.hatch) {
      doc.ctl->x_hatch_fill();
      VXMHatchFillDialogView* view = doc.open<VXMHatchFillDialogView>().at(0);
      // A spacing of 0 is not refused by the dialog. It reaches the engine, whose count decides
      // whether there is a warning.
      path_effect_cmd_type(view->spacingField(), "0", Qt::Key_Return);
    } else {
      doc.ctl->x_pattern_along_path();
      // Return with nothing typed sends the dialog's default values.
      QTest::keyClick(doc.open<VXMPatternAlongPathDialogView>().at(0)->sizeField(), Qt::Key_Return);
    }
    // Checked before the drain, so it proves that the dialog closes without waiting for the
    // engine.
    EXPECT_TRUE(VXMFloatingDialog::openDialogs().empty());
    drain();
    EXPECT_EQ(doc.engine->calls, std::vector<std::string>{c.call});
    EXPECT_EQ(logLinesWith(c.hatch ? "x_hatch_fill: nothing hatchable in the selection"
                                   : "x_pattern_along_path: nothing eligible in the selection",
                           mark),
              c.warnings);
  }
}

}  // namespace
