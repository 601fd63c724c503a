// Text state across object boundaries: a text object that sets the leading
// (TD, TL) or the spacing, scaling, rise and render mode (Tc, Tw, Tz, Ts, Tr,
// ") followed by one that relies on it. Every edit kind on each object is
// either refused with the page as it was, or accepted with the page drawn by
// mutool exactly as before outside the edited object's pick rectangles.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/object_tools.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"
#include "pdf/edit/toolkit.h"
#include "pdf/edit/verify.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using edittest::open;
using edittest::page_bytes;

struct Fixture {
    const char* name;
    const char* content;
};

// Object p0/0 sets the state, p0/1 (its own font set) relies on it.
const Fixture kFixtures[] = {
    {"TD sets the leading",
     "BT /F1 12 Tf 72 700 Td (First line) Tj 0 -14 TD (Second line) Tj ET\n"
     "BT /F1 12 Tf 72 600 Td (Third line) Tj T* (Fourth line) Tj T* (Fifth line) Tj ET\n"},
    {"TL sets the leading",
     "BT /F1 12 Tf 18 TL 72 700 Td (First line) Tj T* (Second line) Tj ET\n"
     "BT /F1 12 Tf 72 600 Td (Third line) Tj ' (Fourth line) ' (Fifth line) ET\n"},
    {"spacing, scaling, rise and render mode",
     "BT /F1 12 Tf 72 700 Td 2 Tc -3.3 Tw 80 Tz 4 Ts 1 Tr (C. Monarchy) Tj ET\n"
     "BT /F1 12 Tf 72 600 Td (C. Monarchy and the Republic) Tj ET\n"},
    {"\" sets word and character spacing",
     "BT /F1 12 Tf 14 TL 72 700 Td 6 1.5 (A B C) \" ET\n"
     "BT /F1 12 Tf 72 600 Td (D E F G) Tj ET\n"},
};

enum class Edit { Transform, Delete, Duplicate, ReorderAbove, ReorderBelow };

struct Case {
    Edit edit;
    const char* key;
    // Empty: accepted.
    const char* refusal;
};

const Case kCases[] = {
    {Edit::Transform, "p0/0", ""},
    {Edit::Transform, "p0/1", ""},
    {Edit::Delete, "p0/0", ""},
    {Edit::Delete, "p0/1", ""},
    {Edit::Duplicate, "p0/0", ""},
    {Edit::Duplicate, "p0/1", ""},
    // Moved after the relying object, the setter would take the state away
    // from it; the relying object moved before the setter carries the state
    // it relies on.
    {Edit::ReorderAbove, "p0/0", "gstate-mismatch: sibling 'p0/1' would change state"},
    {Edit::ReorderBelow, "p0/1", ""},
};

pdfw::WbResult run(pdfm::Doc& doc, const Case& c)
{
    switch (c.edit) {
    case Edit::Transform:
        return pdfw::transform_object(doc, 0, c.key, {1, 0, 0, 1, 0, 40});
    case Edit::Delete:
        return pdfw::delete_object(doc, 0, c.key);
    case Edit::Duplicate:
        return pdfw::duplicate_object(doc, 0, c.key);
    case Edit::ReorderAbove:
        return pdfw::reorder_object(doc, 0, c.key, "p0/1", pdfw::ZPlace::Above);
    case Edit::ReorderBelow:
        return pdfw::reorder_object(doc, 0, c.key, "p0/0", pdfw::ZPlace::Below);
    }
    return {};
}

std::vector<pdftest::DisplayBox> rects(pdfm::Doc& doc)
{
    std::vector<pdftest::DisplayBox> out;
    for (const pdfw::ObjectRecord& r : pdfw::list_objects(doc, 0))
        out.push_back(r.rect);
    return out;
}

TEST(TextState, EveryEditKeepsOrRefusesWhatLaterTextInherits)
{
    const bool draw = pdftest::have_tool("mutool");
    for (const Fixture& f : kFixtures) {
        const std::string original = edittest::one_page(f.content);
        const pdftest::Picture before = draw ? pdftest::render_page("mutool", original, 72) : pdftest::Picture{};
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(f.name) + ", edit " + std::to_string(static_cast<int>(c.edit)) + " of " +
                         c.key);
            auto doc = open(original);
            const std::vector<pdftest::DisplayBox> listed = rects(*doc);
            ASSERT_EQ(listed.size(), 2u);
            const size_t ord = std::string(c.key) == "p0/0" ? 0 : 1;
            const pdfw::WbResult r = edittest::check_edit(*doc, 0, [&] { return run(*doc, c); }, true);
            EXPECT_EQ(r.message, c.refusal);
            if (!r.ok)
                continue;
            // The object itself may change where it is drawn, nothing else.
            std::vector<pdftest::DisplayBox> masks{listed[ord]};
            const std::vector<pdftest::DisplayBox> now = rects(*doc);
            if (c.edit == Edit::Transform && ord < now.size())
                masks.push_back(now[ord]);
            const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
            ASSERT_TRUE(saved.ok) << saved.message;
            if (!draw)
                continue;
            const pdftest::Picture after = pdftest::render_page("mutool", saved.bytes, 72);
            ASSERT_TRUE(before.ok() && after.ok());
            EXPECT_EQ(pdftest::differing_outside(before, after, masks, 1, 1, 0), 0) << page_bytes(*doc, 0);
        }
    }
    if (!draw)
        GTEST_SKIP() << "mutool is not installed: only the edits' own checks ran";
}

// What the edits write to keep the text state, exactly.
TEST(TextState, EditsSetAgainWhatTheyRemoveOrWrapAway)
{
    struct Written {
        const char* content;
        Edit edit;
        const char* bytes;
    };
    const Written cases[] = {
        {"BT 0 -14 TD (a) Tj ET BT T* (b) Tj ET", Edit::Delete, "14 TL\nBT T* (b) Tj ET"},
        {"BT 0 -14 TD (a) Tj ET BT T* (b) Tj ET", Edit::Transform,
         "q\n1 0 0 1 0 40 cm\nBT 0 -14 TD (a) Tj ET Q\n14 TL\nBT T* (b) Tj ET"},
        {"BT 2 Tc -3.3 Tw 80 Tz 4 Ts 1 Tr (a) Tj ET BT (b) Tj ET", Edit::Delete,
         "2 Tc\n-3.3 Tw\n80 Tz\n4 Ts\n1 Tr\nBT (b) Tj ET"},
        // Set and set back inside the object: nothing to carry.
        {"BT 5 Tw (a b) Tj 0 Tw ET BT (c d) Tj ET", Edit::Delete, "BT (c d) Tj ET"},
        {"0 0 m 5 5 l S BT 7 0 (a b) \" ET BT (c d) Tj ET", Edit::Delete, "0 0 m 5 5 l S 7 Tw\nBT (c d) Tj ET"},
    };
    for (const Written& w : cases) {
        SCOPED_TRACE(w.content);
        auto doc = open(edittest::one_page(w.content));
        const pdfc::Segmentation s = pdfw::segment_page(*doc, 0);
        std::string key;
        for (const pdfc::CObj& o : s.objects)
            if (o.kind == pdfc::kind::Text && key.empty())
                key = o.key;
        const pdfw::WbResult r = edittest::check_edit(
            *doc, 0,
            [&] {
                return w.edit == Edit::Delete ? pdfw::delete_object(*doc, 0, key)
                                              : pdfw::transform_object(*doc, 0, key, {1, 0, 0, 1, 0, 40});
            },
            true);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(page_bytes(*doc, 0), w.bytes);
    }
}

// The verified commit compares the text state of every object it did not
// touch: a replacement that leaves a different Tw behind is refused.
TEST(TextState, VerifiedCommitRefusesTextStateDrift)
{
    auto doc = open(edittest::one_page("BT (a) Tj ET BT (b c) Tj ET"));
    pdfw::Prepared p;
    pdfw::WbResult r;
    ASSERT_TRUE(pdfw::find_object(*doc, 0, "p0/0", p, r)) << r.message;
    for (const char* text : {"BT 1 Tw (a) Tj ET ", "BT 90 Tz (a) Tj ET ", "BT 0 -3 TD (a) Tj ET ", "BT 3 Tr (a) Tj ET "}) {
        SCOPED_TRACE(text);
        std::vector<pdfc::Op> repl;
        ASSERT_TRUE(pdfw::parse_ops(text, repl));
        const pdfw::WbResult done = edittest::check_edit(*doc, 0, [&] {
            return pdfw::verify_and_commit(*doc, 0, p, p.object().first, p.object().end, repl, "Edit", nullptr,
                                           p.found);
        });
        EXPECT_EQ(done.message, "gstate-mismatch: state drift at untouched 'p0/1'");
    }
}

}  // namespace
