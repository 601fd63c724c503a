// The verified commit: its checks, its probes, and that a refusal at any
// point leaves the page, the history (redo steps and saved mark included)
// and the minted rows as they were.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/paint.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"

namespace {

using edittest::open;
using edittest::page_bytes;
using edittest::Snapshot;

std::vector<pdfc::Op> ops_of(const std::string& text)
{
    std::vector<pdfc::Op> out;
    EXPECT_TRUE(pdfw::parse_ops(text, out)) << text;
    return out;
}

colr::ColorSpec verify_rgb(double r, double g, double b)
{
    colr::ColorSpec c;
    c.kind = colr::ColorKind::DeviceRGB;
    c.components = {r, g, b};
    return c;
}

pdfw::Prepared prepared(pdfm::Doc& doc, int32_t row = 0)
{
    pdfw::Prepared p;
    pdfw::WbResult r;
    // A failure is recorded but does not stop the test, which goes on with whatever was prepared.
    EXPECT_TRUE(pdfw::prepare_page(doc, row, p, r)) << r.message;
    return p;
}

TEST(VerifiedCommit, AcceptedEditIsOneStepThatUndoesAndRedoesExactly)
{
    const std::string content = "0 0 m 10 10 l S 1 0 0 RG 5 5 m 9 9 l S";
    auto doc = open(edittest::one_page(content));
    pdfw::Prepared p = prepared(*doc);
    // The window 3 to 4 holds just the RG operator. The last argument names the object the edit is
    // meant for: the second path, index 2, strokes with that colour, so its state is expected to
    // change.
    pdfw::WbResult r = pdfw::verify_and_commit(*doc, 0, p, 3, 4, ops_of("0 1 0 RG "), "Recolour", nullptr, 2);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.label, "Recolour");
    EXPECT_FALSE(r.minted);
    const std::string candidate = "0 0 m 10 10 l S 0 1 0 RG 5 5 m 9 9 l S";
    EXPECT_EQ(page_bytes(*doc, 0), candidate);
    EXPECT_TRUE(doc->rows[0].content_edited);
    pdfm::History& h = pdfm::Doc::history(*doc);
    // The commit undoes and redoes the step as a probe, so this also shows that it ends with a
    // single step, applied.
    ASSERT_EQ(h.step_count(), 1);
    EXPECT_EQ(h.cursor, 1);
    ASSERT_TRUE(h.undo(*doc));
    EXPECT_EQ(page_bytes(*doc, 0), content);
    EXPECT_FALSE(doc->rows[0].content_edited);
    ASSERT_TRUE(h.redo(*doc));
    EXPECT_EQ(page_bytes(*doc, 0), candidate);
}

TEST(VerifiedCommit, RefusalsBeforeRecording)
{
    // Operators are numbered from 0: BT, rg, ET, then re and f, then two paths of three. That
    // makes 11 in all, so a window of 11 to 11 inserts at the end and 0 to 3 covers the text
    // object.
    auto doc = open(edittest::one_page("BT 1 0 0 rg ET 0 0 10 10 re f 5 5 m 6 6 l S 7 7 m 8 8 l S"));
    pdfw::Prepared p = prepared(*doc);
    // One snapshot and one prepared page serve all the cases, which works because a refusal leaves
    // the document unchanged.
    const Snapshot before = Snapshot::of(*doc);
    auto reject_all = [](const pdfc::ContentList&, const pdfc::Segmentation&, pdfw::WbResult*) { return false; };
    // A verifier may fill in its own refusal, which is then reported as it stands; one that just
    // returns false gets the general message.
    auto own_refusal = [](const pdfc::ContentList&, const pdfc::Segmentation&, pdfw::WbResult* out) {
        *out = pdfw::refusal(pdfw::WbKind::not_a_path, "mine");
        return false;
    };
    struct Case {
        int32_t first, end;
        std::string text;
        pdfw::Verifier verifier;
        const char* message;
    };
    const Case cases[] = {
        {3, 2, "", nullptr, "verify-failed: internal: bad op window"},
        {0, 99, "", nullptr, "verify-failed: internal: bad op window"},
        {-1, 0, "", nullptr, "verify-failed: internal: bad op window"},
        {0, 0, "q ) Q\n", nullptr, "verify-failed: candidate introduced bad tokens"},
        // An unterminated text object swallows everything after it.
        {3, 3, "BT\n", nullptr, "verify-failed: untouched CObj 'p0/3' would change bytes"},
        // Deleting the text that sets the fill the next path paints with.
        {0, 3, "", nullptr, "gstate-mismatch: state drift at untouched 'p0/1'"},
        {11, 11, "1 w\n", reject_all, "verify-failed: family-specific check failed"},
        {11, 11, "1 w\n", own_refusal, "not-a-path: mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<pdfc::Op> repl;
        // Parsed directly because parse_ops rejects "q ) Q", and the bad token has to reach the
        // commit. With no text the replacement stays empty and the window is deleted.
        if (!c.text.empty()) {
            pdfc::ContentList l = pdfc::parse_bytes(c.text.data(), c.text.size());
            repl = l.ops;
        }
        pdfw::WbResult r = pdfw::verify_and_commit(*doc, 0, p, c.first, c.end, repl, "Edit", c.verifier, -1);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(Snapshot::of(*doc), before);
    }
}

TEST(VerifiedCommit, InsertionAtTheEndKeepsEveryObjectAndLetsTheVerifierDecide)
{
    auto doc = open(edittest::one_page("q 0 0 m 1 1 l S Q"));
    pdfw::Prepared p = prepared(*doc);
    size_t seen = 0;
    auto count = [&](const pdfc::ContentList&, const pdfc::Segmentation& s, pdfw::WbResult*) {
        seen = s.objects.size();
        return true;
    };
    pdfw::WbResult r = pdfw::verify_and_commit(*doc, 0, p, 5, 5, ops_of("\n0 0 m 5 5 l S 1 w 0 0 m S\n"), "Insert",
                                               count, -1);
    ASSERT_TRUE(r.ok) << r.message;
    // Operators that merely change state form objects too: q, the path and Q from the page, then
    // the inserted path, 1 w and path, six in total.
    EXPECT_EQ(seen, 6u);
    EXPECT_EQ(page_bytes(*doc, 0), "q 0 0 m 1 1 l S Q\n0 0 m 5 5 l S 1 w 0 0 m S\n");
}

// A step the user can redo, with the saved mark on it, and a step before it.
void with_redo_tail(pdfm::Doc& doc)
{
    // The transform wraps the first path in q, cm and Q, which moves the later keys up by one: the
    // filled rectangle becomes p0/3 and the last line p0/5, the one deleted next.
    ASSERT_TRUE(pdfw::transform_object(doc, 0, "p0/0", {1, 0, 0, 1, 5, 0}).ok);
    ASSERT_TRUE(pdfw::delete_object(doc, 0, "p0/5").ok);
    pdfm::Doc::mark_saved(doc);
    // The mark was set after two steps, so undoing one leaves the document a step short of its
    // saved state, with that step waiting to be redone.
    ASSERT_TRUE(pdfm::Doc::history(doc).undo(doc));
}

// Tampers with the page's content at one stage of the commit.
struct Fault {
    // The hook is called at several stages of a commit and acts at this one alone.
    pdfw::detail::CommitStage stage;
    bool mark_only = false;

    void operator()(pdfm::Doc& doc, int32_t row, pdfw::detail::CommitStage at) const
    {
        if (at != stage)
            return;
        pdfm::PageRow& r = doc.rows[static_cast<size_t>(row)];
        // Flips the edited mark and leaves the bytes alone, to show that the undo probe checks the
        // mark as well.
        if (mark_only) {
            r.content_edited = !r.content_edited;
            return;
        }
        // Works on a copy and swaps the pointer, so other holders of the old list, such as a
        // recorded step, do not see the tampering.
        auto list = std::make_shared<pdfc::ContentList>(*r.content);
        const std::string extra = " 9 9 m S";
        pdfc::ContentList more = pdfc::parse_bytes(extra.data(), extra.size());
        list->ops.insert(list->ops.begin(), more.ops.begin(), more.ops.end());
        r.content = list;
    }
};

TEST(VerifiedCommit, FaultsAfterRecordingLeaveTheDocumentAndItsHistoryAsTheyWere)
{
    using Stage = pdfw::detail::CommitStage;
    struct Case {
        Fault fault;
        const char* message;
    };
    const Case cases[] = {
        {{Stage::applied}, "verify-failed: applied model does not serialize to the candidate bytes"},
        {{Stage::undone}, "verify-failed: undo probe did not restore byte-identical content"},
        {{Stage::undone, true}, "verify-failed: undo probe did not restore byte-identical content"},
        {{Stage::redone}, "verify-failed: redo did not land on the candidate bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto doc = open(edittest::one_page("0 0 m 10 10 l S 0 0 1 rg 0 0 5 5 re f 1 w 3 3 m 4 4 l S"));
        with_redo_tail(*doc);
        const Snapshot before = Snapshot::of(*doc);
        // An ASSERT inside the helper returns from the helper only, so its outcome is checked
        // again here.
        ASSERT_EQ(before.labels.size(), 2u);
        ASSERT_EQ(before.saved_mark, 2);

        pdfw::detail::set_commit_fault_hook(c.fault);
        // A path recoloured (in place), and a minting opacity edit.
        pdfw::WbResult paint = pdfw::set_fill_paint(*doc, 0, "p0/3", verify_rgb(1, 0, 0), "");
        // Runs on the document the first refusal left behind, under the same fault.
        pdfw::WbResult alpha = pdfw::set_fill_alpha(*doc, 0, "p0/3", 0.5);
        // The hook is global and has to go before the redo below and before other tests commit
        // anything.
        pdfw::detail::set_commit_fault_hook(nullptr);
        EXPECT_EQ(paint.message, c.message);
        EXPECT_EQ(alpha.message, c.message);
        EXPECT_EQ(Snapshot::of(*doc), before);
        ASSERT_FALSE(doc->minted.empty());
        // The opacity edit mints its row before the commit fails. The row stays in the list but
        // must not be live.
        EXPECT_FALSE(doc->minted.back().live);

        // The user's redo step is still there and lands where it did.
        ASSERT_TRUE(pdfm::Doc::history(*doc).redo(*doc));
        // Redoing brings the history back to step 2, where the saved mark is, so the document
        // counts as unchanged.
        EXPECT_FALSE(pdfm::Doc::is_dirty(*doc));
    }
}

}  // namespace
