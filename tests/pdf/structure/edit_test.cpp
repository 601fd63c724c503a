// Structure edits: element texts, the document language and the display
// title, each one step that reads back, undoes and survives a save.
#include "pdf/structure/edit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"
#include "pdf/structure/structure_test_util.h"
#include "pdf/structure/tag_tree.h"

namespace {

using structtest::open_doc;
using structtest::tagged_file;

// Picks element 8 0 of tagged_file(), the second kid of the Document root. The result refers into
// the tree passed in, so a temporary tree is usable only within the same full expression, as in
// the undo checks.
const pdfa::TagNode& figure(const pdfa::TagTree& tree) { return tree.roots.at(0).kids.at(1); }

// Reads the replacement text of the last change in the newest step. It needs at least one recorded
// step, because back() on an empty container is undefined. The reference points into the history,
// so finish with it before the next edit or undo.
const std::string& last_text(pdfm::Doc& doc)
{
    return pdfm::Doc::history(doc).steps.back().changes.back().override_new_text;
}

TEST(StructureEdit, ElementTextsSetRemoveAndUndo)
{
    auto doc = open_doc(tagged_file());
    pdfa::EditResult r = pdfa::set_alt_text(*doc, "7 0", "Logo");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Set Alternative Text");
    const std::string& text = last_text(*doc);
    // " /Alt (Logo) >>" is exactly 15 characters, so this pins the new key to the end of the
    // dictionary, just before it closes.
    EXPECT_EQ(text.substr(text.size() - 15), " /Alt (Logo) >>") << text;
    // The parent link must stay a reference; writing the parent's contents in its place would
    // break the tree.
    EXPECT_NE(text.find("/P 6 0 R"), std::string::npos) << text;
    EXPECT_EQ(pdfa::read_tag_tree(*doc).roots.at(0).kids.at(0).alt, "Logo");

    // A refused edit must add no step. The four undos below match the four accepted edits: Logo,
    // Logo with the euro sign, the actual text, and the removal.
    EXPECT_EQ(pdfa::set_alt_text(*doc, "7 0", "Logo").refusal, "pdf: set_alt_text: the text is unchanged");
    r = pdfa::set_alt_text(*doc, "7 0", "Logo \xE2\x82\xAC");  // the euro sign is in PDFDocEncoding
    ASSERT_TRUE(r.ok) << r.refusal;
    r = pdfa::set_actual_text(*doc, "8 0", "\xE4\xB8\xAD");  // not in PDFDocEncoding: UTF-16
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Set Actual Text");
    // U+4E2D is E4 B8 AD in UTF-8 and 4E2D in UTF-16; the leading feff is the byte order mark that
    // tells a PDF reader the string is UTF-16.
    EXPECT_NE(last_text(*doc).find("/ActualText <feff4e2d> >>"), std::string::npos) << last_text(*doc);

    // An empty text means removal, and the step's label changes to match. Element 8 0 starts with
    // an /Alt, so there is something to remove.
    r = pdfa::set_alt_text(*doc, "8 0", "");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Remove Alternative Text");
    pdfa::TagTree tree = pdfa::read_tag_tree(*doc);
    EXPECT_FALSE(figure(tree).hasAlt);
    EXPECT_EQ(figure(tree).actualText, "\xE4\xB8\xAD");  // the second edit built on the first
    EXPECT_EQ(pdfa::set_alt_text(*doc, "8 0", "").refusal, "pdf: set_alt_text: there is nothing to remove");

    auto& history = pdfm::Doc::history(*doc);
    ASSERT_TRUE(history.undo(*doc));
    EXPECT_EQ(figure(pdfa::read_tag_tree(*doc)).alt, "A \"chart\"");
    ASSERT_TRUE(history.undo(*doc));
    ASSERT_TRUE(history.undo(*doc));
    EXPECT_EQ(pdfa::read_tag_tree(*doc).roots.at(0).kids.at(0).alt, "Logo");  // the earlier override
    ASSERT_TRUE(history.undo(*doc));
    EXPECT_FALSE(pdfa::read_tag_tree(*doc).roots.at(0).kids.at(0).hasAlt);  // the stored object
    // Undoing the first edit of an object has to drop its override entirely, not leave one that
    // merely equals the stored object.
    EXPECT_TRUE(doc->overrides.empty());
}

TEST(StructureEdit, ElementIdsAndRefusals)
{
    auto doc = open_doc(tagged_file());
    // The accepted form is an object number, one space and a generation, with nothing before or
    // after. Object 0 is refused, 65536 is one above the largest 16-bit generation, and 2147483648
    // is one above the largest signed 32-bit number.
    for (const char* id : {"7", "7 0 ", "7  0", " 7 0", "0 0", "7 65536", "a b", "7 0x", "2147483648 0"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(pdfa::set_alt_text(*doc, id, "x").refusal, "pdf: set_alt_text: that is not a structure element");
    }
    // Object 9 0 exists, but it is a link annotation that the tree only points at from a leaf. The
    // id passes the form check and fails the membership check.
    EXPECT_EQ(pdfa::set_alt_text(*doc, "9 0", "x").refusal,
              "pdf: set_alt_text: that element is not in this document's structure tree");
    // "07 0" is well formed but still not found, although 7 0 is in the tree: an id has to be
    // spelled the way the tree reports it.
    EXPECT_EQ(pdfa::set_alt_text(*doc, "07 0", "x").refusal,
              "pdf: set_alt_text: that element is not in this document's structure tree");
    EXPECT_EQ(pdfa::set_actual_text(*doc, "7 0", "").refusal, "pdf: set_actual_text: there is nothing to remove");
    // None of the refusals above may leave an undo step behind.
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);

    auto plain = open_doc(pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}));
    // The id is well formed here, so the refusal is about the document as a whole.
    EXPECT_EQ(pdfa::set_alt_text(*plain, "7 0", "x").refusal, "pdf: set_alt_text: this document has no structure tree");
}

TEST(StructureEdit, LanguageTags)
{
    // Only the shape of a tag is checked, not whether the language exists: "123" and the doubled
    // hyphen in "a--b" are both accepted. Each tag gets a fresh document, so no result depends on
    // an earlier edit.
    for (const char* tag : {"en-US", "de", "x-klingon", "zh-Hant-TW", "123", "a--b"}) {
        SCOPED_TRACE(tag);
        auto doc = open_doc(tagged_file());
        pdfa::EditResult r = pdfa::set_document_language(*doc, tag);
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.label, "Set Document Language");
        EXPECT_EQ(pdfa::read_tag_tree(*doc).lang, tag);
    }
    // A hyphen at either end, an underscore, a space and a non-ASCII letter are refused. So are 36
    // plain letters, which shows that length is limited too.
    for (const std::string& tag : std::vector<std::string>{"-en", "en-", "en_US", "en US", "\xC3\xA9", std::string(36, 'a')}) {
        SCOPED_TRACE(tag);
        auto doc = open_doc(tagged_file());
        EXPECT_EQ(pdfa::set_document_language(*doc, tag).refusal,
                  "pdf: set_document_language: \"" + tag +
                      "\" is not a language tag (letters, digits and '-', like \"en-US\")");
    }
    auto doc = open_doc(tagged_file());
    // tagged_file() already states en-GB, so this is refused before any step exists.
    EXPECT_EQ(pdfa::set_document_language(*doc, "en-GB").refusal, "pdf: set_document_language: the language is unchanged");
    pdfa::EditResult r = pdfa::set_document_language(*doc, "");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Remove Document Language");
    // The second removal is judged against the edited catalog, not the stored one, which still
    // says en-GB. Being refused, it leaves the first removal as the newest step, and that is the
    // text read below.
    EXPECT_EQ(pdfa::set_document_language(*doc, "").refusal,
              "pdf: set_document_language: this document states no language");
    // The catalog's other keys, references included, are kept.
    EXPECT_NE(last_text(*doc).find("/StructTreeRoot 4 0 R"), std::string::npos) << last_text(*doc);
}

TEST(StructureEdit, DisplayTitle)
{
    {
        SCOPED_TRACE("indirect preferences: only they change");
        auto doc = open_doc(tagged_file());
        pdfa::EditResult r = pdfa::set_display_doc_title(*doc, true);
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.label, "Show Document Title");
        // The catalog names its preferences as 5 0 R, so the override belongs to object 5 and the
        // catalog is not rewritten.
        EXPECT_EQ(pdfm::Doc::history(*doc).steps.back().changes.back().override_ref, QPDFObjGen(5, 0));
        EXPECT_EQ(last_text(*doc), "<< /DisplayDocTitle true >>");
        EXPECT_EQ(pdfa::set_display_doc_title(*doc, true).refusal,
                  "pdf: set_display_doc_title: that is already what the document says");
        r = pdfa::set_display_doc_title(*doc, false);
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.label, "Show File Name");
        EXPECT_FALSE(pdfa::read_tag_tree(*doc).displayDocTitle);
    }
    {
        SCOPED_TRACE("no preferences: the catalog gains them");
        auto doc = open_doc(structtest::tree_file({"<< /S /P >>"}, ""));
        ASSERT_TRUE(pdfa::set_display_doc_title(*doc, true).ok);
        // This catalog has no /ViewerPreferences, so the only place to add them is the catalog
        // itself, object 1.
        EXPECT_EQ(pdfm::Doc::history(*doc).steps.back().changes.back().override_ref, QPDFObjGen(1, 0));
        // The first ">>" closes the new preferences and the second the catalog: the dictionary is
        // written in place, as the last key, without a new object.
        EXPECT_NE(last_text(*doc).find(" /ViewerPreferences << /DisplayDocTitle true >> >>"), std::string::npos)
            << last_text(*doc);
        EXPECT_TRUE(pdfa::read_tag_tree(*doc).displayDocTitle);
    }
}

TEST(StructureEdit, EditsSurviveASaveAndReopen)
{
    auto doc = open_doc(tagged_file());
    ASSERT_TRUE(pdfa::set_alt_text(*doc, "7 0", "Logo").ok);
    ASSERT_TRUE(pdfa::set_actual_text(*doc, "8 0", "Chart").ok);
    ASSERT_TRUE(pdfa::set_document_language(*doc, "de-CH").ok);
    ASSERT_TRUE(pdfa::set_display_doc_title(*doc, true).ok);
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    // The outside tools are optional; on a machine without them these checks are skipped and the
    // reopen below still runs.
    if (pdftest::have_tool("qpdf")) {
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    }
    if (pdftest::have_tool("pdfinfo")) {
        pdftest::TempFile file(saved.bytes);
        pdftest::TempFile out("", ".txt");
        ASSERT_EQ(pdftest::run({"pdfinfo", "-struct", file.path()}, out.path()), 0);
        const std::string printed = pdftest::read_file(out.path());
        EXPECT_NE(printed.find("Figure"), std::string::npos) << printed;
        EXPECT_NE(printed.find("Document"), std::string::npos) << printed;
    }
    // A new Doc is opened from the saved bytes, so nothing can be answered from the first
    // document's overrides or history.
    auto back = open_doc(saved.bytes);
    const pdfa::TagTree tree = pdfa::read_tag_tree(*back);
    EXPECT_EQ(tree.lang, "de-CH");
    EXPECT_TRUE(tree.displayDocTitle);
    EXPECT_EQ(tree.count, 3);
    EXPECT_EQ(tree.roots.at(0).kids.at(0).alt, "Logo");
    EXPECT_EQ(figure(tree).actualText, "Chart");
    // Setting the actual text of 8 0 must not have cost it the alternate text it came with.
    EXPECT_EQ(figure(tree).alt, "A \"chart\"");

    pdfm::Doc::mark_saved(*doc);
    // Marking the document saved must keep the history, since all four edits still have to be
    // undone here. The loop ends when undo reports nothing left.
    while (pdfm::Doc::history(*doc).undo(*doc)) {
    }
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok) << again.message;
    // With each edit undone, saving must give back the input byte for byte. Comparing inside
    // EXPECT_TRUE keeps a failure from printing two whole PDFs.
    EXPECT_TRUE(again.bytes == tagged_file());
}

}  // namespace
