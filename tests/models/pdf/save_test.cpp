// The history's flags and labels, undo and redo by the class of the step,
// merging the newest steps, and saving: tiers, options, errors, the report,
// the saved mark and print-ready copies.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "models/pdf/model_test_util.h"
#include "pdf/annot/notes.h"
#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/save/save.h"

namespace {

// `n` pages of 200 x 100 points (a turned page is laid out 100 wide).
std::string wide_pages(int n)
{
    std::vector<projtest::Page> pages(static_cast<size_t>(n));
    for (projtest::Page& p : pages) {
        // Width and height differ so that a quarter turn shows in the laid-out width: 200 upright,
        // 100 after rotate().
        p.width = 200;
        p.height = 100;
        p.content = "0 0 m 10 10 l S";
    }
    return projtest::pages_pdf(pages);
}

// One note on the page as one "Add Note" step, finished as the model does.
void add_note(VXMPdfModel& model, int page)
{
    // The result lives outside the lambda because the refusal and the label are needed after
    // vxm_withDoc has returned. A failed ASSERT here leaves just this helper; the calling test
    // runs on.
    pdfm::AnnotEditResult r;
    model.vxm_withDoc([&](pdfm::Doc& doc) {
        r = pdfm::add_note(doc, page, {10, 10, 30, 30}, "A", "text", "D:20260101000000Z", false);
    });
    ASSERT_TRUE(r.ok) << r.refusal;
    model.vxm_finishNoteStep(r.label);
}

// Turns the page by 90 degrees inside vxm_withDoc, then passes the result to vxm_finishPageOp
// outside it, the same two stages as add_note. The return type has to stay void for ASSERT_TRUE to
// compile.
void rotate(VXMPdfModel& model, int32_t index)
{
    pdfm::PageOpResult r;
    model.vxm_withDoc([&](pdfm::Doc& doc) { r = pdfm::page_rotate(doc, {index}, 90); });
    ASSERT_TRUE(model.vxm_finishPageOp(r, {}));
}

// Writes the same page into each page field, so a case need not know which field is read for its
// kind. A kind without a page keeps 0, and that 0 must not leak into the answers: "Place" expects
// {1, 3} although its show_minted change carries page 0.
pdfm::Change change(pdfm::ChangeKind kind, int32_t page = 0)
{
    pdfm::Change c;
    c.kind = kind;
    c.content_page = page;
    c.res_page = page;
    c.annot_page = page;
    c.unlist_page = page;
    return c;
}

}  // namespace

TEST(PdfModelHistory, TheStepAboutToMoveIsClassifiedByItsChanges)
{
    using K = pdfm::ChangeKind;
    // The two page lists follow different rules. Annotation pages keep the order of first
    // appearance without repeats, so 3, 1, 3 gives {3, 1}; content pages come out ascending, so 5,
    // 2 gives {2, 5}. The label counts as well as the kinds: the same object_override is a
    // structure step under "Set Alternative Text" but not under its lower-case spelling.
    struct Case {
        const char* label;
        std::vector<pdfm::Change> changes;
        bool content, outline, structure;
        std::vector<int32_t> annotPages, contentPages;
    } const cases[] = {
        {"Edit", {change(K::content_replace, 5), change(K::content_replace, 2)}, true, false, false, {}, {2, 5}},
        {"Place", {change(K::content_replace, 1), change(K::show_minted), change(K::page_resource, 3)},
         false, false, false, {}, {1, 3}},
        {"Add Bookmark", {change(K::outline_snapshot), change(K::outline_snapshot)}, false, true, false, {}, {}},
        {"Set Alternative Text", {change(K::object_override)}, false, false, true, {}, {}},
        {"Show File Name", {change(K::object_override)}, false, false, true, {}, {}},
        // A restyled stored annotation overrides an object too, but rebuilds.
        {"Restyle", {change(K::object_override)}, false, false, false, {}, {}},
        {"set alternative text", {change(K::object_override)}, false, false, false, {}, {}},
        {"Delete Annotation",
         {change(K::page_annotation, 3), change(K::remove_page_annotation, 1), change(K::page_annotation, 3)},
         false, false, false, {3, 1}, {}},
        {"Nothing", {}, false, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Six pages, because the highest page a case names is 5.
        auto model = modeltest::open(modeltest::pages_pdf(6));
        model->vxm_withDoc([&](pdfm::Doc& doc) {
            pdfm::Step step;
            step.label = c.label;
            step.changes = c.changes;
            // The step is appended without moving the cursor, so it stands as a step still to be
            // redone. It is classified without being applied.
            pdfm::Doc::history(doc).steps.push_back(step);
            // Redo would move it; undo has nothing to move.
            EXPECT_EQ(model->vxm_nextStepIsContentOnly(0), c.content);
            EXPECT_EQ(model->vxm_nextStepIsOutlineOnly(0), c.outline);
            EXPECT_EQ(model->vxm_nextStepIsStructTreeOnly(0), c.structure);
            EXPECT_EQ(model->vxm_annotPagesOfNextStep(0), c.annotPages);
            EXPECT_EQ(model->vxm_contentPagesOfStep(0), c.contentPages);
            EXPECT_FALSE(model->vxm_nextStepIsContentOnly(1) || model->vxm_nextStepIsOutlineOnly(1) ||
                         model->vxm_nextStepIsStructTreeOnly(1));
            EXPECT_TRUE(model->vxm_annotPagesOfNextStep(1).empty());
        });
    }
}

TEST(PdfModelHistory, UndoRefreshesWhatTheStepsClassNeeds)
{
    auto model = modeltest::open(wide_pages(3));
    std::vector<std::string> told;
    // A refusal adds a suffix, so comparing with the bare label also checks that the step was not
    // refused.
    model->onModelChanged = [&](const std::string& label, bool refused) {
        told.push_back(label + (refused ? " refused" : ""));
    };
    // An applied bookmark step (its outline unchanged, so reverting is harmless).
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        pdfm::Step step;
        step.label = "Add Bookmark";
        step.changes.push_back(change(pdfm::outline_snapshot));
        pdfm::History& h = pdfm::Doc::history(doc);
        h.steps.push_back(step);
        // Moving the cursor past the step makes it an applied one. With the cursor left at 0,
        // undo() would have nothing to revert.
        h.cursor = 1;
    });
    const int64_t content = model->contentRevision();
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(model->outlineRevision(), 2);  // both start at 1
    EXPECT_EQ(model->structTreeRevision(), 1);
    EXPECT_EQ(model->contentRevision(), content);  // no projection work
    EXPECT_EQ(told, std::vector<std::string>{"Add Bookmark"});
    EXPECT_EQ(model->redoLabel(), "Add Bookmark");

    // Nothing left to undo: no answer, no callback, no revision.
    EXPECT_FALSE(model->undo());
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(model->outlineRevision(), 2);

    // A rotation (another kind) rebuilds; its label reaches the callback.
    ASSERT_TRUE(model->redo());
    // Drops what was recorded up to here, so the list below holds just the rotation and its undo.
    told.clear();
    rotate(*model, 0);
    EXPECT_EQ(model->bands()[0].page.width, 100);
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(told, (std::vector<std::string>{"Rotate Page", "Rotate Page"}));
    // The undo of a rotation has to lay the page out again, which the width going back from 100 to
    // 200 shows. The bookmark step above needed no such work.
    EXPECT_EQ(model->bands()[0].page.width, 200);
    // Counted from 1: the bookmark's undo made it 2 and its redo 3. The rotation and its undo
    // leave the outline revision alone.
    EXPECT_EQ(model->outlineRevision(), 3);  // the bookmark's redo
}

TEST(PdfModelHistory, FlagsAndLabelsFollowTheSavedMark)
{
    auto model = modeltest::open(modeltest::pages_pdf(2));
    EXPECT_FALSE(model->canUndo());
    EXPECT_FALSE(model->canRedo());
    EXPECT_FALSE(model->isDirty());
    EXPECT_EQ(model->undoLabel(), "");
    EXPECT_TRUE(model->atOriginalState());

    add_note(*model, 0);
    EXPECT_TRUE(model->isDirty());
    EXPECT_FALSE(model->atOriginalState());
    EXPECT_EQ(model->undoLabel(), "Add Note");
    // Sets the saved mark after the note step. isDirty() compares with this mark and
    // atOriginalState() with the start of the history, so after the undo below both are true at
    // once.
    model->markCleanAfterSave();
    EXPECT_FALSE(model->isDirty());
    ASSERT_TRUE(model->undo());
    EXPECT_TRUE(model->isDirty());
    EXPECT_TRUE(model->atOriginalState());
    EXPECT_EQ(model->redoLabel(), "Add Note");
    ASSERT_TRUE(model->redo());
    EXPECT_FALSE(model->isDirty());

    // A new step after undoing past the saved mark: never clean again by undo or redo.
    ASSERT_TRUE(model->undo());
    // The rotation takes the place of the undone note, and the saved state goes with it. The
    // history is again one step long, as it was when saved, so a mark compared by step count alone
    // would wrongly answer clean here.
    rotate(*model, 1);
    EXPECT_TRUE(model->isDirty());
    ASSERT_TRUE(model->undo());
    EXPECT_TRUE(model->isDirty());
}

TEST(PdfModelHistory, TheMainThreadReadsTheSnapshotWhileTheLockIsHeld)
{
    // The snapshot answers being tested are those given to the main thread, so the test is
    // meaningless if it runs on another one.
    ASSERT_TRUE(platform::MainQueue::is_main_thread());
    auto model = modeltest::open(modeltest::pages_pdf(2));
    add_note(*model, 0);
    // `m` and `cv` guard just the two flags of this handshake; the lock under test is the one
    // vxm_withDocLocked takes.
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, release = false;
    std::thread job([&] {
        // The job waits inside the callback, which keeps the document locked. Waiting on `cv`
        // gives up `m` but not the document, so this thread can go on while the model is busy.
        // From here to join() use EXPECT, not ASSERT: returning early would destroy a joinable
        // thread, which terminates the program.
        model->vxm_withDocLocked([&] {
            std::unique_lock<std::mutex> lock(m);
            holding = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // Without this wait the reads below could run before the job has the document, and would
        // prove nothing. The predicate also covers a notification sent before the wait began.
        cv.wait(lock, [&] { return holding; });
    }
    // Answered from the published snapshot, without waiting.
    EXPECT_TRUE(model->canUndo());
    EXPECT_EQ(model->undoLabel(), "Add Note");
    EXPECT_TRUE(model->documentBusy());
    {
        std::lock_guard<std::mutex> lock(m);
        // Set under `m`, so the job cannot test the flag, miss the change and then sleep through
        // the notification.
        release = true;
    }
    cv.notify_all();
    // The document is certain to be free only once the job has ended, so the check that it is no
    // longer busy has to come after the join.
    job.join();
    EXPECT_TRUE(model->isDirty());
    EXPECT_FALSE(model->documentBusy());
}

TEST(PdfModelHistory, MergingTheTopStepsMakesOneUndo)
{
    auto model = modeltest::open(wide_pages(3));
    EXPECT_FALSE(model->mergeTopSteps(1, "None"));  // nothing applied
    rotate(*model, 0);
    add_note(*model, 1);
    // Two steps are applied and three are asked for. The merge is refused as a whole instead of
    // taking the two there are, and the undo label stays "Add Note".
    EXPECT_FALSE(model->mergeTopSteps(3, "Too Many"));
    EXPECT_FALSE(model->mergeTopSteps(0, "Zero"));
    EXPECT_EQ(model->undoLabel(), "Add Note");
    ASSERT_TRUE(model->mergeTopSteps(2, "Sign Here"));
    EXPECT_EQ(model->undoLabel(), "Sign Here");
    EXPECT_EQ(model->bands()[0].page.width, 100);
    // One undo takes back both the note and the rotation: nothing is left to undo and the first
    // page is 200 wide again.
    ASSERT_TRUE(model->undo());
    EXPECT_FALSE(model->canUndo());
    EXPECT_EQ(model->bands()[0].page.width, 200);

    // With a redo step beyond the cursor nothing merges.
    ASSERT_TRUE(model->redo());
    rotate(*model, 2);
    // Leaves the merged step applied and the rotation of the third page waiting to be redone. One
    // applied step would be enough for a merge of one, so the refusal below comes from the redo
    // step.
    ASSERT_TRUE(model->undo());
    EXPECT_FALSE(model->mergeTopSteps(1, ""));
    ASSERT_TRUE(model->redo());
    // A step that is itself the result of a merge can be merged again, and an empty label is
    // stored as given.
    ASSERT_TRUE(model->mergeTopSteps(2, ""));
    EXPECT_EQ(model->undoLabel(), "");
}

TEST(PdfModelSave, TiersFollowWhatChanged)
{
    const std::string opened = modeltest::pages_pdf(3);
    auto model = modeltest::open(opened);
    EXPECT_EQ(model->lastSaveReport(), "");
    VXMPdfModelError e;
    std::optional<std::string> bytes = model->assembleDataWithError(&e);
    ASSERT_TRUE(bytes);
    // With nothing changed, the save hands back the very bytes that were opened.
    EXPECT_EQ(*bytes, opened);
    // rfind with position 0 tests for a prefix, so this reads "the report starts with tier=1". The
    // same idiom is used throughout these tests.
    EXPECT_EQ(model->lastSaveReport().rfind("tier=1 ", 0), 0u) << model->lastSaveReport();
    bytes = model->assembleDataFullWithOptions(nlohmann::json::object(), &e);
    ASSERT_TRUE(bytes);
    // Asking for a full save is not enough to get a rewrite: with empty options an untouched
    // document still comes back byte for byte. The recompress option below is what leads to tier
    // 3.
    EXPECT_EQ(*bytes, opened);
    bytes = model->assembleDataFullWithOptions(nlohmann::json{{"streams", "recompress"}}, &e);
    ASSERT_TRUE(bytes) << e.description;
    EXPECT_NE(*bytes, opened);
    EXPECT_EQ(model->lastSaveReport().rfind("tier=3 ", 0), 0u) << model->lastSaveReport();

    add_note(*model, 1);
    bytes = model->assembleDataWithError(&e);
    ASSERT_TRUE(bytes) << e.description;
    ASSERT_GT(bytes->size(), opened.size());
    // Tier 2 appends: the opened bytes stay in front unchanged and the edit follows them, which is
    // why the size is checked to have grown first.
    EXPECT_EQ(bytes->compare(0, opened.size(), opened), 0);
    const std::string report = model->lastSaveReport();
    EXPECT_EQ(report.rfind("tier=2 xref=", 0), 0u) << report;
    // Assembling changed nothing: still dirty, the step still there.
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(model->undoLabel(), "Add Note");
    auto reopened = modeltest::open(*bytes);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageCount(), 3);

    // A failure answers the core's refusal and keeps the earlier report.
    std::optional<std::string> none = model->vxm_assembleWithMode(7, pdfm::SaveOptions{}, &e);
    EXPECT_FALSE(none);
    // Code 5 goes with a refusal by the core. Malformed options give 6 and print-ready copies 10,
    // so callers can tell the three apart.
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.description.rfind("pdf save: ", 0), 0u) << e.description;
    EXPECT_EQ(e.recoverySuggestion, "Nothing was written \u2014 the file on disk is unchanged.");
    EXPECT_EQ(model->lastSaveReport(), report);
    EXPECT_TRUE(model->isDirty());
}

TEST(PdfModelSave, ADamagedEncryptionDictionaryRefusesTheSaveOfAnEdit)
{
    pdftest::Options o;
    o.pages = 2;
    o.encrypted = true;
    o.encryption.user = "u";
    o.encryption.owner = "o";
    std::string bytes = pdftest::make_pdf(o);
    const size_t at = bytes.find("/Perms <");
    ASSERT_NE(at, std::string::npos);
    // "/Perms <" is eight characters long, so at + 8 is the first digit of the value. It becomes
    // '0', or '1' if it was '0' already, so it changes in either case. The length stays the same,
    // which keeps the file's offsets valid.
    bytes[at + 8] = bytes[at + 8] == '0' ? '1' : '0';
    VXMPdfModelError e;
    // Opening with the owner's password succeeds in spite of the damage. It is saving an edit that
    // is refused.
    auto model = VXMPdfModel::initWithData(bytes, "o", &e);
    ASSERT_TRUE(model) << e.description;
    // Untouched, the file is handed back as it is.
    std::optional<std::string> saved = model->assembleDataWithError(&e);
    ASSERT_TRUE(saved) << e.description;
    EXPECT_EQ(*saved, bytes);
    const std::string report = model->lastSaveReport();
    ASSERT_EQ(report.rfind("tier=1 ", 0), 0u) << report;

    add_note(*model, 0);
    // Mode 1 is the ordinary save and mode 2 the full one; neither may write the edit.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // Cleared for each round, so the second cannot pass on the error left by the first.
        e = {};
        EXPECT_FALSE(mode == 1 ? model->assembleDataWithError(&e) : model->assembleDataFullWithError(&e));
        EXPECT_EQ(e.code, 5);
        EXPECT_NE(e.description.find("the file's encryption dictionary is damaged"), std::string::npos)
            << e.description;
        EXPECT_EQ(e.recoverySuggestion, "Nothing was written \u2014 the file on disk is unchanged.");
        EXPECT_EQ(model->lastSaveReport(), report);
        EXPECT_TRUE(model->isDirty());
        EXPECT_EQ(model->undoLabel(), "Add Note");
    }
}

TEST(PdfModelSave, MalformedOptionsNameTheFirstBadKey)
{
    auto model = modeltest::open(modeltest::pages_pdf(1));
    // The cast picks the overload, since another one takes a std::string pointer, and shows that
    // the error argument may be null. The save also fills the report, so the comparison below is
    // with real text and not with an empty string.
    ASSERT_TRUE(model->assembleDataWithError(static_cast<VXMPdfModelError*>(nullptr)));
    const std::string report = model->lastSaveReport();
    struct Case {
        nlohmann::json options;
        // The key the message has to name. With both "rewrite" and "streams" bad it is "streams",
        // although "rewrite" comes first in the JSON object's sorted keys, so the order is that of
        // the checks. Options that are not an object give an empty name.
        const char* key;
    } const cases[] = {
        {{{"streams", "bogus"}}, "streams"},
        {{{"objectStreams", "none"}}, "objectStreams"},
        {{{"objectStreams", 1}}, "objectStreams"},
        {{{"recompressImages", "yes"}}, "recompressImages"},
        {{{"imageTargetDPI", -1}}, "imageTargetDPI"},
        {{{"imageTargetDPI", true}}, "imageTargetDPI"},
        {{{"imageJPEGQuality", 1.5}}, "imageJPEGQuality"},
        {{{"imageJPEGQuality", -0.01}}, "imageJPEGQuality"},
        {{{"rewrite", "yes"}}, "rewrite"},
        {{{"rewrite", "yes"}, {"streams", 3}}, "streams"},
        {nlohmann::json::array(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.dump());
        VXMPdfModelError e;
        EXPECT_FALSE(model->assembleDataFullWithOptions(c.options, &e));
        EXPECT_EQ(e.code, 6);
        EXPECT_EQ(e.domain, "VXMPdfModelErrorDomain");
        EXPECT_EQ(e.description, std::string("pdf: malformed save option '") + c.key + "'.");
        EXPECT_EQ(e.recoverySuggestion, "Nothing was written \u2014 the file on disk is unchanged.");
        EXPECT_EQ(model->lastSaveReport(), report);
    }
    // Numbers stand for flags; the bounds are included; other keys are ignored.
    VXMPdfModelError e;
    EXPECT_TRUE(model->assembleDataFullWithOptions(
        nlohmann::json{{"recompressImages", 0}, {"rewrite", 1}, {"imageJPEGQuality", 1}, {"imageTargetDPI", 0},
                       {"colour", "none"}},
        &e))
        << e.description;
    // The document is still untouched, so it is these options that turn a byte-for-byte copy into
    // a rebuild.
    EXPECT_EQ(model->lastSaveReport().rfind("tier=3 ", 0), 0u) << model->lastSaveReport();
}

TEST(PdfModelSave, PrintReadyCopiesHoldTheNamedPages)
{
    std::vector<projtest::Page> pages(3);
    for (int i = 0; i < 3; ++i) {
        // Widths of 100, 150 and 200 let a page be recognised by its width in the copy.
        pages[size_t(i)].width = 100 + 50 * i;
        pages[size_t(i)].height = 100;
        pages[size_t(i)].content = "0 0 m 10 10 l S";
    }
    auto model = modeltest::open(projtest::pages_pdf(pages));
    VXMPdfModelError e;
    EXPECT_FALSE(model->printReadyPDFForPagesAtIndexes({}, true, &e));
    EXPECT_EQ(e.code, 10);
    EXPECT_EQ(e.description, "No page was named.");
    // The copy follows the order of the list, not of the document: {2, 0} gives widths 200 and
    // then 100.
    std::optional<std::string> copy = model->printReadyPDFForPagesAtIndexes({2, 0}, false, &e);
    ASSERT_TRUE(copy) << e.description;
    auto printed = modeltest::open(*copy);
    ASSERT_TRUE(printed);
    ASSERT_EQ(printed->pageCount(), 2);
    EXPECT_EQ(printed->bands()[0].page.width, 200);
    EXPECT_EQ(printed->bands()[1].page.width, 100);
    EXPECT_FALSE(model->printReadyPDFForPagesAtIndexes({5}, false, &e));
    EXPECT_EQ(e.code, 10);
    EXPECT_FALSE(e.description.empty());
    // Print-ready copies are not saves: they leave the save report empty and the document clean.
    EXPECT_EQ(model->lastSaveReport(), "");
    EXPECT_FALSE(model->isDirty());
}
