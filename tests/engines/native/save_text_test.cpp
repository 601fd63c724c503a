// The document text for saving: exact bytes for untouched drawings (fixtures
// and the shared SVG corpus), refusals that leave the file alone, the last
// known text only without a drawing, and the steps always on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engines/core/reporting.h"
#include "engines/engine_test_util.h"
#include "models/vector/skia_model.h"
#include "scene/core/scene.h"

using namespace enginetest;

namespace {

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps line endings as they are, which the byte comparisons depend on. A file that
  // cannot be opened gives an empty string and no error.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string save_text_fixture(const std::string& name) {
  return read_file(std::filesystem::path(VXM_FIXTURES_DIR) / "engines" / name);
}

struct SaveAnswer {
  VXMOptString text;
  std::string error;
  // Counted rather than flagged, so a test can tell a completion that ran twice from one that ran
  // once.
  int calls = 0;
};

SaveAnswer save_now(VXMEditorEngine& engine) {
  SaveAnswer a;
  // The local answer is captured by reference, which works because this form calls its completion
  // before it returns.
  engine.js_get_svg_string_now([&](VXMOptString text, std::exception_ptr error) {
    ++a.calls;
    a.text = std::move(text);
    if (error) {
      try {
        // An exception_ptr can be read only by throwing it again. An empty error string in the
        // answer therefore means that no exception was passed, or one with an empty message.
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        a.error = e.what();
      }
    }
  });
  return a;
}

struct SaveTextReportSink {
  std::vector<VXMErrorReport> reports;
  SaveTextReportSink() {
    vxm_set_error_report_sender([this](const VXMErrorReport& r) { reports.push_back(r); });
  }
  ~SaveTextReportSink() { vxm_set_error_report_sender(nullptr); }
};

// The message promises that the file is unchanged, so it has to come with no text at all; the
// tests check both together.
constexpr const char* kRefusal =
    "The document could not be serialized, so nothing was written — the file on disk is unchanged.";

}  // namespace

TEST(SaveText, UntouchedAndFullyUndoneDrawingsGiveTheirExactBytes) {
  for (const char* name : {"drawing.svg", "path_only.svg"}) {
    SCOPED_TRACE(name);
    const std::string text = save_text_fixture(name);
    auto engine = std::make_shared<VXMSkiaEngine>();
    engine->bootMaster(text);
    SaveAnswer a = save_now(*engine);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.text, text);
    // The asynchronous form must give the same bytes as the immediate one.
    EXPECT_EQ(answer_of<VXMOptString>([&](auto d) { engine->js_get_svg_string_a(d); }), text);

    // Edit through the interface, then undo every step.
    VXMSkiaModel& model = *engine->skia_model();
    const VXMStrings all = model.masterSelectAllNids(std::nullopt);
    // Without this check all.front() below would be undefined for a drawing with no selectable
    // nodes.
    ASSERT_FALSE(all.empty());
    // The selection is set directly on the scene, while the edits that follow go through the
    // engine's own commands.
    model.masterScene()->set_selection(model.masterNodeIdsForNids({all.front()}));
    ASSERT_TRUE(completed([&](VXMDone d) { engine->js_lock_selection_a(d); }));
    ASSERT_TRUE(completed([&](VXMDone d) { engine->js_unlock_all_a(d); }));
    // Selected afresh so that the hide has a known target whatever locking and unlocking did to
    // the selection.
    model.masterScene()->set_selection(model.masterNodeIdsForNids({all.front()}));
    ASSERT_TRUE(completed([&](VXMDone d) { engine->js_hide_selection_a(d); }));
    const VXMOptString edited = save_now(*engine).text;
    ASSERT_TRUE(edited);
    EXPECT_NE(*edited, text);
    // An edited drawing is written out anew instead of handed back as opened, and that is where
    // the model's own nid attributes could leak into the user's file.
    EXPECT_EQ(edited->find("data-vxm-nid"), std::string::npos);
    while (model.canUndo()) model.undo();
    // Once every step is undone the original bytes must come back exactly, not merely an
    // equivalent drawing written in another style.
    EXPECT_EQ(save_now(*engine).text, text);
  }
}

TEST(SaveText, EveryCorpusDrawingBootedAndSavedUntouchedKeepsItsBytes) {
  const std::filesystem::path corpus = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  // The corpus is optional, so its absence skips the test instead of failing it.
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no shared corpus at " << corpus;
  int files = 0, refused = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    ++files;
    const std::string text = read_file(entry.path());
    auto engine = std::make_shared<VXMSkiaEngine>();
    // Set before booting, so that a drawing the model cannot read still has a text to hand on when
    // it is saved.
    engine->lastKnownDocumentSVG = [&] { return std::optional<std::string>(text); };
    engine->bootMaster(text);
    refused += !engine->native_model().hasMaster();
    SaveAnswer a = save_now(*engine);
    EXPECT_EQ(a.calls, 1);
    if (text.empty()) {
      // An empty file has neither a drawing nor a usable last known text, so the save gives no
      // text.
      EXPECT_FALSE(a.text) << entry.path();
    } else {
      // Compared inside EXPECT_TRUE so that a mismatch prints the path and not two whole
      // documents.
      EXPECT_TRUE(a.text == text) << entry.path();
    }
  }
  // Guards against a corpus folder that exists but is nearly empty, where the loop would pass
  // without having tested much.
  EXPECT_GT(files, 1000);
  std::printf("saved %d corpus drawings untouched (%d the model did not read, handed on as opened)\n", files, refused);
}

TEST(SaveText, FailingSaveCopyOfADrawingRefusesAndNeverHandsOnOlderText) {
  SaveTextReportSink sink;
  FakeRoad road;
  road.model->save_text = std::nullopt;  // the save copy fails while the drawing exists
  // The older text is available on purpose: writing it while a drawing exists would silently drop
  // the user's edits, so the save must fail instead.
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg>older</svg>"); };
  SaveAnswer a = save_now(*road.engine);
  EXPECT_EQ(a.calls, 1);
  EXPECT_FALSE(a.text);
  EXPECT_EQ(a.error, kRefusal);
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].message,
            "native save failed (block path: no master bytes, no webview fallback; hasMaster=true)");
  EXPECT_EQ(sink.reports[0].location, "VXMSkiaEngine.js_get_svg_string_block");
  EXPECT_EQ(sink.reports[0].source, "native-save");

  // The asynchronous form gives no text either and files its own report, worded without "block
  // path" so the two routes can be told apart.
  EXPECT_EQ(answer_of<VXMOptString>([&](auto d) { road.engine->js_get_svg_string_a(d); }), std::nullopt);
  ASSERT_EQ(sink.reports.size(), 2u);
  EXPECT_EQ(sink.reports[1].message,
            "native save failed (serializeMasterForSave nil, no webview fallback; hasMaster=true)");
  EXPECT_EQ(road.model->count("loadMasterSVG"), 0) << "no recovery while a drawing exists";
}

TEST(SaveText, WithoutADrawingTheLastKnownTextIsHandedOnAfterRecoveryFails) {
  SaveTextReportSink sink;
  FakeRoad road;
  road.model->master = false;
  road.model->answers["loadMasterSVG"] = false;
  // The text has 5 + 3 + 6 = 14 characters but 16 bytes, so the reports below show that characters
  // are counted.
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg>\xC3\xA9t\xC3\xA9</svg>"); };
  SaveAnswer a = save_now(*road.engine);
  // Unlike the case with a drawing present, there are no newer edits to lose here, so the last
  // known text is a valid save.
  EXPECT_EQ(a.text, "<svg>\xC3\xA9t\xC3\xA9</svg>");
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(road.model->count("loadMasterSVG"), 1) << "recovery was tried first";
  ASSERT_EQ(sink.reports.size(), 2u);  // the failed recovery, then the fallback
  EXPECT_EQ(sink.reports[1].message,
            "native save fell back to the last known document bytes (block path; hasMaster=false, 14 chars)");

  const VXMOptString async = answer_of<VXMOptString>([&](auto d) { road.engine->js_get_svg_string_a(d); });
  EXPECT_EQ(async, "<svg>\xC3\xA9t\xC3\xA9</svg>");
  // Checks the latest report alone, leaving open how many the second attempt adds.
  EXPECT_EQ(sink.reports.back().message,
            "native save fell back to the last known document bytes (hasMaster=false, 14 chars)");
}

TEST(SaveText, WithoutADrawingOrTextTheSaveRefuses) {
  for (const std::optional<std::string>& known : {std::optional<std::string>(), std::optional<std::string>("")}) {
    // Created inside the loop so that each case starts with no reports.
    SaveTextReportSink sink;
    FakeRoad road;
    road.model->master = false;
    road.engine->lastKnownDocumentSVG = [&] { return known; };
    SaveAnswer a = save_now(*road.engine);
    EXPECT_EQ(a.calls, 1);
    EXPECT_FALSE(a.text);
    EXPECT_EQ(a.error, kRefusal);
    // One report, not two: with no text to rebuild from, recovery is not attempted and has no
    // failure of its own to report.
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].message,
              "native save failed (block path: no master bytes, no webview fallback; hasMaster=false)");
  }
}

TEST(SaveText, RecoveryRebuildsTheDrawingSoTheSaveCopyIsUsed) {
  FakeRoad road;
  road.model->master = false;
  // The save copy and the last known text differ so that the result shows which of them was used.
  road.model->save_text = "<svg>rebuilt</svg>";
  road.engine->lastKnownDocumentSVG = [] { return std::optional<std::string>("<svg>known</svg>"); };
  EXPECT_EQ(save_now(*road.engine).text, "<svg>rebuilt</svg>");
}

TEST(SaveText, EmptySaveCopyIsHandedOnAsItIs) {
  FakeRoad road;
  // Empty is not the same as missing: a present but empty save copy counts as success, and only a
  // missing one leads to a refusal.
  road.model->save_text = "";
  SaveAnswer a = save_now(*road.engine);
  EXPECT_EQ(a.text, "");
  EXPECT_EQ(a.error, "");
}

TEST(SaveText, FromTheSaveThreadTheStepsRunOnTheMainThreadAndTheCompletionBeforeReturning) {
  class ThreadCheckingModel : public RecordingModel {
   public:
    std::thread::id readOn;
    VXMOptString serializeMasterForSave() const override {
      // The overridden method is const, so recording the thread needs the cast. The object itself
      // is not const, which makes the write valid.
      const_cast<ThreadCheckingModel*>(this)->readOn = std::this_thread::get_id();
      return RecordingModel::serializeMasterForSave();
    }
  };
  auto m = std::make_unique<ThreadCheckingModel>();
  // Ownership moves into the engine on the next line, so this plain pointer is kept for reading
  // the result and is valid as long as the engine lives.
  ThreadCheckingModel* model = m.get();
  auto engine = std::make_shared<VXMSkiaEngine>(std::move(m), nullptr);

  std::atomic<bool> finished{false};
  SaveAnswer answer;
  bool completedBeforeReturn = false;
  // The save waits for steps posted to the main queue, so the main thread has to keep draining
  // until the flag is set. Joining first would leave the two threads waiting for each other.
  std::thread saver([&] {
    engine->js_get_svg_string_now([&](VXMOptString text, std::exception_ptr) {
      ++answer.calls;
      answer.text = std::move(text);
    });
    // Read straight after the call returns and on the same thread, which proves that the
    // completion did not arrive later.
    completedBeforeReturn = answer.calls == 1;
    finished = true;
  });
  while (!finished) platform::MainQueue::shared().drain();
  saver.join();
  EXPECT_EQ(model->readOn, std::this_thread::get_id()) << "the scene is read on the main thread";
  EXPECT_TRUE(completedBeforeReturn);
  EXPECT_EQ(answer.calls, 1);
  EXPECT_EQ(answer.text, "<svg/>");
}

TEST(SaveText, AsyncFormHandsOverToAWebEngineAndPassesItsError) {
  FakeRoad road(true);
  road.model->master = false;
  // With no drawing and a web engine attached, the asynchronous form takes the text from the web
  // engine.
  EXPECT_EQ(answer_of<VXMOptString>([&](auto d) { road.engine->js_get_svg_string_a(d); }), "<svg id=\"web\"/>");
  road.web->error = "evaluation failed";
  VXMResult<VXMOptString> r = result_of<VXMOptString>([&](auto d) { road.engine->js_get_svg_string_a(d); });
  EXPECT_EQ(error_text(r), "evaluation failed");
  // The block form never asks the web engine.
  SaveAnswer a = save_now(*road.engine);
  // No last known text is set and the attached web engine is ignored, so nothing is left to save
  // and the refusal follows.
  EXPECT_EQ(a.error, kRefusal);
}
