// Transform Again's replay of each kind of record and the record it leaves,
// the Move dialog's duplicate-move and live preview, on a recording model and
// on a real drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "engines/drawing_test_util.h"

using namespace enginetest;

namespace {

using Record = VXMSkiaEngine::VXMLastTransform;

// Scales are percentages, so 150 means one and a half times the size. Fields not set here keep the
// defaults of Record, which matters because the tests compare whole records.
Record scaleRecord(double percent, int64_t anchor, bool copy) {
  Record t;
  t.kind = "scale";
  t.sx = percent;
  t.sy = percent;
  t.anchor = anchor;
  t.copy = copy;
  return t;
}

}  // namespace

// A replay copies if either the record or the command asks for it, and the record it leaves
// carries that result. Replaying a plain (10, 0) move on copies therefore turns it into a
// duplicate-move, and a later plain replay would copy again. For moves the undo label follows the
// copy flag, while a scale is labelled "Scale" either way.
TEST(TransformAgainRecords, EachKindReplaysAndRewritesTheRecord) {
  Record scaleWithDistance = scaleRecord(150, 4, true);
  // The distance of 7 has no place in a scale command. The row using this record expects it to be
  // gone afterwards, so the record is rebuilt from what was replayed and not left as it was.
  scaleWithDistance.dx = 7;
  struct Row {
    const char* name;
    Record record;
    bool withCopy;
    std::string command;
    Record after;
  };
  const std::vector<Row> rows = {
      {"a (10, 0) move replayed", Record::move(10, 0, false), false,
       R"(masterMoveSelection [["3"],10.0,0.0,false,"Move"])", Record::move(10, 0, false)},
      {"a (10, 0) move replayed on copies", Record::move(10, 0, false), true,
       R"(masterMoveSelection [["3"],10.0,0.0,true,"Duplicate"])", Record::move(10, 0, true)},
      {"a duplicate-move always copies", Record::move(0, 20, true), false,
       R"(masterMoveSelection [["3"],0.0,20.0,true,"Duplicate"])", Record::move(0, 20, true)},
      {"150 % about reference 4 with copy", scaleRecord(150, 4, true), false,
       R"(masterTransformCommit [["3"],"scale",150.0,150.0,0.0,"vertical",4,true,"Scale"])",
       scaleRecord(150, 4, true)},
      {"the distances of a transform record are not kept", scaleWithDistance, false,
       R"(masterTransformCommit [["3"],"scale",150.0,150.0,0.0,"vertical",4,true,"Scale"])",
       scaleRecord(150, 4, true)},
      {"with copy: the new record copies", scaleRecord(50, 0, false), true,
       R"(masterTransformCommit [["3"],"scale",50.0,50.0,0.0,"vertical",0,true,"Scale"])", scaleRecord(50, 0, true)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeRoad road;
    road.model->selection = {"3"};
    // The record is set directly, so a row tests the replay alone and does not depend on an
    // earlier command having recorded it.
    road.engine->last_transform = row.record;
    EXPECT_TRUE(completed([&](VXMDone d) {
      if (row.withCopy)
        road.engine->js_transform_again_copy_a(d);
      else
        road.engine->js_transform_again_a(d);
    }));
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{row.command});
    EXPECT_EQ(road.engine->last_transform, row.after);
    EXPECT_EQ(road.controller->sync_steps(), 1);
  }
}

// The first call both performs the move and leaves the record that the second one replays, so the
// model must receive the same command twice.
TEST(TransformAgainRecords, ADuplicateMoveIsRecordedAndRepeated) {
  FakeRoad road;
  road.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_duplicate_selection_a(0, 20, d); }));
  EXPECT_EQ(road.engine->last_transform, Record::move(0, 20, true));
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_transform_again_a(d); }));
  EXPECT_EQ(road.model->commands(), (std::vector<std::string>{R"(masterMoveSelection [["3"],0.0,20.0,true,"Duplicate"])",
                                                              R"(masterMoveSelection [["3"],0.0,20.0,true,"Duplicate"])"}));
  // Distances that are not finite, or nothing moved: no command or no record.
  FakeRoad other;
  other.model->selection = {"3"};
  EXPECT_TRUE(completed([&](VXMDone d) { other.engine->js_duplicate_selection_a(NAN, 1, d); }));
  EXPECT_TRUE(other.model->commands().empty());
  // An empty answer stands for a move that changed nothing. The command is still sent, but neither
  // a record nor a sync step may follow, or the next replay would repeat a move that never
  // happened.
  other.model->answers["masterMoveSelection"] = nlohmann::json::array();
  EXPECT_TRUE(completed([&](VXMDone d) { other.engine->js_duplicate_selection_a(1, 1, d); }));
  EXPECT_FALSE(other.engine->last_transform);
  EXPECT_EQ(other.controller->sync_steps(), 0);
}

// With no path points selected the preview goes to the model with the selected ids. With 2 points
// selected the engine clears the preview instead, yet still asks for one repaint so that an older
// preview disappears from view.
TEST(MovePreview, PreviewsTheSelectionUnlessPathPointsAreSelected) {
  for (int64_t points : {0, 2}) {
    SCOPED_TRACE(points);
    FakeRoad road;
    road.model->selection = {"3", "4"};
    int repaints = 0;
    road.engine->onTransformPreviewRepaint = [&] { ++repaints; };
    road.engine->pathEditSelectedCount = [points] { return points; };
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_preview_a(5, -2.5, d); }));
    EXPECT_EQ(road.model->commands(), std::vector<std::string>{points ? "masterTransformClearPreview []"
                                                                      : R"(masterMovePreview [["3","4"],5.0,-2.5])"});
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_clear_preview_transform_a(d); }));
    // The command list keeps growing through the test, so only its last entry belongs to the clear
    // call.
    EXPECT_EQ(road.model->commands().back(), "masterTransformClearPreview []");
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(road.controller->sync_steps(), 0);
    EXPECT_EQ(road.model->count("loadMasterSVG"), 0);
  }
  FakeRoad road;
  // An infinite distance sends nothing to the model, but the call must still complete or its
  // caller would wait forever.
  EXPECT_TRUE(completed([&](VXMDone d) { road.engine->js_move_preview_a(INFINITY, 0, d); }));
  EXPECT_TRUE(road.model->commands().empty());
  // No drawing: no presence test and no rebuild; the model ignores the preview.
  FakeRoad none;
  none.model->master = false;
  int asked = 0;
  // Counting the requests for the document reveals an attempted rebuild even if no load command
  // reaches the model.
  none.engine->lastKnownDocumentSVG = [&] {
    ++asked;
    return std::optional<std::string>("<svg/>");
  };
  EXPECT_TRUE(completed([&](VXMDone d) { none.engine->js_move_preview_a(1, 1, d); }));
  EXPECT_EQ(none.model->commands(), std::vector<std::string>{"masterMovePreview [[],1.0,1.0]"});
  EXPECT_EQ(asked, 0);
}

// Three real edits, two duplicate-moves and one scale on copies, must each make one undo step, and
// undoing them must restore the saved text exactly.
TEST(TransformAgainOnADrawing, ReplaysUndoToTheBytes) {
  Drawing d(engine_fixture("drawing.svg"));
  d.select({"r1", "e1"});
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_duplicate_selection_a(0, 20, done); }));
  EXPECT_EQ(d.model.undoLabel(), "Duplicate");
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_transform_again_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Duplicate");
  // Replacing the record makes the next replay a scale. Without this it would be a third
  // duplicate-move, because the replay before it left a move record.
  d.engine->last_transform = scaleRecord(150, 4, true);
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_transform_again_a(done); }));
  EXPECT_EQ(d.model.undoLabel(), "Scale");
  EXPECT_EQ(d.model.undoCursor(), 3);
  // The preview leaves no step.
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_move_preview_a(4, 4, done); }));
  // Showing and clearing a preview must leave the cursor at 3, otherwise undoing would have to
  // pass through a step the user never made.
  EXPECT_TRUE(completed([&](VXMDone done) { d.engine->js_clear_preview_transform_a(done); }));
  EXPECT_EQ(d.model.undoCursor(), 3);
  // The count confirms that the three edits are the whole history, so the comparison that follows
  // covers everything the test did.
  EXPECT_EQ(d.undoAll(), 3);
  EXPECT_EQ(d.saved(), d.original);
}
