/*
 * Checks a document's undo history by filling in change records by hand, committing them in
 * labelled steps and comparing states. The fixture opens a three-page document with four minted
 * objects; its helper commits a step, undoes it, redoes it and compares a text rendering of the
 * document at each stage. The step stays applied afterwards, so later changes in a test build on
 * earlier ones, and their indexes must fit the state reached by then. Other tests cover refused
 * changes, the cursor and saved mark, merging of steps, the release of caches, and content with
 * damaged ranges.
 */
#include <functional>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core_test_util.h"

using coretest::open_ok;
using pdfm::Change;
using pdfm::Doc;
using pdfm::Step;

namespace {

// Everything a change can touch, as text, to compare states.
std::string fingerprint(Doc& d)
{
    std::ostringstream s;
    s << "order:";
    for (int32_t r : d.page_order)
        s << r << ",";
    for (size_t i = 0; i < d.rows.size(); ++i) {
        const pdfm::PageRow& r = d.rows[i];
        // Width and height are printed beside the rotation because a quarter turn changes them as
        // well. The edit counters are in the text too, so an undo has to bring them back and not
        // only the boxes and the angle.
        s << "\nrow" << i << " del=" << r.deleted << " rot=" << r.rotation << " w=" << r.width
          << " h=" << r.height << " media=" << r.media_box.x0 << "," << r.media_box.y0 << ","
          << r.media_box.x1 << "," << r.media_box.y1 << " crop=" << r.has_crop << "/"
          << r.crop_in_use << ":" << r.crop_box.x0 << "," << r.crop_box.y1
          << " edits=" << r.box_edits << "/" << r.rotate_edits << " edited=" << r.content_edited;
        // A row that is not parsed prints no content part at all, so parsing a page between two
        // fingerprints makes them differ. A test that edits content parses the page before it
        // calls round_trip.
        if (r.content)
            s << " content=[" << pdfc::join_spans(*r.content) << "]";
        for (int cat = 0; cat < 4; ++cat)
            for (const auto& [name, e] : r.names.of_category(cat))
                s << " n" << cat << name << "=" << e.ref.getObj() << "/" << e.direct;
        // Entries are printed in list order, so an undo that restored the right entries in another
        // order would still be noticed.
        for (const auto& sr : r.session_resources)
            s << " sr" << sr.category << sr.name << "=" << sr.minted_row << "/"
              << sr.existing.getObj();
        s << " annots=";
        for (int32_t a : r.session_annots)
            s << a << ",";
        s << " hidden=";
        for (QPDFObjGen g : r.hidden_annots)
            s << g.getObj() << ",";
    }
    // Minted rows are printed whether live or not, so a change to the text or bytes of a row that
    // is not live shows up too.
    for (const pdfm::MintedObject& m : d.minted)
        s << "\nminted " << m.number << " live=" << m.live << " [" << m.text << "] [" << m.bytes
          << "]";
    // The presence of an entry counts, not just its text: undoing the first override of an object
    // has to erase the entry, since an empty one would still print a line.
    for (const auto& [og, o] : d.overrides)
        s << "\noverride " << og.getObj() << " [" << o.text << "]";
    s << "\noutline " << d.outline.loaded << d.outline.edited << " items=" << d.outline.items.size();
    for (const auto& it : d.outline.items)
        s << " [" << it.title << "]";
    const pdfm::SecurityState& sec = d.authored_security;
    s << "\nsecurity " << sec.present << sec.encrypt << sec.user_password << "/"
      << sec.owner_password;
    // Without the cast the stream would print each uint8_t as a raw character instead of the digit
    // 0 or 1.
    for (uint8_t p : sec.permissions)
        s << int(p);
    return s.str();
}

// Leaves the fields other than the kind at their defaults, mostly -1, false or empty, so a test
// sets just what its kind needs and a forgotten index stays out of range.
Change make(int32_t kind)
{
    Change c;
    c.kind = kind;
    return c;
}

// googletest builds a new fixture object for each test, so edits and history do not carry over
// from one test to the next.
struct HistoryFixture : ::testing::Test {
    Doc d;
    void SetUp() override
    {
        open_ok(d, pdftest::make_pdf(coretest::pages(3)));
        // Rows 0..2 from the file, minted rows 0..3.
        Doc::mint_object(d, "<< /Type /Annot /Subtype /Text >>", "", false);
        // Minted row 1 is the only one of the four created as a stream; the tests that replace
        // stream bytes or point /F1 at a minted object rely on this position.
        Doc::mint_object(d, "<< /Type /XObject >>", "0 0 m", true);
        // Row 2 is the one ink array among the minted rows, which the ink cache test depends on.
        // Reordering these calls would shift the indexes used throughout the tests.
        Doc::mint_object(d, "[/Separation /Spot /DeviceCMYK << >>]", "", false);
        Doc::mint_object(d, "<< /Type /Annot /Subtype /Square >>", "", false);
    }
    // Commits one change; checks that undo restores the state before and
    // redo the state after; leaves the step applied.
    void round_trip(const Change& c, const std::function<void()>& check_applied)
    {
        // Taken before the commit, so whatever a test prepares outside the change, such as an
        // appended row or a parsed page, must be done before calling round_trip.
        std::string before = fingerprint(d);
        Doc::history(d).commit(d, Step{"Label", {c}});
        std::string after = fingerprint(d);
        // Guards against an empty pass: if the commit had no visible effect, the comparisons after
        // undo and redo would hold trivially. A change tested here must therefore touch something
        // the fingerprint prints.
        EXPECT_NE(before, after) << "the change changed nothing";
        check_applied();
        std::string label;
        // A failing ASSERT returns from this helper only. The calling test goes on, with the step
        // still applied or already undone.
        ASSERT_TRUE(Doc::history(d).undo(d, &label));
        EXPECT_EQ(label, "Label");
        EXPECT_EQ(fingerprint(d), before);
        ASSERT_TRUE(Doc::history(d).redo(d, &label));
        EXPECT_EQ(fingerprint(d), after);
        // The callback runs twice, after the commit and after the redo, so it may only look at the
        // document and must not alter it.
        check_applied();
    }
};

} // namespace

TEST(Minting, NumbersFollowTheSourceBound)
{
    Doc d;
    open_ok(d, pdftest::make_pdf(coretest::pages(2)));
    ASSERT_EQ(d.highest_source_object(), 7);
    // The return value is the index of the minted row, not its object number. The number is the
    // highest source object plus one plus the index: 7 + 1 + 0 = 8 here, and 9 for the next row.
    EXPECT_EQ(Doc::mint_object(d, "<< /A 1 >>", "", false), 0);
    EXPECT_EQ(Doc::mint_object(d, "<< /B 2 >>", "abc", true), 1);
    EXPECT_EQ(d.minted[0].number, 8);
    EXPECT_EQ(d.minted[1].number, 9);
    EXPECT_FALSE(d.minted[0].live);
    EXPECT_TRUE(d.minted[1].is_stream);
    EXPECT_EQ(d.minted[1].bytes, "abc");
    EXPECT_EQ(d.minted_number(2), 10); // precomputed before minting
    EXPECT_EQ(d.minted_index_of(9), 1);
    // Object 7 belongs to the source file and 10 would be index 2, which has not been minted yet;
    // both give -1.
    EXPECT_EQ(d.minted_index_of(7), -1);
    EXPECT_EQ(d.minted_index_of(10), -1);
    // Minting records no history.
    EXPECT_FALSE(d.has_history());
}

TEST_F(HistoryFixture, DefaultChangeIsNeutral)
{
    Change c;
    EXPECT_EQ(c.kind, -1);
    // Every index field and object number starts at -1.
    const std::pair<const char*, int32_t> indexes[] = {
        {"page_row", c.page_row},
        {"page_position", c.page_position},
        {"page_position_to", c.page_position_to},
        {"content_page", c.content_page},
        {"content_first", c.content_first},
        {"minted_index", c.minted_index},
        {"res_page", c.res_page},
        {"res_category", c.res_category},
        {"res_ref", c.res_ref.getObj()},
        {"res_minted", c.res_minted},
        {"res_prev_entry.ref", c.res_prev_entry.ref.getObj()},
        {"res_prev_list_entry.minted_row", c.res_prev_list_entry.minted_row},
        {"res_prev_list_entry.existing", c.res_prev_list_entry.existing.getObj()},
        {"annot_page", c.annot_page},
        {"annot_minted", c.annot_minted},
        {"annot_ref", c.annot_ref.getObj()},
        {"box_page", c.box_page},
        {"rotate_page", c.rotate_page},
        {"rotate_before", c.rotate_before},
        {"rotate_after", c.rotate_after},
        {"override_ref", c.override_ref.getObj()},
        {"dict_index", c.dict_index},
        {"unlist_page", c.unlist_page},
        {"unlist_minted", c.unlist_minted},
        {"unlist_position", c.unlist_position},
        {"stream_index", c.stream_index},
    };
    // The pairs carry the field name so that a failure tells which default is wrong.
    for (auto [name, value] : indexes)
        EXPECT_EQ(value, -1) << name;
    // Flags false, strings and lists empty.
    EXPECT_FALSE(c.annot_hidden || c.res_direct || c.res_prev_present || c.res_prev_list_present ||
                 c.content_edited_before || c.crop_before || c.crop_after ||
                 c.override_had_previous || c.security_before.present ||
                 c.security_after.present);
    EXPECT_TRUE(c.order_before.empty() && c.order_after.empty() && c.content_removed.empty() &&
                c.content_added.empty() && c.res_name.empty() && c.dict_old.empty() &&
                c.dict_new.empty() && c.override_new_text.empty() &&
                c.stream_new_bytes.empty() && c.outline_after.items.empty());
    // The permission bytes of the security kind start at 1 (allowed).
    EXPECT_EQ(c.security_before.permissions, (std::array<uint8_t, 5>{1, 1, 1, 1, 1}));
    EXPECT_EQ(c.security_after.permissions, (std::array<uint8_t, 5>{1, 1, 1, 1, 1}));
    // A default change is no change: applying it is refused.
    EXPECT_THROW(pdfm::apply_change(d, c), std::out_of_range);
}

// The four kinds run on one document, each starting from the order the last one left: {0,1,2},
// then {0,3,1,2}, {0,3,2}, {3,2,0} and {0,2,3}.
TEST_F(HistoryFixture, PageOrderKinds)
{
    // 0: a new row (as the page operations append it) enters the order.
    pdfm::PageRow added;
    added.added_in_session = true;
    // A row outside page_order is marked deleted. The insert clears the mark and its undo sets it
    // again, which is why the row has to start this way.
    added.deleted = true;
    // The file supplied rows 0 to 2, so this becomes row 3. Appending it is not part of the
    // change: undoing the insert takes the row out of the order but leaves it in the table.
    d.rows.push_back(added);
    Change ins = make(pdfm::page_insert);
    ins.page_row = 3;
    ins.page_position = 1;
    round_trip(ins, [&] {
        EXPECT_EQ(d.page_order, (std::vector<int32_t>{0, 3, 1, 2}));
        EXPECT_FALSE(d.rows[3].deleted);
    });
    Doc::history(d).undo(d);
    EXPECT_TRUE(d.rows[3].deleted);
    EXPECT_EQ(d.live_page_count(), 3);
    // Brings the order back to {0,3,1,2}; the removal below names row 1 at position 2, which is
    // right only in that order.
    Doc::history(d).redo(d);

    // 1: removing keeps the row, marked deleted; undo restores the position.
    Change rem = make(pdfm::page_remove);
    rem.page_row = 1;
    rem.page_position = 2;
    round_trip(rem, [&] {
        EXPECT_EQ(d.page_order, (std::vector<int32_t>{0, 3, 2}));
        EXPECT_TRUE(d.rows[1].deleted);
        EXPECT_EQ(d.rows.size(), 4u);
    });

    // 2: move.
    Change mv = make(pdfm::page_order_move);
    // The target position counts after the page has been taken out: {0,3,2} without position 0 is
    // {3,2}, and inserting at 2 gives {3,2,0}. Counted before the removal, it would give {3,0,2}.
    mv.page_position = 0;
    mv.page_position_to = 2;
    round_trip(mv, [&] { EXPECT_EQ(d.page_order, (std::vector<int32_t>{3, 2, 0})); });

    // 3: whole order.
    Change re = make(pdfm::page_reorder);
    // The old order travels with the change, because undo has nothing else to rebuild a whole
    // order from. It must be read after the move above.
    re.order_before = d.page_order;
    re.order_after = {0, 2, 3};
    round_trip(re, [&] { EXPECT_EQ(d.page_order, (std::vector<int32_t>{0, 2, 3})); });
}

TEST_F(HistoryFixture, ContentReplacement)
{
    std::string err;
    // The page must be parsed first: the change addresses operators by index in the parsed list,
    // and the removed ones are copied from it.
    ASSERT_TRUE(pdfm::parse_page(d, 1, err)) << err;
    const auto& ops = d.rows[1].content->ops;
    ASSERT_GE(ops.size(), 4u);
    // The 9 is the byte length of the literal including its newline. The literal lives for the
    // whole program, so the pointer stays valid after the temporary view is gone.
    pdfc::ContentList repl = pdfc::parse_bytes(std::string_view("0 0 1 RG\n").data(), 9);
    Change c = make(pdfm::content_replace);
    c.content_page = 1;
    c.content_first = 1;
    c.content_removed.assign(ops.begin() + 1, ops.begin() + 2); // "1 0 0 RG "
    c.content_added = repl.ops;
    c.content_edited_before = false;
    std::string old_text = pdfc::join_spans(*d.rows[1].content);
    // This copies the shared pointer, not the list, so it shows whether the edit builds a new list
    // or writes into the one others hold.
    auto old_list = d.rows[1].content;
    round_trip(c, [&] {
        EXPECT_TRUE(d.rows[1].content_edited);
        std::string now = pdfc::join_spans(*d.rows[1].content);
        // Eleven characters are the untouched first operator, "q " with 2, and the replacement
        // with 9. This shows that index 1 was replaced and index 0 was not.
        EXPECT_EQ(now.substr(0, 11), "q 0 0 1 RG\n");
    });
    // Holders of the list from before the edit still see it unchanged.
    EXPECT_EQ(pdfc::join_spans(*old_list), old_text);
    Doc::history(d).undo(d);
    EXPECT_EQ(pdfc::join_spans(*d.rows[1].content), old_text);
    EXPECT_FALSE(d.rows[1].content_edited);
}

TEST_F(HistoryFixture, MintedKinds)
{
    Change show = make(pdfm::show_minted);
    show.minted_index = 0;
    round_trip(show, [&] { EXPECT_TRUE(d.minted[0].live); });

    // This relies on the round trip above leaving row 0 live. On a row that is not live, hiding
    // would change nothing and the helper would report it.
    Change hide = make(pdfm::hide_minted);
    hide.minted_index = 0;
    round_trip(hide, [&] { EXPECT_FALSE(d.minted[0].live); });

    Change dict = make(pdfm::minted_dictionary);
    dict.dict_index = 3;
    // The old text comes from the current row because undo writes it back. A stale copy would make
    // the fingerprint after undo differ.
    dict.dict_old = d.minted[3].text;
    dict.dict_new = "<< /Type /Annot /Subtype /Circle >>";
    round_trip(dict, [&] { EXPECT_EQ(d.minted[3].text, dict.dict_new); });

    Change stream = make(pdfm::minted_stream);
    stream.stream_index = 1;
    stream.stream_old_dict = d.minted[1].text;
    stream.stream_old_bytes = d.minted[1].bytes;
    stream.stream_new_dict = "<< /Type /XObject /Subtype /Form >>";
    stream.stream_new_bytes = "1 1 m";
    round_trip(stream, [&] {
        EXPECT_EQ(d.minted[1].text, stream.stream_new_dict);
        EXPECT_EQ(d.minted[1].bytes, "1 1 m");
    });
}

TEST_F(HistoryFixture, PageResource)
{
    Change c = make(pdfm::page_resource);
    c.res_page = 0;
    c.res_category = pdfm::res_font;
    c.res_name = "/F1"; // replaces the file's /F1
    c.res_minted = 1;
    // The same object is named twice: res_minted is its index in the minted table and res_ref its
    // object number. The two must agree, so the number is looked up from the row.
    c.res_ref = QPDFObjGen(d.minted[1].number, 0);
    c.res_object = QPDFObjectHandle::newNull();
    // With the previous entry recorded, undo puts the file's own /F1 back, object 3. The
    // colour-space change further down has no previous entry, and undoing it removes the name.
    c.res_prev_present = true;
    c.res_prev_entry = d.rows[0].names.font.at("/F1");
    round_trip(c, [&] {
        EXPECT_EQ(d.rows[0].names.font.at("/F1").ref.getObj(), d.minted[1].number);
        ASSERT_EQ(d.rows[0].session_resources.size(), 1u);
        EXPECT_EQ(d.rows[0].session_resources[0].minted_row, 1);
        EXPECT_EQ(d.rows[0].session_resources[0].category, pdfm::res_font);
    });
    Doc::history(d).undo(d);
    EXPECT_EQ(d.rows[0].names.font.at("/F1").ref, QPDFObjGen(3, 0));
    EXPECT_TRUE(d.rows[0].session_resources.empty());
    Doc::history(d).redo(d);

    // A second entry of the same name replaces the session entry in place;
    // an unknown category selects the colour-space table.
    Change again = make(pdfm::page_resource);
    again.res_page = 0;
    // The number has to equal res_font. Only then does this entry match the /F1 already in the
    // session list, so that the step ends with two list entries and not three.
    again.res_category = 2;
    again.res_name = "/F1";
    // With no minted row, the session entry keeps the reference itself: minted_row becomes -1 and
    // existing becomes object 3.
    again.res_minted = -1;
    again.res_ref = QPDFObjGen(3, 0);
    again.res_prev_present = true;
    again.res_prev_entry = d.rows[0].names.font.at("/F1");
    // The name table and the session list are restored separately, so a change that replaces an
    // earlier session entry carries the previous value of both.
    again.res_prev_list_present = true;
    again.res_prev_list_entry = d.rows[0].session_resources[0];
    Change cs = make(pdfm::page_resource);
    cs.res_page = 0;
    cs.res_category = 9;
    cs.res_name = "/CS9";
    cs.res_minted = 2;
    cs.res_ref = QPDFObjGen(d.minted[2].number, 0);
    std::string before = fingerprint(d);
    Doc::history(d).commit(d, Step{"Two", {again, cs}});
    ASSERT_EQ(d.rows[0].session_resources.size(), 2u);
    EXPECT_EQ(d.rows[0].session_resources[0].minted_row, -1);
    EXPECT_EQ(d.rows[0].session_resources[0].existing, QPDFObjGen(3, 0));
    // The category is stored as res_colorspace and not as the 9 that was passed in.
    EXPECT_EQ(d.rows[0].session_resources[1].category, pdfm::res_colorspace);
    EXPECT_EQ(d.rows[0].names.colorspace.count("/CS9"), 1u);
    Doc::history(d).undo(d);
    EXPECT_EQ(fingerprint(d), before);
}

TEST_F(HistoryFixture, AnnotationKinds)
{
    Change listed = make(pdfm::page_annotation);
    listed.annot_page = 2;
    // This is an index into the minted table, not an object number. The session list stores it as
    // it is.
    listed.annot_minted = 0;
    round_trip(listed, [&] { EXPECT_EQ(d.rows[2].session_annots, (std::vector<int32_t>{0})); });

    Change hidden = make(pdfm::page_annotation);
    hidden.annot_page = 2;
    // The flag switches the change to the other list: the reference goes into hidden_annots and
    // annot_minted is left at -1.
    hidden.annot_hidden = true;
    hidden.annot_ref = QPDFObjGen(42, 0);
    round_trip(hidden, [&] {
        ASSERT_EQ(d.rows[2].hidden_annots.size(), 1u);
        EXPECT_EQ(d.rows[2].hidden_annots[0], QPDFObjGen(42, 0));
    });

    // 15: removal at a position, with the position rule.
    Change second = make(pdfm::page_annotation);
    second.annot_page = 2;
    second.annot_minted = 3;
    Doc::history(d).commit(d, Step{"Add", {second}});
    ASSERT_EQ(d.rows[2].session_annots, (std::vector<int32_t>{0, 3}));
    Change unlist = make(pdfm::remove_page_annotation);
    unlist.unlist_page = 2;
    unlist.unlist_minted = 0;
    unlist.unlist_position = 0;
    round_trip(unlist, [&] { EXPECT_EQ(d.rows[2].session_annots, (std::vector<int32_t>{3})); });
    // Undo has to insert at the recorded position 0. Appending instead would give {3,0}.
    Doc::history(d).undo(d);
    EXPECT_EQ(d.rows[2].session_annots, (std::vector<int32_t>{0, 3}));

    // A stale position falls back to the first equal element; revert with a
    // position beyond the list appends.
    Change stale = make(pdfm::remove_page_annotation);
    stale.unlist_page = 2;
    stale.unlist_minted = 3;
    // Position 7 lies beyond the two entries of {0,3}, so the value 3 is searched for and removed,
    // leaving {0}. On undo 7 is still beyond the end, and 3 is appended, which gives {0,3} again.
    stale.unlist_position = 7;
    Doc::history(d).commit(d, Step{"Remove", {stale}});
    EXPECT_EQ(d.rows[2].session_annots, (std::vector<int32_t>{0}));
    Doc::history(d).undo(d);
    EXPECT_EQ(d.rows[2].session_annots, (std::vector<int32_t>{0, 3}));
}

TEST_F(HistoryFixture, OutlineSecurityOverrideBoxesRotation)
{
    Change outline = make(pdfm::outline_snapshot);
    // The whole outline is stored before and after the change, so undo puts the old one back as a
    // unit and does not reverse single edits.
    outline.outline_before = d.outline;
    outline.outline_after.loaded = true;
    outline.outline_after.edited = true;
    outline.outline_after.items.push_back(pdfo::Item{});
    outline.outline_after.items[0].title = "Chapter";
    outline.outline_after.roots = {0};
    round_trip(outline, [&] {
        EXPECT_TRUE(d.outline.edited);
        EXPECT_EQ(d.outline.items[0].title, "Chapter");
    });

    Change sec = make(pdfm::document_security);
    // security_before keeps its default, which matches a document with no authored security, so
    // the state after undo equals the one before.
    sec.security_after.present = true;
    sec.security_after.encrypt = true;
    sec.security_after.owner_password = "o";
    sec.security_after.permissions[pdfm::perm_copy] = 0;
    round_trip(sec, [&] {
        EXPECT_TRUE(d.authored_security.present);
        EXPECT_EQ(d.authored_security.permissions[pdfm::perm_copy], 0);
    });

    Change ov = make(pdfm::object_override);
    ov.override_ref = QPDFObjGen(3, 0);
    ov.override_new_text = "<< /Type /Font /BaseFont /Courier >>";
    // The override carries both the text and the object parsed from it; parsing the same string
    // keeps the two in step.
    ov.override_new_object = QPDFObjectHandle::parse(ov.override_new_text);
    round_trip(ov, [&] { EXPECT_EQ(d.overrides.at(QPDFObjGen(3, 0)).text, ov.override_new_text); });
    // A second override records the first as its previous entry.
    Change ov2 = ov;
    // The flag decides what undo does: with it the previous text returns, without it the entry is
    // erased. The two undos below show both, first back to Courier and then to no entry.
    ov2.override_had_previous = true;
    ov2.override_prev_text = ov.override_new_text;
    ov2.override_prev_object = ov.override_new_object;
    ov2.override_new_text = "<< /Type /Font /BaseFont /Times-Roman >>";
    ov2.override_new_object = QPDFObjectHandle();
    Doc::history(d).commit(d, Step{"Again", {ov2}});
    Doc::history(d).undo(d);
    EXPECT_EQ(d.overrides.at(QPDFObjGen(3, 0)).text, ov.override_new_text);
    Doc::history(d).undo(d);
    EXPECT_EQ(d.overrides.count(QPDFObjGen(3, 0)), 0u);
    // Only the first override is applied again. The step "Again" stays in the redo tail until the
    // next commit drops it.
    Doc::history(d).redo(d);

    Change boxes = make(pdfm::page_boxes);
    boxes.box_page = 0;
    // The change carries media and crop box together. The media box is filled in on both sides
    // although it stays the same, since leaving it out would put a default box on the page.
    boxes.media_before = boxes.media_after = d.rows[0].media_box;
    boxes.crop_after = boxes.crop_in_use_after = true;
    boxes.crop_box_after = {10, 10, 300, 400};
    round_trip(boxes, [&] {
        EXPECT_TRUE(d.rows[0].has_crop);
        EXPECT_TRUE(d.rows[0].crop_in_use);
        EXPECT_EQ(d.rows[0].crop_box, (pdfm::Box{10, 10, 300, 400}));
        EXPECT_EQ(d.rows[0].box_edits, 1);
    });

    Change rot = make(pdfm::page_rotation);
    rot.rotate_page = 1;
    rot.rotate_before = 0;
    rot.rotate_after = 90;
    round_trip(rot, [&] {
        EXPECT_EQ(d.rows[1].rotation, 90);
        // A turn by 90 degrees swaps the page's sides, so the width is now the 792 that was the
        // height before.
        EXPECT_DOUBLE_EQ(d.rows[1].width, 792);
        EXPECT_EQ(d.rows[1].rotate_edits, 1);
    });
}

TEST_F(HistoryFixture, BadIndexesThrowOutOfRangeAndChangeNothing)
{
    auto bad = [](int32_t kind, std::function<void(Change&)> set) {
        Change c = make(kind);
        set(c);
        return c;
    };
    // The limits come from the fixture: rows and positions run from 0 to 2 and minted rows from 0
    // to 3, so moving to position 3 or showing row 4 is just one too far. The other refusals are a
    // row already in the order, an angle of 45 and the unknown kind 77.
    const Change cases[] = {
        bad(pdfm::page_insert, [](Change& c) { c.page_row = 99; c.page_position = 0; }),
        bad(pdfm::page_insert, [](Change& c) { c.page_row = 0; c.page_position = 9; }),
        bad(pdfm::page_insert, [](Change& c) { c.page_row = 1; c.page_position = 0; }), // listed
        bad(pdfm::page_remove, [](Change& c) { c.page_row = -1; }),
        bad(pdfm::page_order_move, [](Change& c) { c.page_position = 0; c.page_position_to = 3; }),
        bad(pdfm::page_reorder, [](Change& c) { c.order_after = {0, 7}; }),
        bad(pdfm::content_replace, [](Change& c) { c.content_page = 5; c.content_first = 0; }),
        bad(pdfm::show_minted, [](Change& c) { c.minted_index = 4; }),
        bad(pdfm::hide_minted, [](Change& c) { c.minted_index = -1; }),
        bad(pdfm::page_resource, [](Change& c) { c.res_page = 3; }),
        bad(pdfm::page_resource, [](Change& c) { c.res_page = 0; c.res_minted = 9; }),
        bad(pdfm::page_annotation, [](Change& c) { c.annot_page = 0; c.annot_minted = 4; }),
        bad(pdfm::page_boxes, [](Change& c) { c.box_page = 3; }),
        bad(pdfm::page_rotation, [](Change& c) { c.rotate_page = 0; c.rotate_after = 45; }),
        bad(pdfm::minted_dictionary, [](Change& c) { c.dict_index = 10; }),
        bad(pdfm::remove_page_annotation, [](Change& c) { c.unlist_page = 8; c.unlist_minted = 0; }),
        bad(pdfm::minted_stream, [](Change& c) { c.stream_index = 4; }),
        bad(77, [](Change&) {}),
    };
    // A valid change first in the same step must be rolled back too.
    Change good = make(pdfm::show_minted);
    good.minted_index = 0;
    std::string before = fingerprint(d);
    for (const Change& c : cases) {
        SCOPED_TRACE(c.kind);
        // The valid change is applied before the bad one throws, so row 0 was live for a moment.
        // An equal fingerprint afterwards proves that it was taken back, and also lets the next
        // case start from the same document.
        EXPECT_THROW(Doc::history(d).commit(d, Step{"Bad", {good, c}}), std::out_of_range);
        EXPECT_EQ(fingerprint(d), before);
        EXPECT_EQ(Doc::history(d).step_count(), 0);
        EXPECT_EQ(Doc::history(d).cursor, 0);
    }
    // Content replacement past the end of the operator list.
    std::string err;
    ASSERT_TRUE(pdfm::parse_page(d, 0, err));
    Change past = make(pdfm::content_replace);
    past.content_page = 0;
    // The index just past the last operator is allowed when something is only added, as the
    // damaged content test does. Here one operator is also to be removed, and there is none at
    // that index.
    past.content_first = static_cast<int32_t>(d.rows[0].content->ops.size());
    past.content_removed.resize(1);
    EXPECT_THROW(pdfm::apply_change(d, past), std::out_of_range);
}

TEST_F(HistoryFixture, CursorLabelsAndSavedMark)
{
    pdfm::History& h = Doc::history(d);
    EXPECT_EQ(h.step_count(), 0);
    // The mark is a cursor value, and the document counts as saved while the two are equal. Both
    // start at 0, so a newly opened document is not dirty.
    EXPECT_EQ(h.saved_mark, 0);
    EXPECT_FALSE(Doc::is_dirty(d));
    EXPECT_TRUE(Doc::at_original_state(d));
    EXPECT_FALSE(h.undo(d));
    EXPECT_FALSE(h.redo(d));
    EXPECT_EQ(h.undo_label(), "");

    for (int i = 0; i < 3; ++i) {
        Change c = make(pdfm::show_minted);
        c.minted_index = i;
        h.commit(d, Step{"S" + std::to_string(i), {c}});
    }
    EXPECT_EQ(h.cursor, 3);
    EXPECT_TRUE(Doc::is_dirty(d));
    EXPECT_FALSE(Doc::at_original_state(d));
    EXPECT_EQ(h.undo_label(), "S2");
    EXPECT_EQ(h.redo_label(), "");
    Doc::mark_saved(d);
    EXPECT_FALSE(Doc::is_dirty(d));
    h.undo(d);
    // The cursor went from 3 to 2 while the mark stayed at 3. Stepping back from the saved state
    // counts as a difference just as a new edit does.
    EXPECT_TRUE(Doc::is_dirty(d));
    EXPECT_EQ(h.redo_label(), "S2");
    EXPECT_FALSE(d.minted[2].live);

    // Committing drops the redo tail, and the saved state in it.
    Change c = make(pdfm::show_minted);
    c.minted_index = 3;
    h.commit(d, Step{"S3", {c}});
    EXPECT_EQ(h.step_count(), 3);
    // The mark was 3 and the cursor is 3 again, but the third step is now S3 and not the saved S2.
    // If the number had been kept, the document would wrongly appear saved.
    EXPECT_EQ(h.saved_mark, -1);
    EXPECT_TRUE(Doc::is_dirty(d));
    EXPECT_EQ(h.undo_label(), "S3");

    // drop_redo: a saved mark at or below the cursor survives.
    Doc::mark_saved(d);
    h.undo(d);
    h.undo(d);
    // The mark is at 3 and two undos put the cursor at 1. Dropping the tail removes the steps that
    // led to state 3, so the mark becomes -1.
    h.drop_redo();
    EXPECT_EQ(h.step_count(), 1);
    EXPECT_EQ(h.saved_mark, -1);
    Doc::mark_saved(d);
    h.undo(d);
    h.drop_redo();
    EXPECT_EQ(h.step_count(), 0);
    EXPECT_EQ(h.saved_mark, -1); // the mark at 1 lay in the tail
    // This follows from the cursor being at 0 and not from the mark, which is -1 here.
    EXPECT_TRUE(Doc::at_original_state(d));

    Doc fresh;
    Doc::mark_saved(fresh); // no history: nothing happens
    EXPECT_FALSE(fresh.has_history());
    EXPECT_FALSE(Doc::is_dirty(fresh));
}

TEST_F(HistoryFixture, MergeTop)
{
    pdfm::History& h = Doc::history(d);
    for (int i = 0; i < 4; ++i) {
        Change c = make(pdfm::show_minted);
        c.minted_index = i;
        h.commit(d, Step{"S" + std::to_string(i), {c}});
    }
    EXPECT_FALSE(h.merge_top(0, "X"));
    // Only four steps are applied, so five cannot be merged. A refused merge leaves the steps
    // alone, as the count of 4 below confirms.
    EXPECT_FALSE(h.merge_top(5, "X"));
    h.undo(d);
    EXPECT_FALSE(h.merge_top(1, "X")); // a redo tail exists
    h.redo(d);
    EXPECT_EQ(h.step_count(), 4);

    // n = 1 only relabels.
    EXPECT_TRUE(h.merge_top(1, "Relabelled"));
    EXPECT_EQ(h.step_count(), 4);
    EXPECT_EQ(h.undo_label(), "Relabelled");

    // A saved mark at the top moves onto the merged step.
    Doc::mark_saved(d);
    EXPECT_TRUE(h.merge_top(2, "Both"));
    EXPECT_EQ(h.step_count(), 3);
    EXPECT_EQ(h.cursor, 3);
    // Merging the top two of four steps leaves three. The saved state is still the top one, so its
    // mark goes from 4 to 3 together with the cursor.
    EXPECT_EQ(h.saved_mark, 3);
    EXPECT_EQ(h.steps[2].changes.size(), 2u);
    // The merged step keeps its changes in the order they were committed, older first, so redo
    // repeats them as they happened.
    EXPECT_EQ(h.steps[2].changes[0].minted_index, 2);
    EXPECT_EQ(h.steps[2].changes[1].minted_index, 3);
    h.undo(d);
    EXPECT_FALSE(d.minted[2].live);
    EXPECT_FALSE(d.minted[3].live);
    EXPECT_TRUE(d.minted[1].live);
    // The redo empties the tail again, since merge_top refuses while one exists.
    h.redo(d);

    // A saved mark between merged steps becomes unreachable.
    h.saved_mark = 2;
    EXPECT_TRUE(h.merge_top(2, "Merged"));
    EXPECT_EQ(h.saved_mark, -1);
    // One below the merged range stays.
    h.saved_mark = 1;
    EXPECT_TRUE(h.merge_top(1, "Again"));
    EXPECT_EQ(h.saved_mark, 1);
}

TEST_F(HistoryFixture, InkCacheIsResetBySeparationMintsAndPageListChanges)
{
    // The test only asks whether the pointer is null, so it leads to a plain int. The deleter
    // casts back so that the int is freed as the type it was allocated as.
    auto ink = std::shared_ptr<pdfm::InkCache>(reinterpret_cast<pdfm::InkCache*>(new int(0)),
                                               [](pdfm::InkCache* p) { delete reinterpret_cast<int*>(p); });
    auto check = [&](Change c, bool resets) {
        // Set anew for each change, because a reset in an earlier call leaves the member null and
        // would make the next result meaningless.
        d.ink_cache = ink;
        Doc::history(d).commit(d, Step{"X", {c}});
        EXPECT_EQ(d.ink_cache == nullptr, resets) << "kind " << c.kind;
    };
    Change annot = make(pdfm::show_minted);
    annot.minted_index = 0;
    check(annot, false);
    Change sep = make(pdfm::show_minted);
    sep.minted_index = 2; // a /Separation array
    check(sep, true);
    Change broken = make(pdfm::minted_dictionary);
    broken.dict_index = 3;
    broken.dict_old = d.minted[3].text;
    // Row 3 was an annotation, but text that does not parse could be anything, so the cache is
    // dropped as if an ink had changed.
    broken.dict_new = "<< /Unclosed [";
    check(broken, true);
    Change mv = make(pdfm::page_order_move);
    mv.page_position = 0;
    mv.page_position_to = 1;
    check(mv, true);
    Change font = make(pdfm::page_resource);
    font.res_page = 0;
    font.res_category = pdfm::res_font;
    font.res_name = "/F9";
    check(font, false);
    Change cs = make(pdfm::page_resource);
    cs.res_page = 0;
    // Neither resource change names an object, so the category alone makes the difference: a font
    // keeps the ink cache and a colour space resets it.
    cs.res_category = pdfm::res_colorspace;
    cs.res_name = "/CS9";
    check(cs, true);
}

TEST_F(HistoryFixture, FontResourceChangesReleaseTheFontCacheOnly)
{
    // The argument only carries a type, which the lambda reads with decltype; its value is a null
    // pointer and is never followed.
    auto dummy = [](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return std::shared_ptr<T>(reinterpret_cast<T*>(new int(0)),
                                  [](T* p) { delete reinterpret_cast<int*>(p); });
    };
    d.font_cache = dummy(static_cast<pdff::FontCache*>(nullptr));
    d.render_cache = dummy(static_cast<pdfi::detail::RenderCache*>(nullptr));
    Change xobj = make(pdfm::page_resource);
    xobj.res_page = 0;
    xobj.res_category = pdfm::res_xobject;
    xobj.res_name = "/X9";
    Doc::history(d).commit(d, Step{"X", {xobj}});
    EXPECT_NE(d.font_cache, nullptr);
    Change font = xobj;
    font.res_category = pdfm::res_font;
    font.res_name = "/F9";
    Doc::history(d).commit(d, Step{"F", {font}});
    EXPECT_EQ(d.font_cache, nullptr);
    // The commit above has just released the cache, so it is filled again to show that undoing a
    // font change releases it as well.
    d.font_cache = dummy(static_cast<pdff::FontCache*>(nullptr));
    Doc::history(d).undo(d);
    EXPECT_EQ(d.font_cache, nullptr);
    // Stored streams never change, so their parsed forms stay cached.
    EXPECT_NE(d.render_cache, nullptr);
}

// A page whose stream is damaged skips that stream's operators from the first
// one it does not know; while the page is edited its list is written anew and
// every operator draws, and once every edit is undone the page is saved with
// its streams as stored again, so the skipped ranges must hold again.
TEST(HistoryDamagedContent, UndoingEveryEditBringsBackTheSkippedRanges)
{
    // Hex data broken off by a character no hex digit is: what precedes
    // decodes ("0 0 m\nXX 9 9 l S\n"), the stream is reported damaged.
    const std::string damaged_hex = "302030206d0a585820392039206c20530a j>";
    Doc d;
    open_ok(d, pdftest::raw_pdf({
                   "<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>",
                   pdftest::stream_obj("/Filter /ASCIIHexDecode", damaged_hex),
                   pdftest::stream_obj("", "1 1 m 5 5 l S"),
               }));
    std::string err;
    ASSERT_TRUE(pdfm::parse_page(d, 0, err)) << err;
    // Holding the pointer keeps the list as first parsed, to compare with after the edits have
    // replaced the one in the row.
    const auto opened = d.rows[0].content;
    ASSERT_EQ(opened->damaged.size(), 1u) << pdfc::join_spans(*opened);
    const pdfc::DamagedRange skipped = opened->damaged[0];
    // Operators of the second stream follow the range, so content appended at the end lies outside
    // it.
    ASSERT_LT(skipped.end, static_cast<int32_t>(opened->ops.size()));

    // Two edits after the damaged range, undone one after the other.
    for (int edits : {1, 2}) {
        SCOPED_TRACE(edits);
        for (int i = 0; i < edits; ++i) {
            pdfc::ContentList added = pdfc::parse_bytes(std::string_view("0 0 1 RG\n").data(), 9);
            Change c = make(pdfm::content_replace);
            c.content_page = 0;
            // Read afresh on each pass, because the list grows with every edit. The index equals
            // the size, which appends.
            c.content_first = static_cast<int32_t>(d.rows[0].content->ops.size());
            c.content_added = added.ops;
            // False for the first edit and true for the second. Undo puts this value back, and so
            // tells a page that is still edited from one whose last edit is gone, where the
            // skipped ranges must return.
            c.content_edited_before = d.rows[0].content_edited;
            Doc::history(d).commit(d, Step{"Edit", {c}});
            EXPECT_TRUE(d.rows[0].content->damaged.empty());
        }
        for (int i = 0; i < edits; ++i) {
            ASSERT_TRUE(Doc::history(d).undo(d));
            // With two edits the page is still edited after the first undo, as 1 < 2, and no
            // longer after the second, as 2 < 2 is false.
            EXPECT_EQ(d.rows[0].content_edited, i + 1 < edits);
        }
        ASSERT_EQ(d.rows[0].content->damaged.size(), 1u);
        EXPECT_EQ(d.rows[0].content->damaged[0].first, skipped.first);
        EXPECT_EQ(d.rows[0].content->damaged[0].end, skipped.end);
        EXPECT_EQ(pdfc::join_spans(*d.rows[0].content), pdfc::join_spans(*opened));
        // Redone, the page is edited again and its list is whole content.
        ASSERT_TRUE(Doc::history(d).redo(d));
        EXPECT_TRUE(d.rows[0].content->damaged.empty());
        // Leaves the page unedited for the next pass of the outer loop, whose first commit then
        // drops the steps still waiting in the redo tail.
        ASSERT_TRUE(Doc::history(d).undo(d));
        EXPECT_EQ(d.rows[0].content->damaged.size(), 1u);
    }
}
